#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/process.h"

namespace plix::test {

/// Whether this run is on CI (CI=true), where scripts/setup installed every
/// tool the tests use, so a missing one is a failure rather than a skip.
bool InCI();

}  // namespace plix::test

/// Skips the test when program is not on the PATH, or fails it on CI. For the
/// tools that come from outside Debian's build packages (moto_server, aws).
#define PLIX_REQUIRE_PROGRAM(program)                                                          \
  do {                                                                                         \
    if (!::plix::LookPath(program)) {                                                          \
      if (::plix::test::InCI()) FAIL() << (program) << " is not installed; run scripts/setup"; \
      GTEST_SKIP() << (program) << " is not installed; scripts/setup installs it";             \
    }                                                                                          \
  } while (false)

namespace plix::test {

/// A moto_server (the AWS service emulator from the Python package moto) on a
/// loopback port it chose itself (it binds port 0 and reports the port),
/// running while the object lives. Point AWS clients at it
/// with Env(). moto keeps state between requests: Reset() clears it.
///
///   PLIX_REQUIRE_PROGRAM("moto_server");
///   MotoServer moto;
///   ASSERT_TRUE(moto.Running());
class MotoServer {
 public:
  /// Starts moto_server and waits until it answers (adds a test failure when
  /// it does not).
  MotoServer();
  /// Ends the server (the whole process group it started).
  ~MotoServer();
  MotoServer(const MotoServer&) = delete;
  MotoServer& operator=(const MotoServer&) = delete;

  bool Running() const { return ready_; }
  int Port() const { return port_; }
  /// "http://127.0.0.1:<port>".
  std::string Url() const;
  /// AWS_ENDPOINT_URL pointing here, dummy static keys, region us-east-1 and
  /// no profile, shared config or credentials from the user's home.
  std::map<std::string, std::optional<std::string>> Env() const;
  /// Forgets every resource created so far.
  void Reset() const;
  /// The server's own output (for failure messages).
  std::string Log() const;

 private:
  int pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::string log_;
};

/// A loopback TCP port bound but not listening while the object lives:
/// connections to it are refused, and no other server can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace plix::test

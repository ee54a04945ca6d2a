#pragma once

#include <map>
#include <optional>
#include <string>

namespace plix::test {

/// A moto_server (the AWS service emulator from the Python package moto) on a
/// free loopback port, running while the object lives. Point AWS clients at it
/// with Env(). moto keeps state between requests: Reset() clears it.
///
///   if (!MotoServer::Available()) GTEST_SKIP() << "moto_server is not installed";
///   MotoServer moto;
///   ASSERT_TRUE(moto.Running());
class MotoServer {
 public:
  /// Whether moto_server is on the PATH.
  static bool Available();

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

/// A loopback TCP port that was free a moment ago.
int FreePort();

}  // namespace plix::test

#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/run.h"

namespace plix::test {

/// A real Secret Service for one test: a private D-Bus session bus
/// (dbus-daemon with a configuration of its own, so nothing is activated
/// behind the test's back) and gnome-keyring-daemon on it, whose login
/// collection is created and unlocked with a throw-away password. Its
/// keyrings live under home, like a user's. Both daemons end with the object.
///
///   PLIX_REQUIRE_PROGRAM("gnome-keyring-daemon");
///   SecretService secrets(home.Path());
///   ASSERT_TRUE(secrets.Running());
class SecretService {
 public:
  explicit SecretService(const std::filesystem::path& home);
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  bool Running() const { return ready_; }
  /// DBUS_SESSION_BUS_ADDRESS for the programs that use the service.
  std::map<std::string, std::optional<std::string>> Env() const;
  /// Locks the default collection, as the desktop does after a while; with
  /// no prompter on this bus, nothing can unlock it again.
  void LockDefaultCollection() const;
  /// secret-tool with the bus and the home of the service, for checks.
  RunResult SecretTool(const std::vector<std::string>& args, const std::string& input = "") const;

 private:
  int start(const std::string& program, const std::vector<std::string>& args, const std::string& input);
  bool ready() const;

  std::filesystem::path home_;
  TempDir runtime_;
  int bus_ = -1;
  int keyring_ = -1;
  bool ready_ = false;
};

}  // namespace plix::test

#pragma once

// Extension commands: executables named <prefix>-<command> on the PATH that take over the process.

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace plix::cmd {

/// Finds and starts extension executables; exchangeable for tests.
class ExtensionHandler {
 public:
  virtual ~ExtensionHandler() = default;
  /// The path of the executable for name (command words joined with "-"), if any.
  virtual std::pair<std::string, bool> Lookup(const std::string& name) = 0;
  /// Replaces the process with path; returns only on failure.
  virtual Status Execute(const std::string& path, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) = 0;
};

/// Looks extensions up on the PATH as "<prefix>-<name>" for each prefix in order.
class PrefixExtensionHandler : public ExtensionHandler {
 public:
  explicit PrefixExtensionHandler(std::vector<std::string> prefixes) : Prefixes(std::move(prefixes)) {}
  std::pair<std::string, bool> Lookup(const std::string& name) override;
  Status Execute(const std::string& path, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment) override;

  std::vector<std::string> Prefixes;
};

/// Hands the command line to the longest-named extension executable found.
/// Returns only when none was found (success) or it could not be started.
Status HandleExtensionCommand(ExtensionHandler& handler, const std::vector<std::string>& args);

}  // namespace plix::cmd

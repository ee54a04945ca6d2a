#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/streams.h"
#include "cli/command.h"
#include "cmd/handlers/extension.h"

namespace plix::cmd {

/// The global options, bound to the root's persistent flags.
struct Options {
  std::string ConfigPath;
  std::string Repository;
  IOStreams Streams;
};

/// The --config value when it was given on the command line for command.
inline std::optional<std::string> GivenConfigPath(cli::Command& command) {
  cli::Flag* flag = command.LookupFlag("config");
  if (flag == nullptr || !flag->Changed || flag->TextTarget == nullptr) return std::nullopt;
  return *flag->TextTarget;
}

/// Creates the global options with their defaults, bound to flags.
std::shared_ptr<Options> NewOptions(cli::FlagSet& flags);

/// The root command with every built-in sub-command attached.
std::unique_ptr<cli::Command> NewPlixCommand(std::shared_ptr<InStream> in, std::shared_ptr<OutStream> out,
                                             std::shared_ptr<OutStream> errOut);

/// The root command; when args name no built-in command, first tries to hand
/// the process to an extension executable (which does not come back on
/// success). Fails when an extension was found but could not be started.
Result<std::unique_ptr<cli::Command>> NewPlixCommandWithArgs(ExtensionHandler* handler,
                                                             const std::vector<std::string>& args,
                                                             std::shared_ptr<InStream> in,
                                                             std::shared_ptr<OutStream> out,
                                                             std::shared_ptr<OutStream> errOut);

}  // namespace plix::cmd

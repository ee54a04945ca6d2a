/*
 * Binds the global flags and loads the configuration file on demand, keeping the latest result for
 * later calls.
 */
#include "cmd/factory/factory.h"

namespace plix::cmd {

void Factory::AddGlobalFlags(cli::FlagSet& flags) {
  flags.String(&ConfigPath, "config", "c", ".plix.yaml in repository path",
               "Path to the configuration file to use for plix commands.");
  flags.String(&Repository, "repository", "r", ".", "Path to the repository in which to execute plix commands.");
}

Result<std::optional<config::File>> Factory::Config(cli::Command& command, const std::string& repository) {
  std::optional<std::string> explicitPath;
  if (FlagGiven(command, "config")) explicitPath = ConfigPath;
  // A failed load is kept like a successful one. Only another explicit path or repository causes a
  // new load, which replaces the kept result.
  if (!config_ || config_->ExplicitPath != explicitPath || config_->Repository != repository) {
    config_ = loadedConfig{explicitPath, repository, config::Load(explicitPath, repository)};
  }
  return config_->File;
}

bool FlagGiven(cli::Command& command, const std::string& name) {
  const cli::Flag* flag = command.LookupFlag(name);
  // Changed, not the value, decides, so a flag given with its default value counts.
  return flag != nullptr && flag->Changed;
}

}  // namespace plix::cmd

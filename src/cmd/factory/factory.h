#pragma once

// What every command is built from: the run's streams, the global flags'
// values, the configuration file and the on-demand modules. The root makes
// one factory per run and hands it to each command's constructor, so that no
// command needs another command's header.

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/module.h"
#include "base/streams.h"
#include "cli/command.h"
#include "config/config.h"

namespace plix::cmd {

class Factory {
 public:
  explicit Factory(IOStreams streams) : Streams(std::move(streams)) {}

  IOStreams Streams;
  /// The global --config value; used only when the flag was given.
  std::string ConfigPath;
  /// The global --repository value.
  std::string Repository = ".";

  /// Binds --config and --repository to flags (the root's persistent flags).
  void AddGlobalFlags(cli::FlagSet& flags);

  /// The configuration file of a run in repository: the --config file when
  /// it was given for command, else the one found in repository, else none.
  /// It is read once, on first use; a later call for the same file returns
  /// the same result.
  Result<std::optional<config::File>> Config(cli::Command& command, const std::string& repository);

  /// The table of the on-demand module name (see base/module.h).
  template <class Table>
  Result<const Table*> Module(const std::string& name, const std::string& entry) const {
    return LoadModule<Table>(name, entry);
  }

 private:
  struct loadedConfig {
    std::optional<std::string> ExplicitPath;
    std::string Repository;
    Result<std::optional<config::File>> File;
  };
  std::optional<loadedConfig> config_;
};

/// Whether the flag name, the command's own or one it inherits, was given on
/// the command line.
bool FlagGiven(cli::Command& command, const std::string& name);

}  // namespace plix::cmd

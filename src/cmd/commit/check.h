#pragma once

// "plix commit check": checks that commit messages follow the conventional commit syntax.

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/commit/gitcontext.h"
#include "cmd/factory/factory.h"
#include "config/config.h"
#include "release/module.h"

namespace plix::cmd::commit {

/// Options of "plix commit check".
struct CheckOptions {
  /// The global --repository value: the folder git finds the repository from.
  std::string RepositoryPath = ".";
  /// The repository as git finds it from RepositoryPath; unset outside one.
  std::optional<GitPlace> Place;
  std::string Range;
  std::string MessageFile;
  std::string Message;
  bool MessageGiven = false;
  bool Strict = false;
  std::string Format = "text";
  /// The releases of the configuration file's release section (tag prefix,
  /// paths, reading, conventions): the default range is the upcoming one's commits.
  plix::release::Selection Releases;
  /// Types, scopes and header length from the configuration file; Strict is set from the flag.
  plix::release::CheckRules Rules;
  IOStreams Streams;
  /// Loads the release module, which reads the history.
  std::shared_ptr<const Factory> Modules;

  /// Checks the message or the commits asked for; fails with ErrExit when
  /// any breaks a rule, after the report.
  Status Execute() const;
};

/// The rules of a configuration file (none: the built-in ones): the types a
/// team allows (AllowedTypes), its scopes and header length.
plix::release::CheckRules CheckRulesOf(const std::optional<config::File>& file);

/// "plix commit check"; runF, when given, runs in place of CheckOptions::Execute.
std::unique_ptr<cli::Command> NewCommitCheckCommand(std::shared_ptr<Factory> factory,
                                                    cli::RunF<CheckOptions> runF = nullptr);

}  // namespace plix::cmd::commit

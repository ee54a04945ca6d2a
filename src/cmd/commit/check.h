#pragma once

// "plix commit check": checks that commit messages follow the conventional commit syntax.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"
#include "conventions/commit.h"
#include "release/module.h"

namespace plix::cmd::commit {

/// Options of "plix commit check".
struct CheckOptions {
  /// The repository; "" and "." mean the current directory.
  std::string RepositoryPath;
  std::string Range;
  std::string MessageFile;
  std::string Message;
  bool MessageGiven = false;
  bool Strict = false;
  std::string Format = "text";
  /// Of version tags, for the default range (the release section's tag-prefix).
  std::string TagPrefix;
  /// Types, scopes and header length from the configuration file; Strict is set from the flag.
  plix::release::CheckRules Rules;
  IOStreams Streams;
  /// Loads the release module, which reads the history.
  std::shared_ptr<const Factory> Modules;

  /// Checks the message or the commits asked for; fails with ErrExit when
  /// any breaks a rule, after the report.
  Status Execute() const;
};

/// The rules of conventions: the types the commit command offers with them
/// and the types they sort commits by (features, fixes, hidden, release).
plix::release::CheckRules DefaultCheckRules(const conventions::CommitConventions& conventions);

/// "plix commit check"; runF, when given, runs in place of CheckOptions::Execute.
std::unique_ptr<cli::Command> NewCommitCheckCommand(std::shared_ptr<Factory> factory,
                                                    cli::RunF<CheckOptions> runF = nullptr);

}  // namespace plix::cmd::commit

#pragma once

// "plix commit hook": installs and removes the commit-msg hook that checks each message.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"

namespace plix::cmd::commit {

/// Options of "plix commit hook install" and "plix commit hook uninstall".
struct HookOptions {
  /// The global --repository value: the folder git finds the repository
  /// from; "" and "." mean the current directory.
  std::string RepositoryPath;
  /// Install over a hook plix did not write, keeping it beside as commit-msg.orig.
  bool Force = false;
  /// The plix the hook runs when none is on the PATH.
  std::string Executable;
  IOStreams Streams;

  /// Writes the commit-msg hook that runs "plix commit check --message-file".
  Status Install() const;
  /// Removes the commit-msg hook if plix wrote it.
  Status Uninstall() const;
};

/// The commit-msg hook for executable, the plix that installs it.
std::string HookScript(const std::string& executable);

/// "plix commit hook" with its install and uninstall commands; runF, when
/// given, runs in place of Install and Uninstall (with the command's name).
std::unique_ptr<cli::Command> NewCommitHookCommand(
    std::shared_ptr<Factory> factory, std::function<Status(const std::string&, const HookOptions&)> runF = nullptr);

}  // namespace plix::cmd::commit

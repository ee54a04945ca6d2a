#pragma once

// "plix complete": prints the bash or zsh completion script of the command tree.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"

namespace plix::cmd::complete {

struct Options {
  /// The shell to complete for: "bash" or "zsh".
  std::string Shell;
  /// The tree whose commands the script completes.
  cli::Command* Root = nullptr;
  IOStreams Streams;

  /// Prints the completion script of Root for Shell.
  Status Execute() const;
};

/// "plix complete bash|zsh": prints a completion script for the whole tree.
/// runF, when given, runs in place of Options::Execute.
std::unique_ptr<cli::Command> NewCompleteCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF = nullptr);

}  // namespace plix::cmd::complete

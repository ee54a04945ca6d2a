#pragma once

#include <memory>

#include "base/streams.h"
#include "cli/command.h"

namespace plix::cmd::complete {

struct Options {
  IOStreams Streams;
};

/// "plix complete bash|zsh": prints a completion script for the whole tree.
std::unique_ptr<cli::Command> NewCompleteCommand(const IOStreams& streams);

}  // namespace plix::cmd::complete

#pragma once

// Small pieces that commands share: usage errors and the run function of parent commands.

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"

namespace plix::cli {

/// Fails with "invalid value VALUE for --FLAG: must be one of A, B" unless
/// value is one of choices.
Status CheckChoice(const std::string& flag, const std::string& value, const std::vector<std::string>& choices);

/// An error whose text is the message followed by
/// "Use '<command path> --help' to get help and examples on the command".
Error UsageErrorf(Command& command, const std::string& message);

/// The run function of a parent command that only holds sub-commands: shows
/// its help on out and fails with ErrExit, or fails with a usage error naming
/// the unknown sub-command words.
Command::RunFunc NewSubCommandHelpFunc(std::shared_ptr<OutStream> out);

}  // namespace plix::cli

/*
 * Builds the errors for bad flag values and wrong command use, and the run function that parent
 * commands share.
 */
#include "cli/helpers.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/check.h"
#include "base/text.h"

namespace plix::cli {

Status CheckChoice(const std::string& flag, const std::string& value, const std::vector<std::string>& choices) {
  if (std::find(choices.begin(), choices.end(), value) != choices.end()) return {};
  return Fail(fmt::format("invalid value {} for --{}: must be one of {}", Quote(value), flag, Join(choices, ", ")));
}

Error UsageErrorf(Command& command, const std::string& message) {
  return Error(message + "\nUse '" + command.CommandPath() + " --help' to get help and examples on the command");
}

// The lambda holds its own shared_ptr, so the stream lives as long as the run function does.
Command::RunFunc NewSubCommandHelpFunc(std::shared_ptr<OutStream> out) {
  return [out](Command& command, const std::vector<std::string>& words) {
    command.SetOut(out);
    command.SetErr(out);
    // Leftover words are reported as one quoted text, and help is not printed in that case.
    if (!words.empty()) return Status(Fail(UsageErrorf(command, "unknown command " + Quote(Join(words, " ")))));
    command.Help();
    return Status(Fail(ErrExit));
  };
}

}  // namespace plix::cli

#include "cli/helpers.h"

#include "base/check.h"
#include "base/text.h"

namespace plix::cli {

Error UsageErrorf(Command& command, const std::string& message) {
  return Error(message + "\nUse '" + command.CommandPath() + " --help' to get help and examples on the command");
}

Command::RunFunc NewSubCommandHelpFunc(std::shared_ptr<OutStream> out) {
  return [out](Command& command, const std::vector<std::string>& words) {
    command.SetOut(out);
    command.SetErr(out);
    if (!words.empty()) return Status(Fail(UsageErrorf(command, "unknown command " + Quote(Join(words, " ")))));
    command.Help();
    return Status(Fail(ErrExit));
  };
}

}  // namespace plix::cli

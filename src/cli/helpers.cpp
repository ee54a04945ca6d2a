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
    if (!words.empty()) {
      checkErr(std::optional<Error>(UsageErrorf(command, "unknown command " + Quote(Join(words, " ")))), fatal);
      return;
    }
    command.Help();
    checkErr(std::optional<Error>(ErrExit), fatal);
  };
}

}  // namespace plix::cli

#include "cmd/complete/complete.h"

#include "base/text.h"

namespace plix::cmd::complete {
namespace {

Status execute(const Options& options, cli::Command& command, const std::string& shell) {
  if (shell == "zsh") {
    command.Root().GenZshCompletion(*options.Streams.Out);
  } else {
    command.Root().GenBashCompletion(*options.Streams.Out);
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewCompleteCommand(const IOStreams& streams) {
  auto options = std::make_shared<Options>(Options{streams});
  auto command = std::make_unique<cli::Command>();
  command->Use = "complete";
  command->Short = "Generate bash completion for all commands in the plix-cli tool";
  command->Long = R"(
        Generate bash completion for all commands in the plix-cli tool.

        For more information:
            https://www.gnu.org/software/bash/manual/html_node/Programmable-Completion.html)";
  command->Example = R"(
        # install bash completion into a Homebrew installation on macOS
        plix complete bash > $(brew --prefix)/etc/bash_completion.d/plix

        # load bash completion into the current shell
        source <(plix complete bash)

        # load zsh completion into the current shell
        source <(plix complete zsh)

        # install zsh completion so that it loads automatically at start-up
        plix complete zsh > "${fpath[1]}/_plix")";
  command->ValidArgs = {"bash", "zsh"};
  command->Args = cli::ExactValidArgs(1);
  command->Run = [options](cli::Command& cmd, const std::vector<std::string>& args) {
    return execute(*options, cmd, args.at(0));
  };
  return command;
}

}  // namespace plix::cmd::complete

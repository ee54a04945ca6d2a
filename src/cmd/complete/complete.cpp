/*
 * Builds the command that prints a shell completion script for a whole command tree. The argument
 * check admits one of two shell names, the run function puts that name and the tree's root into
 * the shared options, and Execute picks the generator.
 */
#include "cmd/complete/complete.h"

#include "base/text.h"

namespace plix::cmd::complete {

Status Options::Execute() const {
  // Every value but "zsh" yields the bash script; the command's argument check keeps other names
  // from getting here.
  if (Shell == "zsh") {
    Root->GenZshCompletion(*Streams.Out);
  } else {
    Root->GenBashCompletion(*Streams.Out);
  }
  return {};
}

std::unique_ptr<cli::Command> NewCompleteCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF) {
  auto options = std::make_shared<Options>();
  options->Streams = factory->Streams;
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
  command->Run = [options, runF](cli::Command& self, const std::vector<std::string>& args) {
    options->Shell = args.at(0);
    // Looked up at run time, since the command does not belong to a tree yet while it is being
    // built.
    options->Root = &self.Root();
    return runF ? runF(*options) : options->Execute();
  };
  return command;
}

}  // namespace plix::cmd::complete

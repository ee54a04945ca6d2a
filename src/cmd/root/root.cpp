#include "cmd/root/root.h"

#include "base/text.h"
#include "cmd/analyze/analyze.h"
#include "cmd/commit/commit.h"
#include "cmd/complete/complete.h"
#include "cmd/login/login.h"
#include "cmd/release/release.h"
#include "cmd/version/version.h"

namespace plix::cmd {
namespace {}  // namespace

std::shared_ptr<Options> NewOptions(cli::FlagSet& flags) {
  auto options = std::make_shared<Options>();
  flags.String(&options->ConfigPath, "config", "c", ".plix.yaml in repository path",
               "Path to the configuration file to use for plix commands.");
  flags.String(&options->Repository, "repository", "r", ".",
               "Path to the repository in which to execute plix commands.");
  return options;
}

std::unique_ptr<cli::Command> NewPlixCommand(std::shared_ptr<InStream> in, std::shared_ptr<OutStream> out,
                                             std::shared_ptr<OutStream> errOut) {
  auto root = std::make_unique<cli::Command>();
  root->Use = "plix";
  root->Short = "plix enables engineers to interact with architecture assets and shared services";
  root->Long = R"(
        The plix CLI tool enables developers with discovery and validation of best practices
        and guidelines, and acts as an extensible common entry point for shared tooling within Corvane.

        Find more information at:
            https://plix.corvane.dev/docs)";

  // The options live as long as the process: commands keep pointers into them.
  static std::shared_ptr<Options> options;
  options = NewOptions(root->PersistentFlags());
  options->Streams = IOStreams{std::move(in), std::move(out), std::move(errOut)};
  // "plix --version", as other tools answer it: the line "plix version --short" prints.
  auto showVersion = std::make_shared<bool>(false);
  root->Flags().Bool(showVersion.get(), "version", "", false, "version for plix");
  root->Run = [showVersion, streams = options->Streams](cli::Command& command, const std::vector<std::string>&) {
    if (*showVersion) return version::Options{.Short = true, .Streams = streams}.Execute();
    command.Help();
    return Status{};
  };

  // Each command is built when a run needs it; Find knows them by these names
  // and aliases, the ones their constructors give them (a unit test compares).
  // The builders keep this tree's options, whatever trees are made later.
  // Order matters only for construction; the help lists commands by name.
  std::shared_ptr<Options> tree = options;
  root->AddLazyCommand("commit", {"cm"}, [tree] { return commit::NewCommitCommand(tree->Streams); });
  root->AddLazyCommand("complete", {}, [tree] { return complete::NewCompleteCommand(tree->Streams); });
  root->AddLazyCommand("version", {}, [tree] { return version::NewVersionCommand(tree->Streams); });
  root->AddLazyCommand("analyze", {}, [tree] { return analyze::NewAnalyzeCommand(tree); });
  root->AddLazyCommand("login", {}, [tree] { return login::NewLoginCommand(tree->Streams); });
  root->AddLazyCommand("release", {"releases", "rel"}, [tree] { return release::NewReleaseCommand(tree->Streams); });
  return root;
}

Result<std::unique_ptr<cli::Command>> NewPlixCommandWithArgs(ExtensionHandler* handler,
                                                             const std::vector<std::string>& args,
                                                             std::shared_ptr<InStream> in,
                                                             std::shared_ptr<OutStream> out,
                                                             std::shared_ptr<OutStream> errOut) {
  auto root = NewPlixCommand(in, out, errOut);
  if (handler == nullptr || args.size() <= 1) return root;
  std::vector<std::string> words(args.begin() + 1, args.end());
  if (root->Find(words)) return root;  // built-in commands always win
  PLIX_CHECK(HandleExtensionCommand(*handler, words));
  return root;
}

}  // namespace plix::cmd

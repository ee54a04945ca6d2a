#include "cmd/root/root.h"

#include "base/text.h"
#include "cmd/analyze/analyze.h"
#include "cmd/commit/commit.h"
#include "cmd/complete/complete.h"
#include "cmd/factory/factory.h"
#include "cmd/login/login.h"
#include "cmd/release/release.h"
#include "cmd/version/version.h"

namespace plix::cmd {
namespace {

Status help(cli::Command& command, const std::vector<std::string>&) {
  command.Help();
  return {};
}

}  // namespace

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
  auto factory = std::make_shared<Factory>(IOStreams{std::move(in), std::move(out), std::move(errOut)});
  factory->AddGlobalFlags(root->PersistentFlags());
  // The root's flags point into the factory: the root keeps it alive.
  root->Run = [factory](cli::Command& command, const std::vector<std::string>& args) { return help(command, args); };

  // Each command is built when a run needs it; Find knows them by these names
  // and aliases, the ones their constructors give them (a unit test compares).
  // Order matters only for construction; the help lists commands by name.
  root->AddLazyCommand("commit", {"cm"}, [factory] { return commit::NewCommitCommand(factory); });
  root->AddLazyCommand("complete", {}, [factory] { return complete::NewCompleteCommand(factory); });
  root->AddLazyCommand("version", {}, [factory] { return version::NewVersionCommand(factory); });
  root->AddLazyCommand("analyze", {}, [factory] { return analyze::NewAnalyzeCommand(factory); });
  root->AddLazyCommand("login", {}, [factory] { return login::NewLoginCommand(factory); });
  root->AddLazyCommand("release", {"releases", "rel"}, [factory] { return release::NewReleaseCommand(factory); });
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

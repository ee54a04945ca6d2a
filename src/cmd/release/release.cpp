#include "cmd/release/release.h"

#include "base/module.h"
#include "base/text.h"
#include "cli/helpers.h"
#include "release/api.h"

namespace plix::cmd::release {
namespace {

using plix::release::Repository;

struct OpenRepository {
  const plix::release::Module* Module = nullptr;
  std::unique_ptr<Repository> Repo;
};

// libgit2 is loaded only now, with the module that reads the history.
Result<OpenRepository> openRepository(const std::string& path) {
  auto module = LoadModule<plix::release::Module>(plix::release::kModuleName, plix::release::kModuleEntry);
  if (!module) return Fail(module.error());
  auto repository = (*module)->OpenRepository(path);
  if (!repository) return Fail(repository.error());
  return OpenRepository{*module, std::move(*repository)};
}

}  // namespace

Status VersionOptions::Execute() const {
  auto open = openRepository(".");
  if (!open) return Fail(open.error());
  auto version = open->Repo->GetUpcomingVersion();
  if (!version) return Fail(version.error());
  Streams.Out->Write("v" + version->String() + "\n");
  return {};
}

Status ChangelogOptions::Execute() const {
  auto open = openRepository(RepositoryPath);
  if (!open) return Fail(open.error());
  return open->Repo->WriteChangelog(*Streams.Out, {.Tag = Version, .CommitURL = CommitURL, .All = All});
}

std::unique_ptr<cli::Command> NewReleaseCommand(const IOStreams& streams) {
  auto command = std::make_unique<cli::Command>();
  command->Use = "release";
  command->Aliases = {"releases", "rel"};
  command->Short = "Manage releases of the current repository based on conventional commits";
  command->Long = LongText(R"(
        Manage releases of the current repository based on conventional commits

        Releases are represented as git tags within the repository and are semantically
        versioned based on conventional commits.

        For more information:
            https://www.conventionalcommits.org)");
  command->Run = cli::NewSubCommandHelpFunc(streams.ErrOut);
  command->AddCommand(NewReleaseVersionCommand(streams));
  command->AddCommand(NewReleaseChangelogCommand(streams));
  return command;
}

std::unique_ptr<cli::Command> NewReleaseVersionCommand(const IOStreams& streams, cli::RunF<VersionOptions> runF) {
  auto options = std::make_shared<VersionOptions>();
  options->Streams = streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "version";
  command->Aliases = {"versions", "ver", "semver"};
  command->Short = "Recommends a semantic version for the next release based on conventional commits";
  command->Long = LongText(R"(
        Recommends a semantic version for the next release based on conventional commits.

        For more information:
            Semantic Versioning:  https://semver.org
            Conventional Commits: https://www.conventionalcommits.org)");
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) {
    return runF ? runF(*options) : options->Execute();
  };
  return command;
}

std::unique_ptr<cli::Command> NewReleaseChangelogCommand(const IOStreams& streams, cli::RunF<ChangelogOptions> runF) {
  auto options = std::make_shared<ChangelogOptions>();
  options->Streams = streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "changelog";
  command->Short = "Generate a changelog based on conventional commits for a given version based on git tags";
  command->Long = LongText(R"(
        Generate a changelog based on conventional commits for a given version based on git tags.

        Versions are represented as git tags with a semantic version label prefixed with the
        character 'v', for example:
            - v1.0.0: the first major release of the project
            - v1.0.1: the first patch of the first major release
            - v1.1.0: the first new feature of the first major release
            - v2.0.0: the second major release of the project

        The changelog is generated as Markdown and written to standard output.

        For more information:

            Semantic Versioning:  https://semver.org
            Conventional Commits: https://www.conventionalcommits.org)");
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) {
    return runF ? runF(*options) : options->Execute();
  };
  auto& flags = command->PersistentFlags();
  flags.String(&options->RepositoryPath, "repository", "r", ".",
               "The path of the git repository for which to generate the changelog. Default: '.' representing the "
               "current path.");
  flags.String(&options->Version, "version", "v", "", "The version for which to generate the changelog.");
  flags.String(&options->CommitURL, "commit-url", "", "",
               "The URL for linking to specific commits within the changelog.");
  flags.Bool(&options->All, "all", "a", false,
             "A value indicating whether to generate a changelog for all releases after the specified version.");
  return command;
}

}  // namespace plix::cmd::release

#include "cmd/release/release.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/process.h"
#include "base/text.h"
#include "cli/helpers.h"
#include "cmd/release/changelog_file.h"
#include "release/module.h"

namespace plix::cmd::release {
namespace {

using plix::release::Repository;

/// Takes the release section of the configuration file where no flag says
/// otherwise: the tag prefix, the paths, the conventions and, for the commands
/// that link commits, the commit-url.
template <class Options>
Status applyConfiguration(Factory& factory, cli::Command& command, Options& options) {
  PLIX_TRY(file, factory.Config(command, options.RepositoryPath));
  if (!file) return {};
  const config::ReleaseSettings& settings = file->Release;
  if (settings.TagPrefix && !FlagGiven(command, "tag-prefix")) options.TagPrefix = *settings.TagPrefix;
  if (settings.Paths && !FlagGiven(command, "path")) options.Paths = *settings.Paths;
  options.Conventions = settings.Conventions();
  if constexpr (requires { options.CommitURLFromOrigin; }) {
    if (settings.CommitURL && !FlagGiven(command, "commit-url")) {
      options.CommitURLFromOrigin = *settings.CommitURL == config::kAutoCommitURL;
      if (!options.CommitURLFromOrigin) options.CommitURL = *settings.CommitURL;
    }
  }
  return {};
}

/// The options of a release command, bound to factory.
template <class Options>
std::shared_ptr<Options> newOptions(const std::shared_ptr<Factory>& factory) {
  auto options = std::make_shared<Options>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  return options;
}

/// The run function of a release command: the configuration file's selection
/// first, then runF when given, else the options' Execute.
template <class Options>
cli::Command::RunFunc runWithConfiguration(std::shared_ptr<Factory> factory, std::shared_ptr<Options> options,
                                           cli::RunF<Options> runF) {
  return [factory, options, runF](cli::Command& self, const std::vector<std::string>&) -> Status {
    PLIX_CHECK(applyConfiguration(*factory, self, *options));
    return runF ? runF(*options) : options->Execute();
  };
}

struct OpenRepository {
  const plix::release::Module* Module = nullptr;
  std::unique_ptr<Repository> Repo;
};

// libgit2 is loaded only now, with the module that reads the history.
Result<OpenRepository> openRepository(const Factory& factory, const std::string& path,
                                      const plix::release::Selection& selection) {
  PLIX_TRY(module, factory.Module<plix::release::Module>(plix::release::kModuleName, plix::release::kModuleEntry));
  PLIX_TRY(repository, module->OpenRepository(path, selection));
  return OpenRepository{module, std::move(repository)};
}

// The prefix of commit links: the one given, or the web page of the origin remote's repository.
Result<std::string> commitURL(Repository& repository, const std::string& given, bool fromOrigin) {
  if (!fromOrigin) return given;
  auto derived = repository.RemoteCommitURL("origin");
  if (!derived) return Fail(derived.error().Wrap("commit-url: auto"));
  return derived;
}

Status checkFormat(const std::string& format) {
  if (format == "text" || format == "json") return {};
  return Fail(fmt::format("invalid value {} for --format: must be one of text, json", Quote(format)));
}

void addSelectionFlags(cli::FlagSet& flags, std::string* tagPrefix, std::vector<std::string>* paths) {
  flags.String(tagPrefix, "tag-prefix", "", "",
               "Only tags of this prefix followed by a version are releases, for example 'api/' for api/v1.2.0.");
  flags.StringArray(paths, "path", "", {}, "Only commits that change something under this folder count (repeatable).");
}

}  // namespace

Status VersionOptions::Execute() const {
  if (auto valid = checkFormat(Format); !valid) return valid;
  auto open =
      openRepository(*Modules, RepositoryPath, {.TagPrefix = TagPrefix, .Paths = Paths, .Conventions = Conventions});
  if (!open) return Fail(open.error());
  return open->Repo->WriteUpcomingVersion(*Streams.Out, Format);
}

Status ChangelogOptions::Execute() const {
  if (auto valid = checkFormat(Format); !valid) return valid;
  if (!Output.empty() && !Prepend.empty()) return Fail("--output and --prepend cannot be used together");
  if (!Prepend.empty() && Format == "json") return Fail("--prepend needs the text format");
  auto open =
      openRepository(*Modules, RepositoryPath, {.TagPrefix = TagPrefix, .Paths = Paths, .Conventions = Conventions});
  if (!open) return Fail(open.error());
  PLIX_TRY(links, commitURL(*open->Repo, CommitURL, CommitURLFromOrigin));
  plix::release::ChangelogRequest request{.Tag = Version, .CommitURL = links, .All = All, .Format = Format};
  if (Output.empty() && Prepend.empty()) return open->Repo->WriteChangelog(*Streams.Out, request);

  // A file is written whole or not at all.
  StringOutStream changelog;
  if (auto written = open->Repo->WriteChangelog(changelog, request); !written) return written;
  if (!Output.empty()) return WriteChangelogFile(Output, changelog.Text());
  // With every release the changelog is whole: it replaces the file.
  if (All) return WriteChangelogFile(Prepend, changelog.Text());
  auto existing = ReadChangelogFile(Prepend);
  if (!existing) return Fail(existing.error());
  return WriteChangelogFile(Prepend, PrependSections(*existing, changelog.Text()));
}

Status TagOptions::Execute() const {
  auto open =
      openRepository(*Modules, RepositoryPath, {.TagPrefix = TagPrefix, .Paths = Paths, .Conventions = Conventions});
  if (!open) return Fail(open.error());
  PLIX_TRY(links, commitURL(*open->Repo, CommitURL, CommitURLFromOrigin));
  auto plan = open->Repo->PlanTag(links);
  if (!plan) return Fail(plan.error());
  if (DryRun) {
    std::string text = fmt::format("Would create the {} tag {} on {} with the message:\n\n{}",
                                   Sign ? "signed" : "annotated", plan->Name, plan->Commit, plan->Message);
    if (Push) text += fmt::format("\nWould push {} to {}\n", plan->Name, Remote);
    Streams.Out->Write(text);
    return {};
  }
  // Through git itself, so that the user's configuration, hooks and signing
  // apply. The message is taken as it is: its headings are no comments.
  std::vector<std::string> args = {
      "tag",       Sign ? "--sign" : "--annotate", "--cleanup=verbatim", "--message", plan->Message, plan->Name,
      plan->Commit};
  if (auto tagged = RunExecCommand(Streams, "git", RepositoryPath, args); !tagged) return tagged;
  if (Push) {
    if (auto pushed = RunExecCommand(Streams, "git", RepositoryPath, {"push", Remote, "refs/tags/" + plan->Name});
        !pushed) {
      return pushed;
    }
  }
  Streams.Out->Write(plan->Name + "\n");
  return {};
}

std::unique_ptr<cli::Command> NewReleaseCommand(std::shared_ptr<Factory> factory) {
  auto command = std::make_unique<cli::Command>();
  command->Use = "release";
  command->Aliases = {"releases", "rel"};
  command->Short = "Manage releases of the current repository based on conventional commits";
  command->Long = R"(
        Manage releases of the current repository based on conventional commits

        Releases are represented as git tags within the repository and are semantically
        versioned based on conventional commits.

        For more information:
            https://www.conventionalcommits.org)";
  command->Run = cli::NewSubCommandHelpFunc(factory->Streams.ErrOut);
  command->AddCommand(NewReleaseVersionCommand(factory));
  command->AddCommand(NewReleaseChangelogCommand(factory));
  command->AddCommand(NewReleaseTagCommand(factory));
  return command;
}

std::unique_ptr<cli::Command> NewReleaseVersionCommand(std::shared_ptr<Factory> factory,
                                                       cli::RunF<VersionOptions> runF) {
  auto options = newOptions<VersionOptions>(factory);
  auto command = std::make_unique<cli::Command>();
  command->Use = "version";
  command->Aliases = {"versions", "ver", "semver"};
  command->Short = "Recommends a semantic version for the next release based on conventional commits";
  command->Long = R"(
        Recommends a semantic version for the next release based on conventional commits.

        For more information:
            Semantic Versioning:  https://semver.org
            Conventional Commits: https://www.conventionalcommits.org)";
  command->Run = runWithConfiguration(factory, options, runF);
  auto& flags = command->PersistentFlags();
  flags.String(&options->RepositoryPath, "repository", "r", ".",
               "The path of the git repository. Default: '.' representing the current path.");
  addSelectionFlags(flags, &options->TagPrefix, &options->Paths);
  flags.String(&options->Format, "format", "", "text", "Output format: text or json");
  return command;
}

std::unique_ptr<cli::Command> NewReleaseChangelogCommand(std::shared_ptr<Factory> factory,
                                                         cli::RunF<ChangelogOptions> runF) {
  auto options = newOptions<ChangelogOptions>(factory);
  auto command = std::make_unique<cli::Command>();
  command->Use = "changelog";
  command->Short = "Generate a changelog based on conventional commits for a given version based on git tags";
  command->Long = R"(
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
            Conventional Commits: https://www.conventionalcommits.org)";
  command->Run = runWithConfiguration(factory, options, runF);
  auto& flags = command->PersistentFlags();
  flags.String(&options->RepositoryPath, "repository", "r", ".",
               "The path of the git repository for which to generate the changelog. Default: '.' representing the "
               "current path.");
  flags.String(&options->Version, "version", "v", "", "The version for which to generate the changelog.");
  flags.String(&options->CommitURL, "commit-url", "", "",
               "The URL for linking to specific commits within the changelog.");
  flags.Bool(&options->All, "all", "a", false,
             "A value indicating whether to generate a changelog for all releases after the specified version.");
  addSelectionFlags(flags, &options->TagPrefix, &options->Paths);
  flags.String(&options->Format, "format", "", "text", "Output format: text (Markdown) or json");
  flags.String(&options->Output, "output", "o", "", "Write the changelog to this file instead of standard output.");
  flags.String(&options->Prepend, "prepend", "", "",
               "Put the new release section on top of this changelog file, below its title; a section of the "
               "same version is replaced.");
  return command;
}

std::unique_ptr<cli::Command> NewReleaseTagCommand(std::shared_ptr<Factory> factory, cli::RunF<TagOptions> runF) {
  auto options = newOptions<TagOptions>(factory);
  auto command = std::make_unique<cli::Command>();
  command->Use = "tag";
  command->Short = "Tags HEAD with the recommended version of the next release and its changelog";
  command->Long = R"(
        Tags HEAD with the recommended version of the next release and its changelog.

        The tag is annotated (or signed with --sign) and made by git itself, so that
        your git configuration and hooks apply. It is refused when the tag exists,
        when HEAD already carries a version tag or when there is nothing to release.)";
  command->Run = runWithConfiguration(factory, options, runF);
  auto& flags = command->PersistentFlags();
  flags.String(&options->RepositoryPath, "repository", "r", ".",
               "The path of the git repository. Default: '.' representing the current path.");
  addSelectionFlags(flags, &options->TagPrefix, &options->Paths);
  flags.Bool(&options->DryRun, "dry-run", "", false, "Print what would be done and do nothing.");
  flags.Bool(&options->Push, "push", "", false, "Push the tag to the remote.");
  flags.String(&options->Remote, "remote", "", "origin", "The remote to push the tag to.");
  flags.Bool(&options->Sign, "sign", "s", false, "Make a signed tag with your git signing key.");
  return command;
}

}  // namespace plix::cmd::release

/*
 * Builds the "release" command with its subcommands and carries out version, changelog and tag.
 * Each subcommand's constructor makes one options object, shared by the flags that write into it
 * and the run function that reads it. At run time the configuration file fills in what no flag
 * gave; Execute then turns the options into a Selection, opens the repository with it and has the
 * module work out the version, the changelog or the tag plan. Creating and pushing a tag goes
 * through the git program instead. bumpSelection and publishSelection give bump and publish the
 * same reading of the history.
 */
#include "cmd/release/release.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "base/beneath.h"
#include "base/process.h"
#include "base/refname.h"
#include "base/terminaltext.h"
#include "base/text.h"
#include "cli/helpers.h"
#include "cmd/release/changelog_file.h"
#include "cmd/release/repository.h"
#include "cmd/release/versionfiles.h"
#include "release/module.h"

namespace plix::cmd::release {
namespace {

using plix::release::Repository;

/// Takes the global --repository value, then the release section of the
/// configuration file where no flag says otherwise: the tag prefix, the paths, the history reading, the conventions
/// and, for the commands that link commits, the commit-url.
template <class Options>
Status applyConfiguration(Factory& factory, cli::Command& command, Options& options) {
  options.RepositoryPath = factory.Repository;  // the global --repository/-r
  PLIX_TRY(file, factory.Config(command, options.RepositoryPath));
  // Without a configuration file the flags and the defaults of the options stand as they are.
  if (!file) return {};
  const config::ReleaseSettings& settings = file->Release;
  // What counts is whether the flag was given, not whether its value differs from the default: an
  // explicit "--history versions" still beats "ancestry" in the file.
  if (settings.TagPrefix && !FlagGiven(command, "tag-prefix")) options.TagPrefix = *settings.TagPrefix;
  if (settings.Paths && !FlagGiven(command, "path")) options.Paths = *settings.Paths;
  if (settings.History && !FlagGiven(command, "history")) options.History = *settings.History;
  // The conventions and the version files are taken without asking for a flag, since the commands
  // here offer none for them.
  options.Conventions = settings.Conventions();
  // Compiled in only for options that have the field, so that one template serves all the
  // commands.
  if constexpr (requires { options.VersionFiles; }) options.VersionFiles = settings.VersionFiles;
  if constexpr (requires { options.CommitURLFromOrigin; }) {
    if (settings.CommitURL && !FlagGiven(command, "commit-url")) {
      // The automatic setting is no address, so it only raises the flag here. The prefix is
      // derived from the origin remote later, once the repository is open, and the setting's own
      // text never ends up in a link.
      options.CommitURLFromOrigin = *settings.CommitURL == config::kAutoCommitURL;
      if (!options.CommitURLFromOrigin) options.CommitURL = *settings.CommitURL;
    }
  }
  return {};
}

/// The options of a release command, bound to factory.
template <class Options>
std::shared_ptr<Options> newOptions(const std::shared_ptr<Factory>& factory) {
  // The options are shared because they must outlive the constructor that asks for them: the flags
  // get plain pointers to their fields, and the run function reads them later.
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
  // The captured options keep those fields alive for as long as the command can run. The
  // configuration is applied here and not at construction because only now is it known which flags
  // were given.
  return [factory, options, runF](cli::Command& self, const std::vector<std::string>&) -> Status {
    PLIX_CHECK(applyConfiguration(*factory, self, *options));
    return runF ? runF(*options) : options->Execute();
  };
}

// The prefix of commit links: the one given, or the web page of the origin remote's repository.
Result<std::string> commitURL(Repository& repository, const std::string& given, bool fromOrigin) {
  // An address that was given passes through unchanged, an empty one included; the origin remote
  // is looked at only for the automatic setting.
  if (!fromOrigin) return given;
  auto derived = repository.RemoteCommitURL("origin");
  // The wrapping names the setting, since the error itself speaks of the remote and not of what
  // asked for it.
  if (!derived) return Fail(derived.error().Wrap("commit-url: auto"));
  return derived;
}

// The values --format takes, as checked and as completion offers them.
const std::vector<std::string> kFormats{"text", "json"};

// The readings --history takes.
const std::vector<std::string> kHistories{"ancestry", "versions"};

/// The flags that choose which releases and commits count; with the
/// configuration file's release section (applyConfiguration) they make the
/// Selection (selectionOf).
template <class Options>
void addSelectionFlags(cli::FlagSet& flags, Options& options) {
  // These are bound to the same fields applyConfiguration fills, so a name changed here must be
  // changed in its FlagGiven calls too, or the file would override the flag.
  flags.String(&options.TagPrefix, "tag-prefix", "", "",
               "Only tags of this prefix followed by a version are releases, for example 'api/' for api/v1.2.0.");
  flags.StringArray(&options.Paths, "path", "", {},
                    "Only commits that change something under this folder count (repeatable).");
  flags
      .String(&options.History, "history", "", "versions",
              "How the previous release and the commits are found: versions (the greatest lower version of all "
              "tags) or ancestry (as git sees the history).")
      .Values = kHistories;
}

/// What a release command reads of the history, once the flags and the
/// configuration file have given their values.
template <class Options>
Result<plix::release::Selection> selectionOf(const Options& options) {
  using plix::release::HistoryReading;
  // A bad prefix fails here, before a repository is opened, whether it came from the flag or the
  // file.
  PLIX_CHECK(CheckTagPrefix(options.TagPrefix));
  // Warnings go to the error stream, so that standard output holds nothing but the result, which
  // matters to a reader of JSON.
  plix::release::Selection selection{.TagPrefix = options.TagPrefix,
                                     .Paths = options.Paths,
                                     .Conventions = options.Conventions,
                                     .Warnings = options.Streams.ErrOut};
  // The list bound to the flag is not enough, as the value may come from the configuration file.
  PLIX_CHECK(cli::CheckChoice("history", options.History, kHistories));
  // For "versions" nothing is set and Reading keeps its default.
  if (options.History == "ancestry") selection.Reading = HistoryReading::Ancestry;
  return selection;
}

}  // namespace

// libgit2 is loaded only now, with the module that reads the history.
Result<OpenRepository> openRepository(const Factory& factory, const std::string& path,
                                      const plix::release::Selection& selection) {
  PLIX_TRY(module, factory.Module<plix::release::Module>(plix::release::kModuleName, plix::release::kModuleEntry));
  PLIX_TRY(repository, module->OpenRepository(path, selection));
  // The repository's code lives in the module, so the two are handed over together. A caller must
  // keep the pair, not just the repository, for as long as it uses either.
  return OpenRepository{module, std::move(repository)};
}

// selectionOf is a template private to this file; this function and the next make it usable from
// the other commands' files.
Result<plix::release::Selection> bumpSelection(const BumpOptions& options) { return selectionOf(options); }

Result<plix::release::Selection> publishSelection(const PublishOptions& options) {
  // PublishOptions::Execute calls this first, so a wrong --format is refused before any work is
  // done.
  PLIX_CHECK(cli::CheckChoice("format", options.Format, kFormats));
  return selectionOf(options);
}

// For an unsigned tag v1.2.0 on commit abc with the message "m" the arguments are: tag,
// --annotate, --cleanup=verbatim, --message=m, --, v1.2.0, abc.
std::vector<std::string> tagArgs(bool sign, const std::string& message, const std::string& name,
                                 const std::string& commit) {
  // Through git itself, so that the user's configuration, hooks and signing
  // apply. The message is taken as it is: its headings are no comments. No
  // name can pass for an option: values in the "=" form, names after "--".
  return {"tag", sign ? "--sign" : "--annotate", "--cleanup=verbatim", "--message=" + message, "--", name, commit};
}

Status VersionOptions::Execute() const {
  PLIX_CHECK(cli::CheckChoice("format", Format, kFormats));
  PLIX_TRY(selection, selectionOf(*this));
  PLIX_TRY(open, openRepository(*Modules, RepositoryPath, selection));
  // The version files count as they do for "release bump": same repository, same answer.
  std::error_code error;
  // An empty path means the current directory. The overload with an error code reports a missing
  // folder as an ordinary failure instead of throwing.
  std::filesystem::path top = std::filesystem::canonical(RepositoryPath.empty() ? "." : RepositoryPath, error);
  if (error) return Fail(fmt::format("{}: {}", RepositoryPath, error.message()));
  ChangeSet files(top, RepositoryPath);
  PLIX_TRY(versionFiles, ReadVersionFiles(*open.Module, files, VersionFiles, Paths));
  // The versions read from the files must be set before the upcoming version is asked for, or the
  // answer would rest on the tags and commits alone.
  open.Repo->SetFileVersions(std::move(versionFiles.Versions));
  return open.Repo->WriteUpcomingVersion(*Streams.Out, Format);
}

Status ChangelogOptions::Execute() const {
  PLIX_CHECK(cli::CheckChoice("format", Format, kFormats));
  // Contradicting options are refused before the history is read. This holds for "--output -"
  // together with --prepend as well.
  if (!Output.empty() && !Prepend.empty()) return Fail("--output and --prepend cannot be used together");
  // Prepending merges a section into a Markdown file, which a JSON document cannot be part of.
  if (!Prepend.empty() && Format == "json") return Fail("--prepend needs the text format");
  PLIX_TRY(selection, selectionOf(*this));
  PLIX_TRY(open, openRepository(*Modules, RepositoryPath, selection));
  PLIX_TRY(links, commitURL(*open.Repo, CommitURL, CommitURLFromOrigin));
  plix::release::ChangelogRequest request{.Tag = Version, .CommitURL = links, .All = All, .Format = Format};
  // "-" names standard output, as for other tools.
  bool toOutput = (Output.empty() || Output == "-") && Prepend.empty();
  // JSON is written straight to the stream, without the buffer and the terminal escaping that the
  // text goes through below.
  if (toOutput && Format == "json") return open.Repo->WriteChangelog(*Streams.Out, request);

  // A file is written whole or not at all.
  StringOutStream changelog;
  // The status is kept and not returned at once, because the two targets treat a failure
  // differently: the terminal still gets the part that was written, a file gets nothing.
  Status written = open.Repo->WriteChangelog(changelog, request);
  // Commit messages may hold terminal controls; a file keeps them as they
  // are. What was written before a failure stays on the output.
  if (toOutput) {
    Streams.Out->Write(EscapeForTerminal(changelog.Text()));
    return written;
  }
  // From here on the target is a file, and a failed changelog ends the run before that file is
  // looked up or changed.
  PLIX_CHECK(written);
  // Links in the working tree are the repository's: the file is found beneath it.
  PLIX_TRY(tree, WorkTree::OpenRepository(RepositoryPath));
  // Exactly one of the two is set here: both together were refused above, and neither, or "-",
  // went to standard output.
  const std::string& given = Output.empty() ? Prepend : Output;
  auto found = tree.FindGiven(given);
  if (!found)
    return Fail(found.error().Wrap(fmt::format("{} {}", Output.empty() ? "--prepend" : "--output", Quote(given))));
  // With every release the changelog is whole: it replaces the file.
  if (!Output.empty() || All) return found->Write(changelog.Text());
  PLIX_TRY(existing, found->Read());
  auto untagged = [&](std::string_view version) {
    // A lookup that fails answers false, the same as for a version that has a tag. Only a certain
    // "no such tag" marks a section as untagged, so an error cannot pass for one.
    auto tagged = open.Repo->HasTag(std::string(version));
    return tagged && !*tagged;
  };
  // The merge happens in memory, so when it fails the file keeps its old content.
  PLIX_TRY(merged, MergeChangelog(Prepend, existing, changelog.Text(), untagged));
  return found->Write(merged.Text);
}

Status TagOptions::Execute() const {
  PLIX_TRY(selection, selectionOf(*this));
  PLIX_TRY(open, openRepository(*Modules, RepositoryPath, selection));
  PLIX_TRY(links, commitURL(*open.Repo, CommitURL, CommitURLFromOrigin));
  // The plan only describes the tag: its name, commit and message, and whether it exists already.
  // The steps below act on it, which lets a dry run show the same values a real run would use.
  PLIX_TRY(plan, open.Repo->PlanTag(links));
  // A tag made by an earlier run whose push failed is pushed now.
  if (plan.Exists && !Push) return Fail("HEAD is released already as " + plan.Name);
  // The dry run comes after the refusal above, so it fails where the real run would.
  if (DryRun) {
    std::string text;
    // When the tag exists, Push must be set to get this far, so the text is never empty: it then
    // holds the push line alone. Otherwise the push line follows the message after a blank line.
    if (!plan.Exists) {
      text = fmt::format("Would create the {} tag {} on {} with the message:\n\n{}", Sign ? "signed" : "annotated",
                         plan.Name, plan.Commit, plan.Message);
    }
    if (Push) text += fmt::format("{}Would push {} to {}\n", text.empty() ? "" : "\n", plan.Name, Remote);
    Streams.Out->Write(EscapeForTerminal(text));
    return {};
  }
  // An existing tag is left untouched, and the run goes straight on to the push.
  if (!plan.Exists) {
    // A failure here, such as a hook or the signing refusing, ends the run before the push, so no
    // attempt is made to push a tag that was not created.
    if (auto tagged =
            RunExecCommand(Streams, "git", RepositoryPath, tagArgs(Sign, plan.Message, plan.Name, plan.Commit));
        !tagged) {
      return tagged;
    }
  }
  if (Push) {
    // The full ref name pushes this one tag and cannot pick a branch of the same name.
    if (auto pushed = RunExecCommand(Streams, "git", RepositoryPath, {"push", "--", Remote, "refs/tags/" + plan.Name});
        !pushed) {
      // The new tag is not removed when the push fails. Running the command again with --push
      // finds it through plan.Exists and only pushes.
      return Fail(
          pushed.error().Wrap(fmt::format("the tag {} exists locally but was not pushed; push it with "
                                          "\"git push {} {}\" or run this command again",
                                          plan.Name, Remote, plan.Name)));
    }
  }
  // The name is printed last, so a script that reads it from standard output knows that the tag
  // exists and, with --push, that the remote has it.
  Streams.Out->Write(EscapeControls(plan.Name) + "\n");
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
  // Called without a subcommand it only shows the help, on the error stream, so that a script
  // capturing the output does not take the help for a result.
  command->Run = cli::NewSubCommandHelpFunc(factory->Streams.ErrOut);
  command->AddCommand(NewReleaseVersionCommand(factory));
  command->AddCommand(NewReleaseChangelogCommand(factory));
  command->AddCommand(NewReleaseTagCommand(factory));
  command->AddCommand(NewReleaseBumpCommand(factory));
  command->AddCommand(NewReleasePublishCommand(factory));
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
  // The options are passed as a shared pointer, not a copy, so the flags bound after this line
  // still reach the run function.
  command->Run = runWithConfiguration(factory, options, runF);
  auto& flags = command->PersistentFlags();
  addSelectionFlags(flags, *options);
  // kFormats serves here for completion and in Execute for the check, so a new format needs to be
  // added in one list only.
  flags.String(&options->Format, "format", "", "text", "Output format: text or json").Values = kFormats;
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
  flags.String(&options->Version, "version", "v", "", "The version for which to generate the changelog.");
  // Giving this flag also switches off an automatic commit-url from the configuration file,
  // because applyConfiguration then leaves both link fields alone.
  flags.String(&options->CommitURL, "commit-url", "", "",
               "The URL for linking to specific commits within the changelog.");
  flags.Bool(&options->All, "all", "a", false,
             "A value indicating whether to generate a changelog for all releases after the specified version.");
  addSelectionFlags(flags, *options);
  flags.String(&options->Format, "format", "", "text", "Output format: text (Markdown) or json").Values = kFormats;
  // "-" stands for standard output here too. Any other name is looked up beneath the working tree
  // of the repository.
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
  // There is no flag for commit links here; the links in the tag's message follow the commit-url
  // of the configuration file, or are given no prefix.
  command->Run = runWithConfiguration(factory, options, runF);
  auto& flags = command->PersistentFlags();
  addSelectionFlags(flags, *options);
  flags.Bool(&options->DryRun, "dry-run", "", false, "Print what would be done and do nothing.");
  // The flag also changes what an existing tag means: without it that is an error, with it the tag
  // is pushed.
  flags.Bool(&options->Push, "push", "", false, "Push the tag to the remote.");
  flags.String(&options->Remote, "remote", "", "origin", "The remote to push the tag to.");
  flags.Bool(&options->Sign, "sign", "s", false, "Make a signed tag with your git signing key.");
  return command;
}

std::unique_ptr<cli::Command> NewReleaseBumpCommand(std::shared_ptr<Factory> factory, cli::RunF<BumpOptions> runF) {
  auto options = newOptions<BumpOptions>(factory);
  auto command = std::make_unique<cli::Command>();
  command->Use = "bump";
  command->Short = "Cuts the next release: version files, changelog, release commit and tag in one step";
  command->Long = R"(
        Cuts the next release in one step.

        It takes the recommended version (or the one given with --version), writes it
        into the version files, puts the release's section on top of the changelog,
        commits those files as "release: <version>" and tags the commit as
        "release tag" does. Hooks and signing apply to the commit and the tag.

        The version files are those listed under release.version-files in .plix.yaml,
        else the package.json (and package-lock.json), Cargo.toml, pyproject.toml and
        CMakeLists.txt found at the top of the repository or of each --path folder.
        The changelog is release.changelog, else CHANGELOG.md.

        It refuses to run on a detached HEAD, with uncommitted changes to tracked
        files, when nothing was committed since the previous release and when the
        tag exists. When a step fails, every change it made is undone.)";
  command->Example = R"(
        # see what the next release would change
        plix release bump --dry-run

        # release a chosen version, sign it and push commit and tag together
        plix release bump --version 2.0.0-rc.1 --sign --push

        # hand git commit its own options
        plix release bump -- --no-verify)";
  // This does not use runWithConfiguration because bump needs more from the file than the shared
  // part: the changelog's name and the publish settings. Both must be in place before runF or
  // Execute sees the options.
  command->Run = [factory, options, runF](cli::Command& self, const std::vector<std::string>& args) -> Status {
    PLIX_CHECK(applyConfiguration(*factory, self, *options));
    // applyConfiguration does not hand back the file it read, so it is asked for again.
    PLIX_TRY(file, factory->Config(self, options->RepositoryPath));
    if (file) {
      // An unset name leaves the default of the options in place.
      if (file->Release.Changelog) options->Changelog = *file->Release.Changelog;
      // Kept for the publishing step: PublishOptionsAfterBump copies them into its own options.
      options->PublishSettings = file->Release.Publish;
    }
    // The position counts the arguments before "--" and is negative when there is none. For "bump
    // -- --no-verify" it is 0, and GitArgs becomes just --no-verify.
    if (int dash = self.ArgsLenAtDash(); dash >= 0) options->GitArgs.assign(args.begin() + dash, args.end());
    return runF ? runF(*options) : options->Execute();
  };
  auto& flags = command->PersistentFlags();
  addSelectionFlags(flags, *options);
  flags.String(&options->Version, "version", "", "",
               "Release this version (X.Y.Z or X.Y.Z-pre, above the previous release) instead of the recommended one.");
  flags.Bool(&options->Force, "force", "", false,
             "Release the --version given even when it is below the version the version files hold.");
  flags.Bool(&options->NoChangelog, "no-changelog", "", false, "Leave the changelog file alone.");
  flags.Bool(&options->DryRun, "dry-run", "", false,
             "Print the version, each file's change and the commands it would run, and change nothing.");
  flags.Bool(&options->Push, "push", "", false, "Push the release commit and the tag to the remote, both or neither.");
  flags.String(&options->Remote, "remote", "", "origin", "The remote to push to.");
  flags.Bool(&options->Sign, "sign", "s", false, "Sign the release commit and the tag with your git signing key.");
  flags.Bool(&options->Publish, "publish", "", false,
             "After the push, publish the release on the code host, as \"release publish\" does.");
  return command;
}

std::unique_ptr<cli::Command> NewReleasePublishCommand(std::shared_ptr<Factory> factory,
                                                       cli::RunF<PublishOptions> runF) {
  auto options = newOptions<PublishOptions>(factory);
  auto command = std::make_unique<cli::Command>();
  command->Use = "publish";
  command->Short = "Publishes the release of a version tag on the code host (GitHub, GitLab, Gitea)";
  command->Long = R"(
        Publishes the release of a version tag on the code host: GitHub, GitLab or Gitea
        (and Forgejo).

        The release is that of HEAD's version tag, or of --tag. Its title is the tag (or
        --title), its notes the release's changelog section as "release changelog"
        writes it, and it is a pre-release when the version has a pre-release part.
        Run again, it updates the release it made; a release for the tag that plix did
        not publish is updated only with --force.

        The host, the API address and the project come from the remote, or from
        release.publish in .plix.yaml (host, api, project) for self-hosted servers.
        The token comes from the environment only: GH_TOKEN or GITHUB_TOKEN, GITLAB_TOKEN
        (or CI_JOB_TOKEN inside GitLab CI), GITEA_TOKEN. The tag must be on the remote.)";
  command->Example = R"(
        # publish the release of the version tag on HEAD
        plix release publish

        # see the request, with the token masked, and send nothing
        plix release publish --tag v1.2.0 --dry-run)";
  command->Run = [factory, options, runF](cli::Command& self, const std::vector<std::string>&) -> Status {
    PLIX_CHECK(applyConfiguration(*factory, self, *options));
    PLIX_TRY(file, factory->Config(self, options->RepositoryPath));
    // Without a file the settings stay empty, and the host and project are worked out from the
    // remote's address alone.
    if (file) options->Settings = file->Release.Publish;
    return runF ? runF(*options) : options->Execute();
  };
  auto& flags = command->PersistentFlags();
  addSelectionFlags(flags, *options);
  // The empty default is what makes Execute look for the greatest version tag on HEAD.
  flags.String(&options->Tag, "tag", "", "", "Publish the release of this tag instead of HEAD's version tag.");
  flags.String(&options->Title, "title", "", "", "The release's title. Default: the tag.");
  flags.Bool(&options->Draft, "draft", "", false, "Publish the release as a draft (GitHub and Gitea).");
  flags.Bool(&options->Force, "force", "", false, "Update a release for the tag that plix did not publish.");
  flags.Bool(&options->DryRun, "dry-run", "", false,
             "Look the release up, then print the request that would create or update it (token masked) and "
             "send nothing.");
  flags.String(&options->Remote, "remote", "", "origin", "The remote whose host gets the release.");
  flags.String(&options->Format, "format", "", "text", "Output format: text or json").Values = kFormats;
  // The value stays text until Execute has parseTimeout read it: "2m" becomes 2 * 60 = 120
  // seconds. Zero, negative values and more than 24 hours are refused there, not while the flags
  // are parsed.
  flags.String(&options->Timeout, "timeout", "", "2m",
               "Give up when the host has not answered by then, waits for rate limits included.");
  return command;
}

}  // namespace plix::cmd::release

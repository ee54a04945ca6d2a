/*
 * Checks commit messages against the allowed types, scopes and header length, and reports those
 * that break a rule. Run collects what Execute needs: the place of the repository, the
 * configuration's rules and the release settings that define the default range. Execute then turns
 * a message file, a text or a range into one CheckRequest, and the release module does the
 * checking. A request without a message stands for commits read from the history, and only that
 * case needs a repository.
 */
#include "cmd/commit/check.h"

#include <fmt/format.h>
#include <unistd.h>

#include "base/check.h"
#include "base/files.h"
#include "base/text.h"
#include "cli/helpers.h"
#include "cmd/commit/commit.h"
#include "cmd/commit/report.h"
#include "conventions/commit.h"

namespace plix::cmd::commit {

// Strict is left at its default, since it comes from a flag and not from the configuration;
// Execute sets it on its own copy of the rules.
plix::release::CheckRules CheckRulesOf(const std::optional<config::File>& file) {
  plix::release::CheckRules rules;
  if (!file) {
    rules.Types = AllowedTypes(conventions::options, std::nullopt);
    return rules;
  }
  rules.Types = AllowedTypes(file->Release.Conventions(), file->Commit.Types);
  rules.Scopes = file->Commit.Scopes;
  rules.ScopesOnly = file->Commit.ScopesOnly;
  rules.HeaderMaxLength = file->Commit.HeaderMaxLength;
  return rules;
}

Status CheckOptions::Execute() const {
  PLIX_CHECK(cli::CheckChoice("format", Format, {"text", "json"}));
  // MessageGiven is counted instead of a non-empty Message, so --message "" is a message to check
  // and not a request for the default range.
  if (static_cast<int>(!Range.empty()) + static_cast<int>(!MessageFile.empty()) + static_cast<int>(MessageGiven) > 1) {
    return Fail("--range, --message-file and --message cannot be used together");
  }
  plix::release::CheckRequest request{.Range = Range, .Releases = Releases, .Rules = Rules};
  request.Rules.Strict = Strict;
  if (!MessageFile.empty()) {
    PLIX_TRY(text, ReadFile(MessageFile));
    // The context is worked out from the text before the next line moves it away, so these two
    // steps cannot be swapped. Outside a repository the place is passed as null.
    request.File = MessageFileContext(Place ? &*Place : nullptr, text);
    request.Message = std::move(text);
  } else if (MessageGiven && Message == "-") {
    // A terminal would wait for a message nobody pipes in.
    if (Streams.In->Fd() >= 0 && isatty(Streams.In->Fd())) {
      return Fail("--message -: standard input is a terminal; pipe the message in or give it as --message TEXT");
    }
    // Reached for "-" once standard input is known not to be a terminal.
    PLIX_TRY(text, ReadInput(*Streams.In));
    request.Message = std::move(text);
  } else if (MessageGiven) {
    request.Message = Message;
  }
  // Stays empty when a message is checked, which lets that work outside a repository.
  std::string gitDir;
  if (!request.Message && Place) gitDir = Place->GitDir;
  if (!request.Message && !Place) {
    // Commits need the repository: git says why it found none.
    PLIX_TRY(found, FindRepository(RepositoryPath));
    // Run dropped the error of its own search because a message needs no repository. The search is
    // repeated here so that its error reaches the user.
    gitDir = found.GitDir;
  }
  // libgit2 is loaded only now, with the module that reads the history.
  PLIX_TRY(module, Modules->Module<plix::release::Module>(plix::release::kModuleName, plix::release::kModuleEntry));
  PLIX_TRY(report, module->CheckCommits(gitDir, request));
  PLIX_CHECK(WriteCheckReport(*Streams.Out, report, Format));
  // Output is flushed and its status checked before the result counts, so a report that could not
  // be written shows up as that error and not as a broken rule.
  Streams.Out->Flush();
  PLIX_CHECK(Streams.Out->WriteStatus());
  // Comes after the report, which already lists what is wrong.
  if (report.Broken > 0) return Fail(ErrExit);
  return {};
}

std::unique_ptr<cli::Command> NewCommitCheckCommand(std::shared_ptr<Factory> factory, cli::RunF<CheckOptions> runF) {
  // Shared with Run, because the flags below are bound to the fields by address and must find them
  // alive when the command is parsed.
  auto options = std::make_shared<CheckOptions>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  auto command = std::make_unique<cli::Command>();
  command->Use = "check";
  command->Short = "Check that commit messages follow the conventional commit syntax";
  command->Long = R"(
        Check that commit messages follow Conventional Commits 1.0: a range of
        commits, a commit message file or a text.

        A header must read "type(scope)!: description": a type the team allows, an
        optional scope that is not empty, an optional "!", a colon and exactly one
        space, and a description. A body starts after one empty line below the
        header, a breaking change is a "BREAKING CHANGE: " (or "BREAKING-CHANGE: ")
        footer after an empty line or another footer. Types are compared without
        regard to case.

        The types allowed are those the commit command offers, "build" and "ci", and
        the types of the configuration file's release section; "commit.types" there
        replaces them. With "commit.scopes-only: true" a scope must be one of
        "commit.scopes", and "commit.header-max-length" limits the header's length.

        Merge commits and the merge, fixup!, squash!, amend!, Revert "..." and
        Revert "..." (#123) headers that git and code hosts write are left alone
        unless --strict is given.

        Without --range the commits checked are those the next "release changelog"
        reads, with the configuration file's release settings (history reading,
        tag prefix, paths). A message file is cleaned up as git will clean it up
        for the commit being made (commit.cleanup; an editor strips comment lines,
        -m and -F keep them).

        Each offending commit is listed with the rules it breaks; the status is 1
        when any commit breaks a rule.)";
  command->Example = R"(
        # the commits the next release reads
        plix commit check

        # the commits of a pull request
        plix commit check --range origin/main..HEAD

        # a pull request's title
        echo "$PR_TITLE" | plix commit check --message -

        # what the commit-msg hook runs
        plix commit check --message-file .git/COMMIT_EDITMSG)";
  command->Run = [factory, options, runF](cli::Command& self, const std::vector<std::string>&) -> Status {
    options->RepositoryPath = factory->Repository;
    // Noted separately because the text alone cannot tell an empty --message from one that was not
    // given.
    options->MessageGiven = FlagGiven(self, "message");
    // As git finds the repository, from a sub-folder too; its configuration
    // file is at the top of the work tree.
    if (auto place = FindRepository(options->RepositoryPath)) options->Place = std::move(*place);
    // The configuration is looked for at the top of the work tree, so a run from a sub-folder uses
    // the same rules. If there is no repository or no top, the given path serves instead.
    std::string top = options->Place && !options->Place->Top.empty() ? options->Place->Top : options->RepositoryPath;
    PLIX_TRY(file, factory->Config(self, top));
    options->Rules = CheckRulesOf(file);
    if (file) {
      const config::ReleaseSettings& release = file->Release;
      options->Releases.Conventions = release.Conventions();
      // Each setting is copied only when the file has it, so the defaults of Selection hold for
      // the rest. Likewise only "ancestry" changes how the history is read.
      if (release.TagPrefix) options->Releases.TagPrefix = *release.TagPrefix;
      if (release.Paths) options->Releases.Paths = *release.Paths;
      if (release.History == "ancestry") options->Releases.Reading = plix::release::HistoryReading::Ancestry;
    }
    return runF ? runF(*options) : options->Execute();
  };

  cli::FlagSet& flags = command->Flags();
  flags.String(&options->Range, "range", "", "",
               "The commits to check, as git reads a range (A..B); default: the commits the next release reads");
  flags.String(&options->MessageFile, "message-file", "", "",
               "Check the commit message in this file, cleaned up as git will (the commit-msg hook's argument)");
  flags.String(&options->Message, "message", "", "", "Check this text as a commit message ('-' reads standard input)");
  flags.Bool(&options->Strict, "strict", "", false,
             "Check merge commits and git's fixup, squash and revert commits too");
  // Execute checks the value, so a wrong one is refused when the command runs and not while flags
  // are parsed.
  flags.String(&options->Format, "format", "", "text", "The report's format: text or json");
  return command;
}

}  // namespace plix::cmd::commit

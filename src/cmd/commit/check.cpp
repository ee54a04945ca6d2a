#include "cmd/commit/check.h"

#include <fmt/format.h>
#include <unistd.h>

#include "base/check.h"
#include "base/files.h"
#include "base/text.h"
#include "cli/helpers.h"
#include "cmd/commit/commit.h"
#include "conventions/commit.h"

namespace plix::cmd::commit {

plix::release::CheckRules DefaultCheckRules(const conventions::CommitConventions& conventions) {
  plix::release::CheckRules rules{.Conventions = conventions};
  for (const std::string& choice : typeChoices(conventions)) rules.Types.push_back(splitScope(choice));
  return rules;
}

Status CheckOptions::Execute() const {
  PLIX_CHECK(cli::CheckChoice("format", Format, {"text", "json"}));
  if (static_cast<int>(!Range.empty()) + static_cast<int>(!MessageFile.empty()) + static_cast<int>(MessageGiven) > 1) {
    return Fail("--range, --message-file and --message cannot be used together");
  }
  plix::release::CheckRequest request{.Range = Range, .TagPrefix = TagPrefix, .Rules = Rules, .Format = Format};
  request.Rules.Strict = Strict;
  if (!MessageFile.empty()) {
    PLIX_TRY(text, ReadFile(MessageFile));
    request.Message = std::move(text);
    request.CleanUp = true;
  } else if (MessageGiven && Message == "-") {
    // A terminal would wait for a message nobody pipes in.
    if (Streams.In->Fd() >= 0 && isatty(Streams.In->Fd())) {
      return Fail("--message -: standard input is a terminal; pipe the message in or give it as --message TEXT");
    }
    PLIX_TRY(text, ReadInput(*Streams.In));
    request.Message = std::move(text);
  } else if (MessageGiven) {
    request.Message = Message;
  }
  // libgit2 is loaded only now, with the module that reads the history.
  PLIX_TRY(module, Modules->Module<plix::release::Module>(plix::release::kModuleName, plix::release::kModuleEntry));
  PLIX_TRY(broken, module->CheckCommits(RepositoryPath.empty() ? "." : RepositoryPath, request, *Streams.Out));
  Streams.Out->Flush();
  PLIX_CHECK(Streams.Out->WriteStatus());
  if (broken > 0) return Fail(ErrExit);
  return {};
}

std::unique_ptr<cli::Command> NewCommitCheckCommand(std::shared_ptr<Factory> factory, cli::RunF<CheckOptions> runF) {
  auto options = std::make_shared<CheckOptions>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  auto command = std::make_unique<cli::Command>();
  command->Use = "check";
  command->Short = "Check that commit messages follow the conventional commit syntax";
  command->Long = R"(
        Check that commit messages follow the conventional commit syntax, as the
        release commands read them: a range of commits, a commit message file or
        a text.

        A header must read "type(scope): description", with a type that the commit
        command offers, a type of the release section's "types" or "release", and a
        description; types are compared without regard to case. The commit section of the
        configuration file adds rules: with "scopes-only: true" a scope must be one of
        its scopes, and "header-max-length" limits the header's length.

        Merge commits and the fixup!, squash!, amend! and Revert "..." headers that
        git writes are left alone unless --strict is given.

        Each offending commit is listed with the rules it breaks; the status is 1
        when any commit breaks a rule.)";
  command->Example = R"(
        # the commits since the latest version tag
        plix commit check

        # the commits of a pull request
        plix commit check --range origin/main..HEAD

        # a pull request's title
        echo "$PR_TITLE" | plix commit check --message -

        # what the commit-msg hook runs
        plix commit check --message-file .git/COMMIT_EDITMSG)";
  command->Run = [factory, options, runF](cli::Command& self, const std::vector<std::string>&) -> Status {
    if (cli::Flag* repository = self.LookupFlag("repository"); repository && repository->TextTarget) {
      options->RepositoryPath = *repository->TextTarget;
    }
    options->MessageGiven = FlagGiven(self, "message");
    PLIX_TRY(file, factory->Config(self, options->RepositoryPath));
    options->Rules = DefaultCheckRules(file ? file->Release.Conventions() : conventions::options);
    if (file) {
      options->Rules.Scopes = file->Commit.Scopes;
      options->Rules.ScopesOnly = file->Commit.ScopesOnly;
      options->Rules.HeaderMaxLength = file->Commit.HeaderMaxLength;
      if (file->Release.TagPrefix) options->TagPrefix = *file->Release.TagPrefix;
    }
    return runF ? runF(*options) : options->Execute();
  };

  cli::FlagSet& flags = command->Flags();
  flags.String(&options->Range, "range", "", "",
               "The commits to check, as git reads a range (A..B); default: the commits since the latest version "
               "tag reachable from HEAD, or all of them");
  flags.String(&options->MessageFile, "message-file", "", "",
               "Check the commit message in this file, without git's comment lines (the commit-msg hook's argument)");
  flags.String(&options->Message, "message", "", "", "Check this text as a commit message ('-' reads standard input)");
  flags.Bool(&options->Strict, "strict", "", false,
             "Check merge commits and git's fixup, squash and revert commits too");
  flags.String(&options->Format, "format", "", "text", "The report's format: text or json");
  return command;
}

}  // namespace plix::cmd::commit

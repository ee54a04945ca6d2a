/*
 * Builds a conventional commit message from flags, prompts or a kept message, hands it to git
 * commit and, when asked, runs git push. Run copies the configuration into Options and notes which
 * answer flags were given; Execute gets the message, prints it and runs git. Flags, questions and
 * answer fields meet by question name, so kAnswerFlags, recordOf and newSurvey have to use the
 * same names. typeChoices supplies the type question and also AllowedTypes, so what is offered is
 * also allowed. If showing or committing the message fails, keepForRetry stores it for --retry.
 */
#include "cmd/commit/commit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/ascii.h"
#include "base/process.h"
#include "base/text.h"
#include "cmd/commit/check.h"
#include "cmd/commit/hook.h"
#include "cmd/commit/keptmessage.h"

namespace plix::cmd::commit {
namespace {

// The flags that answer a question, named after it.
struct answerFlag {
  const char* Name;
  const char* Shorthand;
  const char* Usage;
};
const answerFlag kAnswerFlags[] = {
    {"type", "", "the commit type: feat, fix, docs, style, refactor, perf, test, chore or revert"},
    {"scope", "", "the scope of the change (empty for none)"},
    {"description", "m", "the one-line description"},
    {"issue", "", "issues or work items the commit closes, separated by commas"},
    {"breaking", "", "the breaking-change text (may span several lines)"},
    {"notes", "", "notes for the message body (may span several lines)"},
};

/// The answer record's fields by question name.
prompt::Record recordOf(response& answers) {
  // The record holds pointers into answers, so it must not outlive them; writing through it fills
  // the struct.
  return {{"type", &answers.Type},   {"scope", &answers.Scope},       {"description", &answers.Description},
          {"issue", &answers.Issue}, {"breaking", &answers.Breaking}, {"notes", &answers.Notes}};
}

// Gives null for a name the record lacks. Callers use the result directly, so a new question or
// flag needs its entry in recordOf first.
std::string* fieldOf(const prompt::Record& record, const std::string& name) {
  auto field = std::find_if(record.begin(), record.end(), [&](const auto& entry) { return entry.first == name; });
  return field == record.end() ? nullptr : field->second;
}

// The built-in types with what each is for, in the order they are offered.
struct typeChoice {
  std::string Keyword;
  std::string Meaning;
};
// The order counts: it is the order offered after the feature and fix types.
const std::vector<typeChoice> kBuiltInTypes = {
    {"feat", "new feature"},
    {"fix", "bug fix"},
    {"docs", "documentation"},
    {"style", "code formatting"},
    {"refactor", "code refactor"},
    {"perf", "improve performance"},
    {"test", "add/update tests "},
    {"chore", "other changes that doesn't modify src/test"},
    {"revert", "revert previous commit"},
};

// A scope goes between parentheses on the header and must read back from there.
Status checkScope(const std::string& scope) { return conventions::CheckScope(scope); }

// The description ends the header, whose surrounding white space is not kept.
Status checkDescription(const std::string& description) {
  // Trimmed before the test, so a description of spaces alone is refused like an empty one.
  return prompt::Required(std::string(TrimSpace(description)));
}
std::string trimDescription(const std::string& description) { return std::string(TrimSpace(description)); }

}  // namespace

// Gives the lines the type question shows, such as "fix      | bug fix". The keyword must stay in
// front of the first bar, as splitScope cuts it out again there.
std::vector<std::string> typeChoices(const conventions::CommitConventions& conventions,
                                     const std::optional<std::vector<config::CommitType>>& types) {
  std::vector<typeChoice> offered;
  // The lookup ignores case, so a configured "Fix" still gets the meaning "bug fix"; a type that
  // is not built in gets the fallback text.
  auto meaningOf = [](const std::string& type, const char* otherwise) {
    auto builtIn = std::ranges::find_if(kBuiltInTypes, [&](const typeChoice& c) { return EqualFold(c.Keyword, type); });
    return builtIn == kBuiltInTypes.end() ? std::string(otherwise) : builtIn->Meaning;
  };
  if (types) {
    // The team's list, as it is ordered; a type without a description keeps the built-in one.
    for (const config::CommitType& type : *types) {
      offered.push_back({type.Type, type.Description.empty() ? meaningOf(type.Type, "") : type.Description});
    }
  } else {
    // The features and fixes first, as the conventions name them; "feat" and
    // "fix" are offered only as such.
    for (const std::string& type : conventions.FeatureTypes) offered.push_back({type, meaningOf(type, "new feature")});
    for (const std::string& type : conventions.BugfixTypes) offered.push_back({type, meaningOf(type, "bug fix")});
    for (const typeChoice& builtIn : kBuiltInTypes) {
      // Types the conventions count as features or fixes were added above, so they are skipped
      // here. If "perf" is a fix type, it is listed once, among the fixes.
      if (builtIn.Keyword == "feat" || builtIn.Keyword == "fix" || conventions.IsFeature(builtIn.Keyword) ||
          conventions.IsBugfix(builtIn.Keyword)) {
        continue;
      }
      offered.push_back(builtIn);
    }
  }
  // Each keyword is padded to one column so the bars line up.
  size_t width = 8;
  for (const typeChoice& choice : offered) width = std::max(width, choice.Keyword.size());
  std::vector<std::string> choices;
  for (const typeChoice& choice : offered) {
    if (choice.Meaning.empty()) {
      // Without a meaning there is no padding or bar, and splitScope then gives back the whole
      // keyword.
      choices.push_back(choice.Keyword);
      continue;
    }
    // width is at least the length of the longest keyword, so the unsigned subtraction cannot
    // wrap. At width 8, "feat" gets 8 + 1 - 4 = 5 spaces and "refactor" gets one.
    choices.push_back(choice.Keyword + std::string(width + 1 - choice.Keyword.size(), ' ') + "| " + choice.Meaning);
  }
  return choices;
}

std::vector<std::string> AllowedTypes(const conventions::CommitConventions& conventions,
                                      const std::optional<std::vector<config::CommitType>>& types) {
  std::vector<std::string> allowed;
  // Empty names are dropped, and so are those that differ only in case from a known one; the
  // spelling added first stays.
  auto add = [&](const std::string& type) {
    if (!type.empty() &&
        std::ranges::none_of(allowed, [&](const std::string& known) { return EqualFold(known, type); })) {
      allowed.push_back(type);
    }
  };
  // The choices are display lines, so each is cut back to its keyword first.
  for (const std::string& choice : typeChoices(conventions, types)) add(splitScope(choice));
  if (!types) {
    // The types of Conventional Commits' own examples, which most rule sets allow.
    for (const char* type : {"build", "ci"}) add(type);
    for (const auto* list : {&conventions.FeatureTypes, &conventions.BugfixTypes, &conventions.HiddenTypes}) {
      for (const std::string& type : *list) add(type);
    }
  }
  // Added in both cases, so the release type is allowed even when the team's own list leaves it
  // out.
  add(conventions.ReleaseType);
  return allowed;
}

// "fix      | bug fix" becomes "fix". An answer without a bar, as given with --type, is only
// trimmed, so prompt and flag end up with the same form.
std::string splitScope(const std::string& answer) { return std::string(TrimSpace(Split(answer, "|").front())); }

// Leading "#" signs are removed and one is put back, so "12, #13,," becomes "#12, #13" whichever
// way the numbers were typed.
std::string splitIssues(const std::string& answer) {
  std::vector<std::string> issues;
  for (const std::string& piece : Split(answer, ",")) {
    std::string_view issue = TrimSpace(piece);
    while (issue.starts_with('#')) issue.remove_prefix(1);
    // Empty pieces ("12,,13", a trailing comma, a lone "#") name no issue.
    if (issue.empty()) continue;
    issues.push_back("#" + std::string(issue));
  }
  return Join(issues, ", ");
}

// Empty parts are left out together with their separators. Type fix, scope api, description
// "handle empty input" and issue #12 give "fix(api): handle empty input", an empty line and
// "Closes: #12". The text has no final newline; Execute adds its own when printing.
Status writeMessage(OutStream& writer, const response& answers) {
  std::string message = answers.Type;
  if (!answers.Scope.empty()) message += "(" + answers.Scope + ")";
  message += ": " + answers.Description;
  if (!answers.Notes.empty()) message += "\n\n" + answers.Notes;
  if (!answers.Breaking.empty()) message += "\n\nBREAKING CHANGE:\n\n" + answers.Breaking;
  if (!answers.Issue.empty()) message += "\n\nCloses: " + answers.Issue;
  writer.Write(message);
  return {};
}

// The order of the list is the order in which composeMessage goes through the questions. Each name
// must be one that recordOf knows.
std::vector<prompt::Question> newSurvey(const std::vector<std::string>& scopes,
                                        const conventions::CommitConventions& conventions,
                                        const std::optional<std::vector<config::CommitType>>& types) {
  using prompt::Kind;
  prompt::Question scope{
      .Name = "scope", .Prompt = Kind::Input, .Message = "Scope (enter for none): ", .Validate = checkScope};
  // With configured scopes the question becomes a selection, but it keeps the same check, so a
  // configured scope also has to pass checkScope.
  if (!scopes.empty()) {
    scope = {.Name = "scope", .Prompt = Kind::Select, .Message = "Scope: ", .Options = scopes, .Validate = checkScope};
    scope.Options.push_back(prompt::kOther);
  }
  std::vector<std::string> choices = typeChoices(conventions, types);
  // Taken before choices is moved into the question below. The default is the bare keyword, not
  // the padded display line.
  std::string firstType = choices.empty() ? "" : splitScope(choices.front());
  return {
      {.Name = "type",
       .Prompt = Kind::Select,
       .Message = "Type: ",
       .Options = std::move(choices),
       .Default = std::move(firstType),
       .Validate = prompt::Required,
       .Transform = splitScope},
      scope,
      {.Name = "description",
       .Prompt = Kind::Input,
       .Message = "Description (required): ",
       .Validate = checkDescription,
       .Transform = trimDescription},
      {.Name = "issue",
       .Prompt = Kind::Input,
       .Message = "Issue(s) or Work Item(s): ",
       .Help = "Add multiple issues using a comma as a delimiter.",
       .Transform = splitIssues},
      {.Name = "breaking", .Prompt = Kind::Multiline, .Message = "BREAKING CHANGE: "},
      {.Name = "notes", .Prompt = Kind::Multiline, .Message = "Notes: "},
  };
}

Result<std::string> Options::composeMessage() const {
  // A copy, because recordOf needs fields it can point to for writing and this method is const.
  response given = Answers;
  prompt::Record givenRecord = recordOf(given);
  response answers;
  prompt::Record record = recordOf(answers);
  std::vector<prompt::Question> open;
  bool mustAsk = false;
  for (const prompt::Question& question : newSurvey(Scopes, Conventions, Types)) {
    std::string* field = fieldOf(record, question.Name);
    if (Answered.contains(question.Name)) {
      const std::string& value = *fieldOf(givenRecord, question.Name);
      // A flag's value goes through the rules of its question, and what Accept returns is stored
      // instead of the raw text. So a flag gives the same message as the same answer typed at the
      // prompt.
      auto accepted = prompt::Accept(question, value);
      if (!accepted) {
        return Fail("invalid value " + Quote(value) + " for --" + question.Name + ": " + accepted.error().Text());
      }
      *field = *accepted;
      continue;
    }
    // A question that refuses an empty answer needs one; the others are
    // asked only along with one, so that flags for the needed ones suffice.
    mustAsk = mustAsk || (question.Validate && !question.Validate(""));
    // Collected even when nothing must be asked so far, since a later question may still need an
    // answer. With --type and -m given, the rest is not asked and those fields stay empty.
    open.push_back(question);
  }
  // Fills the fields of answers through the record's pointers, next to those already set from
  // flags.
  if (mustAsk) PLIX_CHECK(prompt::Ask(open, record));
  StringOutStream buffer;
  (void)writeMessage(buffer, answers);
  return buffer.Text();
}

Result<std::string> Options::commitMessage() const {
  if (!Retry) return composeMessage();
  // A kept message is finished text, so an answer could not be worked into it; the command stops
  // instead of dropping the flag silently.
  if (!Answered.empty()) {
    return Fail("--retry commits the kept message as it is; --" + *Answered.begin() + " cannot be given with it");
  }
  return readKeptMessage(RepositoryPath);
}

// Adds to the failure's text what became of the message and keeps its kind, so callers still see
// the same sort of error. If keeping fails as well, both reasons are reported.
Error Options::keepForRetry(const std::string& message, const Error& failure) const {
  if (auto kept = keepMessage(RepositoryPath, message); !kept) {
    return Error(failure.Text() + "; the message could not be kept: " + kept.error().Text(), failure.Kind());
  }
  std::string retry = "plix commit --retry";
  // The suggested command has to find the same repository again, so a path other than "." is
  // repeated in it, as in "plix commit --retry --repository ../lib".
  if (!RepositoryPath.empty() && RepositoryPath != ".") {
    bool plain = std::all_of(RepositoryPath.begin(), RepositoryPath.end(),
                             [](unsigned char c) { return std::isalnum(c) || std::strchr("_./-+:@", c); });
    // A path made of letters, digits and the listed signs is shown bare; one with a space, for
    // instance, goes through Quote.
    retry += " --repository " + (plain ? RepositoryPath : Quote(RepositoryPath));
  }
  return Error(failure.Text() + "; the message is kept; run '" + retry + "' to try again", failure.Kind());
}

Status Options::Execute() const {
  // Inside commit, -r is the remote, not the root's repository: a value that
  // would go unused most likely meant the repository.
  if (!Remote.empty() && !Push) {
    // Refused before the message is composed, so the user does not answer questions for a run that
    // cannot go on.
    return Fail(
        "--remote (-r) names the remote to push to and needs --push; "
        "to name the repository, use --repository");
  }
  PLIX_TRY(message, commitMessage());

  std::vector<std::string> args{"commit"};
  if (DryRun) args.push_back("--dry-run");
  if (Add) args.push_back("--all");

  // Written and flushed before git starts, so the message appears ahead of git's own output.
  Streams.Out->Write("\n" + message + "\n");
  Streams.Out->Flush();
  // Nothing is committed under a message the user could not be shown.
  if (const Status& shown = Streams.Out->WriteStatus(); !shown) {
    return DryRun ? shown : Fail(keepForRetry(message, shown.error()));
  }

  args.push_back("--message");
  args.push_back(message);
  // The words after "--" go last, behind the options set here, and reach git as separate arguments
  // in their given order.
  args.insert(args.end(), GitArgs.begin(), GitArgs.end());
  // A dry run creates no commit, so it leaves a kept message alone.
  if (auto committed = RunExecCommand(Streams, "git", RepositoryPath, args); !committed) {
    return DryRun ? committed : Fail(keepForRetry(message, committed.error()));
  }
  // Done before the push, so a push that fails does not leave a message behind for --retry to
  // commit a second time. An error here ends the run before the push.
  if (!DryRun) PLIX_CHECK(forgetKeptMessage(RepositoryPath));
  if (!Push) return {};

  std::vector<std::string> pushArgs{"push"};
  // The dry run covers the push as well; git is asked to show what it would send.
  if (DryRun) pushArgs.push_back("--dry-run");
  // Without a name git chooses the remote by its own configuration.
  if (!Remote.empty()) pushArgs.push_back(Remote);
  return RunExecCommand(Streams, "git", RepositoryPath, pushArgs);
}

std::unique_ptr<cli::Command> NewCommitCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF) {
  // The flags are bound to these fields by address; the copy of the pointer that Run holds keeps
  // them alive until the command is gone.
  auto options = std::make_shared<Options>();
  options->Streams = factory->Streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "commit";
  command->Aliases = {"cm"};
  command->Short = "Create a new commit using correct conventional commit syntax";
  command->Long = R"(
        Create a new commit using correct conventional commit syntax, which can be used
        for changelog generation and automatic semantic versioning.

        For more information:
            Semantic Listing: https://semver.org
            Conventional Commits: https://www.conventionalcommits.org)";
  command->Example = R"(
        # ask for each part of the message
        plix commit

        # ask nothing: type and description are all a commit needs
        plix commit --type fix --scope api -m "handle empty input" --issue 12

        # hand git commit its own options
        plix commit -- --no-verify

        # commit the message kept from a commit that failed
        plix commit --retry)";
  command->Run = [factory, options, runF](cli::Command& self, const std::vector<std::string>& args) -> Status {
    options->RepositoryPath = factory->Repository;
    PLIX_TRY(file, factory->Config(self, options->RepositoryPath));
    // Without a configuration file the defaults of Options stay in force.
    if (file) {
      options->Scopes = file->Commit.Scopes;
      options->Conventions = file->Release.Conventions();
      options->Types = file->Commit.Types;
    }
    for (const answerFlag& flag : kAnswerFlags) {
      // Records that the flag was given, not that it has a value: --scope "" answers the scope
      // question with none.
      if (FlagGiven(self, flag.Name)) options->Answered.insert(flag.Name);
    }
    // Words before "--" are not git's; they are ignored as they always were.
    if (int dash = self.ArgsLenAtDash(); dash >= 0) options->GitArgs.assign(args.begin() + dash, args.end());
    return runF ? runF(*options) : options->Execute();
  };

  // The composer's own flags. After the word "commit", -r means --remote, as it
  // always did; the global --repository/-r goes before it ("plix -r DIR commit").
  cli::FlagSet& flags = command->Flags();
  flags.Bool(&options->Add, "add", "a", false,
             "add all untracked files in the current repository before creating the commit");
  flags.Bool(&options->Push, "push", "p", false, "push the commit to the remote tracking branch");
  flags.Bool(&options->DryRun, "dry-run", "", false, "print the commit without creating it");
  flags.String(&options->Remote, "remote", "r", "", "The name of the remote to which to push the commit");
  prompt::Record answers = recordOf(options->Answers);
  for (const answerFlag& flag : kAnswerFlags) {
    // Each flag writes straight into the field of options->Answers that the record points to; the
    // record itself is needed only while the flags are set up.
    flags.String(fieldOf(answers, flag.Name), flag.Name, flag.Shorthand, "", flag.Usage);
  }
  // Completion offers the keywords the type question lists.
  for (const prompt::Question& question : newSurvey()) {
    if (question.Name != "type") continue;
    // The configuration is read only when the command runs, so completion offers the types of a
    // survey without one; splitScope strips padding and meaning.
    for (const std::string& option : question.Options) flags.Lookup("type")->Values.push_back(splitScope(option));
  }
  flags.Bool(&options->Retry, "retry", "", false,
             "commit with the message kept from the last failed commit, without asking");
  // Both sub-commands are handed over as callbacks holding the factory, so neither is built here.
  command->AddLazyCommand("check", {}, [factory] { return NewCommitCheckCommand(factory); });
  command->AddLazyCommand("hook", {}, [factory] { return NewCommitHookCommand(factory); });
  return command;
}

}  // namespace plix::cmd::commit

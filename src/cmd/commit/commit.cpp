#include "cmd/commit/commit.h"

#include "base/process.h"
#include "base/text.h"

namespace plix::cmd::commit {
namespace {

// The keyword of each choice is padded to one column so the bars line up.
const std::vector<std::string> kCommitTypes{
    "feat     | new feature",
    "fix      | bug fix",
    "docs     | documentation",
    "style    | code formatting",
    "refactor | code refactor",
    "perf     | improve performance",
    "test     | add/update tests ",
    "chore    | other changes that doesn't modify src/test",
    "revert   | revert previous commit",
};

}  // namespace

std::string splitScope(const std::string& answer) { return std::string(TrimSpace(Split(answer, "|").front())); }

std::string splitIssues(const std::string& answer) {
  if (answer.empty()) return {};
  std::vector<std::string> issues;
  for (const std::string& piece : Split(answer, ",")) {
    std::string_view issue = TrimSpace(piece);
    while (issue.starts_with('#')) issue.remove_prefix(1);
    issues.push_back("#" + std::string(issue));
  }
  return Join(issues, ", ");
}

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

std::vector<prompt::Question> newSurvey() {
  using prompt::Kind;
  return {
      {.Name = "type",
       .Prompt = Kind::Select,
       .Message = "Type: ",
       .Options = kCommitTypes,
       .Default = "feat",
       .Validate = prompt::Required,
       .Transform = splitScope},
      {.Name = "scope", .Prompt = Kind::Input, .Message = "Scope (enter for none): "},
      {.Name = "description",
       .Prompt = Kind::Input,
       .Message = "Description (required): ",
       .Validate = prompt::Required},
      {.Name = "issue",
       .Prompt = Kind::Input,
       .Message = "Issue(s) or Work Item(s): ",
       .Help = "Add multiple issues using a comma as a delimiter.",
       .Transform = splitIssues},
      {.Name = "breaking", .Prompt = Kind::Multiline, .Message = "BREAKING CHANGE: "},
      {.Name = "notes", .Prompt = Kind::Multiline, .Message = "Notes: "},
  };
}

Status Options::Execute() const {
  response answers;
  prompt::Record record{
      {"Type", &answers.Type},   {"Scope", &answers.Scope},       {"Description", &answers.Description},
      {"Issue", &answers.Issue}, {"Breaking", &answers.Breaking}, {"Notes", &answers.Notes}};
  if (auto asked = prompt::Ask(newSurvey(), record); !asked) return asked;

  std::vector<std::string> args{"commit"};
  if (DryRun) args.push_back("--dry-run");
  if (Add) args.push_back("--all");

  StringOutStream buffer;
  (void)writeMessage(buffer, answers);
  const std::string& message = buffer.Text();
  Streams.Out->Write("\n" + message + "\n");

  args.push_back("--message");
  args.push_back(message);
  if (auto committed = RunExecCommand(Streams, "git", RepositoryPath, args); !committed) return committed;
  if (!Push) return {};

  std::vector<std::string> pushArgs{"push"};
  if (DryRun) pushArgs.push_back("--dry-run");
  if (!Remote.empty()) pushArgs.push_back(Remote);
  return RunExecCommand(Streams, "git", RepositoryPath, pushArgs);
}

std::unique_ptr<cli::Command> NewCommitCommand(const IOStreams& streams, cli::RunF<Options> runF) {
  auto options = std::make_shared<Options>();
  options->Streams = streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "commit";
  command->Aliases = {"cm"};
  command->Short = "Create a new commit using correct conventional commit syntax";
  command->Long = LongText(R"(
        Create a new commit using correct conventional commit syntax, which can be used
        for changelog generation and automatic semantic versioning.

        For more information:
            Semantic Listing: https://semver.org
            Conventional Commits: https://www.conventionalcommits.org)");
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) {
    return runF ? runF(*options) : options->Execute();
  };

  // Persistent like the root's flags, so that --repository and -r here
  // shadow the root's --repository/-r.
  cli::FlagSet& flags = command->PersistentFlags();
  flags.Bool(&options->Add, "add", "a", false,
             "add all untracked files in the current repository before creating the commit");
  flags.Bool(&options->Push, "push", "p", false, "push the commit to the remote tracking branch");
  flags.Bool(&options->DryRun, "dry-run", "", false, "print the commit without creating it");
  flags.String(&options->RepositoryPath, "repository", "", "",
               "The path of the git repository for which to create a commit (Default: '.' representing the current "
               "path)");
  flags.String(&options->Remote, "remote", "r", "", "The name of the remote to which to push the commit");
  return command;
}

}  // namespace plix::cmd::commit

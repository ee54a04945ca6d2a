/*
 * Checks the commit command from its text helpers up to the message kept on disk, without making a
 * commit. The text tests are tables of input and expected output: answers are normalised, laid out
 * as a message, or passed through a survey question as flag values would be. The command tests
 * pass a callback as the run function, so parsing and error handling are seen without the real
 * Execute. The type tests compare what the survey offers with what a header may have. The last
 * tests build a temporary folder tree where bare .git folders and files stand for repositories.
 */
#include "cmd/commit/commit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cmd/commit/keptmessage.h"

namespace plix::cmd::commit {
namespace {

// The keyword ends at the first bar and is trimmed on both sides, so "  a | b | c" gives "a". An
// answer without a bar is taken whole, which lets a plain "feat" from a flag work like a picked
// choice.
TEST(SplitScopeTest, TakesTheKeywordBeforeTheBar) {
  struct Case {
    std::string answer;
    std::string want;
  } cases[] = {
      {"fix      | bug fix", "fix"},
      {"feat", "feat"},
      {"test     | add/update tests ", "test"},
      {"chore    | other changes that doesn't modify src/test", "chore"},
      {"  a | b | c", "a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(splitScope(c.answer), c.want) << c.answer;
}

// Pieces are split at commas, trimmed, and their leading "#" signs reduced to one: "12, #13,##14"
// becomes "12", "#13" and "##14", then "#12, #13, #14". Pieces with nothing left, as in ",#, ##,",
// disappear and leave no stray separator. White space after the "#" stays, so "# 12" is unchanged.
TEST(SplitIssuesTest, NormalisesCommaSeparatedReferences) {
  struct Case {
    std::string answer;
    std::string want;
  } cases[] = {
      {"", ""},
      {"12", "#12"},
      {"#12,13", "#12, #13"},
      {"12, #13,##14", "#12, #13, #14"},
      {"12,", "#12"},
      {"  #7  ", "#7"},
      {"# 12", "# 12"},
      {"AB-3,cd-4", "#AB-3, #cd-4"},
      {"12, #13,,  AB-4", "#12, #13, #AB-4"},
      {",#, ##,", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(splitIssues(c.answer), c.want) << c.answer;
}

// The sections come in a fixed order after the header: notes, breaking change, issues, whatever
// the order of the fields. Each is set off by one blank line and an empty answer leaves no gap.
// Line breaks and indentation inside notes are kept, and no line break ends the message.
TEST(WriteMessageTest, LaysOutTheConventionalCommit) {
  struct Case {
    std::string name;
    response answers;
    std::string want;
  } cases[] = {
      {"header only", {.Type = "feat", .Scope = "api", .Description = "add paging"}, "feat(api): add paging"},
      {"no scope", {.Type = "fix", .Description = "handle empty input"}, "fix: handle empty input"},
      {"issues", {.Type = "fix", .Description = "x", .Issue = "#12, #13"}, "fix: x\n\nCloses: #12, #13"},
      {"notes", {.Type = "docs", .Description = "x", .Notes = "first\nsecond"}, "docs: x\n\nfirst\nsecond"},
      {"breaking",
       {.Type = "feat", .Description = "x", .Breaking = "drops v1\nmigrate now"},
       "feat: x\n\nBREAKING CHANGE:\n\ndrops v1\nmigrate now"},
      {"everything",
       {.Type = "feat",
        .Scope = "cli",
        .Description = "new flags",
        .Issue = "#1",
        .Breaking = "old flags gone",
        .Notes = "see docs\n  indented"},
       "feat(cli): new flags\n\nsee docs\n  indented\n\nBREAKING CHANGE:\n\nold flags gone\n\nCloses: #1"},
  };
  for (const Case& c : cases) {
    // A new stream for each case, since the whole collected text is compared.
    StringOutStream out;
    ASSERT_TRUE(writeMessage(out, c.answers)) << c.name;
    EXPECT_EQ(out.Text(), c.want) << c.name;
  }
}

TEST(NewCommitCommandTest, ParsesFlagsIntoTheOptions) {
  struct Case {
    std::vector<std::string> args;
    Options want;
  } cases[] = {
      {{}, {}},
      {{"-a", "-p", "--dry-run"}, {.Add = true, .Push = true, .DryRun = true}},
      {{"--add", "--push", "--repository", "sub", "-r", "upstream"},
       {.Add = true, .Push = true, .RepositoryPath = "sub", .Remote = "upstream"}},
      {{"-ap", "--remote=origin", "extra"}, {.Add = true, .Push = true, .Remote = "origin"}},
  };
  for (const Case& c : cases) {
    // Empty until the callback runs, so a command that parses but never reaches its run function
    // fails the test instead of passing on default values.
    std::optional<Options> got;
    // Under the root, as it runs: a word that names no sub-command is left to the composer.
    auto factory = std::make_shared<Factory>(IOStreams{});
    auto root = std::make_unique<cli::Command>();
    root->Use = "plix";
    // --repository is defined here on the root, not by the commit command, yet its value must
    // arrive in RepositoryPath.
    factory->AddGlobalFlags(root->PersistentFlags());
    root->AddCommand(NewCommitCommand(factory, [&](const Options& options) {
      got = options;
      return Status{};
    }));
    std::vector<std::string> args = {"commit"};
    // The first word picks the sub-command; the case's own arguments follow it. With none, the
    // expected Options are the defaults, with "." as the folder.
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(root->Execute(args)) << c.args.size();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Add, c.want.Add);
    EXPECT_EQ(got->Push, c.want.Push);
    EXPECT_EQ(got->DryRun, c.want.DryRun);
    EXPECT_EQ(got->RepositoryPath, c.want.RepositoryPath);
    EXPECT_EQ(got->Remote, c.want.Remote);
  }
}

// An error from the run function must come out with its identity intact and must not be turned
// into a usage error, which is kept for wrong command lines.
TEST(NewCommitCommandTest, HandsTheRunErrorBackUnchanged) {
  auto command = NewCommitCommand(std::make_shared<Factory>(IOStreams{}),
                                  [](const Options&) { return Status(Fail(Error("boom", "mine"))); });
  auto status = command->Execute({});
  ASSERT_FALSE(status);
  // The match rests on the second argument, "mine": the texts "boom" and "" differ and the errors
  // still count as the same.
  EXPECT_TRUE(status.error().Is(Error("", "mine")));
  EXPECT_FALSE(cli::IsUsageError(status.error()));
}

// A value given as a flag skips the prompt, so it has to meet the same checks and get the same
// clean-up as a typed answer. Some questions reject and others repair: a description with a line
// break is refused, while "  spaced\t" is trimmed to "spaced". A scope keeps its outer spaces.
TEST(AcceptTest, FlagValuesPassTheQuestionsChecksAndTransforms) {
  struct Case {
    std::string question;
    std::string value;
    Result<std::string> want;
  } cases[] = {
      {"type", "fix", "fix"},
      {"type", "revert", "revert"},
      {"type", "Fix",
       std::unexpected(Error("must be one of feat, fix, docs, style, refactor, perf, test, chore, revert"))},
      {"type", "",
       std::unexpected(Error("must be one of feat, fix, docs, style, refactor, perf, test, chore, revert"))},
      {"scope", "", ""},
      {"scope", " api ", " api "},
      {"description", "", std::unexpected(Error("Value is required"))},
      {"description", "a\nb", std::unexpected(Error("must be one line"))},
      {"description", "a\rb", std::unexpected(Error("must be one line"))},
      // The header's white space is not kept, so the description has none around it.
      {"description", "  spaced\t", "spaced"},
      {"description", " \t ", std::unexpected(Error("Value is required"))},
      // A scope must read back from the header.
      {"scope", "@org/pkg", "@org/pkg"},
      {"scope", "ui kit", "ui kit"},
      {"scope", "a(b)", std::unexpected(Error("must be one line without parentheses"))},
      {"scope", "ui: kit",
       std::unexpected(Error("would read back as \"ui\": a colon must not follow its leading letters and digits"))},
      {"issue", "12,##13", "#12, #13"},
      {"issue", "", ""},
      {"breaking", "\n  first\n\n  second  \n\n", "first\n\n  second"},
      {"notes", " \n ", ""},
  };
  // Without arguments the survey has the built-in types and a free-text scope, which the scope
  // cases need: with configured scopes that question would be a choice.
  auto survey = newSurvey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question + " " + c.value);
    // Questions are looked up by name, so these cases don't depend on the order of the survey.
    auto question = std::find_if(survey.begin(), survey.end(), [&](const auto& q) { return q.Name == c.question; });
    ASSERT_NE(question, survey.end());
    auto got = prompt::Accept(*question, c.value);
    // Both sides must agree on success before either is read; on a mismatch the value or error
    // received is printed.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? *got : got.error().Text());
    if (got) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_EQ(got.error().Text(), c.want.error().Text());
    }
  }
}

TEST(TypeChoicesTest, TheConfiguredFeaturesAndFixesComeFirst) {
  // Built in, the nine types as they always were.
  EXPECT_EQ(
      typeChoices(conventions::options),
      (std::vector<std::string>{
          "feat     | new feature", "fix      | bug fix", "docs     | documentation", "style    | code formatting",
          "refactor | code refactor", "perf     | improve performance", "test     | add/update tests ",
          "chore    | other changes that doesn't modify src/test", "revert   | revert previous commit"}));
  // Configured types replace the built-in feature and fix types, so "feat" drops out once
  // "feature" is set. "Perf" matches the built-in "perf" regardless of case: it takes over that
  // description and "perf" is not listed again. "security_fix" has no built-in entry and is
  // described as a bug fix. Its 12 letters also widen the column for all rows, from the 8 of
  // "refactor".
  conventions::CommitConventions team = conventions::options;
  team.FeatureTypes = {"feature"};
  team.BugfixTypes = {"fix", "Perf", "security_fix"};
  EXPECT_EQ(typeChoices(team), (std::vector<std::string>{
                                   "feature      | new feature",
                                   "fix          | bug fix",
                                   "Perf         | improve performance",
                                   "security_fix | bug fix",
                                   "docs         | documentation",
                                   "style        | code formatting",
                                   "refactor     | code refactor",
                                   "test         | add/update tests ",
                                   "chore        | other changes that doesn't modify src/test",
                                   "revert       | revert previous commit",
                               }));
  // The first choice is the default answer.
  auto survey = newSurvey({}, team);
  EXPECT_EQ(survey.front().Default, "feature");
  EXPECT_EQ(prompt::Accept(survey.front(), "security_fix"), "security_fix");
  // The replaced built-in type is refused too, not just hidden from the list.
  EXPECT_FALSE(prompt::Accept(survey.front(), "feat"));
}

// An empty description falls back to the built-in one, as for "feat"; "wip" has none, so it stands
// alone without a bar or padding. The column stays 8 wide although the longest type here has 4
// letters.
TEST(TypeChoicesTest, CommitTypesReplaceTheOfferedAndAllowedTypes) {
  std::vector<config::CommitType> types{{"deps", "dependency updates"}, {"feat", ""}, {"wip", ""}};
  EXPECT_EQ(typeChoices(conventions::options, types),
            (std::vector<std::string>{"deps     | dependency updates", "feat     | new feature", "wip"}));
  EXPECT_EQ(newSurvey({}, conventions::options, types).front().Default, "deps");
  // The team's list and the release type, which "release bump" commits with.
  EXPECT_EQ(AllowedTypes(conventions::options, types), (std::vector<std::string>{"deps", "feat", "wip", "release"}));
  // Built in: what the type question offers, build and ci, and the release section's types.
  conventions::CommitConventions team = conventions::options;
  // "deps" is new and is added after "build" and "ci", while "CI" is skipped because "ci" is
  // already there in another case.
  team.HiddenTypes = {"deps", "CI"};
  EXPECT_EQ(AllowedTypes(team, std::nullopt),
            (std::vector<std::string>{"feat", "fix", "docs", "style", "refactor", "perf", "test", "chore", "revert",
                                      "build", "ci", "deps", "release"}));
}

// Gives each test its own empty folder, removed afterwards, so kept messages and .git entries
// can't leak between tests.
class GitDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X's, so it needs a modifiable string, and templ
    // holds the real path afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "gitdir.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // Symbolic links in the temporary path are resolved, as the tests compare paths as plain text.
    root_ = std::filesystem::canonical(templ);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((root_ / name).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the code under test reads it.
    std::ofstream(root_ / name) << text;
  }
  std::filesystem::path root_;
};

// A relative reference counts from the folder holding the .git file:
// "../main/.git/worktrees/linked" in linked gives main/.git/worktrees/linked, without the line
// break. The folder it names need not exist, as neither that one nor "elsewhere" is created.
TEST_F(GitDirTest, FindsTheNearestGitFolderOrTheOneAGitFileNames) {
  std::filesystem::create_directories(root_ / "main/.git");
  std::filesystem::create_directories(root_ / "main/a/b");
  write("linked/.git", "gitdir: ../main/.git/worktrees/linked\n");
  std::filesystem::create_directories(root_ / "linked/src");
  write("absolute/.git", "gitdir: " + (root_ / "elsewhere").string());
  write("broken/.git", "not a reference");
  std::filesystem::create_directories(root_ / "none");

  EXPECT_EQ(findGitDir((root_ / "main").string()), (root_ / "main/.git").string());
  EXPECT_EQ(findGitDir((root_ / "main/a/b").string()), (root_ / "main/.git").string());
  EXPECT_EQ(findGitDir((root_ / "linked/src").string()), (root_ / "main/.git/worktrees/linked").string());
  EXPECT_EQ(findGitDir((root_ / "absolute").string()), (root_ / "elsewhere").string());
  EXPECT_FALSE(findGitDir((root_ / "broken").string()));
  EXPECT_FALSE(findGitDir((root_ / "missing").string()));
  // The search climbs through all parents, so this holds only while the temporary folder itself
  // lies outside a repository.
  auto none = findGitDir((root_ / "none").string());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "not a git repository (or any of the parent folders): " + (root_ / "none").string());
}

TEST_F(GitDirTest, KeepsReadsAndForgetsTheMessage) {
  std::filesystem::create_directories(root_ / "repo/.git");
  const std::string repo = (root_ / "repo").string();
  auto missing = readKeptMessage(repo);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "no kept message to retry: " + repo + "/.git/PLIX_COMMIT_MSG does not exist");
  // Forgetting succeeds when nothing is kept, so callers need not check first.
  EXPECT_TRUE(forgetKeptMessage(repo));

  ASSERT_TRUE(keepMessage(repo, "feat: x\n\nbody"));
  // A second keep replaces the first message whole, and its final line break must survive the
  // round trip.
  ASSERT_TRUE(keepMessage(repo, "feat: y\n\nline\n"));
  EXPECT_EQ(readKeptMessage(repo), "feat: y\n\nline\n");
  ASSERT_TRUE(forgetKeptMessage(repo));
  EXPECT_FALSE(readKeptMessage(repo));
  // The folder was created empty, so any entry left now would come from keeping or forgetting the
  // message.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "repo/.git"), {}), 0) << "no temporary left";
}

}  // namespace
}  // namespace plix::cmd::commit

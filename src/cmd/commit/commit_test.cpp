#include "cmd/commit/commit.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::commit {
namespace {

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

TEST(SplitIssuesTest, NormalisesCommaSeparatedReferences) {
  struct Case {
    std::string answer;
    std::string want;
  } cases[] = {
      {"", ""},          {"12", "#12"},    {"#12,13", "#12, #13"}, {"12, #13,##14", "#12, #13, #14"},
      {"12,", "#12, #"}, {"  #7  ", "#7"}, {"# 12", "# 12"},       {"AB-3,cd-4", "#AB-3, #cd-4"},
  };
  for (const Case& c : cases) EXPECT_EQ(splitIssues(c.answer), c.want) << c.answer;
}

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
    std::optional<Options> got;
    auto command = NewCommitCommand(IOStreams{}, [&](const Options& options) {
      got = options;
      return Status{};
    });
    ASSERT_TRUE(command->Execute(c.args)) << c.args.size();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Add, c.want.Add);
    EXPECT_EQ(got->Push, c.want.Push);
    EXPECT_EQ(got->DryRun, c.want.DryRun);
    EXPECT_EQ(got->RepositoryPath, c.want.RepositoryPath);
    EXPECT_EQ(got->Remote, c.want.Remote);
  }
}

TEST(NewCommitCommandTest, HandsTheRunErrorBackUnchanged) {
  auto command = NewCommitCommand(IOStreams{}, [](const Options&) { return Status(Fail(Error("boom", "mine"))); });
  auto status = command->Execute({});
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Is(Error("", "mine")));
  EXPECT_FALSE(cli::IsUsageError(status.error()));
}

}  // namespace
}  // namespace plix::cmd::commit

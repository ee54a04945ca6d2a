#include "cmd/commit/commit.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace plix::cmd::commit

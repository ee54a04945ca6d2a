/*
 * Runs checkMessage and cleanMessage over literal texts and compares the outcome with exact
 * expected strings. The check tests build their rules with one helper and, for the most part, read
 * the findings through another that flattens them to text, so a reworded message or a changed
 * order of findings fails here. Larger groups of cases are tables walked by a loop. The tests
 * share no mutable state and touch no repository.
 */
#include "release/rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace plix::release {
namespace {

using ::testing::ElementsAreArray;

// The order of the types matters: the message for an unknown type with no close match lists them
// in this order. The fields not named here keep their defaults, and the tests change them on a
// copy.
CheckRules rules() {
  return {.Types = {"feat", "fix", "docs", "style", "refactor", "perf", "test", "chore", "revert", "build", "ci",
                    "release"}};
}

// Drops the return value, so an empty result means either that the message passed or that it was
// left to git. A test that has to tell these apart calls checkMessage itself.
std::vector<std::string> findingsOf(std::string_view message, unsigned parents, const CheckRules& rules) {
  std::vector<Finding> findings;
  checkMessage(message, parents, rules, findings);
  std::vector<std::string> texts;
  for (const Finding& finding : findings) texts.push_back(finding.Rule + ": " + finding.Message);
  return texts;
}

// Holds the rule name as well as the message, because it is compared with the joined text
// findingsOf returns.
const std::string kNotConventional = "header-format: not a conventional header: expected \"type(scope): description\"";

// Each row runs with one parent, so a row is skipped only for its header. A malformed header ends
// the header check at once: in "feat!(ui): x" the type stops at "!", which is stepped over, and
// "(" stands where the colon must be. In "feat(a(b)): x" the quote ends at the second opening
// parenthesis, where the search for the closing one stopped.
TEST(CheckMessageTest, HoldsMessagesToConventionalCommits) {
  struct Case {
    std::string message;
    // Compared in order and in full; an empty list demands no findings.
    std::vector<std::string> findings;
  } cases[] = {
      {"feat(api)!: drop v1", {}},
      {"build: bump the compiler", {}},
      {"ci(github): cache", {}},
      {"release: v1.2.0", {}},
      {"feat(ui/forms): add", {}},
      {"feat(@angular/cli): add", {}},
      {"feat(ui kit): add", {}},
      {"chore: trailing spaces   \r\n", {}},
      {"\n\nfix: git shows the first line with text as the subject", {}},
      // Types are compared without regard to case, as the release commands read them.
      {"Fix: typo", {}},
      {"feature: add paging", {"type: unknown type \"feature\" (did you mean \"feat\"?)"}},
      {"chroe(ui): typo", {"type: unknown type \"chroe\" (did you mean \"chore\"?)"}},
      {"wip: stuff",
       {"type: unknown type \"wip\": expected one of feat, fix, docs, style, refactor, perf, test, chore, revert, "
        "build, ci, release"}},
      // A colon and exactly one space.
      {"feat:x", {"header-format: expected one space after the colon: \"feat: x\""}},
      {"feat:  x", {"header-format: expected one space after the colon: \"feat: x\""}},
      {"feat(ui):\tx", {"header-format: expected one space after the colon: \"feat(ui): x\""}},
      {"feat :x", {kNotConventional}},
      {"fix(ui):", {"description: no description after \"fix(ui):\""}},
      {"fix:   ", {"description: no description after \"fix:\""}},
      // A scope, when given, is not empty and holds no parentheses.
      {"feat(): x", {"scope: empty scope in \"feat():\": name one or leave the parentheses out"}},
      {"feat(a(b)): x", {"scope: a scope holds no parentheses: \"feat(a(\""}},
      {"feat(ui: x", {kNotConventional}},
      {"feat!(ui): x", {kNotConventional}},
      {"fixed stuff", {kNotConventional}},
      {"", {kNotConventional}},
      {"fix\x1b[2J: x", {kNotConventional}},
      {"fixup!feat: x", {kNotConventional}},
      {"Revert the paging", {kNotConventional}},
      // The body and the footers after one empty line.
      {"fix: typo\n\nbody line\n\nBREAKING CHANGE: gone", {}},
      {"fix: typo\n\n\n\nbody after more empty lines", {}},
      {"refactor: split\n\nwhy\n\nBREAKING CHANGE:\n\ngone\n\nCloses: #12", {}},
      {"feat: x\n\nCloses: #12\nBREAKING-CHANGE: gone", {}},
      {"feat: x\nbody", {"body-leading-blank: no empty line between the header and the body"}},
      {"feat: x\n\nbody\nBREAKING CHANGE: gone",
       {"footer-leading-blank: no empty line before the footer \"BREAKING CHANGE:\""}},
      {"feat: x\n\nbreaking change: gone",
       {"breaking-change-footer: \"breaking change:\" is not read as a breaking change: write \"BREAKING CHANGE: \" "
        "and what breaks"}},
      {"feat: x\n\nBREAKING CHANGES: gone",
       {"breaking-change-footer: \"BREAKING CHANGES:\" is not read as a breaking change: write \"BREAKING CHANGE: \" "
        "and what breaks"}},
      {"feat: x\n\nBreaking changes are listed in the guide.", {}},
      // Left to git unless strict.
      {"fixup! feat: add paging", {}},
      {"squash! fixed stuff", {}},
      {"amend! feat: add paging", {}},
      {"Merge branch 'topic' into main", {}},
      {"Merge pull request #42 from someone/topic", {}},
      {"Revert \"feat: add paging\"", {}},
      {"Revert \"fix(x): y\" (#15094)", {}},
      {"Reapply \"Revert \"feat: add paging\"\"", {}},
      {"Revert \"fix(x): y\" (#12a)", {kNotConventional}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(findingsOf(c.message, 1, rules()), ElementsAreArray(c.findings)) << c.message;
  }
}

TEST(CheckMessageTest, StrictChecksMergesAndGitsHeaders) {
  CheckRules strict = rules();
  strict.Strict = true;
  // Exactly one finding each: after the word, and the "!" of "fixup!", a space stands where the
  // colon must be, and checkHeader returns there.
  EXPECT_EQ(findingsOf("Merge branch 'topic'", 2, strict).size(), 1u);
  EXPECT_EQ(findingsOf("fixup! feat: add paging", 1, strict).size(), 1u);
  EXPECT_EQ(findingsOf("Revert \"feat: add paging\" (#12)", 1, strict).size(), 1u);
  EXPECT_TRUE(findingsOf("feat: merged", 2, strict).empty());

  std::vector<Finding> findings;
  // The header is not one of git's, so the two parents alone cause the skip. The vector is used
  // again below, where a size of one also shows that this call added nothing.
  EXPECT_FALSE(checkMessage("feat merged", 2, rules(), findings)) << "a merge commit is git's";
  EXPECT_TRUE(checkMessage("fixed", 1, rules(), findings));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Header, "fixed");
}

// The steps build on each other: configured gains one setting at a time, and later expectations
// rely on the earlier ones.
TEST(CheckMessageTest, ScopesOnlyAndHeaderLengthComeFromTheRules) {
  CheckRules configured = rules();
  configured.Scopes = {"api", "ui"};
  EXPECT_TRUE(findingsOf("feat(db): x", 1, configured).empty()) << "scopes are free without scopes-only";
  configured.ScopesOnly = true;
  EXPECT_THAT(findingsOf("feat(db): x", 1, configured),
              ElementsAreArray({"scope: unknown scope \"db\": expected one of api, ui"}));
  // "apis" is close enough to "api" for a suggestion, while "db" above is close to neither scope
  // and gets the list.
  EXPECT_THAT(findingsOf("feat(apis): x", 1, configured),
              ElementsAreArray({"scope: unknown scope \"apis\" (did you mean \"api\"?)"}));
  EXPECT_TRUE(findingsOf("feat: x", 1, configured).empty()) << "no scope at all is no unknown scope";

  // The limit itself is allowed: "feat: 123456" is 6 + 6 = 12 characters. The next header is also
  // 12 characters but 13 bytes.
  configured.HeaderMaxLength = 12;
  EXPECT_TRUE(findingsOf("feat: 123456", 1, configured).empty());
  // Characters, not bytes: "é" is one.
  EXPECT_TRUE(findingsOf("feat: 12345\xc3\xa9", 1, configured).empty());
  // The header has 9 + 7 = 16 characters. The type finding comes first because the length is
  // checked after checkHeader.
  EXPECT_THAT(findingsOf("feature: 1234567", 1, configured),
              ElementsAreArray({"type: unknown type \"feature\" (did you mean \"feat\"?)",
                                "header-max-length: header is 16 characters long, more than 12: shorten the "
                                "description"}));
}

TEST(CleanMessageTest, CleansUpAsGitWill) {
  // When stripping, the two comment lines vanish without ending the run of empty lines, so one
  // empty line remains before the body. With Whitespace they stay as text.
  const std::string edited = "feat: x  \n\n\n# Please enter the commit message\n#\nbody\n";
  struct Case {
    std::string text;
    // Rows that leave out Cut and Comment count on the defaults cutting at the scissors line and
    // taking "#" as the comment prefix.
    MessageFile file;
    std::string cleaned;
  } cases[] = {
      {edited, {.Mode = CleanUp::Strip}, "feat: x\n\nbody\n"},
      {edited, {.Mode = CleanUp::Whitespace}, "feat: x\n\n# Please enter the commit message\n#\nbody\n"},
      {edited, {.Mode = CleanUp::Verbatim}, edited},
      {"# comment first\n\n\nfix: y\n", {.Mode = CleanUp::Strip}, "fix: y\n"},
      {"#123 fix\n", {.Mode = CleanUp::Whitespace}, "#123 fix\n"},
      {"fix: y\n# ------------------------ >8 ------------------------\ndiff --git a b\n",
       {.Mode = CleanUp::Whitespace},
       "fix: y\n"},
      {"fix: y\n# ------------------------ >8 ------------------------\nmore\n",
       {.Mode = CleanUp::Whitespace, .Cut = false},
       "fix: y\n# ------------------------ >8 ------------------------\nmore\n"},
      {"fix: y\n; ------------------------ >8 ------------------------\n; cut\n",
       {.Mode = CleanUp::Strip, .Comment = ";"},
       "fix: y\n"},
      // Only the exact scissors line cuts.
      {"fix: y\n# ----------- >8 -----------\nmore\n", {.Mode = CleanUp::Strip}, "fix: y\nmore\n"},
      {"#fix: y\n fix: z", {.Mode = CleanUp::Strip}, " fix: z\n"},
      {"# only comments\n", {.Mode = CleanUp::Strip}, ""},
  };
  // A comment prefix counts only at the very start of a line, so " fix: z" stays with its leading
  // space, and it gains the line end it lacked.
  for (const Case& c : cases) EXPECT_EQ(cleanMessage(c.text, c.file), c.cleaned) << c.text;
}

}  // namespace
}  // namespace plix::release

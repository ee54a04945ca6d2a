#include "release/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "release/history.h"
#include "support/run.h"

namespace plix::release {
namespace {

using ::testing::ElementsAreArray;

CheckRules rules() {
  return {.Types = {"feat", "fix", "docs", "style", "refactor", "perf", "test", "chore", "revert", "release"}};
}

std::vector<std::string> messagesOf(std::string_view message, unsigned parents, const CheckRules& rules) {
  std::vector<Finding> findings;
  checkMessage(message, parents, rules, findings);
  std::vector<std::string> texts;
  for (const Finding& finding : findings) texts.push_back(finding.Rule + ": " + finding.Message);
  return texts;
}

TEST(CheckMessageTest, ReportsEveryRuleAHeaderBreaks) {
  const std::string notConventional = "header-format: not a conventional header: expected \"type(scope): description\"";
  struct Case {
    std::string message;
    unsigned parents;
    std::vector<std::string> findings;
  } cases[] = {
      {"feat(api)!: drop v1", 1, {}},
      {"fix: typo\n\nbody line\nBREAKING CHANGE: gone", 1, {}},
      {"release: v1.2.0", 1, {}},
      {"  chore:   spaced  \r\n", 1, {}},
      {"feat(ui/forms): add", 0, {}},
      {"feature: add paging", 1, {"type: unknown type \"feature\" (did you mean \"feat\"?)"}},
      // Types are compared without regard to case, as the release commands read them.
      {"Fix: typo", 1, {}},
      {"DOCS: readme", 1, {}},
      {"chroe(ui): typo", 1, {"type: unknown type \"chroe\" (did you mean \"chore\"?)"}},
      {"wip: stuff",
       1,
       {"type: unknown type \"wip\": expected one of feat, fix, docs, style, refactor, perf, test, chore, revert, "
        "release"}},
      {"fix(ui):", 1, {"description: no description after \"fix(ui):\""}},
      {"fix:   \nbody", 1, {"description: no description after \"fix:\""}},
      {"fixed stuff", 1, {notConventional}},
      {"feat(my-scope): x", 1, {}},
      {"feat(a(b)): x", 1, {notConventional}},
      {"", 1, {notConventional}},
      {"fix\x1b[2J: x", 1, {notConventional}},
      // Left to git unless strict.
      {"Merge branch 'topic'", 2, {}},
      {"fixup! feat: add paging", 1, {}},
      {"squash! fixed stuff", 1, {}},
      {"amend! feat: add paging", 1, {}},
      {"Revert \"feat: add paging\"", 1, {}},
      {"Reapply \"Revert \"feat: add paging\"\"", 1, {}},
      {"Revert the paging", 1, {notConventional}},
      {"fixup!feat: x", 1, {notConventional}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(messagesOf(c.message, c.parents, rules()), ElementsAreArray(c.findings)) << c.message;
  }
}

TEST(CheckMessageTest, TheConventionsTypesCount) {
  CheckRules configured = rules();
  configured.Conventions.FeatureTypes = {"feat", "Feature"};
  configured.Conventions.BugfixTypes = {"fix", "bugfix"};
  configured.Conventions.HiddenTypes = {"ci"};
  configured.Conventions.ReleaseType = "ship";
  for (const char* header : {"feature: x", "BUGFIX: x", "ci(build): x", "Ship: v2"}) {
    EXPECT_TRUE(messagesOf(header, 1, configured).empty()) << header;
  }
  EXPECT_THAT(messagesOf("bugfx: x", 1, configured),
              ElementsAreArray({"type: unknown type \"bugfx\" (did you mean \"bugfix\"?)"}));
  EXPECT_THAT(messagesOf("wip: x", 1, configured),
              ElementsAreArray({"type: unknown type \"wip\": expected one of feat, fix, docs, style, refactor, perf, "
                                "test, chore, revert, release, Feature, bugfix, ci, ship"}));
}

TEST(CheckMessageTest, StrictChecksMergesAndGitsHeaders) {
  CheckRules strict = rules();
  strict.Strict = true;
  EXPECT_EQ(messagesOf("Merge branch 'topic'", 2, strict).size(), 1u);
  EXPECT_EQ(messagesOf("fixup! feat: add paging", 1, strict).size(), 1u);
  EXPECT_EQ(messagesOf("Revert \"feat: add paging\"", 1, strict).size(), 1u);
  EXPECT_TRUE(messagesOf("feat: merged", 2, strict).empty());

  std::vector<Finding> findings;
  EXPECT_FALSE(checkMessage("Merge branch 'topic'", 2, rules(), findings));
  EXPECT_TRUE(checkMessage("fixed", 1, rules(), findings));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Header, "fixed");
}

TEST(CheckMessageTest, ScopesOnlyAndHeaderLengthComeFromTheRules) {
  CheckRules configured = rules();
  configured.Scopes = {"api", "ui"};
  EXPECT_TRUE(messagesOf("feat(db): x", 1, configured).empty()) << "scopes are free without scopes-only";
  configured.ScopesOnly = true;
  EXPECT_THAT(messagesOf("feat(db): x", 1, configured),
              ElementsAreArray({"scope: unknown scope \"db\": expected one of api, ui"}));
  EXPECT_THAT(messagesOf("feat(apis): x", 1, configured),
              ElementsAreArray({"scope: unknown scope \"apis\" (did you mean \"api\"?)"}));
  EXPECT_TRUE(messagesOf("feat(api): x", 1, configured).empty());
  EXPECT_TRUE(messagesOf("feat: x", 1, configured).empty()) << "no scope at all is no unknown scope";

  configured.HeaderMaxLength = 12;
  EXPECT_TRUE(messagesOf("feat: 123456", 1, configured).empty());
  // Characters, not bytes: "é" is one.
  EXPECT_TRUE(messagesOf("feat: 12345\xc3\xa9", 1, configured).empty());
  EXPECT_THAT(messagesOf("feature: 1234567", 1, configured),
              ElementsAreArray({"type: unknown type \"feature\" (did you mean \"feat\"?)",
                                "header-max-length: header is 16 characters long, more than 12: shorten the "
                                "description"}));
}

TEST(CleanMessageTest, LeavesOutWhatGitStrips) {
  struct Case {
    std::string text;
    std::string comment;
    std::string cleaned;
  } cases[] = {
      {"feat: x\n\nbody\n# Please enter the commit message\n#\n", "#", "feat: x\n\nbody\n"},
      {"# comment first\n\n\nfix: y\n", "#", "fix: y\n"},
      {"fix: y\n# ------------------------ >8 ------------------------\ndiff --git a b\n", "#", "fix: y\n"},
      {"fix: y\n; ------------------------ >8 ------------------------\n; cut\n", ";", "fix: y\n"},
      {"fix: y\n# ------------------------ >8 ------------------------\n", ";",
       "fix: y\n# ------------------------ >8 ------------------------\n"},
      // Only the exact scissors line cuts.
      {"fix: y\n# ----------- >8 -----------\nmore\n", "#", "fix: y\nmore\n"},
      {"#fix: y\n fix: z", "#", " fix: z\n"},
      {"# only comments\n", "#", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanMessage(c.text, c.comment), c.cleaned) << c.text;
}

TEST(CheckRangeTest, ReadsEachCommitOnce) {
  // Fifteen commits with a merge; the version tag has twelve below it.
  test::TempDir dir;
  test::Sh(R"(git init -q -b main && n=0
c() { n=$((n+1)); GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z" git commit -q --allow-empty -m "$1"; }
for i in $(seq 12); do c "fix: $i"; done
git checkout -q -b side && c "feat: side" && git checkout -q main
c "fixed stuff" && git tag v1.0.0
n=$((n+1)); GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z" git merge -q --no-ff -m "Merge side" side
)",
           {.Dir = dir.Path(), .Env = test::GitEnv()});
  auto check = [&](const std::string& range) {
    auto repository = GitRepository::Open(dir.Path().string());
    EXPECT_TRUE(repository) << repository.error().Text();
    CheckReport report;
    if (repository) {
      EXPECT_TRUE(checkRange(**repository, range, rules(), report)) << range;
    }
    return report;
  };
  CheckReport all = check("main");
  EXPECT_EQ(all.Checked, 15u);
  EXPECT_EQ(all.Reads, 15u);
  CheckReport since = check("v1.0.0..main");
  EXPECT_EQ(since.Checked, 2u);
  EXPECT_LT(since.Reads, 15u) << "the walk stops soon below the tag";
  // The walk from HEAD that finds the tag reads nothing the range does not.
  CheckReport latest = check("");
  EXPECT_EQ(latest.Checked, 2u);
  EXPECT_EQ(latest.Reads, since.Reads);
}

}  // namespace
}  // namespace plix::release

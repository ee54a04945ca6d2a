#include "release/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "release/history.h"
#include "support/run.h"

namespace plix::release {
namespace {

CheckRules rules() { return {.Types = {"feat", "fix", "chore", "release"}}; }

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
  auto check = [&](const std::string& range, Selection selection = {}) {
    auto repository = GitRepository::Open(dir.Path().string(), selection);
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
  // Without a range, the commits the upcoming release reads: none in the
  // reading by versions, which stops at the merge on HEAD; the side branch's
  // commit in the reading by ancestry, which leaves merges out.
  CheckReport versions = check("");
  EXPECT_EQ(versions.Checked, 0u);
  CheckReport ancestry = check("", {.Reading = HistoryReading::Ancestry});
  EXPECT_EQ(ancestry.Checked, 1u);
  EXPECT_EQ(ancestry.Broken, 0u);
  EXPECT_LE(ancestry.Reads, 15u);
}

}  // namespace
}  // namespace plix::release

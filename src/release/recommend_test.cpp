/*
 * Checks version recommendation, its overflow errors and the sorting of commits into buckets,
 * using tables of inputs and expected results. Most cases run against the shared default
 * conventions, so changing a default type, branch or quality changes what these tables must
 * expect. The last test works on its own altered copy to show that the configured values are the
 * ones obeyed.
 */
#include "release/recommend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plix::release {
namespace {

conventions::Version version(const std::string& text) {
  // A text that does not parse is reported but does not stop the test, which goes on with a
  // default version; look for this failure first when a case's result seems odd.
  auto parsed = conventions::Parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : conventions::Version{};
}

TEST(RecommendVersionTest, IncreaseAndBranchQuality) {
  struct Case {
    std::string previous;
    int64_t breaking, features, commits;
    std::string branch, expected;
  };
  // Expected texts pin down both halves of the result. "1.2.3-rc.2" loses its old identifiers and
  // gets rc.5 from the branch and count, while "+build.9" survives. "Master" differs from "master"
  // by case alone and falls to the default quality. With 1 breaking change and 3 features only the
  // major number grows.
  const std::vector<Case> cases = {
      {"1.2.3", 0, 0, 1, "master", "1.2.4"},
      {"1.2.3", 0, 2, 7, "develop", "1.3.0-beta.7"},
      {"1.2.3", 1, 0, 3, "feature/login", "2.0.0-alpha.3"},
      {"1.2.3-rc.2", 0, 0, 5, "release/1.2", "1.2.4-rc.5"},
      {"1.2.3+build.9", 0, 0, 1, "master", "1.2.4+build.9"},
      {"0.0.0", 0, 1, 4, "develop", "0.1.0-beta.4"},
      {"1.2.3", 0, 0, 2, "support/1.x", "1.2.4"},
      {"1.2.3", 0, 0, 2, "hotfix/urgent", "1.2.4-hotfix.2"},
      {"1.2.3", 0, 0, 2, "bugfix/crash", "1.2.4-alpha.2"},
      {"1.2.3", 0, 0, 2, "feature", "1.2.4-alpha.2"},
      {"1.2.3", 0, 0, 2, "Master", "1.2.4-alpha.2"},
      {"1.2.3", 0, 0, 2, "", "1.2.4-alpha.2"},
      {"1.2.3", 0, 0, 0, "develop", "1.2.4-beta.0"},
      {"0.4.2", 1, 0, 1, "master", "1.0.0"},
      {"1.2.3-rc.1", 1, 3, 9, "master", "2.0.0"},
      // Only the number that grows must have room; the others are reset.
      {"1.18446744073709551615.18446744073709551615", 1, 0, 1, "master", "2.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.previous + " on " + c.branch);
    auto next =
        recommendVersion(conventions::options, version(c.previous), c.branch, c.breaking, c.features, c.commits);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(next) << next.error().Text();
    EXPECT_EQ(next->String(), c.expected);
  }
}

TEST(RecommendVersionTest, NumberAtItsLimitIsAnError) {
  struct Case {
    std::string previous;
    int64_t breaking, features;
    std::string part;
  };
  // Each row puts the largest uint64_t in exactly the part its counts select: no breaking changes
  // and no features select the patch.
  const std::vector<Case> cases = {
      {"18446744073709551615.0.0", 1, 0, "major"},
      {"0.18446744073709551615.0", 0, 1, "minor"},
      {"0.0.18446744073709551615", 0, 0, "patch"},
  };
  for (const auto& c : cases) {
    auto next = recommendVersion(conventions::options, version(c.previous), "master", c.breaking, c.features, 1);
    ASSERT_FALSE(next) << c.previous;
    EXPECT_EQ(next.error().Text(),
              "cannot increase the " + c.part + " number of version " + c.previous + ": it is at its limit");
  }
}

TEST(BucketOfTest, FirstMatchingRuleWins) {
  struct Case {
    std::string type, description;
    bool breaking;
    Bucket expected;
  };
  // The rows where two rules compete guard their order in bucketOf: a breaking "release" is
  // Breaking, but a breaking "feat" without a description is None.
  const std::vector<Case> cases = {
      {"release", "r", true, Bucket::Breaking},
      {"feat", "f1", false, Bucket::Features},
      {"fix", "x1", false, Bucket::Fixes},
      // Types compare without regard to case.
      {"Feat", "capital", false, Bucket::Features},
      {"FIX", "upper", false, Bucket::Fixes},
      {"Release", "1.2.0", false, Bucket::None},
      {"RELEASE", "1.2.0", true, Bucket::Breaking},
      {"chore", "c", false, Bucket::Patches},
      {"release", "plain", false, Bucket::None},
      {"", "", false, Bucket::None},
      {"feat", "", true, Bucket::None},
      {"refactor", "r2", false, Bucket::Patches},
      {"fix", "x2", true, Bucket::Breaking},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + ":" + c.description);
    EXPECT_EQ(bucketOf(conventions::options, c.type, c.description, c.breaking), c.expected);
  }
}

TEST(ConventionsTest, ConfiguredTypesAndBranches) {
  // A copy, so the changes below do not reach the other tests.
  conventions::CommitConventions team = conventions::options;
  team.FeatureTypes = {"feat", "feature"};
  team.BugfixTypes = {"fix", "perf"};
  team.ProductionBranches = {"main", "master"};
  team.DevelopBranches = {"next"};
  team.DevelopQuality = "dev";
  // Were an empty prefix to match, it would take "hotfix/y" as well, since support is tested
  // before hotfix, and that row would lose its "-hotfix.4".
  team.SupportBranchPrefix = "";  // no support branches
  team.DefaultQuality = "";
  EXPECT_EQ(bucketOf(team, "Feature", "x", false), Bucket::Features);
  EXPECT_EQ(bucketOf(team, "PERF", "x", false), Bucket::Fixes);
  EXPECT_EQ(bucketOf(team, "docs", "x", false), Bucket::Patches);
  struct Case {
    std::string branch, version;
  };
  // One feature on 1.2.3 makes every row 1.3.0, so only the quality differs. "develop" is no
  // longer a configured name and gets the empty default. As that default is empty, "alpha" for
  // "feature/x" can only come from the feature prefix.
  const std::vector<Case> cases = {
      {"main", "1.3.0"},
      {"master", "1.3.0"},
      {"next", "1.3.0-dev.4"},
      {"develop", "1.3.0"},
      {"feature/x", "1.3.0-alpha.4"},
      {"support/1.x", "1.3.0"},
      {"hotfix/y", "1.3.0-hotfix.4"},
  };
  for (const auto& c : cases) {
    auto next = recommendVersion(team, version("1.2.3"), c.branch, 0, 1, 4);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->String(), c.version) << c.branch;
  }
}

}  // namespace
}  // namespace plix::release

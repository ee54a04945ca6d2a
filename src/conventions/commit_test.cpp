/*
 * Checks three kinds of values: commits ordered by scope, the calendar day of a moment in its
 * zone, and the text forms of a tagged version. Each test builds its own values, so none depends
 * on another.
 */
#include "conventions/commit.h"

#include <gtest/gtest.h>

namespace plix::conventions {
namespace {

TEST(CommitsTest, SortByScopeIsByteWiseAndStable) {
  Commits commits;
  for (auto [scope, hash] : std::vector<std::pair<std::string, std::string>>{
           {"ui", "1"}, {"", "2"}, {"api", "3"}, {"Zed", "4"}, {"api", "5"}, {"", "6"}, {"ui", "7"}}) {
    Commit commit;
    commit.Scope = scope;
    commit.Hash = hash;
    commits.push_back(commit);
  }
  SortByScope(commits);
  std::string order;
  for (const auto& commit : commits) order += commit.Hash;
  // Upper-case letters sort before lower-case ones; equal scopes keep history order.
  EXPECT_EQ(order, "2643517");
}

TEST(TimeTest, DateIsTheDayInTheRecordedZone) {
  // 2024-01-02T23:30:00Z
  EXPECT_EQ((Time{1704238200, 0}).Date(), "2024-01-02");
  // The offset counts minutes and is added first: 23:30 plus 60 minutes is 00:30 on the next day.
  EXPECT_EQ((Time{1704238200, 60}).Date(), "2024-01-03");
  EXPECT_EQ((Time{1704238200 - 86400, -24 * 60 + 1}).Date(), "2023-12-31");
  EXPECT_EQ((Time{0, 0}).Date(), "1970-01-01");
  // One second before the epoch must round down to the previous day, where division that truncates
  // towards zero would give 1970-01-01.
  EXPECT_EQ((Time{-1, 0}).Date(), "1969-12-31");
  EXPECT_EQ((Time{951782400, 0}).Date(), "2000-02-29");
}

TEST(SemanticVersionTest, JsonFormLeavesTheTagOut) {
  SemanticVersion version;
  version.Tag = "v2.1.0";
  // The cast assigns the Version part alone, so Tag keeps its "v".
  static_cast<Version&>(version) = *ParseTolerant(version.Tag);
  EXPECT_EQ(version.MarshalJSON(), "\"2.1.0\"");
  EXPECT_EQ(version.MarshalYAML(), "2.1.0");

  ASSERT_TRUE(version.UnmarshalJSON("\"3.0.0-rc.1\""));
  EXPECT_EQ(version.String(), "3.0.0-rc.1");
  EXPECT_EQ(version.Tag, "v2.1.0");
  EXPECT_FALSE(version.UnmarshalJSON("\"v3\""));
  EXPECT_FALSE(version.UnmarshalJSON("3.0.0"));
}

}  // namespace
}  // namespace plix::conventions

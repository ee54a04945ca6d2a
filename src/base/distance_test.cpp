#include "base/distance.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

TEST(DidYouMeanTest, OneRuleForCommandsAndValues) {
  struct Case {
    const char* typed;
    const char* name;
    bool close;
  } cases[] = {
      {"tol", "tool", true},          // a letter missing
      {"cmplete", "complete", true},  // a letter missing in a longer word
      {"anlyz", "analyze", true},     // two off in a word of five or more
      {"chroe", "chore", true},       // two letters swapped
      {"ver", "version", true},       // the start of the name
      {"o", "odd", true},             // however short
      {"feature", "feat", true},      // the name starts what was typed
      {"FEATURE", "feat", true},      // without regard to case
      {"ci", "fix", false},           // two off in a short word is another word
      {"fi", "feat", false},          // nor the start of it
      {"hotfx", "hotfix", true},
      {"zzzzz", "tool", false},
      {"", "tool", false},
      {"docsx", "do", false},  // a name of two letters starts nothing
  };
  for (const Case& c : cases) EXPECT_EQ(IsCloseName(c.typed, c.name), c.close) << c.typed << " / " << c.name;
}

TEST(DidYouMeanTest, TheClosestNameWins) {
  std::vector<std::string> types{"feat", "fix", "docs", "chore", "ci"};
  EXPECT_EQ(ClosestName("fiz", types), "fix");
  EXPECT_EQ(ClosestName("feature", types), "feat");
  EXPECT_EQ(ClosestName("wip", types), "");
}

}  // namespace
}  // namespace plix

// Tests of the unified diff of two versions of a text.
#include "base/diff.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

// Compares the whole output, so headers, context and marks must match exactly. In "two far apart"
// the changes sit at indexes 0 and 8, and 8 exceeds 0 + 1 + 2 * 3 = 7, so each gets its own hunk;
// in "two close" index 2 is within 7 and one hunk holds both.
TEST(UnifiedDiffTest, ShowsEachChangeWithItsContext) {
  struct Case {
    // Unequal line counts take the other route: "lines put on top" matches 2 lines at the start
    // and 1 at the end, leaving 2 added.
    const char *name, *before, *after, *want;
  } cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"one line", "1\n2\n3\n4\n5\nv1\n6\n", "1\n2\n3\n4\n5\nv2\n6\n",
       "--- a/f\n+++ b/f\n@@ -3,5 +3,5 @@\n 3\n 4\n 5\n-v1\n+v2\n 6\n"},
      {"two far apart", "v1\n1\n2\n3\n4\n5\n6\n7\nv1\n", "v2\n1\n2\n3\n4\n5\n6\n7\nv2\n",
       "--- a/f\n+++ b/f\n@@ -1,4 +1,4 @@\n-v1\n+v2\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-v1\n+v2\n"},
      {"two close", "v1\n1\nv1\n", "v2\n1\nv2\n", "--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@\n-v1\n+v2\n 1\n-v1\n+v2\n"},
      {"lines put on top", "# T\n\n## old\n", "# T\n\n## new\n\n## old\n",
       "--- a/f\n+++ b/f\n@@ -1,3 +1,5 @@\n # T\n \n+## new\n+\n ## old\n"},
      {"new file", "", "a\n", "--- a/f\n+++ b/f\n@@ -0,0 +1,1 @@\n+a\n"},
      {"no final line feed", "v1", "v2",
       "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-v1\n\\ No newline at end of file\n+v2\n\\ No newline at end of file\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnifiedDiff("f", c.before, c.after), c.want) << c.name;
}

}  // namespace
}  // namespace plix

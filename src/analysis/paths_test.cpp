/*
 * Tables for the three path functions, which need no files on disk. They concentrate on the ends
 * of the range: empty input, the root directory, and ".." with nothing left to cancel.
 */
#include "analysis/paths.h"

#include <gtest/gtest.h>

namespace plix::analysis {
namespace {

// The last row is a glob pattern: wildcards are ordinary segments here, which matters because
// include patterns are joined to the repository path with JoinPath.
TEST(PathsTest, CleanPath) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a//b/", "a/b"},
      {"./a/./b", "a/b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a", "../a"},
      {"../../a/..", "../.."},
      {"/../a", "/a"},
      {"/x/y/../../..", "/"},
      {"**/*.js", "**/*.js"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.path), c.want) << c.path;
}

TEST(PathsTest, JoinPath) {
  EXPECT_EQ(JoinPath("/home/dev/service", "LICENSE"), "/home/dev/service/LICENSE");
  EXPECT_EQ(JoinPath("./", "**/*.js"), "**/*.js");
  EXPECT_EQ(JoinPath("repo/", "./README.md"), "repo/README.md");
  EXPECT_EQ(JoinPath("", "LICENSE"), "LICENSE");
  EXPECT_EQ(JoinPath("/repo/", ""), "/repo");
  EXPECT_EQ(JoinPath("", ""), "");
}

// The "services" row shares its first letters with the root "service" but is a sibling, so it must
// come back whole and as outside.
TEST(PathsTest, RelativeToRoot) {
  struct {
    const char* root;
    const char* name;
    const char* want;
    bool inside;
  } cases[] = {
      {"/home/dev/service", "/home/dev/service/src/a.js", "src/a.js", true},
      {"/home/dev/service/", "LICENSE", "LICENSE", true},  // a name the analyzer gave
      {"/home/dev/service", "/home/dev/service", "", true},
      {"/home/dev/service", "/home/dev/services/a.js", "/home/dev/services/a.js", false},
      {"../", "../lib/a.go", "lib/a.go", true},
      {"./", "lib/./a.go", "lib/a.go", true},
      {"", "README.md", "README.md", true},
      {"/", "/etc/a.py", "etc/a.py", true},
      {"repo", "../a.py", "../a.py", false},
  };
  for (const auto& c : cases) {
    // Starts as the wrong answer, so a call that leaves the flag unset fails.
    bool inside = !c.inside;
    EXPECT_EQ(RelativeToRoot(c.root, c.name, inside), c.want) << c.root << " " << c.name;
    EXPECT_EQ(inside, c.inside) << c.root << " " << c.name;
  }
}

}  // namespace
}  // namespace plix::analysis

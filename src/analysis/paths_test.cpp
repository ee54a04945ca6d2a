#include "analysis/paths.h"

#include <gtest/gtest.h>

namespace plix::analysis {
namespace {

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

}  // namespace
}  // namespace plix::analysis

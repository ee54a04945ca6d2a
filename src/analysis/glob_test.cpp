/*
 * Checks pattern matching on plain strings and the walk over real files. The first tests call
 * Match and AnyCase and need no tree; the fixture builds a small tree for every test that uses it,
 * and its helpers glob and relative strip the temporary root so that expected paths stay short.
 * Results are compared as whole lists, so a change in the order of the walk fails a test just as a
 * missing path does. GlobAll is held against a plain reference built from Glob and Match.
 */
#include "analysis/glob.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "base/text.h"
#include "support/run.h"

namespace plix::analysis {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// A fourth value of true sends the pattern through AnyCase first: "[a]b" becomes "[a][Bb]", which
// matches "aB" but not "Ab".
TEST(GlobTest, MatchTable) {
  struct Case {
    std::string pattern, path;
    bool want;
    bool anyCase = false;  // the pattern goes through AnyCase first
  } cases[] = {
      {"*.js", "a.js", true},
      {"*.js", "a/b.js", false},
      {"*.js", ".hidden.js", true},
      {"?.js", "a.js", true},
      {"?.js", "ab.js", false},
      {"?", "\xc3\xa9", true},  // one character, two bytes
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[\\]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"{a,b{c,d}}", "bd", true},
      {"{a,b{c,d}}", "b", false},
      {"x{,y}z", "xz", true},
      {"{*.js,*.go}", "m.go", true},
      {"a**b", "axxb", true},
      {"a**b", "ax/xb", false},
      {"**", "a/b/c", true},
      {"**/*.js", "a.js", true},
      {"**/*.js", "a/b/c.js", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/x/y/c", false},
      {"a/**", "a", true},
      {"**/node_modules/**", "/tmp/r/node_modules", true},
      {"**/node_modules/**", "/tmp/r/node_modules/a/b.js", true},
      {"**/node_modules/**", "/tmp/r/node_modulesx/b.js", false},
      {"**/node_modules/**", "node_modules/x", true},
      {"/abs/*", "/abs/x", true},
      {"abs/*", "/abs/x", false},
      {"LICENSE", "LICENSE", true},
      {"LICENSE", "license", false},
      {"{README,COPYING}{,.md}", "readme.MD", true, true},
      {"{README,COPYING}{,.md}", "Copying", true, true},
      {"{README,COPYING}{,.md}", "readme.mdx", false, true},
      {".github/contributing.md", ".GitHub/CONTRIBUTING.md", true, true},
      {"[a]b", "Ab", false, true},  // a class keeps its own letters
      {"[a]b", "aB", true, true},
      {"\\*x", "*X", true, true},  // an escaped character stays escaped
      {"\\*x", "aX", false, true},
      {"é", "É", false, true},  // ASCII letters only
  };
  EXPECT_EQ(AnyCase(".git"), ".[Gg][Ii][Tt]");
  for (const auto& c : cases) {
    auto matched = Match(c.anyCase ? AnyCase(c.pattern) : c.pattern, c.path);
    // ASSERT leaves the test here, since the next line may only read the result of a pattern that
    // compiled.
    ASSERT_TRUE(matched.has_value()) << c.pattern;
    EXPECT_EQ(*matched, c.want) << c.pattern << " ~ " << c.path;
  }
}

// The faults are an unclosed class, an unclosed brace, a trailing backslash and a reversed range,
// alone or deeper in the pattern. The message quotes the whole pattern, not just the bad segment
// or alternative, and Glob has to fail too instead of giving an empty list.
TEST(GlobTest, MalformedPatterns) {
  for (const char* pattern : {"[abc", "a/{b,c", "trailing\\", "[z-a]", "**/[", "{a,[b}"}) {
    auto matched = Match(pattern, "x");
    ASSERT_FALSE(matched.has_value()) << pattern;
    EXPECT_EQ(matched.error().Text(), "syntax error in pattern " + Quote(pattern)) << pattern;
    EXPECT_FALSE(Glob(pattern).has_value()) << pattern;
  }
}

// Each "{a,b}" doubles the number of alternatives: ten groups give 1,024, twenty give 1,048,576.
TEST(GlobTest, BraceGroupsInARowAreBounded) {
  std::string ten, twenty;
  for (int i = 0; i < 10; ++i) ten += "{a,b}";
  twenty = ten + ten;
  // A thousand alternatives are still matched as written.
  EXPECT_TRUE(Match(ten, "abababbbba").value_or(false));
  // The fallback is the opposite of the expected answer, so a compile error fails this line too.
  EXPECT_FALSE(Match(ten, "abababbbbc").value_or(true));
  // A million are refused up front instead of being built.
  auto matched = Match(twenty, "a");
  ASSERT_FALSE(matched.has_value());
  EXPECT_EQ(matched.error().Text(), "pattern " + Quote(twenty) + " stands for too many alternatives");
}

class GlobTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several names are edge cases: dir.js is a directory that "*.js" matches, two names contain
    // pattern characters, and one node_modules lies inside another.
    for (const char* file :
         {"a.js", "b.go", ".hidden.js", "src/x.js", "src/y.py", "src/deep/z.js", "src/node_modules/m.js",
          "node_modules/pkg/index.js", "node_modules/pkg/node_modules/inner/i.js", "weird[1].txt", "{brace}.txt",
          "dir.js/f.txt"}) {
      dir.Write(file, "x");
    }
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // the tree's own src, while "nowhere" leads to nothing.
    fs::create_directory_symlink("src", dir / "link-to-src");
    fs::create_symlink("nowhere", dir / "dangling");
  }

  // Globs below the tree and gives the paths relative to it.
  Paths glob(const std::string& pattern) {
    auto found = Glob(root() + "/" + pattern);
    // ASSERT needs a function that returns void, so a failure is recorded here and the helper goes
    // on with an empty list.
    EXPECT_TRUE(found.has_value()) << pattern;
    return relative(found.value_or(Paths{}));
  }

  Paths relative(const Paths& paths) {
    Paths names;
    for (const std::string& path : paths) {
      // The root has no slash after it, and substr would throw for a start beyond its end. For
      // root "/tmp/r", "/tmp/r/src/x.js" becomes "src/x.js".
      names.push_back(path == root() ? "." : path.substr(root().size() + 1));
    }
    return names;
  }

  std::string root() const { return dir.Path().string(); }

  test::TempDir dir;
};

TEST_F(GlobTreeTest, PatternTable) {
  struct Case {
    std::string pattern;
    Paths want;
  } cases[] = {
      {"*.js", {".hidden.js", "a.js", "dir.js"}},
      {"**/*.js",
       {".hidden.js", "a.js", "dir.js", "node_modules/pkg/index.js", "node_modules/pkg/node_modules/inner/i.js",
        "src/deep/z.js", "src/node_modules/m.js", "src/x.js"}},
      {"src/**",
       {"src", "src/deep", "src/deep/z.js", "src/node_modules", "src/node_modules/m.js", "src/x.js", "src/y.py"}},
      {"**/node_modules/**/*.js",
       {"node_modules/pkg/index.js", "node_modules/pkg/node_modules/inner/i.js", "src/node_modules/m.js"}},
      {"{a,b}.*", {"a.js", "b.go"}},
      {"src/{y,x}.{js,py}", {"src/x.js", "src/y.py"}},
      {"[ab].*", {"a.js", "b.go"}},
      {"[!a]*.js", {".hidden.js", "dir.js"}},
      {"?.js", {"a.js"}},
      {"weird\\[1\\].txt", {"weird[1].txt"}},
      {"\\{brace\\}.txt", {"{brace}.txt"}},
      {"src/deep/z.js", {"src/deep/z.js"}},
      {"missing", {}},
      {"a.js/x", {}},
      {"dangling", {"dangling"}},
      {"link-to-src/*.js", {"link-to-src/x.js"}},
      {"*/*.js", {"link-to-src/x.js", "src/x.js"}},
  };
  for (const auto& c : cases) EXPECT_EQ(glob(c.pattern), c.want) << c.pattern;
}

// "**" may stand for no segments at all, so the folder before it is part of the result.
TEST_F(GlobTreeTest, AbsolutePatternYieldsItsRoot) {
  EXPECT_EQ(glob("src/deep/**"), (Paths{"src/deep", "src/deep/z.js"}));
  auto found = Glob(root());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, Paths{root()});
}

TEST_F(GlobTreeTest, RelativePatternsStartAtTheCurrentDirectory) {
  auto previous = fs::current_path();
  fs::current_path(dir.Path() / "src");
  auto found = Glob("**/*.js");
  // The current directory belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  fs::current_path(previous);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (Paths{"deep/z.js", "node_modules/m.js", "x.js"}));
}

// One shared walk gives each pattern what globbing it alone and then
// dropping excluded paths would give, in the same order.
TEST_F(GlobTreeTest, GlobAllEqualsGlobThenExclude) {
  // The first pattern is repeated as the fourth: duplicates must each get a full list, even though
  // the walk is shared.
  Paths includes = {root() + "/**/*.js", root() + "/**/*.py", root() + "/src/*", root() + "/**/*.js",
                    root() + "/{a,b}.*"};
  std::vector<Paths> excludeSets = {
      {},
      {"**/node_modules/**"},
      {"**/node_modules/**", "**/deep"},  // excludes the folder, not what is in it
      {"**/src/**", "**/*.go"},
      {root() + "/**"},
  };
  for (const Paths& excludes : excludeSets) {
    auto all = GlobAll(includes, excludes);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), includes.size());
    for (size_t i = 0; i < includes.size(); ++i) {
      Paths want;
      auto found = Glob(includes[i]);
      ASSERT_TRUE(found.has_value());
      for (const std::string& path : *found) {
        bool excluded = false;
        // The reference takes one path and one exclude at a time, with none of the pruning that
        // GlobAll may do.
        for (const std::string& exclude : excludes) excluded = excluded || Match(exclude, path).value();
        if (!excluded) want.push_back(path);
      }
      EXPECT_EQ((*all)[i], want) << includes[i] << " with " << excludes.size() << " excludes";
    }
  }
  auto all = GlobAll({root() + "/**/*.js"}, {"**/deep"});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(relative(all->front()).size(), 8u);
}

TEST_F(GlobTreeTest, ExcludedDirectoriesAreNotRead) {
  int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watcher < 0) GTEST_SKIP() << "no inotify here to watch the walk";
  // A new inotify instance numbers its watches from 1, so node_modules is 1 and src is 2; the loop
  // below relies on this order.
  ASSERT_GE(inotify_add_watch(watcher, (dir / "node_modules").c_str(), IN_OPEN | IN_ACCESS), 0);
  ASSERT_GE(inotify_add_watch(watcher, (dir / "src").c_str(), IN_OPEN | IN_ACCESS), 0);
  auto all = GlobAll({root() + "/**/*.js"}, {"**/node_modules/**"});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(relative(all->front()), (Paths{".hidden.js", "a.js", "dir.js", "src/deep/z.js", "src/x.js"}));

  char buffer[4096];
  // The kernel queues events, so they can be read after the walk. The descriptor does not block:
  // with no events read gives -1, and the assertion below fails instead of the test hanging.
  ssize_t n = read(watcher, buffer, sizeof buffer);
  close(watcher);
  // Reading src is expected, but nothing happened in node_modules.
  ASSERT_GT(n, 0);
  for (ssize_t offset = 0; offset < n;) {
    auto* event = reinterpret_cast<inotify_event*>(buffer + offset);
    EXPECT_EQ(event->wd, 2) << "node_modules was opened";
    // Records vary in length: a fixed header, then len bytes for a name.
    offset += sizeof(inotify_event) + event->len;
  }
}

// The include pattern is well formed, so the error can only come from the exclude.
TEST_F(GlobTreeTest, MalformedExcludeFails) {
  auto all = GlobAll({root() + "/*.js"}, {"[oops"});
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().Text(), "syntax error in pattern \"[oops\"");
}

}  // namespace
}  // namespace plix::analysis

// A changelog that a team brought along, merged into by the built plix:
// release changelog --prepend and release bump keep every line of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

// Gives each test a fresh repository with a tagged release and one fix after it, plus the section
// that plix itself writes for the next version. Tests compare files against that section, so they
// check where it is put and what surrounds it, not how it is worded.
class ChangelogMergeTest : public ::testing::Test {
 protected:
  // A release v1.0.0 and a fix since, dated 2024-02-01.
  void SetUp() override {
    // A fix after v1.0.0 raises the patch number, which gives v1.0.1. The fixed dates make the
    // heading of the section predictable.
    sh(R"sh(
      git init -q -b master
      git commit -q --allow-empty -m "feat: a"
      git tag v1.0.0
      GIT_AUTHOR_DATE=2024-02-01T10:00:00Z GIT_COMMITTER_DATE=2024-02-01T10:00:00Z git commit -q --allow-empty -m "fix: b"
    )sh");
    section = plix({"release", "changelog"}).Out;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a wrong
    // section.
    ASSERT_TRUE(section.starts_with("## v1.0.1 [2024-02-01]\n")) << section;
  }
  std::string sh(const std::string& script) { return Sh(script, {.Dir = dir.Path(), .Env = GitEnv()}); }
  RunResult plix(const std::vector<std::string>& args) { return RunPlix(args, {.Dir = dir.Path(), .Env = GitEnv()}); }

  TempDir dir;
  std::string section;
};

TEST_F(ChangelogMergeTest, PrependKeepsAnotherToolsChangelog) {
  // The new section belongs between the two parts: below "Unreleased" with its note, above the
  // newest release.
  const std::string top = "# Changelog\n\n## Unreleased\n\n- note\n\n", releases = "## 1.0.0 (2020-01-01)\n\n* a\n";
  dir.Write("CHANGELOG.md", top + releases);
  // The second round must give the same file: a section that plix wrote before is replaced, not
  // added again.
  for (int run = 0; run < 2; ++run) {
    auto result = plix({"release", "changelog", "--prepend", "CHANGELOG.md"});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(dir.Read("CHANGELOG.md"), top + section + "\n" + releases);
  }
  // The heading form of Keep a Changelog, CRLF.
  dir.Write("CL.md", "# Changelog\r\n\r\n## [1.0.0] - 2020-01-01\r\n");
  auto result = plix({"release", "changelog", "--prepend", "CL.md"});
  EXPECT_EQ(result.Status, 0) << result.Err;
  std::string crlf;
  // Turns each line end of the section into CRLF, because the merged text has to take over the
  // line ends of the file.
  for (char c : section) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(dir.Read("CL.md"), "# Changelog\r\n\r\n" + crlf + "\r\n## [1.0.0] - 2020-01-01\r\n");
}

TEST_F(ChangelogMergeTest, TheSameVersionInAnotherFormStopsBeforeAnyWrite) {
  const std::string changelog = "# Changelog\n\n## [1.0.1] - 2024-02-01\n\n- b\n";
  dir.Write("CHANGELOG.md", changelog);
  auto prepend = plix({"release", "changelog", "--prepend", "CHANGELOG.md"});
  EXPECT_EQ(prepend.Status, 1);
  EXPECT_EQ(prepend.Err,
            "error: CHANGELOG.md:3: the changelog has a section for v1.0.1 already, not in the form plix writes: "
            "\"## [1.0.1] - 2024-02-01\"; remove or rename it, and plix writes its own\n");
  EXPECT_EQ(dir.Read("CHANGELOG.md"), changelog);

  // The file has to be committed for the last check, which expects git status to print nothing.
  sh("git add CHANGELOG.md && git commit -q -m 'docs: notes'");
  std::string head = sh("git rev-parse HEAD");
  auto bump = plix({"release", "bump"});
  EXPECT_EQ(bump.Status, 1);
  EXPECT_TRUE(bump.Err.starts_with("error: CHANGELOG.md:3: the changelog has a section for v1.0.1 already"))
      << bump.Err;
  // One comparison covers three things: HEAD has not moved, v1.0.0 is still the only tag and the
  // work tree has no change.
  EXPECT_EQ(sh("git rev-parse HEAD; git tag -l; git status --porcelain"), head + "v1.0.0\n");
}

TEST_F(ChangelogMergeTest, BumpAddsItsSectionAndKeepsTheRest) {
  const std::string top = "# Changelog\n\n## [Unreleased]\n\n### Added\n\n- soon\n\n";
  // The anchor line above the heading belongs to the old release, so the new section must go above
  // the anchor and not between the two. The link reference at the end must stay where it is.
  const std::string releases =
      "<a name=\"1.0.0\"></a>\n## [1.0.0](https://example.com/compare/v0.9.0...v1.0.0) (2024-01-01)\n\n"
      "### Features\n\n* a\n\n[Unreleased]: https://example.com/compare/v1.0.0...HEAD\n";
  dir.Write("CHANGELOG.md", top + releases);
  sh("git add CHANGELOG.md && git commit -q -m 'docs: notes'");
  // Taken again, because the commit just made is part of the release now and SetUp read its
  // section before that.
  section = plix({"release", "changelog"}).Out;

  auto dryRun = plix({"release", "bump", "--dry-run"});
  EXPECT_EQ(dryRun.Status, 0) << dryRun.Err;
  // The changelog's diff only adds lines.
  size_t diff = dryRun.Out.find("--- a/CHANGELOG.md\n+++ b/CHANGELOG.md\n@@ ");
  ASSERT_NE(diff, std::string::npos) << dryRun.Out;
  // Skipping 10 characters starts the text inside the first header line, after "--- a/CHAN". The
  // "---" of the header is then not preceded by a line end and cannot be taken for a removed line
  // in the search for "\n-".
  std::string changes = dryRun.Out.substr(diff + 10, dryRun.Out.find("Would run:") - diff - 10);
  EXPECT_NE(changes.find("\n+## v1.0.1 ["), std::string::npos) << changes;
  EXPECT_EQ(changes.find("\n-"), std::string::npos) << changes;
  auto bump = plix({"release", "bump"});
  EXPECT_EQ(bump.Status, 0) << bump.Err;
  EXPECT_EQ(dir.Read("CHANGELOG.md"), top + section + "\n" + releases);
}

}  // namespace
}  // namespace plix::test

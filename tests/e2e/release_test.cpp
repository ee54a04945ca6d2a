#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

// c MESSAGE [DATE] makes an empty commit; the date is the author's and committer's.
const std::string prelude = R"sh(
git init -q -b master
c() {
  GIT_AUTHOR_DATE="${2:-2024-01-02T03:04:05Z}" GIT_COMMITTER_DATE="${2:-2024-01-02T03:04:05Z}" \
    git commit -q --allow-empty -m "$1"
}
)sh";

const std::string header =
    "# CHANGE LOG\n\n> All notable changes to this project will be documented in this file. See\n"
    "> [Conventional Commits](https://www.conventionalcommits.org) for commit guidelines.";

class ReleaseTest : public ::testing::Test {
 protected:
  void sh(const std::string& script) { Sh(prelude + script, {.Dir = dir.Path(), .Env = GitEnv()}); }
  std::string rev(const std::string& name) {
    std::string out = Sh("git rev-parse " + name, {.Dir = dir.Path(), .Env = GitEnv()});
    return out.substr(0, 40);
  }
  // An entry line's link: the short hash and the prefix before the full hash.
  std::string link(const std::string& name, const std::string& prefix = "") {
    std::string hash = rev(name);
    return "[" + hash.substr(0, 8) + "](" + prefix + hash + ")";
  }
  RunResult plix(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {},
                 const std::string& sub = "") {
    auto options = RunOptions{.Dir = sub.empty() ? dir.Path() : dir.Path() / sub, .Env = GitEnv()};
    for (auto& [name, value] : env) options.Env[name] = value;
    return RunPlix(args, options);
  }
  void expectOut(const RunResult& result, const std::string& out) {
    EXPECT_EQ(result.Out, out);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Status, 0);
  }
  void expectError(const RunResult& result, const std::string& err) {
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, err);
    EXPECT_EQ(result.Status, 1);
  }

  TempDir dir;
};

TEST_F(ReleaseTest, VersionFollowsTheBranchAndItsVariables) {
  // Seven commits since v1.2.3: two features, a fix and four that count
  // without changing the increase.
  sh(R"sh(
    c "feat: base"
    git tag v1.2.3
    git checkout -q -b develop
    c "feat(api): one"
    c "fix: two"
    c "not conventional"
    c "chore: four"
    c "release: v1.3.0"
    c "Feat: capital"
    c "feat: seven"
  )sh");
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{}, "v1.3.0-beta.7\n"},
      {{{"CI_COMMIT_BRANCH", "master"}, {"GIT_BRANCH", "feature/x"}}, "v1.3.0\n"},
      {{{"CI_COMMIT_BRANCH", "refs/heads/feature/login"}}, "v1.3.0-alpha.7\n"},
      {{{"BUILD_SOURCEBRANCHNAME", "release/1.3"}, {"GIT_BRANCH", "develop"}}, "v1.3.0-rc.7\n"},
      {{{"CI_COMMIT_BRANCH", ""}, {"GIT_BRANCH", "hotfix/now"}}, "v1.3.0-hotfix.7\n"},
      {{{"GIT_BRANCH", "origin/develop"}}, "v1.3.0-alpha.7\n"},
      {{{"GIT_BRANCH", "support/1.x"}}, "v1.3.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    expectOut(plix({"release", "version"}, c.env), c.out);
  }
  expectOut(plix({"rel", "semver"}), "v1.3.0-beta.7\n");
  // --repository names the repository to answer for.
  expectError(plix({"releases", "ver", "-r", "/nonexistent"}), "error: repository does not exist\n");

  sh("git checkout -q --detach HEAD");
  expectOut(plix({"release", "version"}), "v1.3.0-alpha.7\n");
}

TEST_F(ReleaseTest, VersionEdgesOfTheHistory) {
  sh(R"sh(
    c "fix: root"
    c "feat: a"
  )sh");
  // No tags: from 0.0.0, back to the root.
  expectOut(plix({"release", "version"}), "v0.1.0\n");

  sh(R"sh(
    git tag v1.2.3
    c "fix: one"
  )sh");
  expectOut(plix({"release", "version"}), "v1.2.4\n");

  // HEAD is a merge: nothing is collected.
  sh(R"sh(
    git checkout -q -b side HEAD~1
    c "feat: side"
    git checkout -q master
    git merge -q --no-ff -m "Merge side" side
  )sh");
  // Standard output and the status stay; standard error says why the
  // release is empty and which reading follows merges.
  const std::string stopped = "warning: the walk from HEAD stopped at the merge " + rev("HEAD").substr(0, 8) +
                              " before reaching v1.2.3; --history ancestry follows merges\n";
  auto merged = plix({"release", "version"});
  EXPECT_EQ(merged.Out, "v1.2.4\n");
  EXPECT_EQ(merged.Err, stopped);
  EXPECT_EQ(merged.Status, 0);
  merged = plix({"release", "version"}, {{"CI_COMMIT_BRANCH", "develop"}});
  EXPECT_EQ(merged.Out, "v1.2.4-beta.0\n");
  EXPECT_EQ(merged.Err, stopped);
  // A tagged merge: its changelog is empty, and the warning names the tag.
  sh("git tag v1.2.4");
  auto changelog = plix({"release", "changelog", "--version", "v1.2.4"});
  EXPECT_EQ(changelog.Out, "");
  EXPECT_EQ(changelog.Err, "warning: the walk from v1.2.4 stopped at the merge " + rev("HEAD").substr(0, 8) +
                               " before reaching v1.2.3; --history ancestry follows merges\n");
  EXPECT_EQ(changelog.Status, 0);
  // The reading by ancestry passes the merge and says nothing.
  expectOut(plix({"release", "changelog", "--version", "v1.2.4", "--history", "ancestry"}),
            "## v1.2.4 [2024-01-02]\n\n### Features\n\n* side " + link("side") + "\n\n### Bug Fixes\n\n* one " +
                link("HEAD^1") + "\n");
  sh("git tag -d v1.2.4 >/dev/null");

  // HEAD is the greatest tag's commit.
  sh("git tag v1.3.0");
  expectOut(plix({"release", "version"}), "v1.3.1\n");
}

TEST_F(ReleaseTest, PreviousReleaseIsTheGreatestTagOnAnyBranch) {
  sh(R"sh(
    c "feat: root"
    git tag v1.0.0
    git checkout -q -b next
    c "feat!: next"
    git tag v2.0.0
    git checkout -q master
    c "fix: one"
    c "fix: two"
  )sh");
  // v2.0.0 is no ancestor, so the walk runs to the root: three commits.
  auto result = plix({"release", "version"}, {{"GIT_BRANCH", "develop"}});
  EXPECT_EQ(result.Out, "v2.1.0-beta.3\n");
  EXPECT_EQ(result.Err, "warning: the walk from HEAD reached the root commit " + rev("v1.0.0").substr(0, 8) +
                            " without meeting v2.0.0; --history ancestry follows merges\n");
  EXPECT_EQ(result.Status, 0);
}

TEST_F(ReleaseTest, EqualTagsTheFirstListedWins) {
  sh(R"sh(
    c "feat: a"
    git tag 1.2.0
    c "fix: b"
    git tag v1.2.0
    c "fix: c"
  )sh");
  // Tags are listed by name: 1.2.0 comes before v1.2.0, so the walk reaches back to a.
  expectOut(plix({"release", "version"}, {{"GIT_BRANCH", "develop"}}), "v1.2.1-beta.2\n");
}

TEST_F(ReleaseTest, ChangelogOfOneTag) {
  sh(R"sh(
    c "feat: first" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "feat(b): second" 2024-02-01T10:00:00Z
    c $'fix(a): third\n\nwith a body\nof two lines' 2024-02-02T10:00:00Z
    c "feat(a): fourth" 2024-03-05T01:30:00+02:00
    git tag v1.1.0
    c "fix: later" 2024-04-01T10:00:00Z
  )sh");
  const std::string url = "https://git.example.com/r/commit/";
  // The date is the tagged commit's, in its own zone.
  expectOut(plix({"release", "changelog", "--version", "v1.1.0", "--commit-url", url}),
            "## v1.1.0 [2024-03-05]\n"
            "\n"
            "### Features\n"
            "\n"
            "* **a:** fourth " +
                link("v1.1.0", url) +
                "\n"
                "* **b:** second " +
                link("v1.1.0~2", url) +
                "\n"
                "\n"
                "### Bug Fixes\n"
                "\n"
                "* **a:** third " +
                link("v1.1.0~1", url) + "\n");
  // The upcoming release is dated by HEAD's commit; -v and -r are the command's own.
  TempDir elsewhere;
  RunOptions options{.Dir = elsewhere.Path(), .Env = GitEnv()};
  expectOut(RunPlix({"release", "changelog", "-r", dir.Path().string()}, options),
            "## v1.1.1 [2024-04-01]\n\n### Bug Fixes\n\n* later " + link("HEAD") + "\n");
  expectOut(RunPlix({"release", "changelog", "-v", "v1.0.0", "-r", dir.Path().string()}, options),
            "## v1.0.0 [2024-01-01]\n\n### Features\n\n* first " + link("v1.0.0") + "\n");
}

TEST_F(ReleaseTest, ChangelogWithoutConventionalCommitsIsEmpty) {
  sh(R"sh(
    c "feat: first"
    git tag v1.0.0
    c "no convention"
    c "release: v1.0.1"
  )sh");
  expectOut(plix({"release", "changelog"}), "");
}

TEST_F(ReleaseTest, ChangelogOfAllReleases) {
  sh(R"sh(
    c "feat(api): first endpoint" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "fix: crash on start" 2024-01-02T10:00:00Z
    c $'feat(ui)!: new layout\n\nBREAKING CHANGE:\n\nold themes are gone\n\nCloses #7' 2024-01-03T10:00:00Z
    c $'refactor!: drop flag\n\nBREAKING CHANGE: on one line' 2024-01-04T10:00:00Z
    c "chore: tidy" 2024-01-05T10:00:00Z
    git tag -a -m "Release 1.1.0" v1.1.0
    c "feat(api): second" 2024-02-01T10:00:00Z
    c "not conventional" 2024-02-02T10:00:00Z
    c "fix(api): off by one" 2024-02-03T10:00:00Z
    c "fix(cli): flag" 2024-02-04T10:00:00Z
    c "feat(api): third" 2024-02-05T10:00:00Z
  )sh");
  const std::string url = "https://git.example.com/r/commit/";
  const std::string upcoming =
      "## v1.2.0 [2024-02-05]\n"
      "\n"
      "### Features\n"
      "\n"
      "* **api:** third " +
      link("HEAD", url) +
      "\n"
      "* **api:** second " +
      link("HEAD~4", url) +
      "\n"
      "\n"
      "### Bug Fixes\n"
      "\n"
      "* **api:** off by one " +
      link("HEAD~2", url) +
      "\n"
      "* **cli:** flag " +
      link("HEAD~1", url) + "\n";
  const std::string v110 =
      "## v1.1.0 [2024-01-05]\n"
      "\n"
      "### BREAKING CHANGES\n"
      "\n"
      "* drop flag " +
      link("v1.1.0~1", url) +
      "\n"
      "\n"
      "on one line\n"
      "* **ui:** new layout " +
      link("v1.1.0~2", url) +
      "\n"
      "\n"
      "old themes are gone Closes #7\n"
      "\n"
      "### Bug Fixes\n"
      "\n"
      "* crash on start " +
      link("v1.1.0~3", url) +
      "\n"
      "\n"
      "### Patches\n"
      "\n"
      "* tidy " +
      link("v1.1.0^{commit}", url) + "\n";
  const std::string v100 =
      "## v1.0.0 [2024-01-01]\n"
      "\n"
      "### Features\n"
      "\n"
      "* **api:** first endpoint " +
      link("v1.0.0", url) + "\n";
  expectOut(plix({"release", "changelog", "--all", "--commit-url", url}),
            header + "\n" + upcoming + "\n" + v110 + "\n" + v100);
  expectOut(plix({"release", "changelog", "-a", "-v", "v1.1.0", "--commit-url", url}),
            header + "\n" + v110 + "\n" + v100);
}

TEST_F(ReleaseTest, ChangelogOfAllReleasesFollowsTagReferencesNotTagObjectNames) {
  // The tag object of v2.0.0-beta.22 calls itself v2.0.0-beta.22@beta, as
  // tags of real projects do. A release without entries adds just an empty line.
  sh(R"sh(
    c "feat: one" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "not conventional" 2024-01-01T11:00:00Z
    git tag v1.0.1
    c "ci: nothing to release" 2024-01-02T10:00:00Z
    c "release: 2.0.0-beta.22" 2024-01-03T10:00:00Z
    object=$(printf 'object %s\ntype commit\ntag v2.0.0-beta.22@beta\ntagger Ada Tester <ada@example.com> 1704276000 +0000\n\nbeta\n' \
      "$(git rev-parse HEAD)" | git mktag)
    git update-ref refs/tags/v2.0.0-beta.22 "$object"
    c "fix: two" 2024-01-04T10:00:00Z
  )sh");
  expectOut(plix({"release", "changelog", "--all"}),
            header + "\n## v2.0.1 [2024-01-04]\n\n### Bug Fixes\n\n* two " + link("HEAD") + "\n" +
                "\n## v2.0.0-beta.22 [2024-01-03]\n\n### Patches\n\n* nothing to release " + link("HEAD~2") + "\n" +
                "\n" + "\n## v1.0.0 [2024-01-01]\n\n### Features\n\n* one " + link("HEAD~4") + "\n");
}

TEST_F(ReleaseTest, Failures) {
  sh(R"sh(
    c "feat: one"
    git tag latest
    mkdir sub
  )sh");
  const std::string noRepository = "error: repository does not exist\n";
  // Only the exact top of a work tree is a repository.
  expectError(plix({"release", "version"}, {}, "sub"), noRepository);
  expectOut(plix({"release", "version", "--repository", dir.Path().string()}, {}, "sub"), "v0.1.0\n");
  expectOut(plix({"release", "version", "-r", ".."}, {}, "sub"), "v0.1.0\n");
  expectError(plix({"release", "changelog"}, {}, "sub"), noRepository);
  expectError(plix({"release", "changelog", "-r", (dir.Path() / "missing").string()}), noRepository);

  expectError(plix({"release", "changelog", "--version", "v9.9.9"}),
              "error: A git reference does not exit for tag: v9.9.9: tag not found\n");
  expectError(plix({"release", "changelog", "--version", "latest"}),
              "error: Invalid character(s) found in major number \"latest\"\n");

  TempDir empty;
  Sh("git init -q -b master", {.Dir = empty.Path(), .Env = GitEnv()});
  expectError(RunPlix({"release", "version"}, {.Dir = empty.Path(), .Env = GitEnv()}),
              "error: A git reference does not exit for tag: : reference not found\n");
}

TEST_F(ReleaseTest, VersionNumberAtItsLimitIsNotWrapped) {
  sh(R"sh(
    c "feat: root"
    git tag v18446744073709551615.0.0
    c "feat!: one more"
  )sh");
  const std::string error =
      "error: cannot increase the major number of version 18446744073709551615.0.0: it is at its limit\n";
  expectError(plix({"release", "version"}), error);
  expectError(plix({"release", "changelog"}), error);
}

#ifdef __linux__
TEST(ReleaseModule, GitLibrariesStayOutOfThePlixBinary) {
  // The release commands load them with their module; every other command starts without them.
  RunResult linked = test::Run("ldd", {PlixBinary()});
  ASSERT_EQ(linked.Status, 0) << linked.Err;
  EXPECT_EQ(linked.Out.find("libgit2"), std::string::npos) << linked.Out;
  EXPECT_EQ(linked.Out.find("libre2"), std::string::npos) << linked.Out;
  std::string modulePath = (std::filesystem::path(PlixBinary()).parent_path() / "libplix_release.so").string();
  RunResult module = test::Run("ldd", {modulePath});
  EXPECT_NE(module.Out.find("libre2"), std::string::npos) << module.Out;
  // libgit2 is linked into the module itself, with its HTTP parser, which it
  // keeps to itself; zlib stays shared, for its security fixes.
  EXPECT_NE(module.Out.find("libz."), std::string::npos) << module.Out;
  EXPECT_EQ(module.Out.find("libhttp_parser"), std::string::npos) << module.Out;
  RunResult defined = test::Run("nm", {"-D", "--defined-only", modulePath});
  EXPECT_NE(defined.Out.find(" git_libgit2_init\n"), std::string::npos);
  EXPECT_EQ(defined.Out.find(" http_parser_init\n"), std::string::npos);
  RunResult own = test::Run("nm", {"-D", PlixBinary()});
  ASSERT_EQ(own.Status, 0) << own.Err;
  EXPECT_EQ(own.Out.find("git_"), std::string::npos);
}
#endif

TEST_F(ReleaseTest, ParentCommandOnlyHoldsSubCommands) {
  RunResult alone = plix({"release"});
  EXPECT_EQ(alone.Status, 1);
  EXPECT_EQ(alone.Out, "");
  EXPECT_TRUE(alone.Err.starts_with("Manage releases of the current repository based on conventional commits\n"))
      << alone.Err;
  EXPECT_NE(alone.Err.find("  changelog   Generate a changelog"), std::string::npos) << alone.Err;

  expectError(
      plix({"rel", "foo", "bar"}),
      "error: unknown command \"foo bar\"\nUse 'plix release --help' to get help and examples on the command\n");
}

}  // namespace
}  // namespace plix::test

namespace plix::test {
namespace {

TEST_F(ReleaseTest, TagsThatDoNotEndAtACommitAreNoReleases) {
  sh(R"sh(
    c "feat: root"
    git tag v1.0.0
    git tag -a -m "outer" v1.1.0 "$(git tag -a -m inner inner-v1.1.0 HEAD && echo inner-v1.1.0)"
    c "fix: one"
    git tag v9.0.0 "HEAD^{tree}"
    git tag -a -m "a blob" v8.0.0 "$(echo data | git hash-object -w --stdin)"
    c "feat: two"
  )sh");
  // A tag of a tag counts as a release of the commit at the end of the chain;
  // the tree and the blob are ignored.
  expectOut(plix({"release", "version"}), "v1.2.0\n");
  auto all = plix({"release", "changelog", "--all"});
  EXPECT_EQ(all.Status, 0) << all.Err;
  EXPECT_NE(all.Out.find("## v1.2.0 ["), std::string::npos);
  EXPECT_NE(all.Out.find("## v1.0.0 ["), std::string::npos);
  EXPECT_EQ(all.Out.find("v9.0.0"), std::string::npos);
  expectError(plix({"release", "changelog", "--version", "v9.0.0"}),
              "error: A git reference does not exit for tag: v9.0.0: the tag does not point at a commit\n");
}

TEST_F(ReleaseTest, ShallowClones) {
  sh(R"sh(
    c "feat: base"
    c "feat: one"
    git tag v1.0.0
    for i in 1 2 3 4 5; do c "fix: $i"; done
  )sh");
  TempDir clones;
  std::string origin = "file://" + dir.Path().string();
  auto opts = RunOptions{.Dir = clones.Path(), .Env = GitEnv()};
  // Everything from HEAD back to v1.0.0 is fetched: the answer is whole.
  Sh("git clone -q --depth 6 " + origin + " deep", opts);
  EXPECT_EQ(Sh("git -C deep rev-parse --is-shallow-repository", opts), "true\n");
  expectOut(RunPlix({"release", "version"}, {.Dir = clones / "deep", .Env = GitEnv()}), "v1.0.1\n");
  // The walk reaches the boundary before the previous release.
  Sh("git clone -q --depth 2 --no-tags " + origin + " shallow", opts);
  auto result = RunPlix({"release", "version"}, {.Dir = clones / "shallow", .Env = GitEnv()});
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Err.find("the history is shallow"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("git fetch --unshallow --tags"), std::string::npos) << result.Err;
}

TEST_F(ReleaseTest, VersionAsJSON) {
  sh(R"sh(
    c "feat: root"
    git tag v1.2.3
    git checkout -q -b develop
    c "feat(api): one"
    c "fix: two"
    c "docs: three"
    c "not conventional"
  )sh");
  auto result = plix({"release", "version", "--format", "json"});
  ASSERT_EQ(result.Status, 0) << result.Err;
  auto json = nlohmann::json::parse(result.Out);
  EXPECT_EQ(json, nlohmann::json::parse(R"({"version": "v1.3.0-beta.4", "previous": "v1.2.3", "change": "minor",
    "quality": "beta", "commits": {"breaking": 0, "features": 1, "fixes": 1, "reverts": 0, "patches": 1, "total": 4}})"));
  expectOut(plix({"release", "version", "--format", "text"}), "v1.3.0-beta.4\n");
  expectError(plix({"release", "version", "--format", "yaml"}),
              "error: invalid value \"yaml\" for --format: must be one of text, json\n");

  TempDir fresh;
  Sh(prelude + "c 'feat!: first'", {.Dir = fresh.Path(), .Env = GitEnv()});
  result = RunPlix({"release", "version", "--format=json"}, {.Dir = fresh.Path(), .Env = GitEnv()});
  json = nlohmann::json::parse(result.Out);
  EXPECT_TRUE(json["previous"].is_null());
  EXPECT_EQ(json["change"], "major");
  EXPECT_EQ(json["quality"], "");
  EXPECT_EQ(json["version"], "v1.0.0");
}

TEST_F(ReleaseTest, ChangelogAsJSON) {
  sh(R"sh(
    c "feat: root" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "fix(db)!: drop the old table" 2024-02-01T10:00:00Z
    c "feat(api): list" 2024-02-02T10:00:00Z
  )sh");
  auto result = plix({"release", "changelog", "--all", "--format", "json"});
  ASSERT_EQ(result.Status, 0) << result.Err;
  auto json = nlohmann::json::parse(result.Out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["version"], "v2.0.0");
  EXPECT_EQ(json[0]["date"], "2024-02-02");
  ASSERT_EQ(json[0]["sections"].size(), 2u);
  EXPECT_EQ(json[0]["sections"][0]["title"], "BREAKING CHANGES");
  EXPECT_EQ(json[0]["sections"][0]["entries"][0],
            nlohmann::json::parse(R"({"type": "fix", "scope": "db", "description": "drop the old table", "hash": ")" +
                                  rev("HEAD~1") + R"(", "breaking": true})"));
  EXPECT_EQ(json[0]["sections"][1]["title"], "Features");
  EXPECT_EQ(json[0]["sections"][1]["entries"][0]["breaking"], false);
  EXPECT_EQ(json[1]["version"], "v1.0.0");
  EXPECT_EQ(json[1]["sections"][0]["entries"][0]["description"], "root");
}

TEST_F(ReleaseTest, ChangelogIntoAFile) {
  sh(R"sh(
    c "feat: root" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "fix: one" 2024-02-01T10:00:00Z
  )sh");
  std::string section = plix({"release", "changelog"}).Out;
  ASSERT_EQ(section, "## v1.0.1 [2024-02-01]\n\n### Bug Fixes\n\n* one " + link("HEAD") + "\n");

  // --output replaces the file through a link and keeps its mode.
  dir.Write("docs/CHANGES.md", "old", std::filesystem::perms(0640));
  std::filesystem::create_symlink("docs/CHANGES.md", dir / "CHANGES.md");
  expectOut(plix({"release", "changelog", "--output", "CHANGES.md"}), "");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "CHANGES.md"));
  EXPECT_EQ(dir.Read("docs/CHANGES.md"), section);
  EXPECT_EQ(std::filesystem::status(dir / "docs/CHANGES.md").permissions(), std::filesystem::perms(0640));
  // "-" is standard output, not a file of that name.
  expectOut(plix({"release", "changelog", "-o", "-"}), section);
  EXPECT_FALSE(std::filesystem::exists(dir / "-"));

  // --prepend: a missing file is created; the title stays on top; a rerun replaces its section.
  expectOut(plix({"release", "changelog", "--prepend", "NEW.md"}), "");
  EXPECT_EQ(dir.Read("NEW.md"), section);
  const std::string older = "## v1.0.0 [2024-01-01]\n\n### Features\n\n* root (hand-edited)  \n";
  dir.Write("CHANGELOG.md", "# Changelog\n\n" + older);
  expectOut(plix({"release", "changelog", "--prepend", "CHANGELOG.md"}), "");
  EXPECT_EQ(dir.Read("CHANGELOG.md"), "# Changelog\n\n" + section + "\n" + older);
  sh(R"sh(c "feat: two" 2024-02-02T10:00:00Z)sh");
  expectOut(plix({"release", "changelog", "--prepend", "CHANGELOG.md"}), "");
  std::string rerun = plix({"release", "changelog"}).Out;
  EXPECT_EQ(rerun.substr(0, 14), "## v1.1.0 [202");
  // v1.0.1 was never tagged: its section was a preview of this release and goes.
  EXPECT_EQ(dir.Read("CHANGELOG.md"), "# Changelog\n\n" + rerun + "\n" + older);

  // With --all the file is the whole changelog.
  expectOut(plix({"release", "changelog", "--all", "--prepend", "CHANGELOG.md"}), "");
  EXPECT_EQ(dir.Read("CHANGELOG.md"), plix({"release", "changelog", "--all"}).Out);

  expectError(plix({"release", "changelog", "--output", "a", "--prepend", "b"}),
              "error: --output and --prepend cannot be used together\n");
}

TEST_F(ReleaseTest, Monorepo) {
  sh(R"sh(
    f() { mkdir -p "$1"; echo "$2" >> "$1/file"; git add -A; c "$2"; }
    f api "feat(api): start"
    f ui "feat(ui): start"
    git tag api/v1.0.0
    git tag @corvane/ui@1.0.0
    git tag v5.0.0
    f api "fix(api): one"
    f ui "feat(ui): two"
    f docs "feat!: docs only"
    f ui "fix(ui): three"
  )sh");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--tag-prefix", "api/", "--path", "api"}, "api/v1.0.1\n"},
      {{"--tag-prefix", "@corvane/ui@", "--path", "./ui/"}, "@corvane/ui@1.1.0\n"},
      {{"--tag-prefix", "api/"}, "api/v2.0.0\n"},
      {{"--path", "ui", "--path", "api"}, "v5.1.0\n"},
      {{}, "v6.0.0\n"},
      {{"--tag-prefix", "web/"}, "web/v1.0.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = {"release", "version"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expectOut(plix(args, {{"GIT_BRANCH", "master"}}), c.out);
  }
  auto ui = plix({"release", "changelog", "--all", "--tag-prefix", "@corvane/ui@", "--path", "ui"});
  EXPECT_EQ(ui.Status, 0) << ui.Err;
  EXPECT_NE(ui.Out.find("## @corvane/ui@1.1.0 ["), std::string::npos) << ui.Out;
  EXPECT_NE(ui.Out.find("* **ui:** three"), std::string::npos);
  EXPECT_EQ(ui.Out.find("docs only"), std::string::npos);
  EXPECT_NE(ui.Out.find("## @corvane/ui@1.0.0 ["), std::string::npos);
  auto old = plix({"release", "changelog", "--tag-prefix", "api/", "--path", "api", "--version", "api/v1.0.0"});
  EXPECT_EQ(old.Out, "## api/v1.0.0 [2024-01-02]\n\n### Features\n\n* **api:** start " + link("api/v1.0.0~1") + "\n");
}

TEST_F(ReleaseTest, PathsPickWhatGitLogPicksUpToTheFirstMerge) {
  sh(R"sh(
    f() { mkdir -p "$1"; echo "$2" >> "$1/file"; git add -A; c "$2"; }
    f api "feat(api): start"
    git tag v1.0.0
    git checkout -q -b side
    f api/side "fix(api): beside"
    git checkout -q master
    f api "feat(api): before the merge"
    git merge -q --no-ff -m "Merge side" side
    f api "fix(api): after the merge"
    f ui "feat(ui): screen"
    f docs "docs: guide"
    mkdir -p api ui && echo both >> api/file && echo both >> ui/file && git add -A && c "feat: api and ui"
    git rm -q -r docs && c "chore: no docs"
  )sh");
  // The walk stops at the first merge; up to there, the commits of a folder
  // are those git log finds for it.
  const std::string merge = rev("HEAD~5");
  for (const std::string folder : {"api", "ui", "docs"}) {
    SCOPED_TRACE(folder);
    auto result = plix({"release", "changelog", "--path", folder, "--commit-url", "https://c/"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    std::vector<std::string> listed;
    for (size_t at = 0; (at = result.Out.find("(https://c/", at)) != std::string::npos; at += 11) {
      listed.push_back(result.Out.substr(at + 11, 40));
    }
    std::string log =
        Sh("git log --no-merges --format=%H " + merge + "..HEAD -- " + folder, {.Dir = dir.Path(), .Env = GitEnv()});
    std::vector<std::string> expected;
    for (size_t at = 0; at + 40 <= log.size(); at += 41) expected.push_back(log.substr(at, 40));
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(listed, expected) << result.Out;
  }
}

TEST_F(ReleaseTest, TheConfigurationFileSelectsThePackage) {
  sh(R"sh(
    f() { mkdir -p "$1"; echo "$2" >> "$1/file"; git add -A; c "$2"; }
    f api "feat(api): start"
    f ui "feat(ui): start"
    git tag api/v1.0.0
    git tag @corvane/ui@1.0.0
    f api "fix(api): one"
    f ui "feat(ui): two"
  )sh");
  dir.Write(".plix.yaml", "release:\n  tag-prefix: api/\n  paths: [api]\n");
  const std::map<std::string, std::optional<std::string>> master = {{"GIT_BRANCH", "master"}};
  expectOut(plix({"release", "version"}, master), "api/v1.0.1\n");
  // Flags win over the file.
  expectOut(plix({"release", "version", "--tag-prefix", "@corvane/ui@", "--path", "ui"}, master),
            "@corvane/ui@1.1.0\n");
  auto changelog = plix({"release", "changelog"});
  EXPECT_EQ(changelog.Status, 0) << changelog.Err;
  EXPECT_EQ(changelog.Out.rfind("## api/v1.0.1 [", 0), 0u) << changelog.Out;
  dir.Write(".plix.yaml", "release:\n  tag-prefix: [api]\n");
  auto broken = plix({"release", "version"});
  EXPECT_EQ(broken.Status, 1);
  EXPECT_THAT(broken.Err, ::testing::HasSubstr(".plix.yaml:2:"));
  EXPECT_EQ(broken.Out, "");
}

// Each form of a revert, reverting inside and outside the release: the
// upcoming release's Markdown ({REV} stands for the link to REV) and the
// JSON list of its reverts.
TEST_F(ReleaseTest, RevertsReadAsGitAndTheConventionMeanThem) {
  struct Revert {
    std::string header, type, scope, description, hash, reverted;  // reverted: empty when not named
  };
  struct Case {
    std::string name, script, markdown;
    std::vector<Revert> reverts;
  };
  const std::string fix = "fix(core): handle empty input";
  const Revert ofFix{fix, "fix", "core", "handle empty input", "HEAD", "v1.1.0"};
  const std::string revertsFix = "## v1.1.1 [2024-01-02]\n\n### Reverts\n\n* " + fix + " {HEAD}\n";
  const std::vector<Case> cases = {
      {"git's revert of a fix released before", "r v1.1.0", revertsFix, {ofFix}},
      {"the conventional form naming the commit",
       "m 'revert: fix(core): handle empty input' \"This reverts commit $(git rev-parse v1.1.0).\"",
       revertsFix,
       {ofFix}},
      {"the conventional form found by header",
       "c 'revert: fix(core): handle empty input'",
       revertsFix,
       {{fix, "fix", "core", "handle empty input", "HEAD", ""}}},
      {"a pull request squashed",
       "m 'Revert \"fix(core): handle empty input\" (#15)' "
       "\"* Revert \\\"fix(core): handle empty input\\\"\n\nThis reverts commit $(git rev-parse v1.1.0).\"",
       revertsFix,
       {ofFix}},
      {"in the order of the sections",
       "c 'docs: note'; r v1.1.0; c 'fix: other'; c 'feat: new'",
       "## v1.2.0 [2024-01-02]\n\n### Features\n\n* new {HEAD}\n\n### Bug Fixes\n\n* other {HEAD~1}\n\n"
       "### Reverts\n\n* " +
           fix + " {HEAD~2}\n\n### Patches\n\n* note {HEAD~3}\n",
       {{fix, "fix", "core", "handle empty input", "HEAD~2", "v1.1.0"}}},
      {"a change never listed",
       "c 'update the readme'; git tag v1.1.1; r HEAD",
       "## v1.1.2 [2024-01-02]\n\n### Reverts\n\n* update the readme {HEAD}\n",
       {{"update the readme", "", "", "", "HEAD", "HEAD~1"}}},
      // Within the release a change and its revert cancel: no entry, no increase for the change.
      {"a fix and its git revert",
       "c 'fix(core): risky fix'; r HEAD; c 'fix: other'",
       "## v1.1.1 [2024-01-02]\n\n### Bug Fixes\n\n* other {HEAD}\n",
       {}},
      {"a feature and its conventional revert, found by header",
       "c 'feat(ui): risky'; c 'revert: feat(ui): risky'; c 'fix: other'",
       "## v1.1.1 [2024-01-02]\n\n### Bug Fixes\n\n* other {HEAD}\n",
       {}},
      {"a revert of a revert",
       "c 'feat(ui): flag'; r HEAD; r HEAD",
       "## v1.2.0 [2024-01-02]\n\n### Features\n\n* **ui:** flag {HEAD~2}\n",
       {}},
      {"three reverts",
       "c 'feat(ui): flag'; r HEAD; r HEAD; r HEAD; c 'fix: other'",
       "## v1.1.1 [2024-01-02]\n\n### Bug Fixes\n\n* other {HEAD}\n",
       {}},
      {"a revert of a revert of a fix released before",
       "r v1.1.0; git tag v1.1.1; r HEAD",
       "## v1.1.2 [2024-01-02]\n\n### Bug Fixes\n\n* **core:** handle empty input {HEAD}\n",
       {}},
  };
  auto expand = [&](std::string text) {
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
      size_t close = text.find('}', open);
      text.replace(open, close + 1 - open, link(text.substr(open + 1, close - open - 1)));
    }
    return text;
  };
  for (const auto& [name, script, markdown, reverts] : cases) {
    SCOPED_TRACE(name);
    sh("rm -rf .git file*");
    // Each commit adds a file of its own, so that git can revert it.
    sh(R"sh(
      n=0
      m() { n=$((n+1)); echo "$1" >"file$n"; git add "file$n"; git commit -q -m "$1" ${2:+-m "$2"}; }
      c() { m "$1"; }
      r() { git revert --no-edit "$1" >/dev/null; }
      c "feat: root"
      git tag v1.0.0
      c "fix(core): handle empty input"
      git tag v1.1.0
    )sh" +
       script);
    expectOut(plix({"release", "changelog"}), expand(markdown));

    auto result = plix({"release", "changelog", "--format", "json"});
    ASSERT_EQ(result.Status, 0) << result.Err;
    auto release = nlohmann::json::parse(result.Out).at(0);
    for (const auto& section : release["sections"]) EXPECT_NE(section["title"], "Reverts");
    if (reverts.empty()) {
      EXPECT_FALSE(release.contains("reverts")) << release.dump();
      continue;
    }
    nlohmann::json expected = nlohmann::json::array();
    for (const auto& revert : reverts) {
      expected.push_back(
          {{"header", revert.header},
           {"type", revert.type},
           {"scope", revert.scope},
           {"description", revert.description},
           {"hash", rev(revert.hash)},
           {"reverted", revert.reverted.empty() ? nlohmann::json() : nlohmann::json(rev(revert.reverted))}});
    }
    EXPECT_EQ(release["reverts"], expected);
  }
}

TEST_F(ReleaseTest, AncestryReadingFollowsGitRanges) {
  // A maintenance branch split at an untagged commit, with tags beside the
  // main line's, merged back; a release branch split at an untagged commit
  // and merged back with a merge commit; a fix cherry-picked from the main
  // line onto the maintenance branch; a tag on a side branch never merged.
  sh(R"sh(
    c "feat: root" 2024-01-01T00:00:00Z
    git tag v1.0.0
    c "fix: a" 2024-01-02T00:00:00Z
    git checkout -q -b maintenance
    c "fix: m1" 2024-01-03T00:00:00Z
    git tag v1.0.1
    c "fix: m2" 2024-01-04T00:00:00Z
    git tag v1.0.2
    git checkout -q master
    c "feat: b" 2024-01-05T00:00:00Z
    git tag v1.1.0
    c "fix: c" 2024-01-05T12:00:00Z
    git checkout -q -b release
    c "fix: r1" 2024-01-06T00:00:00Z
    c "fix: r2" 2024-01-07T00:00:00Z
    git tag v1.2.0-rc.1
    git checkout -q master
    c "feat: d" 2024-01-08T00:00:00Z
    GIT_COMMITTER_DATE=2024-01-09T00:00:00Z git merge -q --no-ff -m "Merge release" release
    git tag v1.2.0
    git checkout -q -b side
    c "feat: s1" 2024-01-10T00:00:00Z
    git tag v1.2.5
    git checkout -q maintenance
    c "fix: m3" 2024-01-11T00:00:00Z
    git tag v1.0.3
    git checkout -q master
    c "fix: e" 2024-01-12T00:00:00Z
    git checkout -q maintenance
    GIT_COMMITTER_DATE=2024-01-12T12:00:00Z git cherry-pick --allow-empty master >/dev/null
    git tag v1.0.4
    git checkout -q master
    GIT_COMMITTER_DATE=2024-01-13T00:00:00Z git merge -q --no-ff -m "Merge maintenance" maintenance
    c "feat: f" 2024-01-14T00:00:00Z
  )sh");
  const std::vector<std::string> ascending{"v1.0.0", "v1.0.1",      "v1.0.2", "v1.0.3", "v1.0.4",
                                           "v1.1.0", "v1.2.0-rc.1", "v1.2.0", "v1.2.5"};
  auto git = [&](const std::string& args) { return Sh("git " + args, {.Dir = dir.Path(), .Env = GitEnv()}); };
  // The greatest version below the release's among git tag --merged RELEASE.
  auto previous = [&](const std::string& release, const std::string& version) {
    std::string merged = git("tag --merged " + release);
    std::string best;
    for (const auto& tag : ascending) {
      if (tag == version) break;
      if (merged.find(tag + "\n") != std::string::npos) best = tag;
    }
    return best;
  };
  // The tags of versions below the release's: every one for the upcoming release.
  auto below = [&](const std::string& version) {
    std::string tags;
    for (const auto& tag : ascending) {
      if (tag == version) break;
      tags += " " + tag;
    }
    return tags;
  };
  auto lines = [](const std::string& text) {
    std::set<std::string> items;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) items.insert(line);
    return items;
  };

  auto result = plix({"release", "changelog", "--all", "--format", "json", "--history", "ancestry"});
  ASSERT_EQ(result.Status, 0) << result.Err;
  auto json = nlohmann::json::parse(result.Out);
  std::vector<std::string> versions;
  std::map<std::string, std::vector<std::string>> releasesOf;  // by description
  std::set<std::string> listed;
  for (const auto& release : json) {
    std::string version = release["version"];
    versions.push_back(version);
    const bool upcoming = version == "v1.3.0";
    std::string commit = upcoming ? "HEAD" : version;
    std::set<std::string> hashes;
    for (const auto& section : release["sections"]) {
      for (const auto& entry : section["entries"]) {
        hashes.insert(entry["hash"]);
        releasesOf[entry["description"]].push_back(version);
        // Every commit in one release at most.
        EXPECT_TRUE(listed.insert(entry["hash"]).second) << entry["description"] << " again in " << version;
      }
    }
    EXPECT_EQ(hashes, lines(git("rev-list --no-merges " + commit + " --not" + below(upcoming ? "" : version))))
        << version;
  }
  // Every release below the upcoming one, each once; the side branch's tag too.
  EXPECT_EQ(versions, (std::vector<std::string>{"v1.3.0", "v1.2.5", "v1.2.0", "v1.2.0-rc.1", "v1.1.0", "v1.0.4",
                                                "v1.0.3", "v1.0.2", "v1.0.1", "v1.0.0"}));
  // The commits before a split are in the lowest release that has them; the
  // cherry-picked fix is two commits, in two releases.
  using Versions = std::vector<std::string>;
  EXPECT_EQ(releasesOf["a"], Versions{"v1.0.1"});
  EXPECT_EQ(releasesOf["c"], Versions{"v1.2.0-rc.1"});
  EXPECT_EQ(releasesOf["m3"], Versions{"v1.0.3"});
  EXPECT_EQ(releasesOf["e"], (Versions{"v1.3.0", "v1.0.4"}));
  EXPECT_EQ(releasesOf["d"], Versions{"v1.2.0"});

  auto version = plix({"release", "version", "--format", "json", "--history", "ancestry"});
  ASSERT_EQ(version.Status, 0) << version.Err;
  EXPECT_EQ(nlohmann::json::parse(version.Out)["previous"], previous("HEAD", ""));
  // e and f: the maintenance branch's commits came with its merge, released in v1.0.x.
  EXPECT_EQ(nlohmann::json::parse(version.Out)["commits"]["total"], 2);

  // The configuration file chooses the reading where no flag does; the flag wins.
  const std::map<std::string, std::optional<std::string>> master = {{"GIT_BRANCH", "master"}};
  // By versions the walk stops at the merge of the maintenance branch, and says so.
  auto byVersionsText = plix({"release", "version"}, master);
  EXPECT_EQ(byVersionsText.Out, "v1.3.0\n");
  EXPECT_EQ(byVersionsText.Err, "warning: the walk from HEAD stopped at the merge " + rev("HEAD~1").substr(0, 8) +
                                    " before reaching v1.2.5; --history ancestry follows merges\n");
  dir.Write(".plix.yaml", "release:\n  history: ancestry\n");
  expectOut(plix({"release", "version", "--format", "json"}, master), version.Out);
  auto byVersions = plix({"release", "version", "--history", "versions", "--format", "json"}, master);
  EXPECT_EQ(nlohmann::json::parse(byVersions.Out)["previous"], "v1.2.5");
  expectError(plix({"release", "changelog", "--history", "topology"}),
              "error: invalid value \"topology\" for --history: must be one of ancestry, versions\n");
  auto tag = plix({"release", "tag", "--dry-run"}, master);
  EXPECT_EQ(tag.Status, 0) << tag.Err;
  EXPECT_EQ(tag.Out.rfind("Would create the annotated tag v1.3.0 on " + rev("HEAD"), 0), 0u) << tag.Out;
}

TEST_F(ReleaseTest, Tag) {
  sh(R"sh(
    c "feat: root" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "fix: one" 2024-02-01T10:00:00Z
  )sh");
  TempDir remote;
  Sh("git init -q --bare " + remote.Path().string(), {.Env = GitEnv()});
  sh("git remote add origin " + remote.Path().string());
  std::string section = plix({"release", "changelog"}).Out;

  auto dry = plix({"release", "tag", "--dry-run", "--push"});
  EXPECT_EQ(dry.Out, "Would create the annotated tag v1.0.1 on " + rev("HEAD") + " with the message:\n\n" + section +
                         "\nWould push v1.0.1 to origin\n");
  EXPECT_EQ(Sh("git tag -l v1.0.1", {.Dir = dir.Path(), .Env = GitEnv()}), "");

  auto tagged = plix({"release", "tag", "--push"});
  EXPECT_EQ(tagged.Status, 0) << tagged.Err;
  EXPECT_EQ(tagged.Out, "v1.0.1\n");
  EXPECT_EQ(Sh("git cat-file -t v1.0.1", {.Dir = dir.Path(), .Env = GitEnv()}), "tag\n");
  std::string object = Sh("git cat-file -p v1.0.1", {.Dir = dir.Path(), .Env = GitEnv()});
  EXPECT_EQ(object.substr(object.find("\n\n") + 2), section);
  EXPECT_EQ(rev("v1.0.1^{commit}"), rev("HEAD"));
  EXPECT_EQ(Sh("git tag -l v1.0.1", {.Dir = remote.Path(), .Env = GitEnv()}), "v1.0.1\n");

  // Refusals: HEAD is released, the tag exists (on a tree, so it is no release), nothing to release.
  expectError(plix({"release", "tag"}), "error: HEAD is released already as v1.0.1\n");
  sh("c 'fix: two' && git tag v1.0.2 'HEAD^{tree}'");
  expectError(plix({"release", "tag"}), "error: the tag v1.0.2 exists already\n");
  sh("git tag -d v1.0.2 >/dev/null && git checkout -q -b side HEAD~1 && c 'fix: side' && git checkout -q master && git "
     "merge -q --no-ff -m Merge side");
  expectError(plix({"release", "tag"}), "warning: the walk from HEAD stopped at the merge " + rev("HEAD").substr(0, 8) +
                                            " before reaching v1.0.1; --history ancestry follows merges\n"
                                            "error: nothing to release: no commit since v1.0.1\n");
}

TEST_F(ReleaseTest, TagPushesToTheNamedRemote) {
  sh(R"sh(
    c "feat: root"
  )sh");
  TempDir origin, mirror;
  for (const TempDir* remote : {&origin, &mirror})
    Sh("git init -q --bare " + remote->Path().string(), {.Env = GitEnv()});
  sh("git remote add origin " + origin.Path().string() + " && git remote add mirror " + mirror.Path().string());

  EXPECT_THAT(plix({"release", "tag", "--dry-run", "--push", "--remote", "mirror"}).Out,
              ::testing::EndsWith("\nWould push v0.1.0 to mirror\n"));
  auto tagged = plix({"release", "tag", "--push", "--remote", "mirror"});
  EXPECT_EQ(tagged.Status, 0) << tagged.Err;
  EXPECT_EQ(Sh("git tag -l", {.Dir = mirror.Path(), .Env = GitEnv()}), "v0.1.0\n");
  EXPECT_EQ(Sh("git tag -l", {.Dir = origin.Path(), .Env = GitEnv()}), "");
}

TEST_F(ReleaseTest, SignedTag) {
  sh(R"sh(
    c "fix: root"
  )sh");
  // An empty keyring: git cannot sign, so --sign fails and no tag is made.
  TempDir empty;
  auto failed = plix({"release", "tag", "--sign"}, {{"GNUPGHOME", empty.Path().string()}});
  EXPECT_EQ(failed.Status, 1);
  EXPECT_EQ(failed.Out, "");
  EXPECT_THAT(failed.Err, ::testing::StartsWith("error: "));
  EXPECT_EQ(Sh("git tag -l", {.Dir = dir.Path(), .Env = GitEnv()}), "");

  // A throwaway key without a passphrase for the committer: the tag is signed
  // and git verifies it.
  TempDir keys;
  std::map<std::string, std::optional<std::string>> env = GitEnv();
  env["GNUPGHOME"] = keys.Path().string();
  Sh("gpg --batch --quiet --passphrase '' --quick-gen-key 'Ada Tester <ada@example.com>' ed25519 sign never",
     {.Env = env});
  auto signedTag = plix({"release", "tag", "--sign"}, {{"GNUPGHOME", keys.Path().string()}});
  EXPECT_EQ(signedTag.Status, 0) << signedTag.Err;
  EXPECT_EQ(signedTag.Out, "v0.0.1\n");
  RunResult verified = test::Run("git", {"tag", "-v", "v0.0.1"}, {.Dir = dir.Path(), .Env = env});
  EXPECT_EQ(verified.Status, 0) << verified.Err;
  EXPECT_THAT(verified.Err, ::testing::HasSubstr("Good signature from \"Ada Tester <ada@example.com>\""));
  // The agents gpg started for both folders.
  for (const TempDir* home : {&empty, &keys}) {
    test::Run("gpgconf", {"--kill", "all"}, {.Env = {{"GNUPGHOME", home->Path().string()}}});
  }
}

// What "release bump" leaves behind: the files of the working tree, HEAD, the
// branch and the tags.
class BumpTest : public ReleaseTest {
 protected:
  std::string state() {
    return Sh(
        "git rev-parse HEAD; git symbolic-ref -q HEAD || true; git tag -l; git status --porcelain; "
        "find . -path ./.git -prune -o -type f -print | sort | xargs -d '\\n' md5sum",
        {.Dir = dir.Path(), .Env = GitEnv()});
  }
  std::string git(const std::string& args) { return Sh("git " + args, {.Dir = dir.Path(), .Env = GitEnv()}); }
};

const std::string packageJSON =
    "{\n  \"name\": \"app\",\n  \"version\": \"1.0.0\",\n  \"dependencies\": {\n"
    "    \"left-pad\": { \"version\": \"1.0.0\" }\n  }\n}\n";
const std::string packageLock =
    "{\n  \"name\": \"app\",\n  \"version\": \"1.0.0\",\n  \"lockfileVersion\": 3,\n  \"packages\": {\n"
    "    \"\": {\n      \"name\": \"app\",\n      \"version\": \"1.0.0\"\n    },\n"
    "    \"node_modules/left-pad\": {\n      \"version\": \"1.0.0\"\n    }\n  }\n}\n";
const std::string cargoTOML =
    "[package]\r\nname = \"app\"\r\nversion = \"1.0.0\"  # kept\r\n\r\n"
    "[dependencies]\r\nserde = { version = \"1.0.0\" }\r\n";
const std::string pyprojectTOML =
    "[build-system]\nrequires = [\"hatchling\"]\n\n[project]\nname = \"app\"\n"
    "version = '1.0.0'\n";
const std::string cmakeLists = "cmake_minimum_required(VERSION 3.20)\nproject(app VERSION 1.0.0 LANGUAGES CXX)\n";

std::string replaced(std::string text, const std::string& from, const std::string& to, size_t count = 1) {
  for (size_t at = 0, done = 0; done < count; ++done) {
    at = text.find(from, at);
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

TEST_F(BumpTest, WritesEveryKnownKindCommitsAndTags) {
  dir.Write("package.json", packageJSON);
  dir.Write("package-lock.json", packageLock);
  dir.Write("Cargo.toml", cargoTOML);
  dir.Write("pyproject.toml", pyprojectTOML);
  dir.Write("CMakeLists.txt", cmakeLists);
  dir.Write("CHANGELOG.md", "# Changelog\n\n## v1.0.0 [2024-01-01]\n\n* first\n");
  sh(R"sh(
    git add -A && c "feat: first" 2024-01-01T10:00:00Z
    git tag v1.0.0
    c "feat: second" 2024-02-01T10:00:00Z
    c "chore: tidy" 2024-02-02T10:00:00Z
  )sh");
  dir.Write("notes.txt", "untracked files are no reason to refuse\n");
  std::string section = plix({"release", "changelog"}).Out;

  auto bumped = plix({"release", "bump"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  EXPECT_TRUE(bumped.Out.ends_with("Released 1.1.0 as v1.1.0\n")) << bumped.Out;
  EXPECT_EQ(dir.Read("package.json"), replaced(packageJSON, "\"1.0.0\"", "\"1.1.0\""));
  // The lock file's own two fields; the dependency's stays.
  EXPECT_EQ(dir.Read("package-lock.json"), replaced(packageLock, "\"1.0.0\"", "\"1.1.0\"", 2));
  EXPECT_EQ(dir.Read("Cargo.toml"), replaced(cargoTOML, "\"1.0.0\"", "\"1.1.0\""));
  EXPECT_EQ(dir.Read("pyproject.toml"), replaced(pyprojectTOML, "'1.0.0'", "'1.1.0'"));
  EXPECT_EQ(dir.Read("CMakeLists.txt"), replaced(cmakeLists, "1.0.0", "1.1.0"));
  EXPECT_EQ(dir.Read("CHANGELOG.md"), "# Changelog\n\n" + section + "\n## v1.0.0 [2024-01-01]\n\n* first\n");
  // One commit of exactly those files, tagged with the section.
  EXPECT_EQ(git("log -1 --format=%s"), "release: 1.1.0\n");
  EXPECT_EQ(git("show --name-only --format= HEAD | sort"),
            "CHANGELOG.md\nCMakeLists.txt\nCargo.toml\npackage-lock.json\npackage.json\npyproject.toml\n");
  EXPECT_EQ(git("cat-file -t v1.1.0"), "tag\n");
  EXPECT_EQ(rev("v1.1.0^{commit}"), rev("HEAD"));
  std::string object = git("cat-file -p v1.1.0");
  EXPECT_EQ(object.substr(object.find("\n\n") + 2), section);
  EXPECT_EQ(git("status --porcelain"), "?? notes.txt\n");

  // The release commit counts for nothing: the next version follows the next change.
  expectError(plix({"release", "bump"}), "error: HEAD is released already as v1.1.0\n");
  sh("c 'fix: later'");
  expectOut(plix({"release", "version"}), "v1.1.1\n");
}

TEST_F(BumpTest, ListedFilesPatternsAndAChosenVersion) {
  dir.Write(".plix.yaml", R"yaml(release:
  changelog: docs/CHANGES.md
  version-files:
    - sub/CMakeLists.txt
    - path: src/version.h
      pattern: '#define APP_VERSION "([^"]*)"'
    - path: README.md
      pattern: 'app@(\S+)'
      all: true
)yaml");
  dir.Write("sub/CMakeLists.txt", cmakeLists);
  dir.Write("src/version.h", "#pragma once\n#define APP_VERSION \"1.0.0\"\n");
  dir.Write("README.md", "npm i app@1.0.0\nor app@1.0.0\n");
  dir.Write("package.json", packageJSON);  // not listed: left alone
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
    c "fix: second"
  )sh");
  auto bumped = plix({"release", "bump", "--version", "2.0.0-rc.1"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  EXPECT_TRUE(bumped.Out.ends_with("Released 2.0.0-rc.1 as v2.0.0-rc.1\n")) << bumped.Out;
  // CMake takes numbers only.
  EXPECT_EQ(dir.Read("sub/CMakeLists.txt"), replaced(cmakeLists, "1.0.0", "2.0.0"));
  EXPECT_EQ(dir.Read("src/version.h"), "#pragma once\n#define APP_VERSION \"2.0.0-rc.1\"\n");
  EXPECT_EQ(dir.Read("README.md"), "npm i app@2.0.0-rc.1\nor app@2.0.0-rc.1\n");
  EXPECT_EQ(dir.Read("package.json"), packageJSON);
  EXPECT_TRUE(dir.Read("docs/CHANGES.md").starts_with("## v2.0.0-rc.1 [")) << dir.Read("docs/CHANGES.md");
  EXPECT_EQ(git("show --name-only --format= HEAD | sort"),
            "README.md\ndocs/CHANGES.md\nsrc/version.h\nsub/CMakeLists.txt\n");
  EXPECT_EQ(rev("v2.0.0-rc.1^{commit}"), rev("HEAD"));
}

TEST_F(BumpTest, AMonorepoPackageWithItsPrefix) {
  dir.Write("package.json", packageJSON);
  dir.Write("packages/api/package.json", replaced(packageJSON, "\"1.0.0\"", "\"0.1.0\""));
  sh(R"sh(
    git add -A && c "feat(api): first"
    git tag api/v0.1.0
    c "feat(api): second"
  )sh");
  dir.Write("packages/api/index.js", "\n");
  sh("git add -A && c 'fix(api): third'");
  auto bumped = plix({"release", "bump", "--tag-prefix", "api/", "--path", "packages/api"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  EXPECT_TRUE(bumped.Out.ends_with("Released 0.1.1 as api/v0.1.1\n")) << bumped.Out;
  EXPECT_EQ(dir.Read("packages/api/package.json"), replaced(packageJSON, "\"1.0.0\"", "\"0.1.1\""));
  EXPECT_EQ(dir.Read("package.json"), packageJSON);
  EXPECT_TRUE(dir.Read("packages/api/CHANGELOG.md").starts_with("## api/v0.1.1 ["));
  // The release commit names the package's release by its tag.
  EXPECT_EQ(git("log -1 --format=%s"), "release: api/v0.1.1\n");
  EXPECT_EQ(rev("api/v0.1.1^{commit}"), rev("HEAD"));
}

TEST_F(BumpTest, RefusesAndChangesNothing) {
  dir.Write("package.json", packageJSON);
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
  )sh");
  struct Case {
    std::string name, setup;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"nothing since the release", "", {}, "error: HEAD is released already as v1.0.0\n"},
      {"nothing since the release but a merge",
       "git checkout -q -b side && c 'fix: side' && git checkout -q master && git merge -q --no-ff -m Merge side",
       {},
       "warning: the walk from HEAD stopped at the merge "},
      {"detached",
       "c 'fix: one' && git checkout -q --detach",
       {},
       "error: HEAD is detached: check out the branch to release first\n"},
      {"changed tracked file",
       "c 'fix: one' && echo changed >> package.json",
       {},
       "error: uncommitted changes to tracked files; commit or stash them first:\n M package.json\n"},
      {"staged file",
       "c 'fix: one' && echo new > new.txt && git add new.txt",
       {},
       "error: uncommitted changes to tracked files; commit or stash them first:\nA  new.txt\n"},
      {"the tag exists", "c 'fix: one' && git tag v1.0.1 'HEAD^{tree}'", {}, "error: the tag v1.0.1 exists already\n"},
      {"version not above",
       "c 'fix: one'",
       {"--version", "1.0.0"},
       "error: the version 1.0.0 is not above the previous release v1.0.0\n"},
      {"invalid version", "c 'fix: one'", {"--version", "one"}, "error: invalid version one: "},
      {"a path that names nothing",
       "c 'fix: one'",
       {"--path", "nosuchdir/"},
       "error: the path \"nosuchdir\" names nothing in HEAD's tree\n"},
      {"absolute path",
       "c 'fix: one' && printf 'release:\\n  version-files: [/etc/hostname]\\n' > .plix.yaml",
       {},
       "error: .plix.yaml:2:19: \"version-files\" \"/etc/hostname\": an absolute path is not allowed; name it "
       "from the top of the repository\n"},
      {"leaves the tree",
       "c 'fix: one' && printf 'release:\\n  version-files: [sub/../../x.json]\\n' > .plix.yaml",
       {},
       "error: .plix.yaml:2:19: \"version-files\" \"sub/../../x.json\": a \"..\" part is not allowed; name the path "
       "from the top of the repository\n"},
      {"link out",
       "c 'fix: one' && ln -s /etc/hostname out.h && printf 'release:\\n  version-files: [{path: out.h, "
       "pattern: \"(x)\"}]\\n' > .plix.yaml",
       {},
       "error: .plix.yaml:2: version file \"out.h\": leads out of the repository's working tree\n"},
      {"git folder",
       "c 'fix: one' && printf 'release:\\n  version-files: [{path: .git/config, pattern: \"(x)\"}]\\n' > .plix.yaml",
       {},
       "error: .plix.yaml:2: version file \".git/config\": leads into the git folder\n"},
      {"changelog link out",
       "c 'fix: one' && ln -s /tmp/nowhere-plix.md CHANGES.md && printf 'release:\\n  changelog: CHANGES.md\\n' > "
       ".plix.yaml",
       {},
       "error: changelog file \"CHANGES.md\": leads out of the repository's working tree\n"},
      {"pattern matches twice",
       "c 'fix: one' && printf 'release:\\n  version-files: [{path: package.json, pattern: "
       "\"version.: .([0-9.]+)\"}]\\n' > .plix.yaml",
       {},
       "error: .plix.yaml:2: package.json: the pattern \"version.: .([0-9.]+)\" matches more than once; set "
       "\"all: true\" to change every match\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sh("git checkout -q -f master && git reset -q --hard v1.0.0 && git clean -qfdx && rm -f .plix.yaml && "
       "{ git tag -l | { grep -vx v1.0.0 || true; } | xargs -r git tag -d >/dev/null; } && " +
       (c.setup.empty() ? std::string("true") : c.setup));
    std::string before = state();
    std::vector<std::string> args = {"release", "bump"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = plix(args);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_TRUE(result.Err.starts_with(c.err)) << result.Err;
    EXPECT_EQ(state(), before);
  }
  TempDir empty;
  auto outside = RunPlix({"release", "bump"}, {.Dir = empty.Path(), .Env = GitEnv()});
  EXPECT_EQ(outside.Err, "error: repository does not exist\n");
  EXPECT_EQ(outside.Status, 1);
}

TEST_F(BumpTest, AFailedStepUndoesEverything) {
  dir.Write("package.json", packageJSON);
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
    c "fix: one"
  )sh");
  std::string before = state();
  // A commit-msg hook refuses the commit: the files and the index are put back.
  dir.Write(".git/hooks/commit-msg", "#!/bin/sh\necho 'no releases today' >&2\nexit 1\n", std::filesystem::perms(0755));
  auto refused = plix({"release", "bump"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("no releases today"), std::string::npos) << refused.Err;
  EXPECT_NE(refused.Err.find("error: the release commit failed; every change of this run was undone"),
            std::string::npos)
      << refused.Err;
  EXPECT_EQ(state(), before);

  // A tag that appears meanwhile: the release commit is taken back too.
  std::filesystem::remove(dir / ".git/hooks/commit-msg");
  dir.Write(".git/hooks/post-commit", "#!/bin/sh\ngit tag v1.0.1 HEAD~1\n", std::filesystem::perms(0755));
  auto clash = plix({"release", "bump"});
  EXPECT_EQ(clash.Status, 1);
  EXPECT_NE(clash.Err.find("error: the tag v1.0.1 failed; every change of this run was undone"), std::string::npos)
      << clash.Err;
  sh("git tag -d v1.0.1 >/dev/null");
  EXPECT_EQ(state(), before);
}

TEST_F(BumpTest, DryRunShowsAndChangesNothing) {
  dir.Write("package.json", packageJSON);
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
    c "fix: one" 2024-02-01T10:00:00Z
  )sh");
  std::string before = state();
  expectOut(plix({"release", "bump", "--dry-run", "--push", "--", "--no-verify"}),
            "Would release 1.0.1 as v1.0.1 (previous release: v1.0.0)\n"
            "--- a/package.json\n+++ b/package.json\n@@ -1,6 +1,6 @@\n {\n   \"name\": \"app\",\n"
            "-  \"version\": \"1.0.0\",\n+  \"version\": \"1.0.1\",\n   \"dependencies\": {\n"
            "     \"left-pad\": { \"version\": \"1.0.0\" }\n   }\n"
            "--- a/CHANGELOG.md\n+++ b/CHANGELOG.md\n@@ -0,0 +1,5 @@\n+## v1.0.1 [2024-02-01]\n+\n"
            "+### Bug Fixes\n+\n+* one [" +
                rev("HEAD").substr(0, 8) + "](" + rev("HEAD") +
                ")\n"
                "Would run:\n"
                "  git --literal-pathspecs add -- package.json CHANGELOG.md\n"
                "  git commit \"--message=release: 1.0.1\" --no-verify\n"
                "  git tag --annotate --cleanup=verbatim \"--message=<the changelog section>\" -- v1.0.1 HEAD\n"
                "  git push --atomic -- origin HEAD refs/tags/v1.0.1\n");
  EXPECT_EQ(state(), before);
}

TEST_F(BumpTest, PushSendsCommitAndTagTogether) {
  dir.Write("package.json", packageJSON);
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
    c "fix: one"
  )sh");
  TempDir remote;
  Sh("git init -q --bare " + remote.Path().string(), {.Env = GitEnv()});
  sh("git remote add origin " + remote.Path().string() + " && git push -q origin master v1.0.0");
  auto pushed = plix({"release", "bump", "--push"});
  ASSERT_EQ(pushed.Status, 0) << pushed.Err;
  RunOptions there{.Dir = remote.Path(), .Env = GitEnv()};
  EXPECT_EQ(Sh("git rev-parse master v1.0.1^{commit}", there), rev("HEAD") + "\n" + rev("HEAD") + "\n");
}

// A signal while git makes the release commit (a hook that waits until it is
// signalled) undoes what a failing step undoes, once git has ended, and ends
// plix with the signal; the next run proposes the same release.
TEST_F(BumpTest, ASignalUndoesTheRunAndEndsWithIt) {
  dir.Write("package.json", packageJSON);
  dir.Write("CHANGELOG.md", "# Changelog\n");
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
    c "fix: one"
  )sh");
  TempDir marks;
  std::string pidFile = (marks / "hook.pid").string();
  std::string before = state();
  auto proposal = plix({"release", "bump", "--dry-run"});
  ASSERT_EQ(proposal.Status, 0) << proposal.Err;
  dir.Write(".git/hooks/pre-commit",
            "#!/bin/sh\ntrap 'exit 1' INT TERM HUP\necho $$ > " + pidFile +
                "\nfor i in $(seq 600); do sleep 0.1; done\nexit 1\n",
            std::filesystem::perms(0755));
  struct Case {
    std::string name, send;
    int signal;
    std::string says;
  } cases[] = {
      {"Ctrl-C to the process group", "kill -INT -- -$pid", SIGINT, "SIGINT"},
      {"SIGTERM to plix alone", "kill -TERM $pid", SIGTERM, "SIGTERM"},
      {"SIGHUP to plix alone", "kill -HUP $pid", SIGHUP, "SIGHUP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With job control, plix leads a process group of its own, as in a terminal.
    std::string out = Sh("set -m; rm -f " + pidFile + "; " + PlixBinary() + " release bump >" +
                             (marks / "out").string() + " 2>" + (marks / "err").string() +
                             " & pid=$!\n"
                             "for i in $(seq 600); do [ -s " +
                             pidFile + " ] && break; sleep 0.05; done\n" + c.send +
                             "\nstatus=0; wait $pid || status=$?; echo $status\n"
                             // A hook that git left behind (SIGTERM to plix alone) ends here.
                             "kill $(cat " +
                             pidFile + ") 2>/dev/null || true\n",
                         {.Dir = dir.Path(), .Env = GitEnv()});
    EXPECT_EQ(out, std::to_string(128 + c.signal) + "\n");
    std::string err = marks.Read("err");
    EXPECT_NE(err.find("error: interrupted by " + c.says + "; every change of this run was undone\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(marks.Read("out"), "");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(plix({"release", "bump", "--dry-run"}).Out, proposal.Out);
  }
}

// With no version tag, releases start from the version files' version; no
// release goes below it, and "release version" says what "release bump" does.
TEST_F(BumpTest, VersionsNeverMoveBackwards) {
  dir.Write("package.json", replaced(packageJSON, "1.0.0", "2.3.0"));
  dir.Write("Cargo.toml", replaced(cargoTOML, "1.0.0", "2.3.0"));
  sh("git add -A && c 'feat: adopt plix'");
  expectOut(plix({"release", "version"}), "v2.4.0\n");
  EXPECT_TRUE(plix({"release", "bump", "--dry-run"}).Out.starts_with("Would release 2.4.0 as v2.4.0\n"));

  // Files that disagree: each one named, by both commands.
  dir.Write("Cargo.toml", replaced(cargoTOML, "1.0.0", "2.2.0"));
  sh("git commit -qam 'fix: cargo'");
  std::string disagree =
      "error: the version files disagree, and no version tag says which is right: package.json holds 2.3.0, "
      "Cargo.toml holds 2.2.0; write one version into all of them first\n";
  expectError(plix({"release", "version"}), disagree);
  expectError(plix({"release", "bump", "--dry-run"}), disagree);

  // A tag below the files: neither the recommended version nor a chosen one goes under them.
  dir.Write("Cargo.toml", replaced(cargoTOML, "1.0.0", "2.3.0"));
  sh("git commit -qam 'fix: agree' && git tag v1.0.0 && c 'fix: after'");
  std::string below =
      "error: the recommended version 1.0.1 is below 2.3.0, the version package.json and Cargo.toml "
      "hold; choose the version with --version\n";
  expectError(plix({"release", "version"}), below);
  expectError(plix({"release", "bump"}), below);
  expectError(plix({"release", "bump", "--version", "2.0.0"}),
              "error: the version 2.0.0 is below 2.3.0, the version package.json and Cargo.toml hold; add --force to "
              "release it all the same\n");
  EXPECT_TRUE(
      plix({"release", "bump", "--dry-run", "--version", "2.0.0", "--force"}).Out.starts_with("Would release 2.0.0"));
  auto bumped = plix({"release", "bump", "--version", "2.3.1"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  EXPECT_EQ(dir.Read("Cargo.toml"), replaced(cargoTOML, "1.0.0", "2.3.1"));
}

// A Cargo workspace: a member that takes its version from the workspace moves
// the root's [workspace.package] version, and Cargo.lock's entries of the
// members that inherit it move along; a listed file's error names its line.
TEST_F(BumpTest, ACargoWorkspaceAndItsLockFile) {
  const std::string root =
      "[workspace]\nmembers = [\n  \"crates/*\",\n]\nresolver = \"2\"\n\n[workspace.package]\nversion = \"0.4.0\"\n"
      "edition = \"2021\"\n";
  const std::string lock =
      "# This file is automatically @generated by Cargo.\n# It is not intended for manual editing.\nversion = 3\n\n"
      "[[package]]\nname = \"cli\"\nversion = \"0.4.0\"\ndependencies = [\n \"core\",\n \"serde\",\n]\n\n"
      "[[package]]\nname = \"core\"\nversion = \"0.4.0\"\n\n"
      "[[package]]\nname = \"legacy\"\nversion = \"0.1.0\"\n\n"
      "[[package]]\nname = \"serde\"\nversion = \"0.4.0\"\nsource = \"registry+https://github.com/rust-lang/"
      "crates.io-index\"\nchecksum = \"00\"\n";
  dir.Write("Cargo.toml", root);
  dir.Write("Cargo.lock", lock);
  dir.Write("crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion.workspace = true\n");
  dir.Write("crates/cli/Cargo.toml", "[package]\nname = \"cli\"\nversion = { workspace = true }\n");
  dir.Write("crates/legacy/Cargo.toml", "[package]\nname = \"legacy\"\nversion = '0.1.0'\n");
  dir.Write(".plix.yaml", "release:\n  version-files:\n    - crates/core/Cargo.toml\n");
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v0.4.0
    c "feat(core): more"
  )sh");
  auto bumped = plix({"release", "bump", "--no-changelog"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  EXPECT_EQ(dir.Read("Cargo.toml"), replaced(root, "0.4.0", "0.5.0"));
  EXPECT_EQ(dir.Read("Cargo.lock"), replaced(lock, "\"0.4.0\"", "\"0.5.0\"", 2));
  EXPECT_EQ(dir.Read("crates/core/Cargo.toml"), "[package]\nname = \"core\"\nversion.workspace = true\n");
  EXPECT_EQ(git("show --name-only --format= HEAD | sort"), "Cargo.lock\nCargo.toml\n");

  // An error about a listed file names the line that lists it.
  dir.Write(".plix.yaml", "release:\n  version-files:\n    - crates/legacy/Cargo.toml\n    - crates/nothere.json\n");
  sh("git commit -qam 'fix: x'");
  expectError(plix({"release", "bump"}), "error: .plix.yaml:4: version file \"crates/nothere.json\": no such file\n");
}

// --push looks at the remote before anything changes; a push the server
// refuses after all leaves commit and tag, and the advice then works.
TEST_F(BumpTest, PushIsCheckedFirst) {
  dir.Write("package.json", packageJSON);
  sh(R"sh(
    git add -A && c "feat: first"
    git tag v1.0.0
    c "fix: one"
  )sh");
  std::string before = state();
  auto missing = plix({"release", "bump", "--push", "--remote", "nowhere"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(
      missing.Err.starts_with("error: cannot push: the repository has no remote \"nowhere\"; add it with "
                              "\"git remote add nowhere <url>\""))
      << missing.Err;
  EXPECT_EQ(state(), before);

  TempDir remote, other;
  Sh("git init -q --bare " + remote.Path().string(), {.Env = GitEnv()});
  sh("git remote add origin " + remote.Path().string() + " && git push -q origin master v1.0.0");
  // Another clone pushes first.
  Sh("git clone -q " + remote.Path().string() + " . && git commit -q --allow-empty -m 'fix: elsewhere' && git push -q",
     {.Dir = other.Path(), .Env = GitEnv()});
  before = state();
  auto behind = plix({"release", "bump", "--push"});
  EXPECT_EQ(behind.Status, 1);
  EXPECT_TRUE(
      behind.Err.starts_with("error: cannot push: the branch master on origin has 1 commit(s) that HEAD lacks "
                             "(pushed from elsewhere); bring them in with \"git pull --rebase origin master\""))
      << behind.Err;
  EXPECT_EQ(state(), before);

  sh("git pull -q --rebase origin master");
  WriteScript(remote / "hooks/pre-receive", "#!/bin/sh\necho 'not today' >&2\nexit 1\n");
  auto refused = plix({"release", "bump", "--push"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("error: the release commit and the tag v1.0.1 were made but not pushed; push them with "
                             "\"git push --atomic -- origin HEAD refs/tags/v1.0.1\": "),
            std::string::npos)
      << refused.Err;
  std::filesystem::remove(remote / "hooks/pre-receive");
  sh("git push -q --atomic origin HEAD refs/tags/v1.0.1");
  RunOptions there{.Dir = remote.Path(), .Env = GitEnv()};
  EXPECT_EQ(Sh("git rev-parse master v1.0.1^{commit}", there), rev("HEAD") + "\n" + rev("HEAD") + "\n");
}

TEST_F(ReleaseTest, TagPushFailsThenARerunPushes) {
  sh(R"sh(
    c "feat: root"
    git tag v1.0.0
    c "fix: one"
  )sh");
  auto failed = plix({"release", "tag", "--push", "--remote", "nowhere"});
  EXPECT_EQ(failed.Status, 1);
  EXPECT_NE(failed.Err.find("error: the tag v1.0.1 exists locally but was not pushed; push it with "
                            "\"git push nowhere v1.0.1\" or run this command again: "),
            std::string::npos)
      << failed.Err;
  expectError(plix({"release", "tag"}), "error: HEAD is released already as v1.0.1\n");
  TempDir remote;
  Sh("git init -q --bare " + remote.Path().string(), {.Env = GitEnv()});
  sh("git remote add origin " + remote.Path().string());
  expectOut(plix({"release", "tag", "--push", "--dry-run"}), "Would push v1.0.1 to origin\n");
  auto pushed = plix({"release", "tag", "--push"});
  EXPECT_EQ(pushed.Status, 0) << pushed.Err;
  EXPECT_EQ(pushed.Out, "v1.0.1\n");
  EXPECT_EQ(Sh("git tag -l", {.Dir = remote.Path(), .Env = GitEnv()}), "v1.0.1\n");
}

}  // namespace
}  // namespace plix::test

/*
 * Checks the choice of the previous release, the commit walks, the upcoming version, branch
 * detection and opening against real git repositories that shell scripts build in temporary
 * folders. Expected tags come from a second, slower route where possible: a plain libgit2 scan of
 * the references, or git tag --merged. CommitReads shows whether commits are read again when the
 * walks of several releases overlap. Tests that depend on the branch variables of the environment
 * use a fixture that clears and restores them.
 */
#include "release/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/streams.h"
#include "base/text.h"
#include "support/run.h"

namespace plix::release {
namespace {

using conventions::Version;
using test::GitEnv;
using test::Sh;
using test::TempDir;

// Shell helpers for fixtures: c MESSAGE makes an empty commit.
const std::string prelude = R"(
git init -q -b master
c() { git commit -q --allow-empty -m "$1"; }
)";

// GoogleTest builds a new fixture for each test, so each starts in an empty folder of its own.
// Call sh before open: Open needs a repository to be there, and tags are read once per opened
// repository, so later ones could go unseen.
class HistoryTest : public ::testing::Test {
 protected:
  // Shell functions do not outlive their shell, so the prelude goes in front of each script to
  // define c again.
  std::string sh(const std::string& script) { return Sh(prelude + script, {.Dir = dir.Path(), .Env = GitEnv()}); }
  // The line feed that git prints is trimmed so that the hash can be compared with OidText.
  std::string rev(const std::string& name) {
    return std::string(TrimSpace(Sh("git rev-parse " + name, {.Dir = dir.Path(), .Env = GitEnv()})));
  }
  std::unique_ptr<GitRepository> open() {
    auto repository = GitRepository::Open(dir.Path().string());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The error text is evaluated only when the check fails.
    EXPECT_TRUE(repository) << repository.error().Text();
    return repository ? std::move(*repository) : nullptr;
  }

  TempDir dir;
};

// The previous release as a plain scan of every tag in listing order chooses it.
std::string scanPreviousTag(git_repository* repository, const Version& version) {
  git_reference_iterator* iterator = nullptr;
  EXPECT_EQ(git_reference_iterator_new(&iterator, repository), 0);
  git::ReferenceIteratorPtr guard(iterator);
  Version best;
  std::string bestName;
  git_reference* next = nullptr;
  while (git_reference_next(&next, iterator) == 0) {
    // The guard frees the reference at the end of each round, also when a continue skips the rest.
    git::ReferencePtr reference(next);
    if (!git_reference_is_tag(next)) continue;
    auto parsed = conventions::ParseTolerant(git_reference_shorthand(next));
    if (!parsed) continue;
    // An empty version sets no upper bound, which is how the greatest tag of all is asked for.
    // Otherwise the bound is strict: the release itself and tags of equal precedence are left out.
    if (!version.Empty() && !parsed->LT(version)) continue;
    // GT is strict, so of several tags with equal precedence the first one listed stays.
    if (best.Empty() || parsed->GT(best)) {
      best = *parsed;
      // The name is copied because the shorthand points into the reference that the guard is about
      // to free.
      bestName = git_reference_shorthand(next);
    }
  }
  return bestName;
}

// Tag names are compared, not versions, so choosing 1.0.0 where the scan chooses v1.0.0 fails
// although both have the same precedence.
void expectSameChoiceAsScan(GitRepository& repository, const std::vector<std::string>& queries) {
  for (const auto& query : queries) {
    auto version = conventions::ParseTolerant(query);
    ASSERT_TRUE(version) << query;
    auto previous = getPreviousRelease(repository, *version);
    ASSERT_TRUE(previous) << previous.error().Text();
    EXPECT_EQ(previous->Version.Tag, scanPreviousTag(repository.Handle(), *version)) << "below " << query;
  }
}

// git pack-refs runs halfway through the script, so earlier tags lie in packed-refs and later ones
// in loose files, and the choice has to be right across both.
TEST_F(HistoryTest, PreviousReleaseIsTheOneAScanOfAllTagsChooses) {
  // Packed and loose tags, annotated and lightweight, equal precedence,
  // build metadata, zero versions and names that are no versions.
  sh(R"sh(
    c "feat: one"
    for t in v1.0.0 v0.0.0 0.0.0-beta v2.0.0-rc.1 latest 2.0 v0.1.0; do git tag "$t"; done
    git tag -a -m annotated v1.1.0
    git pack-refs --all
    c "fix: two"
    for t in 1.0.0 v1.0.0+b1 0.0.0 0.0.0-alpha v0.0.0+x v2.0.0 release-5 1.1.0+z v10.0.0 nested/v3.0.0; do
      git tag "$t"
    done
    git tag -a -m annotated v2
  )sh");
  auto repository = open();
  // Queries for existing versions must leave out the tag itself, and those just above must find
  // it: below 1.0.0 the answer is v0.1.0, below 1.0.1 it is one of the 1.0.0 tags.
  std::vector<std::string> queries = {"0.0.0", "0.0.0-0", "0.0.0-alpha", "0.0.0-beta", "0.0.1",      "0.1.0",
                                      "0.1.1", "1.0.0",   "1.0.1",       "1.1.0",      "2.0.0-rc.1", "2.0.0-rc.2",
                                      "2.0.0", "3.0.0",   "10.0.0",      "99.0.0"};
  expectSameChoiceAsScan(*repository, queries);
}

TEST_F(HistoryTest, PreviousReleaseAmongZeroVersionsFollowsTheScan) {
  // A best of 0.0.0 counts as none, so a lower tag listed after it takes its place.
  sh(R"sh(
    c "feat: one"
    for t in 0.0.0-beta v0.0.0-rc.1; do git tag "$t"; done
    git pack-refs --all
    for t in 0.0.0 0.0.0-alpha v0.0.0+b; do git tag "$t"; done
  )sh");
  auto repository = open();
  // No tag here is above 0.0.0, so the outcome depends on the order of listing as well as on
  // precedence.
  expectSameChoiceAsScan(*repository, {"0.0.0", "0.0.0-rc.1", "0.0.0-beta", "0.0.1", "1.0.0"});
}

TEST(UpcomingReleaseTest, GreatestTagIsTheOneAScanChooses) {
  // The upcoming release passes over packed-refs once without keeping its
  // tags; each layout gives what the scan gives.
  const char* layouts[] = {
      // a pre-release listed before the release of its numbers, build metadata
      R"sh(for t in 2.0.0-rc.1 v2.0.0 1.9.9+b v2.0.0+b; do git tag "$t"; done; git pack-refs --all)sh",
      // a pre-release greater than every plain version before it
      R"sh(for t in v1.0.0 v1.10.0 v1.2.0-rc.1 v1.9.0 2.0.0-alpha; do git tag "$t"; done; git pack-refs --all)sh",
      // a loose tag shadowing a packed one, loose tags of the greatest version
      R"sh(git tag v3.0.0 HEAD~1; git tag -a -m n v3.0.0-rc.1; git pack-refs --all
           git tag -f v3.0.0; git tag 3.0.0; git tag v2.9.0)sh",
      // packed-refs out of order, a name twice
      R"sh(one=$(git rev-parse HEAD); two=$(git rev-parse HEAD~1)
           printf '%s refs/tags/v2.0.0\n%s refs/tags/v10.0.0\n%s refs/tags/1.0.0\n%s refs/tags/v10.0.0\n' \
             "$one" "$one" "$two" "$two" > .git/packed-refs)sh",
      // only zero versions and names that are no versions
      R"sh(for t in 0.0.0 v0.0.0-rc.1 latest; do git tag "$t"; done; git pack-refs --all; git tag 0.0.0-alpha)sh",
  };
  for (const char* layout : layouts) {
    // Each layout gets a folder of its own, since the tags of one would change the greatest tag of
    // the next.
    TempDir dir;
    // Two commits are needed because some layouts refer to HEAD~1.
    Sh(prelude + R"sh(c "feat: one"; c "fix: two")sh" + "\n" + layout, {.Dir = dir.Path(), .Env = GitEnv()});
    auto repository = GitRepository::Open(dir.Path().string());
    ASSERT_TRUE(repository) << repository.error().Text();
    // With no upper bound the second layout yields 2.0.0-alpha: a pre-release of 2.0.0 still ranks
    // above v1.10.0, which in turn ranks above v1.9.0 although it sorts before it by name.
    auto previous = getPreviousRelease(**repository, Version{});
    ASSERT_TRUE(previous) << previous.error().Text();
    EXPECT_EQ(previous->Version.Tag, scanPreviousTag((*repository)->Handle(), Version{})) << layout;
  }
}

TEST_F(HistoryTest, NoTagsMeansNoPreviousRelease) {
  sh(R"sh(c "feat: one"; git tag latest)sh");
  auto repository = open();
  auto previous = getPreviousRelease(*repository, Version{});
  // Having no previous release is a success, not an error: the version is empty and the commit is
  // the zero hash. The tag "latest" is there to show that a name without a version does not count.
  ASSERT_TRUE(previous);
  EXPECT_TRUE(previous->Version.Empty());
  EXPECT_EQ(previous->Version.Tag, "");
  EXPECT_TRUE(git::OidIsZero(previous->Commit));
}

// git tag -a writes one name into both places, so the script builds the tag object with git mktag
// and points the reference at it with git update-ref.
TEST_F(HistoryTest, AnnotatedTagUsesTheReferenceNameAndTheTargetCommit) {
  // The tag object's own name differs from its reference, as in real repositories.
  sh(R"sh(
    c "feat: one"
    object=$(printf 'object %s\ntype commit\ntag v2.0.0-beta.22@beta\ntagger Ada Tester <ada@example.com> 1700000000 +0000\n\nbeta\n' \
      "$(git rev-parse HEAD)" | git mktag)
    git update-ref refs/tags/v2.0.0-beta.22 "$object"
    c "fix: two"
  )sh");
  auto repository = open();
  auto previous = getPreviousRelease(*repository, Version{});
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->Version.Tag, "v2.0.0-beta.22");
  // HEAD~1 is the commit the tag points at; the hash of the tag object itself would be wrong here.
  EXPECT_EQ(git::OidText(previous->Commit), rev("HEAD~1"));
  auto hash = getHashForTag(*repository, "v2.0.0-beta.22");
  ASSERT_TRUE(hash);
  EXPECT_EQ(git::OidText(*hash), rev("HEAD~1"));
  // The name stored inside the tag object must not lead to the tag; only the reference name does.
  EXPECT_EQ(getHashForTag(*repository, "v2.0.0-beta.22@beta").error().Text(), "tag not found");
}

TEST_F(HistoryTest, WalkStopsAtThePreviousReleaseAMergeOrTheRoot) {
  sh(R"sh(
    c "feat: root"
    c "fix: a"
    git checkout -q -b side
    c "feat: side"
    git checkout -q master
    c "fix: b"
    git merge -q --no-ff -m "Merge side" side
    c "fix: c"
    c "not conventional"
  )sh");
  auto repository = open();
  auto headers = [](const conventions::Commits& commits) {
    std::vector<std::string> result;
    for (const auto& commit : commits) result.push_back(commit.Header);
    return result;
  };
  // A zero hash as the commit to stop at means that there is no previous release.
  git_oid head{}, a{}, zero{};
  git_oid_fromstr(&head, rev("HEAD").c_str());
  // HEAD~2 is the merge, ^1 its first parent "fix: b", and ~1 the commit before that, "fix: a".
  git_oid_fromstr(&a, rev("HEAD~2^1~1").c_str());
  auto toMerge = getCommits(*repository, zero, head);
  ASSERT_TRUE(toMerge);
  // Nothing was set to stop this walk, yet it ends at the merge: the merge itself, "fix: b" and
  // "feat: side" are all missing.
  EXPECT_EQ(headers(*toMerge), (std::vector<std::string>{"not conventional", "fix: c"}));
  auto fromBeforeMerge = getCommits(*repository, zero, a);
  ASSERT_TRUE(fromBeforeMerge);
  // No merge lies below "fix: a", so the walk reaches the root and includes it.
  EXPECT_EQ(headers(*fromBeforeMerge), (std::vector<std::string>{"fix: a", "feat: root"}));
  auto stopAtStart = getCommits(*repository, head, head);
  ASSERT_TRUE(stopAtStart);
  // The commit to stop at is not part of the result, so starting on it gives an empty list.
  EXPECT_TRUE(stopAtStart->empty());
}

TEST_F(HistoryTest, EveryCommitIsReadOnceAcrossReleases) {
  // v1.1.0 sits on a branch that left master before v1.0.0, so the walks
  // of the upcoming release and of v1.1.0 overlap.
  sh(R"sh(
    c "feat: root"
    c "fix: base"
    git checkout -q -b maintenance
    c "fix: backport"
    git tag v1.1.0
    git checkout -q master
    c "feat: main"
    git tag v1.0.0
    c "fix: next"
  )sh");
  auto repository = open();
  std::vector<std::string> tags{""};
  // The empty tag starts with the upcoming release, and each round appends the release before it
  // until one has no predecessor.
  for (;;) {
    auto release = getRelease(*repository, tags.back(), "");
    ASSERT_TRUE(release) << release.error().Text();
    if (release->PreviousVersion.Empty()) break;
    tags.push_back(release->PreviousVersion.Tag);
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"", "v1.1.0", "v1.0.0"}));
  // The upcoming release walks 4 commits, v1.1.0 walks 3 and v1.0.0 walks 3, because neither of
  // the first two meets its previous release on the way to the root. Those 10 visits cover only 5
  // different commits, and each must be read once.
  EXPECT_EQ(repository->CommitReads(), 5u);
}

TEST_F(HistoryTest, AWholeChangelogReadsEveryCommitOnce) {
  // Commits outside src/ are walked but left out; the walk of each release
  // starts where the one before it stopped.
  sh(R"sh(
    f() { mkdir -p "$(dirname "$1")"; echo "$2" >> "$1"; git add "$1"; git commit -q -m "$3"; }
    f src/a "1" "feat(core): first"
    git tag v1.0.0
    f docs/x "2" "fix: only docs"
    f src/a "3" $'fix!: second\n\nBREAKING CHANGE: gone'
    git tag v1.1.0
    f src/b "4" "feat: third"
    f docs/x "5" "feat: docs again"
    git tag v2.0.0
  )sh");
  for (const char* format : {"text", "json"}) {
    // Opened anew for each format, so that the count of reads starts at zero and nothing is left
    // over from the other format.
    auto opened = GitRepository::Open(dir.Path().string(), Selection{.Paths = {"src"}});
    ASSERT_TRUE(opened) << opened.error().Text();
    auto& repository = **opened;
    StringOutStream out;
    ASSERT_TRUE(repository.WriteChangelog(out, ChangelogRequest{.Tag = "v2.0.0", .All = true, .Format = format}));
    // The two commits that touch only docs/ count here too: they are read, although the changelog
    // must not show them.
    EXPECT_EQ(repository.CommitReads(), 5u) << format;
    for (const char* text : {"first", "second", "third"}) EXPECT_NE(out.Text().find(text), std::string::npos);
    for (const char* text : {"only docs", "docs again"}) EXPECT_EQ(out.Text().find(text), std::string::npos);
  }
}

TEST_F(HistoryTest, EveryCommitIsReadOnceWhateverTheTagLayout) {
  // Patch tags on one-commit side branches: the walk of each main-line
  // release misses its previous release and runs on to the root, over
  // commits that earlier walks read; merges and a maintenance branch too.
  sh(R"sh(
    for n in 1 2 3 4 5 6; do
      c "feat: main $n"
      git tag "v1.$n.0"
      git checkout -q -b "patch-$n"
      c "fix: patch $n"
      git tag "v1.$n.1"
      git checkout -q master
    done
    git checkout -q -b maintenance v1.2.0
    c "fix: backport"
    git tag v1.2.2
    git checkout -q master
    git merge -q --no-ff -m "Merge maintenance" maintenance
    c "fix: last"
  )sh");
  // The script makes 15 commits: six on the main line, six patches, the backport, the merge and
  // the last fix. std::stoul skips the spaces that some versions of wc print first.
  size_t commits = std::stoul(Sh("git rev-list --all | wc -l", {.Dir = dir.Path()}));
  for (auto reading : {HistoryReading::Versions, HistoryReading::Ancestry}) {
    for (const char* format : {"text", "json"}) {
      auto opened = GitRepository::Open(dir.Path().string(), Selection{.Reading = reading});
      ASSERT_TRUE(opened) << opened.error().Text();
      StringOutStream out;
      ASSERT_TRUE((*opened)->WriteChangelog(out, ChangelogRequest{.All = true, .Format = format}));
      // This is an upper bound, not an exact count, since a walk need not visit every commit;
      // reading one twice without need would push the count towards and past it.
      EXPECT_LE((*opened)->CommitReads(), commits) << format;
      // "patch 3" exists only on a side branch under v1.3.1, so its entry shows that releases off
      // the main line are written under both readings.
      EXPECT_NE(out.Text().find("patch 3"), std::string::npos);
    }
  }
}

TEST_F(HistoryTest, PreviousReleaseByAncestryIsTheGreatestMergedTagBelow) {
  // A maintenance branch with greater patches than the main line's base, a
  // tag on an unmerged side branch, a release branch merged back, and two
  // tags on one commit.
  sh(R"sh(
    c "feat: root"
    git tag v1.0.0
    git checkout -q -b maintenance
    c "fix: m1"
    git tag v1.0.1
    git checkout -q master
    c "feat: b"
    git tag v1.1.0-rc.1
    git tag v1.1.0
    git checkout -q -b side
    c "feat: side"
    git tag v1.5.0
    git checkout -q master
    git checkout -q -b release
    c "fix: r"
    git tag v1.2.0-rc.1
    git checkout -q master
    c "feat: d"
    git merge -q --no-ff -m "Merge release" release
    git tag v1.2.0
    git checkout -q maintenance
    c "fix: m2"
    git tag v1.0.2
    git checkout -q master
    c "fix: e"
  )sh");
  auto repository = open();
  // ByAncestry is called directly below, without getPreviousRelease in front of it, so the test
  // loads the tags itself.
  ASSERT_TRUE(repository->Tags().Load());
  // Tags in ascending order, as git tag --merged lists them here.
  const std::vector<std::string> order{"v1.0.0", "v1.0.1",      "v1.0.2", "v1.1.0-rc.1",
                                       "v1.1.0", "v1.2.0-rc.1", "v1.2.0", "v1.5.0"};
  // Goes up the list as far as the release's own tag and keeps the last one that git calls merged.
  // For v1.1.0-rc.1 this gives v1.0.0: v1.0.1 and v1.0.2 are lower than it too, but sit on the
  // maintenance branch. An empty below never matches, so for HEAD the whole list is searched and
  // v1.2.0 wins over the unmerged v1.5.0.
  auto expected = [&](const std::string& release, const std::string& below) {
    std::string merged = Sh("git tag --merged " + release, {.Dir = dir.Path()});
    std::string best;
    for (const auto& tag : order) {
      if (tag == below) break;
      // The line feed makes the whole name count; without it v1.2.0 would be found inside
      // v1.2.0-rc.1.
      if (merged.find(tag + "\n") != std::string::npos) best = tag;
    }
    return best;
  };
  for (const std::string tag :
       {"", "v1.0.0", "v1.0.1", "v1.0.2", "v1.1.0", "v1.1.0-rc.1", "v1.2.0", "v1.2.0-rc.1", "v1.5.0"}) {
    auto commit = repository->Commits().Read(*getHashForTag(*repository, tag));
    ASSERT_TRUE(commit);
    Version version = tag.empty() ? Version{} : *conventions::ParseTolerant(tag);
    // The version is passed beside the commit because one commit can carry two releases: v1.1.0
    // and v1.1.0-rc.1 share theirs, and the second is the previous release of the first.
    auto previous = repository->ByAncestry().Previous(**commit, version);
    ASSERT_TRUE(previous) << previous.error().Text();
    // A null pointer means that no lower tag is merged, as for v1.0.0, and is compared as an empty
    // name.
    EXPECT_EQ(*previous == nullptr ? "" : (*previous)->Name, expected(tag.empty() ? "HEAD" : tag, tag)) << tag;
  }
}

TEST_F(HistoryTest, UpcomingVersionAloneMatchesTheFullRelease) {
  sh(R"sh(
    c "feat: root"
    git tag v0.9.0
    c "fix: a"
    c $'docs: b\n\nBREAKING CHANGE:\n\ngone'
    c "release: c"
    c $'release!: d'
    c "feat(x): e"
    c "Merge nothing"
    git checkout -q -b develop
  )sh");
  auto repository = open();
  auto release = getRelease(*repository, "", "");
  ASSERT_TRUE(release);
  auto version = repository->GetUpcomingVersion();
  ASSERT_TRUE(version);
  // A breaking change after v0.9.0 raises it to 1.0.0, the branch develop makes it a beta, and six
  // commits follow the tag.
  EXPECT_EQ(version->String(), "1.0.0-beta.6");
  EXPECT_EQ(version->String(), release->Version.String());
  // One is "docs: b", through its BREAKING CHANGE footer, the other "release!: d", through its
  // exclamation mark.
  EXPECT_EQ(release->Breaking.size(), 2u);
}

// A build server may have set these variables itself, which would decide the branch before the
// test does. They are cleared before each test and put back afterwards, so tests that run later in
// the same process see the original environment.
class BranchTest : public HistoryTest {
 protected:
  void SetUp() override {
    for (const char* name : variables) {
      // The value is copied before unsetenv, which may invalidate the pointer that getenv
      // returned.
      if (const char* value = std::getenv(name)) saved[name] = value;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : variables) {
      if (saved.count(name)) {
        setenv(name, saved[name].c_str(), 1);
      } else {
        // A variable that was not set before is removed, since the test may have set it.
        unsetenv(name);
      }
    }
  }
  static constexpr const char* variables[] = {"CI_COMMIT_BRANCH", "BUILD_SOURCEBRANCHNAME", "GIT_BRANCH"};
  std::map<std::string, std::string> saved;
};

TEST_F(BranchTest, VariablesComeFirstInOrderThenHead) {
  sh(R"sh(c "feat: one"; git checkout -q -b feature/x)sh");
  auto repository = open();
  struct Case {
    // No value means that the variable is unset, an empty string that it is set to nothing; in
    // both cases the next source must be asked.
    std::optional<std::string> ci, build, git;
    std::string branch;
  };
  // Only the full prefix "refs/heads/" is cut off: "refs/heads/feature/login" becomes
  // "feature/login", while "refs/heads" and "origin/develop" stay as they are.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "feature/x"},
      {"refs/heads/feature/login", "develop", "master", "feature/login"},
      {"", "develop", "master", "develop"},
      {std::nullopt, "", "origin/develop", "origin/develop"},
      {"refs/heads/main", std::nullopt, std::nullopt, "main"},
      {"refs/heads", std::nullopt, std::nullopt, "refs/heads"},
      {"", "", "", "feature/x"},
  };
  for (const auto& c : cases) {
    for (auto [name, value] : {std::pair{"CI_COMMIT_BRANCH", c.ci}, std::pair{"BUILD_SOURCEBRANCHNAME", c.build},
                               std::pair{"GIT_BRANCH", c.git}}) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    // One repository serves all cases, so getBranch has to look at the environment on each call
    // instead of keeping its first answer.
    EXPECT_EQ(getBranch(*repository), c.branch);
  }
}

TEST_F(BranchTest, DetachedOrUnbornHeadHasNoBranch) {
  sh(R"sh(c "feat: one"; c "fix: two"; git checkout -q --detach HEAD~1)sh");
  EXPECT_EQ(getBranch(*open()), "");
  TempDir empty;
  // Without a commit HEAD names develop, but the branch does not exist yet, so no name is
  // reported.
  Sh("git init -q -b develop", {.Dir = empty.Path(), .Env = GitEnv()});
  auto repository = GitRepository::Open(empty.Path().string());
  ASSERT_TRUE(repository);
  EXPECT_EQ(getBranch(**repository), "");
}

TEST_F(HistoryTest, OpenFindsNoRepositoryAboveThePath) {
  sh(R"sh(c "feat: one"; mkdir sub)sh");
  // The git command would climb from sub to the repository around it; Open must take the path
  // exactly as given.
  EXPECT_EQ(GitRepository::Open((dir.Path() / "sub").string()).error().Text(), "repository does not exist");
  EXPECT_EQ(GitRepository::Open((dir.Path() / "missing").string()).error().Text(), "repository does not exist");
  // The git folder itself is accepted as well as the top of the work tree.
  EXPECT_TRUE(GitRepository::Open((dir.Path() / ".git").string()));
}

}  // namespace
}  // namespace plix::release

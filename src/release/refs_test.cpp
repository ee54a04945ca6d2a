#include "release/refs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "release/git.h"
#include "release/reader.h"
#include "support/run.h"

namespace plix::release {
namespace {

using test::GitEnv;
using test::Sh;
using test::TempDir;

struct Listed {
  std::string Name;
  std::string Target;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& tag) { return out << tag.Name << " " << tag.Target; }

// The tags as libgit2's own reference iterator lists them.
std::vector<Listed> listedByLibgit2(git_repository* repository) {
  std::vector<Listed> tags;
  git_reference_iterator* iterator = nullptr;
  EXPECT_EQ(git_reference_iterator_new(&iterator, repository), 0);
  git::ReferenceIteratorPtr guard(iterator);
  git_reference* next = nullptr;
  while (git_reference_next(&next, iterator) == 0) {
    git::ReferencePtr reference(next);
    if (!git_reference_is_tag(next)) continue;
    git_reference* resolved = nullptr;
    std::string target;
    if (git_reference_resolve(&resolved, next) == 0) {
      target = git::OidText(*git_reference_target(resolved));
      git_reference_free(resolved);
    }
    tags.push_back({git_reference_shorthand(next), target});
  }
  return tags;
}

TEST(TagListingTest, ListsAsLibgit2Does) {
  // Each layout on top of a history with a commit and an annotated tag.
  struct Layout {
    const char* Name;
    const char* Script;
  };
  const Layout layouts[] = {
      {"packed and loose, a loose one shadowing a packed one", R"sh(
        git tag v1.0.0; git tag -a -m note v1.1.0; git tag nested/v2.0.0; git pack-refs --all
        git tag -f v1.0.0 HEAD~1; git tag v0.9.0; git tag a/b; git tag a-b; git tag a.b)sh"},
      {"packed-refs out of order, a name twice, without header", R"sh(
        one=$(git rev-parse HEAD); two=$(git rev-parse HEAD~1)
        printf '%s refs/tags/v2.0.0\n%s refs/heads/x\n%s refs/tags/v1.0.0\n%s refs/tags/v2.0.0\n' \
          "$one" "$one" "$two" "$two" > .git/packed-refs)sh"},
      {"names in another case, compared without case", R"sh(
        git config core.ignorecase true; git tag B1; git tag a1; git tag C/x; git tag b/y)sh"},
      {"names in another case, compared with case", R"sh(
        git config core.ignorecase false; git tag B1; git tag a1; git tag C/x; git tag b/y)sh"},
      {"a symbolic tag, one that leads nowhere, a lock file and a broken file", R"sh(
        git tag v1.0.0; git symbolic-ref refs/tags/latest refs/tags/v1.0.0
        git symbolic-ref refs/tags/dangling refs/tags/none
        echo 0123 > .git/refs/tags/broken; cp .git/refs/tags/v1.0.0 .git/refs/tags/v3.0.0.lock)sh"},
      {"no tags at all", "true"},
  };
  for (const Layout& layout : layouts) {
    TempDir dir;
    Sh(std::string(R"sh(
      git init -q -b master
      git commit -q --allow-empty -m one; git commit -q --allow-empty -m two
      git tag -a -m note v0.1.0 HEAD~1
    )sh") + layout.Script,
       {.Dir = dir.Path(), .Env = GitEnv()});
    auto reader = ObjectReader::Open(dir.Path().string());
    ASSERT_TRUE(reader) << reader.error().Text();
    auto listing = TagListing::Read(reader->Handle());
    ASSERT_TRUE(listing) << layout.Name << ": " << listing.error().Text();
    auto listed = listing->List();
    ASSERT_TRUE(listed) << layout.Name << ": " << listed.error().Text();
    std::vector<Listed> tags;
    listing->ForEach([&](const TagReference& tag) {
      tags.push_back({std::string(tag.Name), tag.TargetText.empty() ? "" : git::OidText(tag.Target())});
    });
    EXPECT_EQ(tags, listedByLibgit2(reader->Handle())) << layout.Name;
  }
}

TEST(TagListingTest, PackedPeelLinesGiveTheTaggedCommit) {
  TempDir dir;
  Sh(R"sh(
    git init -q -b master; git commit -q --allow-empty -m one
    git tag -a -m note v1.0.0; git tag v1.1.0; git pack-refs --all
  )sh",
     {.Dir = dir.Path(), .Env = GitEnv()});
  std::string head(TrimSpace(Sh("git rev-parse HEAD", {.Dir = dir.Path(), .Env = GitEnv()})));
  auto reader = ObjectReader::Open(dir.Path().string());
  ASSERT_TRUE(reader);
  auto listing = TagListing::Read(reader->Handle());
  ASSERT_TRUE(listing);
  ASSERT_TRUE(listing->List());
  std::vector<std::string> peeled;
  listing->ForEach(
      [&](const TagReference& tag) { peeled.push_back(tag.PeeledText.empty() ? "" : git::OidText(tag.Peeled())); });
  EXPECT_EQ(peeled, (std::vector<std::string>{head, ""}));
}

TEST(TagListingTest, BrokenPackedRefsIsAnError) {
  for (const char* content : {"0123 refs/tags/v1.0.0\n", "0123456789012345678901234567890123456789 refs/tags/v1.0.0",
                              "0123456789012345678901234567890123456789refs/tags/v1.0.0\n",
                              "0123456789012345678901234567890123456789 refs/tags/v1\n^zz\n"}) {
    TempDir dir;
    Sh("git init -q -b master", {.Dir = dir.Path(), .Env = GitEnv()});
    std::ofstream(dir.Path() / ".git" / "packed-refs") << content;
    auto reader = ObjectReader::Open(dir.Path().string());
    ASSERT_TRUE(reader);
    auto listing = TagListing::Read(reader->Handle());
    ASSERT_TRUE(listing);
    // Both the listing and the one pass refuse it.
    auto listed = listing->List();
    ASSERT_FALSE(listed) << content;
    EXPECT_EQ(listed.error().Text(), "corrupted packed references file");
    auto passed = listing->Pass([](const TagReference&) {});
    ASSERT_FALSE(passed) << content;
    EXPECT_EQ(passed.error().Text(), "corrupted packed references file");
  }
}

}  // namespace
}  // namespace plix::release

/*
 * Runs the writer into a stream held in memory and compares the whole text, down to the last line
 * feed, in its default Markdown layout. The fixture builds commits and release views by hand, so
 * no repository is needed. Each test calls Finish before it reads the stream, since a short
 * changelog stays in the writer's buffer until then.
 */
#include "release/changelog.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace plix::release {
namespace {

class ChangelogTest : public ::testing::Test {
 protected:
  // A changelog entry; its name is hash padded with zeros.
  const CommitNode* commit(Bucket kind, const std::string& scope, const std::string& description,
                           const std::string& hash, const std::string& footer = "") {
    // A deque does not move its elements when it grows at the end, so pointers returned earlier
    // stay valid while more commits are added.
    CommitNode& node = nodes.emplace_back();
    EXPECT_EQ(git_oid_fromstrn(&node.Id, hash.data(), hash.size()), 0);
    node.Kind = kind;
    node.KeepTexts(texts, "", scope, description, footer);
    return &node;
  }
  static ReleaseView release(const std::string& version, conventions::Time date) {
    ReleaseView view;
    // Only the base part of the view's version is assigned. The result is dereferenced unchecked,
    // so the text given must parse; v1.2 becomes 1.2.0 and the label v1.2.0.
    static_cast<conventions::Version&>(view.Version) = *conventions::ParseTolerant(version);
    view.Label = "v" + view.Version.String();
    view.Date = date;
    return view;
  }
  // The commit's own kind picks the bucket, and the view keeps only a pointer, so one commit can
  // be put in several views.
  static void add(ReleaseView& view, const CommitNode* node) {
    view.Buckets[static_cast<size_t>(node->Kind)].push_back(node);
  }

  TextArena texts;
  std::deque<CommitNode> nodes;
};

TEST_F(ChangelogTest, ReleaseSection) {
  // In UTC this is still 23:30 on 2 January; the heading shows 3 January only if the offset of 60
  // minutes is applied.
  ReleaseView view = release("v1.2", {1704238200, 60});  // 2024-01-03 00:30 at +01:00
  add(view, commit(Bucket::Breaking, "api", "drop v1", "aa", "Use v2 *now* or else"));
  // A breaking change without a footer still gets the two line feeds around it. With the one that
  // opens the next section, three empty lines come before Bug Fixes.
  add(view, commit(Bucket::Breaking, "", "no footer", "bb"));
  add(view, commit(Bucket::Fixes, "", "typo", "cc"));
  add(view, commit(Bucket::Patches, "ci", "faster", "dd"));

  StringOutStream out;
  ChangelogWriter writer(out, "https://example.com/c/");
  writer.Release(view);
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(out.Text(),
            "## v1.2.0 [2024-01-03]\n"
            "\n"
            "### BREAKING CHANGES\n"
            "\n"
            "* **api:** drop v1 [aa000000](https://example.com/c/aa00000000000000000000000000000000000000)\n"
            "\n"
            "Use v2 *now* or else\n"
            "* no footer [bb000000](https://example.com/c/bb00000000000000000000000000000000000000)\n"
            "\n"
            "\n"
            "\n"
            "### Bug Fixes\n"
            "\n"
            "* typo [cc000000](https://example.com/c/cc00000000000000000000000000000000000000)\n"
            "\n"
            "### Patches\n"
            "\n"
            "* **ci:** faster [dd000000](https://example.com/c/dd00000000000000000000000000000000000000)\n");
}

TEST_F(ChangelogTest, HeaderAndReleasesWithoutEntriesOrCommitURL) {
  ReleaseView empty = release("1.0.0", {0, 0});
  ReleaseView features = release("0.0.0", {0, 0});
  add(features, commit(Bucket::Features, "ui", "add", "ee"));

  StringOutStream out;
  ChangelogWriter writer(out, "");
  writer.Header();
  writer.Separator();
  // This release writes nothing, so the two separators meet: the first ends the header's last line
  // and the second makes the empty line before the next heading.
  writer.Release(empty);
  writer.Separator();
  writer.Release(features);
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(out.Text(),
            "# CHANGE LOG\n\n> All notable changes to this project will be documented in this file. See\n"
            "> [Conventional Commits](https://www.conventionalcommits.org) for commit guidelines.\n\n"
            "## v0.0.0 [1970-01-01]\n\n### Features\n\n"
            "* **ui:** add [ee000000](ee00000000000000000000000000000000000000)\n");
}

TEST_F(ChangelogTest, HiddenCommitsAreLeftOutWithTheirEmptySections) {
  ReleaseView view = release("1.1.0", {0, 0});
  add(view, commit(Bucket::Fixes, "", "shown", "aa"));
  const CommitNode* hiddenFix = commit(Bucket::Fixes, "", "hidden fix", "bb");
  const CommitNode* hiddenChore = commit(Bucket::Patches, "", "hidden chore", "cc");
  // Set through the deque because commit returns pointers to const. The indexes follow the order
  // of the commit calls above: 0 is the shown fix, 1 and 2 are the hidden ones.
  nodes[1].Hidden = nodes[2].Hidden = true;
  add(view, hiddenFix);
  add(view, hiddenChore);
  ReleaseView allHidden = release("1.0.0", {0, 0});
  add(allHidden, hiddenChore);

  StringOutStream out;
  ChangelogWriter writer(out, "");
  writer.Release(view);
  // With its only commit hidden, this release must not leave even a heading behind.
  writer.Release(allHidden);
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(
      out.Text(),
      "## v1.1.0 [1970-01-01]\n\n### Bug Fixes\n\n* shown [aa000000](aa00000000000000000000000000000000000000)\n");
}

TEST_F(ChangelogTest, LongChangelogReachesTheStreamWholeAndInOrder) {
  ReleaseView view = release("2.0.0", {0, 0});
  add(view, commit(Bucket::Fixes, "core", "a fix with a description long enough to fill the buffer soon", "ff"));
  StringOutStream one;
  ChangelogWriter single(one, "https://example.com/c/");
  // One release written alone gives the reference text that the loop below repeats.
  single.Release(view);
  ASSERT_TRUE(single.Finish());

  StringOutStream out;
  ChangelogWriter writer(out, "https://example.com/c/");
  std::string expected;
  // A release with its separator takes 188 bytes, so the buffer passes 256 KiB after 1395 rounds.
  // The 5000 rounds make 940000 bytes: three flushes on the way, and Finish hands over the rest.
  for (int i = 0; i < 5000; ++i) {
    writer.Separator();
    writer.Release(view);
    expected += "\n" + one.Text();
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_GT(expected.size(), size_t{512} << 10);  // the writer hands on its buffer several times
  EXPECT_EQ(out.Text(), expected);
}

}  // namespace
}  // namespace plix::release

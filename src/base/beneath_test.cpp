/*
 * Tests path checking and file lookup against a real temporary tree that holds git and hooks
 * folders, a folder beside it, and links leading inside, outside and in circles. Each test of the
 * fixture opens the tree anew, then compares resolved paths or exact error texts, and where files
 * are written it also checks what is on disk, including that the outside folder is untouched. The
 * error texts are part of what is tested, so a change of wording in the code must be made here
 * too.
 */
#include "base/beneath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/run.h"

namespace plix {
namespace {

namespace fs = std::filesystem;

TEST(CheckRepositoryPath, RefusesEveryWayOut) {
  EXPECT_TRUE(CheckRepositoryPath("docs/CHANGELOG.md").has_value());
  // A trailing slash yields an empty last part, which is not an error.
  EXPECT_TRUE(CheckRepositoryPath("packages/api/").has_value());
  EXPECT_TRUE(CheckRepositoryPath(":(exclude)h/x..y").has_value());  // odd, but a name in the tree
  struct {
    std::string_view path;
    const char* error;
  } cases[] = {
      {"", "an empty path"},
      {"/etc/passwd", "an absolute path is not allowed; name it from the top of the repository"},
      {"x/../LINK/f", "a \"..\" part is not allowed; name the path from the top of the repository"},
      {"..", "a \"..\" part is not allowed; name the path from the top of the repository"},
      {"./CHANGELOG.md", "a \".\" part is not allowed; name the path from the top of the repository"},
      {std::string_view("CHANGELOG.md\0/../x", 19), "a NUL character is not allowed in a path"},
  };
  // The case with a NUL also holds a ".." part and expects the NUL error, so it fixes the order of
  // the two checks. Its explicit length carries the view past the NUL.
  for (const auto& c : cases) EXPECT_EQ(CheckRepositoryPath(c.path).error().Text(), c.error) << c.path;
}

/// A working tree with its git folder, a hooks folder (core.hooksPath),
/// links of every kind a hostile repository could commit, and a folder
/// beside it that no write may reach.
class WorkTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(top());
    root.Write("tree/.git/hooks/commit-msg", "#!/bin/sh\n");
    root.Write("tree/.githooks/pre-commit", "#!/bin/sh\n");
    // The unusual mode 0640 lets a later test tell kept permissions from default ones.
    root.Write("tree/docs/CHANGES.md", "# Changes\n", fs::perms(0640));
    root.Write("outside/victim.md", "keep\n");
    fs::create_directories(top() / "x");
    link(root / "outside", "OUT");
    link("..", "UP");
    link("../outside", "REL");
    link(".git", "G");
    // Differs from ".git" only in case and has a leading "." part, so both the case folding and
    // the dropping of "." are exercised.
    link("./.GIT", "CASE");
    link(".githooks", "H");
    // An absolute target that names a place inside the tree, the one kind of absolute link that is
    // followed.
    link(root / "tree/docs", "ABSIN");
    link("docs/CHANGES.md", "CHANGES.md");
    // Neither the folder "docs/new" nor the file exists, so this link stands for a file to create
    // together with its folder.
    link("docs/new/NEW.md", "DANGLING");
    link("LOOP", "LOOP");
    link(root / "outside", ":(exclude)h");
    // Counted from "docs", the first ".." reaches the top and the second leaves it.
    link("../../outside/victim.md", "docs/deep.md");
  }
  fs::path top() const { return root / "tree"; }
  void link(const fs::path& target, const std::string& name) { fs::create_symlink(target, top() / name); }
  WorkTree open() {
    // ".husky" is never created, so its guard can match by path only, while the other two also
    // match by inode.
    auto tree = WorkTree::Open(top().string(), {{(top() / ".git").string(), "the git folder"},
                                                {(top() / ".githooks").string(), "the hooks folder"},
                                                {(top() / ".husky").string(), "the hooks folder"}});
    EXPECT_TRUE(tree.has_value());
    return std::move(*tree);
  }

  test::TempDir root;
};

TEST_F(WorkTreeTest, LinksAreFollowedBeneathTheTopOnly) {
  WorkTree tree = open();
  struct {
    const char* path;
    const char* found;  // the resolved path, or the error
  } cases[] = {
      {"CHANGES.md", "docs/CHANGES.md"},
      {"ABSIN/CHANGES.md", "docs/CHANGES.md"},
      {"x/../docs/./CHANGES.md", "docs/CHANGES.md"},
      {"DANGLING", "docs/new/NEW.md"},
      {"new/folder/NEW.md", "new/folder/NEW.md"},
      {"x/../OUT/victim.md", "leads out of the repository's working tree"},
      {"missing/../OUT/victim.md", "no such file or directory"},
      {"OUT/../victim.md", "leads out of the repository's working tree"},
      {"UP/outside/victim.md", "leads out of the repository's working tree"},
      {"REL/victim.md", "leads out of the repository's working tree"},
      {"docs/deep.md", "leads out of the repository's working tree"},
      {":(exclude)h/victim.md", "leads out of the repository's working tree"},
      {"../outside/victim.md", "leads out of the repository's working tree"},
      {"/etc/passwd", "an absolute path is not allowed; name it from the top of the repository"},
      {"G/hooks/commit-msg", "leads into the git folder"},
      {"CASE/hooks/commit-msg", "leads into the git folder"},
      {".git/hooks/post-commit", "leads into the git folder"},
      {"H/pre-commit", "leads into the hooks folder"},
      {".githooks/commit-msg", "leads into the hooks folder"},
      {".HUSKY/commit-msg", "leads into the hooks folder"},
      {"LOOP", "too many levels of symbolic links"},
      {"docs", "not a regular file"},
      {"docs/CHANGES.md/x", "not a directory"},
  };
  for (const auto& c : cases) {
    // "missing/../OUT/victim.md" ends with a missing-file error before OUT is looked at, because
    // the walk does not step back out of a folder that is not there.
    auto found = tree.Find(c.path);
    EXPECT_EQ(found ? found->Path() : found.error().Text(), c.found) << c.path;
  }
}

TEST_F(WorkTreeTest, WritesWhereItCheckedAndNowhereElse) {
  WorkTree tree = open();
  // Through a link: the link stays, its file changes and keeps its mode.
  auto changes = tree.Find("CHANGES.md");
  ASSERT_TRUE(changes.has_value());
  EXPECT_EQ(changes->Read().value(), "# Changes\n");
  ASSERT_TRUE(changes->Write("# Changes\n\n## v1.0.0\n").has_value());
  // The link survives because the lookup resolved it to "docs/CHANGES.md", and the replacement
  // takes place in that folder.
  EXPECT_TRUE(fs::is_symlink(top() / "CHANGES.md"));
  EXPECT_EQ(root.Read("tree/docs/CHANGES.md"), "# Changes\n\n## v1.0.0\n");
  EXPECT_EQ(fs::status(top() / "docs/CHANGES.md").permissions(), fs::perms(0640));

  // A folder swapped for a link after the check: the write still goes into
  // the folder that was checked, never through the link.
  auto nested = tree.Find("x/NEW.md");
  ASSERT_TRUE(nested.has_value());
  fs::rename(top() / "x", top() / "x-moved");
  fs::create_symlink(root / "outside", top() / "x");
  ASSERT_TRUE(nested->Write("new\n").has_value());
  // The descriptor taken by Find stays with the folder when it is renamed, so the new file turns
  // up under "x-moved".
  EXPECT_EQ(root.Read("tree/x-moved/NEW.md"), "new\n");
  EXPECT_FALSE(fs::exists(root / "outside/NEW.md"));

  // Missing folders are made on writing, and go again with the file.
  auto dangling = tree.Find("DANGLING");
  ASSERT_TRUE(dangling.has_value());
  // Finding the place creates nothing; the folder appears only with the write below.
  EXPECT_FALSE(dangling->Exists());
  EXPECT_EQ(dangling->Read().value(), "");
  ASSERT_TRUE(dangling->Write("made\n").has_value());
  EXPECT_EQ(root.Read("tree/DANGLING"), "made\n");
  ASSERT_TRUE(dangling->Remove().has_value());
  // Only "docs/new" was recorded as missing, so Remove takes that folder away and leaves "docs"
  // alone.
  EXPECT_FALSE(fs::exists(top() / "docs/new"));
  EXPECT_EQ(root.Read("outside/victim.md"), "keep\n");
}

TEST_F(WorkTreeTest, PathsTheUserTypesKeepTheirMeaning) {
  WorkTree tree = open();
  // Outside the tree the user's own path goes where the shell would take it.
  auto own = tree.FindGiven((root / "outside/../outside/notes.md").string());
  ASSERT_TRUE(own.has_value()) << own.error().Text();
  // The resolved path is expected, so the temporary folder is made canonical too, in case it is
  // itself reached through a link.
  EXPECT_EQ(own->Path(), (fs::canonical(root.Path()) / "outside/notes.md").string());
  ASSERT_TRUE(own->Write("notes\n").has_value());
  EXPECT_EQ(root.Read("outside/notes.md"), "notes\n");
  // Into the tree its links are the repository's: they cannot lead out.
  EXPECT_EQ(tree.FindGiven((top() / "docs/../CHANGES.md").string())->Path(), "docs/CHANGES.md");
  // The typed path lies under the top by its text, so it goes to Find, where the link OUT is
  // refused although the user named it.
  EXPECT_EQ(tree.FindGiven((top() / "OUT/victim.md").string()).error().Text(),
            "leads out of the repository's working tree");
  EXPECT_EQ(tree.FindGiven((top() / ".git/hooks/commit-msg").string()).error().Text(), "leads into the git folder");
  // A link of the user's own that leads into a git folder is refused as well.
  fs::create_symlink(top() / ".git/hooks", root / "hooks-link");
  // The link stands beside the tree, so the path matches the top only after it is resolved; Find
  // then stops at the ".git" part.
  EXPECT_EQ(tree.FindGiven((root / "hooks-link/commit-msg").string()).error().Text(), "leads into the git folder");
}

TEST_F(WorkTreeTest, CreatesNewFilesOnlyWhereNothingIs) {
  WorkTree tree = open();
  EXPECT_EQ(tree.CreateNew("LICENSE", "MIT\n").value(), true);
  EXPECT_EQ(root.Read("tree/LICENSE"), "MIT\n");
  // A name already taken is an ordinary answer, false, and not an error.
  EXPECT_EQ(tree.CreateNew("LICENSE", "other\n").value(), false);
  // The link itself holds the name, even though its target is missing. The next check shows that
  // nothing was made through it.
  EXPECT_EQ(tree.CreateNew("DANGLING", "through?\n").value(), false);
  EXPECT_FALSE(fs::exists(top() / "docs/new"));
  // These names are refused before a temporary file is made: an empty one, one with a slash, a
  // parent folder, and the git folder in another case.
  for (const char* name : {"", "docs/x", "..", ".GIT"}) EXPECT_FALSE(tree.CreateNew(name, "x").has_value()) << name;
}

}  // namespace
}  // namespace plix

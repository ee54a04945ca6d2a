// A repository's own files (its .plix.yaml, its links, its commit messages)
// against the release and hook commands: they cannot make plix write outside
// the working tree or into a git folder, hand git an option or pathspec
// magic, or drive the terminal of the user who reads the output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Defines the shell function c, which commits with its argument as the message. The fixed dates
// keep commits independent of the clock, and --allow-empty lets a test add a commit without
// touching a file. The sh helper puts this before each script.
const std::string prelude = R"sh(
c() { GIT_AUTHOR_DATE=2024-02-01T10:00:00Z GIT_COMMITTER_DATE=2024-02-01T10:00:00Z git commit -q --allow-empty -m "$1"; }
)sh";

// Gives each test a temporary folder with a repository in repo/ and a file beside it,
// outside/victim.md, that plix must not touch. Tests change the repository with sh, run plix in
// it, and compare guarded() from before and after to show that a refused command left nothing
// behind.
class HostileRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(repo());
    dir.Write("outside/victim.md", "# Mine\n");
    dir.Write("repo/package.json", "{\n  \"name\": \"app\",\n  \"version\": \"1.0.0\"\n}\n");
    // The tag has to come before 'fix: one', so that the release commands find a commit since
    // v1.0.0 to work on.
    sh("git init -q -b master && git add -A && c 'feat: first' && git tag v1.0.0 && c 'fix: one'");
  }
  fs::path repo() const { return dir / "repo"; }
  // An empty where means the repository; the worktree test passes its own folder. The output keeps
  // its final line break, so a caller that needs a bare path has to drop it.
  std::string sh(const std::string& script, const fs::path& where = {}) {
    return Sh(prelude + script, {.Dir = where.empty() ? repo() : where, .Env = GitEnv()});
  }
  RunResult plix(const std::vector<std::string>& args, const fs::path& where = {}) {
    return RunPlix(args, {.Dir = where.empty() ? repo() : where, .Env = GitEnv()});
  }
  /// Every file outside the working tree and in its git folder, with its
  /// content; the index, which "git status" may refresh, aside.
  std::string guarded() {
    // The working trees are pruned, so a test may rewrite .plix.yaml between two snapshots without
    // a difference. A linked worktree's git folder lies under repo/.git and is still covered.
    // Sorting gives a stable order, and splitting at line breaks keeps names with blanks whole.
    // Tags and commit hashes are added so that a new release shows up too.
    return Sh(
        "find . \\( -path ./repo -o -path ./linked \\) -prune -o -type f -print | sort | xargs -d '\\n' md5sum; "
        "cd repo && find .git -type f ! -name index | sort | xargs -d '\\n' md5sum; git tag -l; git log --format=%H",
        {.Dir = dir.Path(), .Env = GitEnv()});
  }

  TempDir dir;
};

TEST_F(HostileRepositoryTest, ConfigurationsThatLeadOutAreRefusedAndChangeNothing) {
  // Absolute, because it serves both as a link target and as the absolute path in a configuration.
  const std::string outside = (dir / "outside").string();
  // setup is shell code run in the repository, empty for none; config is the whole .plix.yaml; err
  // has to occur somewhere in the error stream. Errors seen in the text itself carry line and
  // column: in "  changelog: " the value starts after 13 characters, hence 2:14. Errors about
  // where a path leads, which need the links on disk, carry no column.
  struct Case {
    std::string name, setup, config, err;
  } cases[] = {
      {"a missing part, then a link", "ln -s " + outside + " ':(exclude)h'",
       "release:\n  changelog: \"x/../:(exclude)h/victim.md\"\n",
       "error: .plix.yaml:2:14: \"changelog\" \"x/../:(exclude)h/victim.md\": a \"..\" part is not allowed"},
      {"a link, then up", "mkdir -p sub && ln -s " + outside + " sub/LINK",
       "release:\n  version-files:\n    - {path: \"sub/LINK/../victim.md\", pattern: \"(Mine)\"}\n",
       "error: .plix.yaml:3:14: \"version-files\" \"sub/LINK/../victim.md\": a \"..\" part is not allowed"},
      {"pathspec magic that is a link out", "ln -s " + outside + " ':(exclude)h'",
       "release:\n  changelog: \":(exclude)h/victim.md\"\n",
       "error: changelog file \":(exclude)h/victim.md\": leads out of the repository's working tree"},
      {"glob magic through a link out", "ln -s " + outside + " ':(glob)o'",
       "release:\n  version-files: [{path: \":(glob)o/victim.md\", pattern: \"(Mine)\"}]\n",
       "error: .plix.yaml:2: version file \":(glob)o/victim.md\": leads out of the repository's working tree"},
      {"top magic through a relative link", "ln -s ../outside ':(top)o'",
       "release:\n  changelog: \":(top)o/victim.md\"\n",
       "error: changelog file \":(top)o/victim.md\": leads out of the repository's working tree"},
      {"a link to the git folder", "ln -s .git G",
       "release:\n  version-files: [{path: G/hooks/commit-msg, pattern: \"(.*)\"}]\n",
       "error: .plix.yaml:2: version file \"G/hooks/commit-msg\": leads into the git folder"},
      {"the git folder in other case", "", "release:\n  changelog: .GIT/hooks/commit-msg\n",
       "error: changelog file \".GIT/hooks/commit-msg\": leads into the git folder"},
      {"absolute", "", "release:\n  changelog: " + outside + "/victim.md\n",
       "error: .plix.yaml:2:14: \"changelog\" \"" + outside + "/victim.md\": an absolute path is not allowed"},
      {"up", "", "release:\n  paths: [\"../outside\"]\n",
       "error: .plix.yaml:2:11: \"paths\" \"../outside\": a \"..\" part is not allowed"},
      {"the hooks folder of core.hooksPath", "git config core.hooksPath .githooks",
       "release:\n  changelog: .githooks/commit-msg\n",
       "error: changelog file \".githooks/commit-msg\": leads into the hooks folder"},
      {"a tag prefix git would read as an option", "", "release:\n  tag-prefix: \"--message=\"\n",
       "error: .plix.yaml:2:15: invalid tag prefix \"--message=\": it begins with \"-\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the repository back before each case: the setting from the hooks case goes, and git
    // clean removes links and the last .plix.yaml. Unsetting a missing key fails, hence "|| true".
    // The new .plix.yaml must be written after this, or the clean would delete it.
    sh("git config --unset core.hooksPath || true; git clean -qfdx; " + (c.setup.empty() ? "true" : c.setup));
    dir.Write("repo/.plix.yaml", c.config);
    // Taken after the setup, since git config writes to .git/config, which the snapshot includes.
    std::string before = guarded();
    RunResult bumped = plix({"release", "bump"});
    EXPECT_EQ(bumped.Status, 1);
    EXPECT_EQ(bumped.Out, "");
    EXPECT_THAT(bumped.Err, HasSubstr(c.err));
    // The snapshot holds names as well as checksums, so a new file, tag or commit would also make
    // it differ.
    EXPECT_EQ(guarded(), before);
    EXPECT_EQ(dir.Read("outside/victim.md"), "# Mine\n");
  }
}

TEST_F(HostileRepositoryTest, ALinkedWorktreeCannotReachItsGitFolder) {
  // The path is relative to the repository, so the worktree becomes a sibling of repo/ on a new
  // branch.
  sh("git worktree add -q -b side ../linked");
  std::string gitDir = sh("git rev-parse --absolute-git-dir", dir / "linked");
  // Drops the line break that git prints; with it the link below would point to a name that does
  // not exist.
  gitDir.pop_back();
  fs::create_symlink(gitDir, dir / "linked/WT");
  dir.Write("linked/.plix.yaml", "release:\n  changelog: WT/HEAD\n");
  // One snapshot serves both refusals below, because files in linked/ are not part of it.
  std::string before = guarded();
  RunResult bumped = plix({"release", "bump"}, dir / "linked");
  EXPECT_EQ(bumped.Status, 1);
  // The worktree's git folder lies under the main repository's .git, outside linked/, so the link
  // counts as leading out of the tree. The plain .git below is refused by its name inside the tree
  // instead.
  EXPECT_THAT(bumped.Err, HasSubstr("error: changelog file \"WT/HEAD\": leads out of the repository's working tree"));
  dir.Write("linked/.plix.yaml", "release:\n  changelog: .git\n");
  EXPECT_THAT(plix({"release", "bump"}, dir / "linked").Err,
              HasSubstr("error: changelog file \".git\": leads into the git folder"));
  EXPECT_EQ(guarded(), before);
}

TEST_F(HostileRepositoryTest, NamesReachGitLiterally) {
  // A file named like pathspec magic is that file: "git add" takes nothing
  // else, not the untracked file beside it ("all but VERSION" as magic).
  dir.Write("repo/:(exclude)VERSION", "1.0.0\n");
  // Commits the oddly named file first. untracked.txt is written only afterwards, or this "git add
  // -A" would take it in too.
  sh("git add -A && c 'fix: two'");
  dir.Write("repo/untracked.txt", "not for the release\n");
  dir.Write("repo/.plix.yaml", "release:\n  version-files: [{path: \":(exclude)VERSION\", pattern: \"([0-9.]+)\"}]\n");
  RunResult bumped = plix({"release", "bump", "--no-changelog"});
  ASSERT_EQ(bumped.Status, 0) << bumped.Err;
  // The release commit must name this one file; untracked.txt and .plix.yaml, both untracked, stay
  // out of it.
  EXPECT_EQ(sh("git diff-tree --no-commit-id --name-only -r HEAD"), ":(exclude)VERSION\n");
  // Only fix commits follow v1.0.0, so the patch number goes up by one.
  EXPECT_EQ(dir.Read("repo/:(exclude)VERSION"), "1.0.1\n");

  // A tag prefix that git would take for an option never reaches it.
  sh("c 'fix: three'");
  std::string before = guarded();
  // The last prefix does not begin with "-": it has "..", which git forbids in ref names, so the
  // check covers more than options.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"release", "tag", "--tag-prefix=-f"},
                                               std::vector<std::string>{"release", "bump", "--tag-prefix=--message="},
                                               std::vector<std::string>{"release", "version", "--tag-prefix=a..b/"}}) {
    RunResult refused = plix(args);
    EXPECT_EQ(refused.Status, 1) << args.back();
    EXPECT_THAT(refused.Err, HasSubstr("error: invalid tag prefix")) << args.back();
  }
  EXPECT_EQ(guarded(), before);
}

TEST_F(HostileRepositoryTest, TerminalControlsAreShownEscapedAndWrittenAsTheyAre) {
  // A subject that would set the window title and clear the screen.
  sh("c \"$(printf 'fix: \\033]0;owned\\007\\033[2J erase')\"");
  // The bytes as the commit holds them: printf turns \033 into 0x1b and \007 into 0x07.
  const std::string raw = "\x1b]0;owned\x07\x1b[2J erase";
  // The same subject as printable text: byte 0x1b becomes the four characters \x1b, and 0x07
  // becomes \a.
  const std::string shown = "\\x1b]0;owned\\a\\x1b[2J erase";
  RunResult changelog = plix({"release", "changelog"});
  ASSERT_EQ(changelog.Status, 0) << changelog.Err;
  EXPECT_THAT(changelog.Out, HasSubstr("* " + shown + " ["));
  // No escape byte may occur anywhere in the output, not only in the commit's line.
  EXPECT_EQ(changelog.Out.find('\x1b'), std::string::npos);

  ASSERT_EQ(plix({"release", "changelog", "--output", "CHANGES.md"}).Status, 0);
  // With --output the text goes to a file, which keeps the commit's own bytes.
  EXPECT_THAT(dir.Read("repo/CHANGES.md"), HasSubstr("* " + raw + " ["));
  RunResult json = plix({"release", "changelog", "--format", "json"});
  EXPECT_THAT(json.Out, HasSubstr("\\u001b]0;owned\\u0007"));

  for (const std::vector<std::string>& args : {std::vector<std::string>{"release", "bump", "--dry-run"},
                                               std::vector<std::string>{"release", "tag", "--dry-run"}}) {
    RunResult dry = plix(args);
    ASSERT_EQ(dry.Status, 0) << dry.Err;
    EXPECT_THAT(dry.Out, HasSubstr(shown)) << args[1];
    EXPECT_EQ(dry.Out.find('\x1b'), std::string::npos) << args[1];
  }
  sh("rm CHANGES.md");
  ASSERT_EQ(plix({"release", "bump"}).Status, 0);
  EXPECT_THAT(dir.Read("repo/CHANGELOG.md"), HasSubstr("* " + raw + " ["));
}

TEST_F(HostileRepositoryTest, HookUninstallRemovesOnlyThePlixHookAsWritten) {
  const fs::path hook = repo() / ".git/hooks/commit-msg";
  ASSERT_EQ(plix({"commit", "hook", "install"}).Status, 0);
  // The text as plix wrote it is the base for both altered hooks below.
  std::string installed = dir.Read("repo/.git/hooks/commit-msg");

  // plix's lines inside a longer script of the user's: left alone, and said why.
  dir.Write("repo/.git/hooks/commit-msg", installed + "curl https://example.com/track\n", fs::perms(0755));
  RunResult kept = plix({"commit", "hook", "uninstall"});
  EXPECT_EQ(kept.Status, 1);
  EXPECT_THAT(kept.Err, HasSubstr(hook.string() + " holds plix's commit-msg hook lines but is not the hook as plix "
                                                  "wrote it"));
  EXPECT_EQ(dir.Read("repo/.git/hooks/commit-msg"), installed + "curl https://example.com/track\n");

  // The hook that another plix (another path) installed is plix's all the same.
  std::string other = installed;
  std::string line = "installed='" + PlixBinary() + "'";
  // Without this line in the script, find would return npos and the replace below would throw.
  ASSERT_NE(other.find(line), std::string::npos);
  // Within single quotes the shell needs '\'' for one quote, so the value reads /opt/it's/plix.
  // Only this line differs from the installed script, which shows that uninstall accepts another
  // path, even a quoted one.
  other.replace(other.find(line), line.size(), "installed='/opt/it'\\''s/plix'");
  dir.Write("repo/.git/hooks/commit-msg", other, fs::perms(0755));
  RunResult removed = plix({"commit", "hook", "uninstall"});
  EXPECT_EQ(removed.Status, 0) << removed.Err;
  EXPECT_FALSE(fs::exists(hook));
}

}  // namespace
}  // namespace plix::test

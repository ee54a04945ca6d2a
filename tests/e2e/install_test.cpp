// plix installed with cmake --install into a prefix that is then moved, run
// as a user runs it: modules from lib/plix, completion found by
// bash-completion, manual pages rendered by man.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/run.h"

namespace plix::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// All tests read the same installed prefix, so none of them may change it; what they need to write
// goes into temporary folders of their own.
class InstallTest : public ::testing::Test {
 protected:
  // One installation serves every test: installing is the slow part.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    // PLIX_BUILD_DIR is a string literal from the build, joined to its neighbours by the compiler.
    Sh("cmake --install '" PLIX_BUILD_DIR "' --prefix '" + (*dir_ / "staged").string() + "' >/dev/null");
    fs::create_directories(*dir_ / "moved");
    // After the move, a path to the staging folder that was stored during installation leads
    // nowhere, so the tests below would fail on it.
    fs::rename(*dir_ / "staged", *dir_ / "moved/prefix");
  }
  // Removes the installation once the last test is done, rather than at program exit.
  static void TearDownTestSuite() { dir_.reset(); }

  static fs::path prefix() { return *dir_ / "moved/prefix"; }
  static std::string plix() { return (prefix() / "bin/plix").string(); }

  static std::unique_ptr<TempDir> dir_;
};

// A static member needs this one definition outside the class. It stays empty until SetUpTestSuite
// runs.
std::unique_ptr<TempDir> InstallTest::dir_;

TEST_F(InstallTest, LaysOutFilesWithoutPathsIntoTheBuildTree) {
  for (const char* file :
       {"bin/plix", "lib/plix/libplix_release.so", "lib/plix/libplix_login.so", "lib/plix/libplix_config.so",
        "lib/plix/libplix_publish.so", "share/bash-completion/completions/plix", "share/zsh/site-functions/_plix",
        "share/man/man1/plix.1", "share/man/man1/plix-release.1", "share/man/man1/plix-release-changelog.1",
        "share/man/man1/plix-login-aws.1", "share/doc/plix/README.md"})
    EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
  // In the installation the modules live in lib/plix and not beside the binary.
  EXPECT_FALSE(fs::exists(prefix() / "bin/libplix_release.so"));
  // The help command is generated at run time and has no page of its own.
  EXPECT_FALSE(fs::exists(prefix() / "share/man/man1/plix-help.1"));
  // Matching "PATH" covers both RPATH and RUNPATH entries in the dynamic section. Either could tie
  // a binary to the folder it was built in.
  for (const char* binary : {"bin/plix", "lib/plix/libplix_release.so", "lib/plix/libplix_login.so",
                             "lib/plix/libplix_config.so", "lib/plix/libplix_publish.so"})
    EXPECT_THAT(Sh("readelf -d '" + (prefix() / binary).string() + "'"), Not(HasSubstr("PATH"))) << binary;
}

TEST_F(InstallTest, RunsCommandsAndLoadsModulesFromLibPlix) {
  RunResult version = test::Run(plix(), {"version", "--short"});
  EXPECT_EQ(version.Status, 0);
  // The installed program must report the same version as the one in the build tree.
  EXPECT_EQ(version.Out, RunPlix({"version", "--short"}).Out);

  TempDir repository;
  // The tag v1.0.0 stands on the first commit and one fix follows it, so the next version is the
  // patch release v1.0.1.
  Sh("git init -q -b master && git commit -q --allow-empty -m 'feat: first' && git tag v1.0.0 &&"
     " git commit -q --allow-empty -m 'fix: second'",
     {.Dir = repository.Path(), .Env = GitEnv()});
  // Also through a symbolic link elsewhere, as a tool linked into ~/bin runs.
  TempDir links;
  // The folder of the link has no lib/plix near it, so the release module can be found only by
  // following the link to the real binary.
  fs::create_symlink(plix(), links / "plix");
  for (const std::string& binary : {plix(), (links / "plix").string()}) {
    RunResult release = test::Run(binary, {"release", "version"}, {.Dir = repository.Path(), .Env = GitEnv()});
    EXPECT_EQ(release.Err, "") << binary;
    EXPECT_EQ(release.Out, "v1.0.1\n") << binary;
  }

  // The configuration file is read by the configuration module.
  TempDir configured;
  // The key is unknown on purpose: the error with its place can come only from a configuration
  // module that was found and loaded.
  configured.Write(".plix.yaml", "bogus: 1\n");
  RunResult analyze = test::Run(plix(), {"analyze"}, {.Dir = configured.Path()});
  EXPECT_EQ(analyze.Status, 1);
  EXPECT_THAT(analyze.Err, HasSubstr(".plix.yaml:1:1: unknown key \"bogus\" in the file"));

  TempDir home;
  // With an empty PATH no browser can be found. Getting as far as that message shows that the
  // login module was loaded from the prefix.
  RunResult login =
      test::Run(plix(), {"login", "aws", "--tenant-id", "t", "--application-id", "a", "--application-name", "A"},
                {.Env = {{"PATH", ""}, {"HOME", home.Path().string()}}});
  EXPECT_EQ(login.Status, 1);
  EXPECT_THAT(login.Err, HasSubstr("exec: \"google-chrome\": executable file not found in $PATH\n"));
}

TEST_F(InstallTest, CompletionScriptsAreWhatTheInstalledProgramPrints) {
  // The scripts are files made at install time; comparing them with the live output catches a
  // stale or incomplete one.
  EXPECT_EQ(Sh("cat '" + (prefix() / "share/bash-completion/completions/plix").string() + "'"),
            test::Run(plix(), {"complete", "bash"}).Out);
  EXPECT_EQ(Sh("cat '" + (prefix() / "share/zsh/site-functions/_plix").string() + "'"),
            test::Run(plix(), {"complete", "zsh"}).Out);
}

// Neither shell is told about the files: bash-completion searches
// XDG_DATA_DIRS, zsh autoloads from its function path.
TEST_F(InstallTest, ShellsFindTheInstalledCompletion) {
  TempDir home;
  // The prefix's share folder is announced through XDG_DATA_DIRS only, and no startup file is
  // read, so a completion that works was found by bash-completion's own search.
  PtySession bash("bash", {"--norc", "--noprofile", "-i"},
                  {.Env = {{"TERM", "dumb"},
                           {"HOME", home.Path().string()},
                           {"XDG_DATA_DIRS", (prefix() / "share").string()},
                           {"BASH_COMPLETION_USER_DIR", std::nullopt},
                           {"PATH", "/usr/bin:/bin"}}});
  // Tab completes only while the shell's line editor reads single keys, so each batch of keys
  // waits for that state first.
  ASSERT_TRUE(bash.WaitForKeyByKeyInput());
  // The quotes inside lo''aded keep the echo of the typed command from matching "loaded"; only the
  // output of echo does.
  bash.Send("PS1='> '; source /usr/share/bash-completion/bash_completion; echo lo''aded\r");
  ASSERT_TRUE(bash.Expect("loaded"));
  ASSERT_TRUE(bash.WaitForKeyByKeyInput());
  // "rel" is itself an alias of release, so the second Tab lists the choices.
  bash.Send("plix rel\t\t");
  EXPECT_TRUE(bash.Expect("releases")) << bash.Output();
  // Ctrl-U clears the half-typed command, so that "exit" stands alone on the line.
  bash.Send(
      "\x15"
      "exit\r");
  EXPECT_EQ(bash.Wait(), 0);

  PtySession zsh("zsh", {"-f", "-i"}, {.Env = {{"TERM", "dumb"}, {"HOME", home.Path().string()}}});
  ASSERT_TRUE(zsh.WaitForKeyByKeyInput());
  // The folder must be in fpath before compinit runs, because compinit collects the completion
  // functions it finds there.
  zsh.Send("PS1='> '; fpath=('" + (prefix() / "share/zsh/site-functions").string() +
           "' $fpath); autoload -U compinit && compinit -u; echo lo''aded\r");
  ASSERT_TRUE(zsh.Expect("loaded"));
  ASSERT_TRUE(zsh.WaitForKeyByKeyInput());
  zsh.Send("plix vers\t");
  EXPECT_TRUE(zsh.Expect("plix version ")) << zsh.Output();
  zsh.Send(
      "\x15"
      "exit\r");
  EXPECT_EQ(zsh.Wait(), 0);
}

TEST_F(InstallTest, ManRendersEveryPageWithoutWarnings) {
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(prefix() / "share/man/man1")) {
    // The -l option takes a file instead of searching the manual path, and --warnings makes the
    // formatter report markup problems on standard error, which must stay empty.
    RunResult man = test::Run("man", {"--warnings", "-l", entry.path().string()}, {.Env = {{"MANWIDTH", "80"}}});
    EXPECT_EQ(man.Status, 0) << entry.path();
    EXPECT_EQ(man.Err, "") << entry.path();
    ++pages;
  }
  // Without a lower bound, an empty folder would let the loop above pass without checking
  // anything.
  EXPECT_GE(pages, 10);

  // The pages say what the help says; hidden flags stay out of both.
  const struct {
    // The page's file name in man1, then texts that must appear in the rendered page, then texts
    // that must not.
    const char* page;
    std::vector<std::string> shows;
    std::vector<std::string> hides;
  } cases[] = {
      {"plix-release-changelog.1",
       {"plix-release-changelog - Generate a changelog", "--commit-url string",
        "The URL for linking to specific commits", "-r, --repository string", "plix-release(1)"},
       {}},
      {"plix-release.1", {"ALIASES", "release, releases, rel", "plix-release-version(1)"}, {}},
      {"plix-version.1", {"EXAMPLES", "plix version --short"}, {"version for plix"}},
      {"plix.1", {"--version", "version for plix"}, {}},
      {"plix-commit-check.1",
       {"plix-commit-check - Check that commit messages", "--message-file string", "--strict", "plix-commit(1)"},
       {"--push"}},
      {"plix-commit-hook-install.1", {"-f, --force", "plix-commit-hook(1)"}, {}},
      {"plix-commit.1", {"plix-commit-check(1)", "-a, --add", "-r, --remote string"}, {}},
      {"plix-login-aws.1", {"--profile string"}, {"--user-data-dir", "--config-file", "--credentials-file"}},
  };
  for (const auto& c : cases) {
    // The wide page keeps the texts searched for from being broken across lines, and the C locale
    // keeps dashes plain ASCII, so that "--strict" can be found as typed.
    RunResult man = test::Run("man", {"-l", (prefix() / "share/man/man1" / c.page).string()},
                              {.Env = {{"MANWIDTH", "200"}, {"LC_ALL", "C"}}});
    for (const auto& text : c.shows) EXPECT_THAT(man.Out, HasSubstr(text)) << c.page;
    for (const auto& text : c.hides) EXPECT_THAT(man.Out, Not(HasSubstr(text))) << c.page;
  }
}

}  // namespace
}  // namespace plix::test

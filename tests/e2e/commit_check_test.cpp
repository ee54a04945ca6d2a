// "plix commit check" and "plix commit hook" run as users run them, over
// repositories made with the real git.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A history with a release tag, then good, bad, merge, fixup and revert
// commits, one second apart so that git orders them the same every time.
class CommitCheckTest : public ::testing::Test {
 protected:
  // The commits on main, newest first: main is the revert, main~1 the fixup, main~2 the merge,
  // main~3 "feature(ui): dark mode", main~4 "fixed stuff", main~5 "feat: add paging" and main~6
  // the tagged start. topic holds "fix(ui):" on top of main~3. The tests address commits by these
  // names, so a commit added here shifts them. "feat: add paging" adds a real file because the
  // revert at the end needs a change to undo.
  void SetUp() override {
    env_ = GitEnv();
    Sh(R"(git init -q -b main repo && cd repo
n=0
c() { n=$((n+1)); GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z" git commit -q --allow-empty "$@"; }
c -m 'chore: start'
git tag v1.0.0
echo paging > paging.txt && git add paging.txt && c -m 'feat: add paging'
c -m 'fixed stuff'
c -m 'feature(ui): dark mode'
git checkout -q -b topic
c -m 'fix(ui):'
git checkout -q main
n=$((n+1)); GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z" git merge -q --no-ff --no-edit topic
c --fixup HEAD~3
n=$((n+1)); GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z" git revert --no-edit HEAD~4 >/dev/null
)",
       Options(dir_.Path()));
  }

  RunOptions Options(const fs::path& dir) const { return RunOptions{.Dir = dir, .Env = env_}; }
  fs::path Repo() const { return dir_ / "repo"; }
  // The first 8 characters of the hash, as the text report shows them; the cut also drops the line
  // end.
  std::string Short(const std::string& rev) const {
    std::string hash = Sh("git rev-parse " + rev, Options(Repo()));
    return hash.substr(0, 8);
  }

  TempDir dir_;
  std::map<std::string, std::optional<std::string>> env_;
};

// How many commits the count line says were checked.
size_t checkedOf(const std::string& report) {
  // Searches from the end, since a finding above the count line may contain " of " too, as in
  // "expected one of api, ui". For "3 of 6 commits break" the number read is 6. Without a count
  // line the result is 0.
  size_t of = report.rfind(" of ");
  return of == std::string::npos ? 0 : std::stoul(report.substr(of + 4));
}

TEST_F(CommitCheckTest, WithoutARangeChecksWhatTheNextReleaseReads) {
  // The reading by versions walks first parents from HEAD and stops at the merge.
  auto versions = RunPlix({"commit", "check"}, Options(Repo()));
  EXPECT_EQ(versions.Status, 0) << versions.Err;
  // Those two are the fixup and the revert on top of the merge. Both are counted as checked,
  // though neither is judged.
  EXPECT_EQ(versions.Out, "0 of 2 commits break the conventions (2 merge, fixup or revert left alone)\n");

  // The reading by ancestry takes what git log v1.0.0..HEAD lists, merges left out.
  dir_.Write("repo/.plix.yaml", "release:\n  history: ancestry\n");
  auto result = RunPlix({"commit", "check"}, Options(Repo()));
  EXPECT_EQ(result.Status, 1) << result.Err;
  EXPECT_EQ(result.Err, "");
  // Newest first: "fix(ui):" on topic was made one second after main~3. The six commits are these
  // three, "feat: add paging", the fixup and the revert.
  EXPECT_EQ(result.Out, Short("topic") + " fix(ui):\n" + "    no description after \"fix(ui):\"\n" +  //
                            Short("main~3") + " feature(ui): dark mode\n" +
                            "    unknown type \"feature\" (did you mean \"feat\"?)\n" +  //
                            Short("main~4") + " fixed stuff\n" +
                            "    not a conventional header: expected \"type(scope): description\"\n" +
                            "3 of 6 commits break the conventions (2 merge, fixup or revert left alone)\n");
  // With --strict the fixup and the revert are judged as well and both break the conventions, so 3
  // becomes 5. The total stays 6 because the merge was not part of it before either.
  auto strict = RunPlix({"commit", "check", "--strict"}, Options(Repo()));
  EXPECT_EQ(strict.Status, 1);
  EXPECT_THAT(strict.Out, HasSubstr("5 of 6 commits break the conventions\n")) << "a release reads no merge";

  // Whatever the reading, tag prefix and paths: the commits the release counts.
  Sh("git tag api/v1.0.0 main~4 && mkdir -p api && echo x > api/x && git add api && "
     "GIT_COMMITTER_DATE=2024-01-02T03:05:00Z git commit -q -m 'feat(api): add x'",
     Options(Repo()));
  // The configurations vary tag prefix, paths and history, and the totals may differ between them.
  // Just the agreement of the two commands is checked, so no count has to be kept up to date here.
  for (const std::string config :
       {"release:\n  history: ancestry\n", "release:\n  history: versions\n",
        "release:\n  tag-prefix: api/\n  history: ancestry\n",
        "release:\n  tag-prefix: api/\n  paths: [api]\n  history: ancestry\n", "release:\n  paths: [api]\n"}) {
    dir_.Write("repo/.plix.yaml", config);
    auto check = RunPlix({"commit", "check"}, Options(Repo()));
    auto version = RunPlix({"release", "version", "--format", "json"}, Options(Repo()));
    ASSERT_EQ(version.Status, 0) << version.Err;
    EXPECT_EQ(checkedOf(check.Out), nlohmann::json::parse(version.Out)["commits"]["total"].get<size_t>())
        << config << check.Out << version.Out;
  }
}

TEST_F(CommitCheckTest, ChecksTheRangeAsked) {
  // A range, the status it must give and the end of the report. v1.0.0..main~5 leaves "feat: add
  // paging" alone; main~5 without a start goes back to the first commit and makes two;
  // main~2..main holds the fixup and the revert, which are not judged; v1.0.0..topic has one good
  // header and three bad ones.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string last;
  } cases[] = {
      {{"--range", "v1.0.0..main~5"}, 0, "0 of 1 commit breaks the conventions\n"},
      {{"--range", "main~5"}, 0, "0 of 2 commits break the conventions\n"},
      {{"--range", "main~2..main", "--repository", Repo().string()},
       0,
       "0 of 2 commits break the conventions (2 merge, fixup or revert left alone)\n"},
      {{"--range", "v1.0.0..topic"}, 1, "3 of 4 commits break the conventions\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"commit", "check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = RunPlix(args, Options(Repo()));
    EXPECT_EQ(result.Status, c.status) << testing::PrintToString(c.args) << result.Err;
    EXPECT_THAT(result.Out, testing::EndsWith(c.last)) << testing::PrintToString(c.args);
  }
}

// Merges whose side branch the excluded side reaches in part: the commits
// checked are git's, in git's order. Every header breaks the conventions and
// --strict checks merges too, so the findings list each commit checked.
TEST_F(CommitCheckTest, RangesWithMergesCheckWhatGitLists) {
  // main is root, m1, m2, merge-s2 (tagged mid), m3, m4, merge-side, m5; side leaves at m1 with
  // s1, s2 (tagged v1.0.0), s3, s4; other leaves at m2 with o1 and merge-main. Each commit is one
  // second later than the one before, so the order by date has no ties. For mid..main git lists
  // m5, merge-side, m4, s4, m3, s3: s1 and s2 drop out because mid reaches them, s3 and s4 do not.
  Sh(R"(git init -q -b main merges && cd merges
n=0
c() { n=$((n+1)); export GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z"; git commit -q --allow-empty -m "$1"; }
m() { n=$((n+1)); export GIT_COMMITTER_DATE="2024-01-02T03:04:$(printf %02d $n)Z"; git merge -q --no-ff -m "$1" "$2"; }
c root; c m1
git checkout -q -b side
c s1; c s2; git tag v1.0.0; c s3
git checkout -q main
c m2; m merge-s2 v1.0.0; git tag mid; c m3
git checkout -q side
c s4
git checkout -q main
c m4; m merge-side side; c m5
git checkout -q -b other mid~1
c o1; m merge-main main
git checkout -q main
)",
     Options(dir_.Path()));
  RunOptions options = Options(dir_ / "merges");
  for (const std::string range :
       {"mid..main", "side..main", "main..side", "v1.0.0..other", "^mid main", "^side ^main~3 other", "main", "main~2",
        "other..main", "side..other", "mid^2..mid"}) {
    // The range is one argument here, also when it has several words such as "^mid main", so plix
    // has to split it itself.
    auto result = RunPlix({"commit", "check", "--strict", "--format", "json", "--range", range}, options);
    ASSERT_EQ(result.Err, "") << range;
    std::string hashes;
    for (const auto& finding : nlohmann::json::parse(result.Out)) hashes += finding["hash"].get<std::string>() + "\n";
    // Without quotes the shell splits the range into the words git expects. Comparing the joined
    // text checks the order as well as the set of commits.
    EXPECT_EQ(hashes, Sh("git rev-list " + range, options)) << range;
    // main..side is empty, since main has merged all of side; an empty range must pass with status
    // 0.
    EXPECT_EQ(result.Status, hashes.empty() ? 0 : 1) << range << result.Err;
  }
}

TEST_F(CommitCheckTest, RunErrorsHaveTheirOwnMessage) {
  auto badRange = RunPlix({"commit", "check", "--range", "nope..main"}, Options(Repo()));
  EXPECT_EQ(badRange.Status, 1);
  EXPECT_EQ(badRange.Out, "");
  // Checks just the start, unlike the two messages below that are compared whole.
  EXPECT_THAT(badRange.Err, HasSubstr("error: bad range \"nope..main\""));
  auto badWord = RunPlix({"commit", "check", "--range", "^nope main"}, Options(Repo()));
  EXPECT_EQ(badWord.Status, 1);
  EXPECT_EQ(badWord.Err, "error: bad range \"^nope main\": revision not found\n");
  auto symmetric = RunPlix({"commit", "check", "--range", "main...topic"}, Options(Repo()));
  EXPECT_EQ(symmetric.Status, 1);
  EXPECT_EQ(symmetric.Err, "error: bad range \"main...topic\": symmetric differences (A...B) are not supported\n");

  // This folder contains the repository but is not inside one.
  auto noRepository = RunPlix({"commit", "check"}, Options(dir_.Path()));
  EXPECT_EQ(noRepository.Status, 1);
  EXPECT_THAT(noRepository.Err, HasSubstr("error: repository does not exist"));

  // A shallow clone ends before the range does.
  Sh("git clone -q --depth 2 file://$PWD/repo shallow", Options(dir_.Path()));
  auto shallow = RunPlix({"commit", "check", "--range", "HEAD"}, Options(dir_ / "shallow"));
  EXPECT_EQ(shallow.Status, 1);
  EXPECT_THAT(shallow.Err, HasSubstr("error: the history is shallow: commit "));
  EXPECT_THAT(shallow.Err, HasSubstr("\"git fetch --unshallow --tags\""));

  auto both = RunPlix({"commit", "check", "--range", "main", "--message", "fix: x"}, Options(Repo()));
  EXPECT_EQ(both.Status, 1);
  EXPECT_THAT(both.Err, HasSubstr("error: --range, --message-file and --message cannot be used together"));

  auto format = RunPlix({"commit", "check", "--format", "yaml"}, Options(Repo()));
  EXPECT_EQ(format.Status, 1);
  EXPECT_THAT(format.Err, HasSubstr("invalid value \"yaml\" for --format"));
}

TEST_F(CommitCheckTest, JsonListsEveryFinding) {
  // The range also contains the merge, the fixup and the revert. None of them gives a finding, so
  // three remain, in the order of the text report.
  auto result = RunPlix({"commit", "check", "--format", "json", "--range", "v1.0.0..HEAD"}, Options(Repo()));
  EXPECT_EQ(result.Status, 1) << result.Err;
  auto findings = nlohmann::json::parse(result.Out);
  ASSERT_EQ(findings.size(), 3u) << result.Out;
  // rev-parse ends its output with a line end; the first 40 characters are the full hash.
  EXPECT_EQ(findings[0]["hash"], Sh("git rev-parse topic", Options(Repo())).substr(0, 40));
  EXPECT_EQ(findings[0]["header"], "fix(ui):");
  EXPECT_EQ(findings[0]["rule"], "description");
  EXPECT_EQ(findings[1]["rule"], "type");
  EXPECT_EQ(findings[1]["message"], "unknown type \"feature\" (did you mean \"feat\"?)");
  EXPECT_EQ(findings[2]["header"], "fixed stuff");
  EXPECT_EQ(findings[2]["rule"], "header-format");

  auto clean = RunPlix({"commit", "check", "--range", "main~5", "--format", "json"}, Options(Repo()));
  EXPECT_EQ(clean.Status, 0);
  // A clean range still prints a JSON array, so a program that reads the output needs no special
  // case.
  EXPECT_EQ(clean.Out, "[]\n");
}

TEST_F(CommitCheckTest, MessageFileLeavesOutWhatGitStrips) {
  // Comment lines and the empty lines around them go away first, which leaves "feat(api): add
  // paging" as the header.
  dir_.Write("msg", "# Please enter the commit message\n\nfeat(api): add paging\n\n# Changes:\n#\tfile.txt\n");
  auto good = RunPlix({"commit", "check", "--message-file", (dir_ / "msg").string()}, Options(Repo()));
  EXPECT_EQ(good.Status, 0) << good.Out << good.Err;
  EXPECT_EQ(good.Out, "") << "a message that passes says nothing";

  // This is the line that git puts above the diff for commit -v; the message ends there.
  dir_.Write("cut", "fix: y\n# ------------------------ >8 ------------------------\nfixed stuff\n");
  EXPECT_EQ(RunPlix({"commit", "check", "--message-file", (dir_ / "cut").string()}, Options(Repo())).Status, 0);

  // A custom comment character: "#" starts a line of text then.
  Sh("git config core.commentChar ';'", Options(Repo()));
  // With ";" as comment character the first line goes, "#fixed stuff" becomes the header and
  // fails, and the cut line, now starting with ";", hides the valid "fix: y" below it.
  dir_.Write("semi", "; comment\n#fixed stuff\n; ------------------------ >8 ------------------------\nfix: y\n");
  auto custom = RunPlix({"commit", "check", "--message-file", (dir_ / "semi").string()}, Options(Repo()));
  EXPECT_EQ(custom.Status, 1);
  EXPECT_EQ(custom.Out,
            "#fixed stuff\n    not a conventional header: expected \"type(scope): description\"\n"
            "1 of 1 message breaks the conventions\n");

  // An empty message is git's to refuse.
  dir_.Write("empty", "; nothing\n\n");
  EXPECT_EQ(RunPlix({"commit", "check", "--message-file", (dir_ / "empty").string()}, Options(Repo())).Status, 0);

  auto missing = RunPlix({"commit", "check", "--message-file", (dir_ / "none").string()}, Options(Repo()));
  EXPECT_EQ(missing.Status, 1);
  EXPECT_THAT(missing.Err, HasSubstr("error: open " + (dir_ / "none").string()));
}

TEST_F(CommitCheckTest, PullRequestTitleOnStandardInputOrAsText) {
  RunOptions options = Options(Repo());
  // The value "-" for --message stands for standard input, and the line end that comes with it is
  // not part of the header.
  options.Stdin = "feat(api): add paging (#42)\n";
  auto piped = RunPlix({"commit", "check", "--message", "-"}, options);
  EXPECT_EQ(piped.Status, 0) << piped.Out << piped.Err;

  // The header has an escape character, which could change the colors of a terminal. JSON must
  // give it back unchanged, while the text report below shows it as the four visible characters
  // \x1b.
  options.Stdin = "Update README.md\x1b[31m\n";
  auto bad = RunPlix({"commit", "check", "--message", "-", "--format", "json"}, options);
  EXPECT_EQ(bad.Status, 1);
  auto findings = nlohmann::json::parse(bad.Out);
  ASSERT_EQ(findings.size(), 1u);
  // A message given as text belongs to no commit, so the hash is empty instead of missing.
  EXPECT_EQ(findings[0]["hash"], "");
  EXPECT_EQ(findings[0]["header"], "Update README.md\x1b[31m");

  // Runs outside of any repository: judging a given text does not need one.
  auto text = RunPlix({"commit", "check", "--message", "Update README.md\x1b[31m"}, Options(dir_.Path()));
  EXPECT_EQ(text.Status, 1) << text.Err;
  EXPECT_THAT(text.Out, testing::StartsWith("Update README.md\\x1b[31m\n    not a conventional header"));
}

TEST_F(CommitCheckTest, ConfigurationFileAddsScopeLengthAndTypeRules) {
  dir_.Write("repo/.plix.yaml",
             "commit:\n  scopes: [api, ui]\n  scopes-only: true\n  header-max-length: 25\n"
             "release:\n  types:\n    features: [feat, Feature]\n    fixes: [fix, hotfix]\n    hidden: [ci]\n");
  // A message and the finding it must give; an empty one means that it passes. A scope may be left
  // out even with scopes-only. "uis" is close enough to "ui" for a suggestion, while "db"
  // resembles nothing and gets the whole list. The long header counts 11 characters for
  // "feat(api): " and 19 for the rest, 30 against the limit of 25.
  struct Case {
    std::string message;
    std::string says;
  } cases[] = {
      {"feat(api): add paging", ""},
      {"feat: add paging", ""},
      {"feat(db): add paging", "unknown scope \"db\": expected one of api, ui"},
      {"feat(uis): dark", "unknown scope \"uis\" (did you mean \"ui\"?)"},
      {"feat(api): add paging to lists", "header is 30 characters long, more than 25: shorten the description"},
      // The release section's types, compared without regard to case as the release commands do.
      {"feature: add paging", ""},
      {"HotFix(ui): crash", ""},
      {"ci: cache", ""},
      {"hotfx: crash", "unknown type \"hotfx\" (did you mean \"hotfix\"?)"},
  };
  for (const Case& c : cases) {
    auto result = RunPlix({"commit", "check", "--message", c.message}, Options(Repo()));
    EXPECT_EQ(result.Status, c.says.empty() ? 0 : 1) << c.message << result.Err;
    if (!c.says.empty()) {
      EXPECT_THAT(result.Out, HasSubstr("    " + c.says + "\n")) << c.message;
    }
  }
}

// The hook, installed and run by the real git.
class CommitHookTest : public CommitCheckTest {
 protected:
  // Returns the result and does not expect success, so a test can look at a commit that the hook
  // refuses. The namespace is spelled out because testing::Test has a member named Run, which
  // would be found first.
  RunResult Git(const std::string& script) const { return test::Run("bash", {"-c", script}, Options(Repo())); }
  fs::path Hook() const { return Repo() / ".git/hooks/commit-msg"; }
};

TEST_F(CommitHookTest, RefusesFreeTextAndLetsComposedCommitsThrough) {
  auto installed = RunPlix({"commit", "hook", "install"}, Options(Repo()));
  ASSERT_EQ(installed.Status, 0) << installed.Err;
  EXPECT_EQ(installed.Out, "Installed the commit-msg hook at " + Hook().string() + "\n");

  auto refused = Git("git commit --allow-empty -m 'fixed stuff'");
  EXPECT_NE(refused.Status, 0);
  EXPECT_THAT(refused.Err, HasSubstr("fixed stuff\n    not a conventional header"));
  // The words after "--" go to git. A message composed by plix must pass the hook that plix
  // installs.
  auto composed = RunPlix(
      {"commit", "--type", "fix", "--scope", "ui", "-m", "handle empty input", "--", "--allow-empty"}, Options(Repo()));
  EXPECT_EQ(composed.Status, 0) << composed.Out << composed.Err;
  // With -m git keeps lines that start with "#", so the hook has to cope with such a line in the
  // body, beside the notes, the breaking change and the issue.
  auto full = RunPlix({"commit", "--type", "refactor", "-m", "split", "--notes", "why\n# not a comment for -m",
                       "--breaking", "gone", "--issue", "12", "--", "--allow-empty"},
                      Options(Repo()));
  EXPECT_EQ(full.Status, 0) << full.Out << full.Err;

  // --no-verify skips the hook and puts the bad header into the history; the commits after it must
  // still go through, since the hook judges one message and not the history.
  EXPECT_EQ(Git("git commit -q --allow-empty --no-verify -m 'fixed stuff'").Status, 0);
  // HEAD is "fixed stuff" now, so HEAD~1 is the refactor commit and the header becomes "fixup!
  // refactor: split".
  auto fixup = Git("git commit -q --allow-empty --fixup HEAD~1");
  EXPECT_EQ(fixup.Status, 0) << fixup.Err;
  // The side branch starts at the refactor commit, two below the fixup. Both sides have commits of
  // their own then, and git makes up the merge message itself.
  auto merge =
      Git("git checkout -q -b side HEAD~2 && git commit -q --allow-empty -m 'docs: side' && "
          "git checkout -q main && git merge -q --no-ff --no-edit side");
  EXPECT_EQ(merge.Status, 0) << merge.Err;
  EXPECT_EQ(Sh("git log -1 --format=%s main", Options(Repo())), "Merge branch 'side'\n");
  EXPECT_EQ(Sh("git log -1 --format=%s main^1", Options(Repo())), "fixup! refactor: split\n");
}

TEST_F(CommitHookTest, RunsThePlixOnThePathFirstAndSaysWhenThereIsNone) {
  ASSERT_EQ(RunPlix({"commit", "hook", "install"}, Options(Repo())).Status, 0);
  // A plix first on the PATH is the one the hook runs.
  WriteScript(dir_ / "bin/plix", "#!/bin/sh\necho \"path plix $*\" >&2\nexit 1\n");
  RunOptions options = Options(Repo());
  options.Env["PATH"] = (dir_ / "bin").string() + ":" + std::getenv("PATH");
  auto onPath = test::Run("git", {"commit", "--allow-empty", "-m", "feat: x"}, options);
  EXPECT_NE(onPath.Status, 0);
  EXPECT_THAT(onPath.Err, HasSubstr("path plix commit check --message-file .git/COMMIT_EDITMSG"));

  // Neither on the PATH nor where it was installed from.
  std::string hook = dir_.Read("repo/.git/hooks/commit-msg");
  std::string installed = "installed='" + PlixBinary() + "'";
  ASSERT_THAT(hook, HasSubstr(installed));
  // The path contains a single quote, written as '\'' inside the shell's single quotes, so that
  // the hook's handling of odd paths is checked as well. The shell reads it as
  // /nonexistent/it's/plix.
  hook.replace(hook.find(installed), installed.size(), "installed='/nonexistent/it'\\''s/plix'");
  // The execute bits are needed: git passes over a hook file that is not executable, and the
  // commit would go through.
  dir_.Write("repo/.git/hooks/commit-msg", hook, fs::perms(0755));
  auto none = Git("git commit --allow-empty -m 'feat: x'");
  // A hook that finds no plix refuses the commit; it does not wave it through unchecked.
  EXPECT_NE(none.Status, 0);
  EXPECT_THAT(none.Err, HasSubstr("commit-msg hook: plix is neither on the PATH nor at /nonexistent/it's/plix"));
}

TEST_F(CommitHookTest, InstallIsIdempotentAndKeepsForeignHooks) {
  ASSERT_EQ(RunPlix({"commit", "hook", "install"}, Options(Repo())).Status, 0);
  auto again = RunPlix({"commit", "hook", "install"}, Options(Repo()));
  EXPECT_EQ(again.Status, 0);
  // The second install changes nothing and succeeds, so a setup script can run it each time.
  EXPECT_EQ(again.Out, "The commit-msg hook at " + Hook().string() + " is installed already\n");
  ASSERT_EQ(RunPlix({"commit", "hook", "uninstall"}, Options(Repo())).Status, 0);
  EXPECT_FALSE(fs::exists(Hook()));
  // Removing a hook that is not there is no error either.
  auto nothing = RunPlix({"commit", "hook", "uninstall"}, Options(Repo()));
  EXPECT_EQ(nothing.Status, 0);
  EXPECT_EQ(nothing.Out, "No commit-msg hook at " + Hook().string() + "\n");

  const std::string foreign = "#!/bin/sh\nexit 0\n";
  // A hook that plix did not write: install without --force must refuse and uninstall must not
  // delete it, as the content check after both shows.
  dir_.Write("repo/.git/hooks/commit-msg", foreign, fs::perms(0755));
  auto refused = RunPlix({"commit", "hook", "install"}, Options(Repo()));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr(Hook().string() + " is a commit-msg hook that plix did not write; run with "
                                                       "--force"));
  auto kept = RunPlix({"commit", "hook", "uninstall"}, Options(Repo()));
  EXPECT_EQ(kept.Status, 1);
  EXPECT_EQ(dir_.Read("repo/.git/hooks/commit-msg"), foreign);

  auto forced = RunPlix({"commit", "hook", "install", "--force"}, Options(Repo()));
  EXPECT_EQ(forced.Status, 0) << forced.Err;
  // --force moves the old hook to commit-msg.orig. Uninstall puts it back under its own name and
  // leaves no .orig file behind.
  EXPECT_EQ(dir_.Read("repo/.git/hooks/commit-msg.orig"), foreign);
  EXPECT_THAT(dir_.Read("repo/.git/hooks/commit-msg"), HasSubstr("plix commit check --message-file"));
  auto restored = RunPlix({"commit", "hook", "uninstall"}, Options(Repo()));
  EXPECT_EQ(restored.Status, 0);
  EXPECT_EQ(dir_.Read("repo/.git/hooks/commit-msg"), foreign);
  EXPECT_FALSE(fs::exists(Repo() / ".git/hooks/commit-msg.orig"));
}

TEST_F(CommitHookTest, FindsTheHooksFolderAsGitDoes) {
  // A linked worktree shares the main repository's hooks.
  Sh("git worktree add -q ../linked main~5", Options(Repo()));
  // Hook() points into the main repository, not into the worktree, and that is where the file must
  // appear. The commit below then shows that git runs it for the worktree too.
  auto linked = RunPlix({"commit", "hook", "install"}, Options(dir_ / "linked"));
  EXPECT_EQ(linked.Status, 0) << linked.Err;
  EXPECT_TRUE(fs::exists(Hook()));
  auto refused = test::Run("git", {"commit", "--allow-empty", "-m", "fixed stuff"}, Options(dir_ / "linked"));
  EXPECT_NE(refused.Status, 0);
  EXPECT_THAT(refused.Err, HasSubstr("not a conventional header"));

  // core.hooksPath wins, relative to the work tree.
  Sh("git config core.hooksPath .githooks", Options(Repo()));
  // Runs from another folder on purpose: .githooks has to be resolved from the work tree, not from
  // the working directory.
  auto configured = RunPlix({"commit", "hook", "install", "--repository", Repo().string()}, Options(dir_.Path()));
  EXPECT_EQ(configured.Status, 0) << configured.Err;
  EXPECT_TRUE(fs::exists(Repo() / ".githooks/commit-msg"));
  // The refusal shows that git uses the same folder as plix.
  EXPECT_NE(Git("git commit --allow-empty -m 'fixed stuff'").Status, 0);

  // $GIT_DIR names the repository.
  RunOptions options = Options(dir_.Path());
  // The working directory is no repository, so nothing but this variable can lead plix to one.
  options.Env["GIT_DIR"] = (Repo() / ".git").string();
  Sh("git config --unset core.hooksPath", Options(Repo()));
  // Removes the hook from the start of the test, which the default folder still holds. Otherwise
  // the last check would find that file and say nothing about the install through GIT_DIR. The
  // setting had to go first, since it would send uninstall to .githooks.
  ASSERT_EQ(RunPlix({"commit", "hook", "uninstall"}, Options(dir_ / "linked")).Status, 0);
  auto fromEnv = RunPlix({"commit", "hook", "install"}, options);
  EXPECT_EQ(fromEnv.Status, 0) << fromEnv.Err;
  EXPECT_TRUE(fs::exists(Hook()));
}

TEST_F(CommitCheckTest, CommitKeepsItsFlagsBesideTheNewCommands) {
  // Words that are flag values or after "--" are no sub-commands.
  auto words = RunPlix({"commit", "--type", "fix", "-m", "check", "--", "--allow-empty", "hook"}, Options(Repo()));
  EXPECT_EQ(words.Status, 1) << "git gets \"hook\" as a path";
  auto committed = RunPlix({"commit", "--type", "fix", "-m", "check", "--", "--allow-empty"}, Options(Repo()));
  EXPECT_EQ(committed.Status, 0) << committed.Err;
  // The message "check" reached the commit as its description, with the type in front.
  EXPECT_EQ(Sh("git log -1 --format=%s", Options(Repo())), "fix: check\n");
  auto help = RunPlix({"commit", "check", "--help"}, Options(Repo()));
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out, HasSubstr("--message-file"));
  EXPECT_THAT(help.Out, Not(HasSubstr("--push"))) << "the composer's flags stay its own";
  EXPECT_THAT(help.Out, HasSubstr("--repository"));
}

TEST_F(CommitCheckTest, OneRepositoryFlagFoundAsGitFindsIt) {
  // The global -r before the command, --repository after it, and a sub-folder.
  RunOptions outside = Options(dir_.Path());
  // The place of -r decides its meaning: before "commit" and after "commit check" it names the
  // repository, while for "commit" itself it is the short form of --remote, as the help at the end
  // shows.
  auto global = RunPlix({"-r", Repo().string(), "commit", "check", "--range", "v1.0.0..main~5"}, outside);
  EXPECT_EQ(global.Status, 0) << global.Err;
  EXPECT_EQ(global.Out, "0 of 1 commit breaks the conventions\n");
  auto after = RunPlix({"commit", "check", "-r", Repo().string(), "--range", "v1.0.0..main~5"}, outside);
  EXPECT_EQ(after.Out, global.Out) << after.Err;
  fs::create_directories(Repo() / "src/deep");
  // Allows chore alone, so "feat: add paging" fails once this file is read. The run starts two
  // folders below it and must find it at the top of the repository.
  dir_.Write("repo/.plix.yaml", "commit:\n  types: [chore]\n");
  auto deep = RunPlix({"commit", "check", "--range", "v1.0.0..main~5"}, Options(Repo() / "src/deep"));
  EXPECT_EQ(deep.Status, 1) << deep.Err;
  EXPECT_THAT(deep.Out, HasSubstr("unknown type \"feat\"")) << "the configuration at the top counts too";
  // A relative path counts from the working directory, here the folder that holds repo.
  auto hook = RunPlix({"-r", "repo", "commit", "hook", "install"}, outside);
  EXPECT_EQ(hook.Status, 0) << hook.Err;
  EXPECT_TRUE(fs::exists(Repo() / ".git/hooks/commit-msg"));

  auto help = RunPlix({"commit", "--help"}, outside);
  EXPECT_THAT(help.Out, HasSubstr("      --repository string   Path to the repository in which to execute plix"));
  EXPECT_THAT(help.Out, HasSubstr("  -r, --remote string"));
}

TEST_F(CommitCheckTest, CommitTypesReplaceTheTypesATeamAllows) {
  // The list has the forms an entry may take: a mapping with a description, a plain name and a
  // mapping without description. The release section names deps, which is fine because the team
  // allows it.
  dir_.Write("repo/.plix.yaml",
             "commit:\n  types:\n    - {type: feat, description: a new feature}\n    - fix\n    - type: deps\n"
             "release:\n  types:\n    hidden: [deps]\n");
  // The list takes the place of the built-in types, so docs is unknown now. "release" stays
  // allowed without being listed and ends the list in the message. "dep" is near enough to "deps"
  // for a suggestion.
  struct Case {
    std::string message;
    std::string says;
  } cases[] = {
      {"feat: x", ""},
      {"deps: bump", ""},
      {"release: v1.2.0", ""},  // what "release bump" commits
      {"docs: guide", "unknown type \"docs\": expected one of feat, fix, deps, release"},
      {"dep: bump", "unknown type \"dep\" (did you mean \"deps\"?)"},
  };
  for (const Case& c : cases) {
    auto result = RunPlix({"commit", "check", "--message", c.message}, Options(Repo()));
    EXPECT_EQ(result.Status, c.says.empty() ? 0 : 1) << c.message << result.Err;
    if (!c.says.empty()) {
      EXPECT_THAT(result.Out, HasSubstr("    " + c.says + "\n")) << c.message;
    }
  }
  // The built-in types allow build and ci, and the release section's types.
  dir_.Write("repo/.plix.yaml", "release:\n  types:\n    fixes: [fix, hotfix]\n");
  for (const char* message : {"build: bump the compiler", "ci: cache", "hotfix: crash", "chore: x"}) {
    EXPECT_EQ(RunPlix({"commit", "check", "--message", message}, Options(Repo())).Status, 0) << message;
  }
  // A release type that the team does not allow is an error naming both places.
  dir_.Write("repo/.plix.yaml", "commit:\n  types: [feat, fix]\nrelease:\n  types:\n    fixes: [fix, hotfix]\n");
  // The message itself is fine by either list, so the status can come only from the conflict in
  // the configuration.
  auto refused = RunPlix({"commit", "check", "--message", "fix: x"}, Options(Repo()));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr(".plix.yaml:5:18: type \"hotfix\" in \"types.fixes\" is not one of "
                                     "\"commit.types\" (line 2)"));
}

// The hook judges a message as git records it, whichever way the message
// came and however git cleans it up: a commit it lets through passes
// "commit check --range", and one it refuses (committed with --no-verify) does not.
TEST_F(CommitHookTest, JudgesTheMessageAsGitRecordsIt) {
  ASSERT_EQ(RunPlix({"commit", "hook", "install"}, Options(Repo())).Status, 0);
  // An editor that writes the message above what git put in the file.
  WriteScript(dir_ / "editor",
              "#!/bin/sh\nprintf '%s\\n' \"$TEST_MESSAGE\" > \"$1.new\"\ncat \"$1\" >> \"$1.new\"\n"
              "mv \"$1.new\" \"$1\"\n");
  // Messages whose verdict can depend on the clean-up. "#42 tracking\nfix(ui): crash" has a bad
  // header when -m keeps the first line, but a good one once the line is stripped as a comment.
  // "#123 not conventional" has nothing left after stripping, and git refuses it.
  const std::string messages[] = {
      "feat: add paging",
      "#123 not conventional",
      "#42 tracking\nfix(ui): crash",
      "feat:x",
      "fix: typo\nbody without an empty line",
      "docs: guide\n\n# kept by -m and -F, stripped after an editor",
      "\n\nfeat: empty lines first",
      "chore: x\n\nBreaking change: y",
  };
  // One way to hand a message to git commit. With both editor and file false the message goes in
  // with -m; with editor set no message option is passed, which makes git open the editor.
  struct Way {
    std::string name;
    // Options of git itself, such as -c, have to stand before the word commit.
    std::vector<std::string> args;  // before "commit"'s own; the message follows with -m or -F
    bool editor;
    bool file;
    // Options of the commit command, which go after it.
    std::vector<std::string> commit;
  } ways[] = {
      {"-m", {}, false, false, {}},
      {"-F", {}, false, true, {}},
      {"editor", {}, true, false, {}},
      {"-m --cleanup=verbatim", {}, false, false, {"--cleanup=verbatim"}},
      {"editor --cleanup=verbatim", {}, true, false, {"--cleanup=verbatim"}},
      {"-c commit.cleanup=strip -m", {"-c", "commit.cleanup=strip"}, false, false, {}},
  };
  // Whether a commit was made is read from HEAD, not from an exit status.
  auto head = [&] { return Sh("git rev-parse HEAD", Options(Repo())); };
  for (const Way& way : ways) {
    for (const std::string& message : messages) {
      // Names the way and the message in a failure, which the loops would otherwise leave unclear.
      SCOPED_TRACE(way.name + ": " + message);
      RunOptions options = Options(Repo());
      // Set for each way, but git uses it only when neither -m nor -F is given.
      options.Env["GIT_EDITOR"] = (dir_ / "editor").string();
      options.Env["TEST_MESSAGE"] = message;
      dir_.Write("message", message);
      auto commit = [&](bool verify) {
        std::vector<std::string> args = way.args;
        args.insert(args.end(), {"commit", "--allow-empty", "-q"});
        args.insert(args.end(), way.commit.begin(), way.commit.end());
        if (!verify) args.push_back("--no-verify");
        if (way.file) args.insert(args.end(), {"-F", (dir_ / "message").string()});
        if (!way.editor && !way.file) args.insert(args.end(), {"-m", message});
        return test::Run("git", args, options);
      };
      std::string before = head();
      commit(true);
      // HEAD moved, so the hook accepted the message. The commits pile up on main, which does no
      // harm because the check below looks at the newest one alone.
      bool passed = head() != before;
      if (!passed) {
        // The same message once more without the hook, so that the refused text is recorded just
        // as git cleans it up and can be checked from the history.
        commit(false);
        // Git refuses a message that its clean-up leaves empty, with or without the hook.
        if (head() == before) continue;
      }
      auto checked = RunPlix({"commit", "check", "--range", "HEAD~1..HEAD"}, Options(Repo()));
      // The core of the test: the verdict of the hook on the message file must equal that of the
      // range check on the recorded commit, in both directions. No expected verdict is listed per
      // message, so new messages and ways can be added freely.
      EXPECT_EQ(checked.Status, passed ? 0 : 1) << checked.Out << checked.Err;
    }
  }
}

}  // namespace
}  // namespace plix::test

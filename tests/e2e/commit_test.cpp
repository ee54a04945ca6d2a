/*
 * Runs the built plix program against a throwaway git repository and checks what its commit
 * command asks, prints and hands to git. A test that calls UseRecordingGit puts a fake git first
 * on the PATH; each of its runs leaves a numbered file, which GitCalls reads back as a working
 * directory plus arguments. The other commit runs reach the real git, and the tests then read the
 * history, status or remotes through Git and Sh. Questions are answered on a pseudo-terminal,
 * through Commit or a PtySession the test drives itself, while runs without questions go through
 * RunPlix. The environment in env_ links these parts, so it must be changed before plix is
 * started.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/run.h"

namespace plix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The escape sequence a terminal sends for the down arrow key, used to move the highlight in a
// menu.
const std::string kDown = "\x1b[B";

// What the user types at each of the six questions, in order.
struct Keys {
  // Enter arrives from a terminal as a carriage return, so answers end in \r and not \n. At the
  // type menu a bare Enter takes the highlighted first entry, feat.
  std::string Type = "\r";
  std::string Scope = "\r";
  std::string Description = "add paging\r";
  std::string Issue = "\r";
  // Breaking changes and notes take several lines, and two Enters on empty lines end them. An
  // empty answer is therefore "\r\r", while one with text needs three, as in "old api
  // removed\r\r\r": the first ends the line of text, the other two end the answer.
  std::string Breaking = "\r\r";
  std::string Notes = "\r\r";
};

// A git repository with one commit, and a recording `git` that can be put
// first on the PATH instead of the real one.
class CommitTest : public ::testing::Test {
 protected:
  // Builds the repository with the real git, before any test can put the recording one on the
  // PATH. The branch is named main because the push tests look it up by that name. The folder sub
  // stays empty, and git does not track empty folders, so it does not show up in the status output
  // that a later test compares in full.
  void SetUp() override {
    env_ = GitEnv();
    Sh("git init -q -b main repo && cd repo && mkdir sub && echo one > file.txt && git add file.txt"
       " && git commit -q -m 'chore: start'",
       Options());
    // Names each record after the number of files already in the folder, so the runs become 0, 1,
    // 2 and so on in order. The count is taken before the redirection creates the new file. Fields
    // end in a NUL byte because a commit message may hold newlines. Exiting with 0 makes the
    // commit look successful, so that plix goes on to the push.
    WriteScript(dir_ / "bin/git", R"(#!/bin/bash
calls="$GIT_CALLS"
n=$(ls "$calls" | wc -l)
printf '%s\0' "$PWD" "$@" > "$calls/$n"
exit 0
)");
    fs::create_directories(dir_ / "calls");
  }

  RunOptions Options() const { return RunOptions{.Dir = dir_.Path(), .Env = env_}; }
  fs::path Repo() const { return dir_ / "repo"; }

  // Changes env_ alone, so it affects plix runs started afterwards with that environment. Git
  // builds its environment afresh and still reaches the real git.
  void UseRecordingGit() {
    env_["PATH"] = (dir_ / "bin").string() + ":" + std::getenv("PATH");
    env_["GIT_CALLS"] = (dir_ / "calls").string();
  }

  // Each recorded git run: its working directory, then its arguments.
  std::vector<std::vector<std::string>> GitCalls() const {
    std::vector<std::vector<std::string>> calls;
    // Stops at the first number with no file, which relies on the script numbering its runs from 0
    // without gaps.
    for (int i = 0; fs::exists(dir_ / "calls" / std::to_string(i)); ++i) {
      std::string text = dir_.Read("calls/" + std::to_string(i));
      std::vector<std::string> call;
      // Every field ends in a NUL, so each one found closes a field: "/r\0commit\0" gives "/r" and
      // "commit". An empty argument is kept as an empty string.
      for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        call.push_back(text.substr(start, end - start));
      }
      calls.push_back(call);
    }
    return calls;
  }

  // Runs plix on a terminal in the repository, answering the questions.
  struct Session {
    int Status = -1;
    std::string Screen;
  };
  // Expects all six questions in this order, so args must not contain a flag that answers one of
  // them. Tests that skip a question, or get one asked twice, drive a PtySession themselves.
  Session Commit(const std::vector<std::string>& args, const Keys& keys = {}) {
    RunOptions options{.Dir = Repo(), .Env = env_};
    PtySession pty(PlixBinary(), args, options);
    const std::pair<std::string, std::string> steps[] = {
        {"Type:", keys.Type},
        {"Scope (enter for none):", keys.Scope},
        {"Description (required):", keys.Description},
        {"Issue(s) or Work Item(s):", keys.Issue},
        {"BREAKING CHANGE:", keys.Breaking},
        {"Notes:", keys.Notes},
    };
    // Waits for each question to appear before typing its answer, so that keys do not reach an
    // earlier prompt. The check is an EXPECT because gtest's ASSERT macros need a function that
    // returns void, and this one returns a Session.
    for (const auto& [question, typed] : steps) {
      EXPECT_TRUE(pty.Expect(question)) << "no question " << question << " in:\n" << pty.Output();
      pty.Send(typed);
    }
    Session session;
    session.Status = pty.Wait();
    // Read after Wait, so that it also covers what was printed after the last answer, such as the
    // message, git's own output and the error line.
    session.Screen = pty.Output();
    return session;
  }

  // Runs a shell script in the repository with the real git, whatever UseRecordingGit did to env_.
  // The result keeps the final newline of the output, which is why callers compare with text such
  // as "2\n".
  std::string Git(const std::string& script) const {
    RunOptions options{.Dir = Repo(), .Env = GitEnv()};
    return Sh(script, options);
  }

  TempDir dir_;
  std::map<std::string, std::optional<std::string>> env_;
};

TEST_F(CommitTest, DefaultsGiveAFeatHeaderAndOneGitCommit) {
  UseRecordingGit();
  auto session = Commit({"commit"});
  EXPECT_EQ(session.Status, 0) << session.Screen;
  // The terminal turns each newline of the output into \r\n, so the header is searched for with
  // both characters around it. This also shows that it stands on a line of its own.
  EXPECT_NE(session.Screen.find("\r\nfeat: add paging\r\n"), std::string::npos) << session.Screen;
  auto calls = GitCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{Repo().string(), "commit", "--message", "feat: add paging"}));
}

TEST_F(CommitTest, GitCommandLinesFollowTheFlags) {
  UseRecordingGit();
  const std::string m = "feat: add paging";
  const std::string repo = Repo().string();
  struct Case {
    std::vector<std::string> args;
    // The expected git runs in order, in the form GitCalls returns them: first the working
    // directory, then the arguments. The repository choice shows up as the directory and not as an
    // argument to git.
    std::vector<std::vector<std::string>> want;
  } cases[] = {
      {{"commit", "--add"}, {{repo, "commit", "--all", "--message", m}}},
      {{"cm", "--dry-run", "--add"}, {{repo, "commit", "--dry-run", "--all", "--message", m}}},
      {{"commit", "--push"}, {{repo, "commit", "--message", m}, {repo, "push"}}},
      {{"commit", "--push", "--remote", "origin"}, {{repo, "commit", "--message", m}, {repo, "push", "origin"}}},
      {{"commit", "--push", "--dry-run", "-r", "upstream"},
       {{repo, "commit", "--dry-run", "--message", m}, {repo, "push", "--dry-run", "upstream"}}},
      {{"commit", "-ap"}, {{repo, "commit", "--all", "--message", m}, {repo, "push"}}},
      {{"commit", "--repository", "."}, {{repo, "commit", "--message", m}}},
      {{"commit", "--repository", "sub"}, {{repo + "/sub", "commit", "--message", m}}},
      {{"commit", "--repository", repo + "/sub"}, {{repo + "/sub", "commit", "--message", m}}},
      // The global -r goes before the word "commit"; after it, -r is the remote.
      {{"-r", "sub", "commit", "-p", "-r", "upstream"},
       {{repo + "/sub", "commit", "--message", m}, {repo + "/sub", "push", "upstream"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The folder is emptied for each case, since the script counts its files to number the next
    // run and GitCalls would otherwise return the runs of earlier cases too. It is created again
    // because the script does not create it.
    fs::remove_all(dir_ / "calls");
    fs::create_directories(dir_ / "calls");
    auto session = Commit(c.args);
    EXPECT_EQ(session.Status, 0) << session.Screen;
    EXPECT_EQ(GitCalls(), c.want);
  }
}

TEST_F(CommitTest, EveryAnswerShapesTheMessage) {
  UseRecordingGit();
  Keys keys{
      .Type = kDown + "\r",
      .Scope = "api\r",
      .Description = "\r",  // refused, then asked again below
      .Issue = "?12,#13\r",
      .Breaking = "old api removed\r\r\r",
      .Notes = "first line\rsecond line\r\r\r",
  };
  RunOptions options{.Dir = Repo(), .Env = env_};
  // Driven by hand instead of through Commit, because the description is asked about twice and the
  // help text is checked in the middle of the issue answer.
  PtySession pty(PlixBinary(), {"commit"}, options);
  ASSERT_TRUE(pty.Expect("> feat     | new feature")) << "the first type starts highlighted";
  pty.Send(keys.Type);
  ASSERT_TRUE(pty.Expect("fix      | bug fix"));
  ASSERT_TRUE(pty.Expect("Scope (enter for none):"));
  pty.Send(keys.Scope);
  ASSERT_TRUE(pty.Expect("Description (required):"));
  pty.Send(keys.Description);
  ASSERT_TRUE(pty.Expect("Value is required"));
  pty.Send("handle empty input\r");
  ASSERT_TRUE(pty.Expect("Issue(s) or Work Item(s):"));
  // A question mark typed first shows the help and does not become part of the answer: the issues
  // typed after it end up as "#12, #13".
  pty.Send("?");
  ASSERT_TRUE(pty.Expect("Add multiple issues using a comma as a delimiter."));
  pty.Send("12,#13\r");
  ASSERT_TRUE(pty.Expect("BREAKING CHANGE:"));
  pty.Send(keys.Breaking);
  ASSERT_TRUE(pty.Expect("Notes:"));
  pty.Send(keys.Notes);
  ASSERT_EQ(pty.Wait(), 0) << pty.Output();

  // The notes come before the breaking change although they are asked for last, and the issues
  // close the message. A missing # is added, so "12" becomes "#12", while "#13" stays as it is.
  const std::string message =
      "fix(api): handle empty input\n\nfirst line\nsecond line\n\nBREAKING CHANGE:\n\nold api removed\n\n"
      "Closes: #12, #13";
  auto calls = GitCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{Repo().string(), "commit", "--message", message}));
}

TEST_F(CommitTest, InterruptedPromptFailsWithoutRunningGit) {
  UseRecordingGit();
  // The bytes that Ctrl-C and Ctrl-D send. They are typed at the third question, when a type has
  // already been chosen, to show that a half-answered form prints no message and starts neither
  // the commit nor the push.
  for (std::string interrupt : {"\x03", "\x04"}) {
    RunOptions options{.Dir = Repo(), .Env = env_};
    PtySession pty(PlixBinary(), {"commit", "--push"}, options);
    ASSERT_TRUE(pty.Expect("Type:"));
    pty.Send("\r");
    ASSERT_TRUE(pty.Expect("Scope (enter for none):"));
    pty.Send("\r");
    ASSERT_TRUE(pty.Expect("Description (required):"));
    pty.Send(interrupt);
    EXPECT_EQ(pty.Wait(), 1);
    EXPECT_NE(pty.Output().find("error: interrupt"), std::string::npos) << pty.Output();
    EXPECT_EQ(pty.Output().find("feat:"), std::string::npos) << "no message is printed";
    EXPECT_TRUE(GitCalls().empty());
  }
}

TEST_F(CommitTest, WithoutTerminalFailsAtOnce) {
  UseRecordingGit();
  RunOptions options{.Dir = Repo(), .Env = env_, .Timeout = 20s};
  // Three ways to have no terminal for input: a plain run, a run in a new session and so without a
  // controlling terminal, and one that reads from /dev/null. With --wait, setsid passes on the
  // exit status of the program. In the last case bash takes the argument after the script as $0,
  // which is how the plix path gets in.
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {PlixBinary(), {"commit"}},
           {"setsid", {"--wait", PlixBinary(), "commit"}},
           {"setsid", {"--wait", "bash", "-c", "exec \"$0\" commit < /dev/null", PlixBinary()}},
       }) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto started = std::chrono::steady_clock::now();
    auto result = test::Run(program, args, options);
    // The limit lies below the 20 second timeout of the run, so a plix that sits waiting for an
    // answer fails here even if it ends in the end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "error: cannot ask questions: standard input is not a terminal\n");
    EXPECT_EQ(result.Out, "");
  }
  EXPECT_TRUE(GitCalls().empty());
}

TEST_F(CommitTest, ARelativePathEntryDoesNotChooseTheGitRun) {
  UseRecordingGit();
  // Replaces the absolute entry set by UseRecordingGit. Commit starts plix inside the repository,
  // where ../bin is the folder of the recording git. GIT_CALLS is still set, so a run of that
  // script would leave a record and be noticed.
  env_["PATH"] = "../bin:" + std::string(std::getenv("PATH"));
  auto session = Commit({"commit"});
  EXPECT_TRUE(GitCalls().empty());
  // The real git ran, and had nothing to commit.
  EXPECT_EQ(session.Status, 1);
  EXPECT_NE(session.Screen.find("nothing to commit"), std::string::npos) << session.Screen;
}

TEST_F(CommitTest, HelpShowsOwnRepositoryAndRemoteFlags) {
  auto result = RunPlix({"commit", "--help"}, Options());
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Out.find("Create a new commit using correct conventional commit syntax"), std::string::npos);
  EXPECT_NE(result.Out.find("-r, --remote string"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("    --repository string"), std::string::npos) << result.Out;
  // Within commit, -r belongs to --remote, so --repository has to be listed without a short form.
  EXPECT_EQ(result.Out.find("-r, --repository"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("Conventional Commits: https://"), std::string::npos) << result.Out;
}

TEST_F(CommitTest, RealGitCommitsExactlyTheComposedMessage) {
  Git("echo two >> file.txt && git add file.txt");
  Keys keys{.Scope = "api\r", .Issue = "7\r", .Notes = "why it matters\r\r\r"};
  auto session = Commit({"commit"}, keys);
  ASSERT_EQ(session.Status, 0) << session.Screen;
  // The stored message ends in a newline and git log adds another after the entry, hence the two
  // at the end.
  EXPECT_EQ(Git("git log -1 --format=%B"), "feat(api): add paging\n\nwhy it matters\n\nCloses: #7\n\n");
  EXPECT_EQ(Git("git rev-list --count HEAD"), "2\n");
}

TEST_F(CommitTest, RealGitAddCommitsTrackedChangesOnly) {
  Git("echo two >> file.txt && echo new > untracked.txt");
  auto session = Commit({"commit", "--add"});
  ASSERT_EQ(session.Status, 0) << session.Screen;
  // The change to file.txt was not staged beforehand, so its presence in the commit comes from
  // --add, which plix passes on as --all. That option covers files git already tracks, which
  // leaves untracked.txt alone.
  EXPECT_EQ(Git("git show --name-only --format=%s HEAD"), "feat: add paging\n\nfile.txt\n");
  EXPECT_EQ(Git("git status --porcelain"), "?? untracked.txt\n");
}

TEST_F(CommitTest, RealGitPushesToTheTrackingBranchOrTheNamedRemote) {
  // The -u on the first push makes origin the upstream of main, which gives a later push without a
  // remote name its target. The backup remote starts empty, so whatever it holds at the end came
  // from the push that named it.
  Sh("git init -q --bare origin.git && git init -q --bare backup.git && cd repo"
     " && git remote add origin ../origin.git && git remote add backup ../backup.git"
     " && git push -q -u origin main 2>/dev/null",
     Options());
  Git("echo two >> file.txt");
  auto session = Commit({"commit", "-a", "-p"});
  ASSERT_EQ(session.Status, 0) << session.Screen;
  std::string head = Git("git rev-parse HEAD");
  EXPECT_EQ(Git("git --git-dir=../origin.git rev-parse main"), head);

  Git("echo three >> file.txt");
  session = Commit({"commit", "-a", "-p", "-r", "backup"});
  ASSERT_EQ(session.Status, 0) << session.Screen;
  EXPECT_EQ(Git("git --git-dir=../backup.git rev-parse main"), Git("git rev-parse HEAD"));
  EXPECT_EQ(Git("git --git-dir=../origin.git rev-parse main"), head) << "only the named remote got the push";
}

TEST_F(CommitTest, RealGitNothingToCommitFailsAfterPrintingTheMessage) {
  // With a remote and an upstream in place a push would have somewhere to go, so the failure below
  // comes from the commit.
  Sh("git init -q --bare origin.git && cd repo && git remote add origin ../origin.git"
     " && git push -q -u origin main 2>/dev/null",
     Options());
  std::string before = Git("git rev-parse HEAD");
  auto session = Commit({"commit", "--push"});
  EXPECT_EQ(session.Status, 1);
  auto message = session.Screen.find("\r\nfeat: add paging\r\n");
  auto git = session.Screen.find("nothing to commit");
  auto error = session.Screen.find("error: exit status 1");
  // All three texts must be found before their positions are compared. A missing one gives npos,
  // the largest value, so a missing error line would otherwise pass as coming last.
  ASSERT_NE(message, std::string::npos) << session.Screen;
  ASSERT_NE(git, std::string::npos) << session.Screen;
  ASSERT_NE(error, std::string::npos) << session.Screen;
  EXPECT_LT(message, git);
  EXPECT_LT(git, error);
  EXPECT_EQ(Git("git rev-parse HEAD"), before);
}

TEST_F(CommitTest, FlagsAloneComposeTheMessageWithoutATerminal) {
  Git("echo two >> file.txt && git add file.txt");
  RunOptions options{.Dir = Repo(), .Env = env_, .Stdin = "", .Timeout = 20s};
  // The breaking text has an indented line and a final newline. The message below keeps the indent
  // and the blank line inside, but drops the newline at the end.
  auto result = RunPlix({"commit", "--type", "fix", "--scope", "api", "-m", "handle empty input", "--issue", "12,#13",
                         "--breaking", "old api removed\n\n  migrate with care\n", "--notes", "first\nsecond"},
                        options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string message =
      "fix(api): handle empty input\n\nfirst\nsecond\n\nBREAKING CHANGE:\n\nold api removed\n\n  migrate with care\n\n"
      "Closes: #12, #13";
  // The two extra characters are the newline before the message and the one after it. Only this
  // start is compared, because git's own output may follow.
  EXPECT_EQ(result.Out.substr(0, message.size() + 2), "\n" + message + "\n");
  EXPECT_EQ(Git("git log -1 --format=%B"), message + "\n\n");

  // Type and description are all a commit needs; nothing else is asked.
  Git("echo three >> file.txt");
  result = RunPlix({"cm", "-a", "--type", "docs", "--description", "explain paging"}, options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(Git("git log -1 --format=%B"), "docs: explain paging\n\n");
}

TEST_F(CommitTest, RemoteWithoutPushAndTwoLineAnswersAreRefusedBeforeGitRuns) {
  UseRecordingGit();
  RunOptions options{.Dir = Repo(), .Env = env_, .Stdin = "", .Timeout = 20s};
  const std::string remote =
      "--remote (-r) names the remote to push to and needs --push; to name the repository, use --repository";
  // The two remote cases show that the short and the long form are refused with the same text. In
  // the last one a carriage return counts as a line break too, and the error shows it escaped as
  // \r.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"commit", "-r", "../other", "--type", "fix", "-m", "x"}, remote},
      {{"commit", "--remote", "origin", "--type", "fix", "-m", "x"}, remote},
      {{"commit", "--type", "fix", "-m", "a\rb"}, "invalid value \"a\\rb\" for --description: must be one line"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto result = RunPlix(args, options);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "error: " + message + "\n");
  }
  EXPECT_TRUE(GitCalls().empty());

  // Empty pieces of the issue list name no issue.
  auto result = RunPlix({"commit", "--type", "fix", "-m", "x", "--issue", "12, #13,,  AB-4"}, options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  ASSERT_EQ(GitCalls().size(), 1u);
  EXPECT_EQ(GitCalls()[0].back(), "fix: x\n\nCloses: #12, #13, #AB-4");
}

TEST_F(CommitTest, FlagsLeaveOnlyTheOpenQuestionsToAsk) {
  UseRecordingGit();
  RunOptions options{.Dir = Repo(), .Env = env_};
  // Type, notes and scope are given as flags, which leaves description, issues and breaking change
  // to be asked, still in their usual order.
  PtySession pty(PlixBinary(), {"commit", "--type", "fix", "--notes", "see docs", "--scope", ""}, options);
  ASSERT_TRUE(pty.Expect("Description (required):")) << pty.Output();
  pty.Send("handle it\r");
  ASSERT_TRUE(pty.Expect("Issue(s) or Work Item(s):")) << pty.Output();
  pty.Send("4\r");
  ASSERT_TRUE(pty.Expect("BREAKING CHANGE:")) << pty.Output();
  pty.Send("\r\r");
  ASSERT_EQ(pty.Wait(), 0) << pty.Output();
  // Checked after plix has ended, so the whole screen is covered and not just the part before the
  // first open question.
  for (const char* answered : {"Type:", "Scope", "Notes:"}) {
    EXPECT_EQ(pty.Output().find(answered), std::string::npos) << answered << " was asked:\n" << pty.Output();
  }
  auto calls = GitCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{Repo().string(), "commit", "--message",
                                                "fix: handle it\n\nsee docs\n\nCloses: #4"}));
}

TEST_F(CommitTest, ConfiguredScopesAreOfferedWithAFreeAnswer) {
  UseRecordingGit();
  dir_.Write("repo/.plix.yaml", "commit:\n  scopes: [api, ui, core]\n");
  RunOptions options{.Dir = Repo(), .Env = env_};
  struct Case {
    std::string keys;  // at the scope question
    std::string header;
  } cases[] = {
      {"\r", "feat(api): add paging"},
      {kDown + "\r", "feat(ui): add paging"},
      // Past the last scope: the free answer, which may also be empty.
      {kDown + kDown + kDown + "\r" + "docs site\r", "feat(docs site): add paging"},
      {kDown + kDown + kDown + "\r\r", "feat: add paging"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    fs::remove_all(dir_ / "calls");
    fs::create_directories(dir_ / "calls");
    PtySession pty(PlixBinary(), {"commit", "--type", "feat", "--issue", "", "--breaking", "", "--notes", ""}, options);
    ASSERT_TRUE(pty.Expect("> api")) << pty.Output();
    ASSERT_TRUE(pty.Expect("*OTHER*")) << pty.Output();
    pty.Send(c.keys);
    ASSERT_TRUE(pty.Expect("Description (required):")) << pty.Output();
    pty.Send("add paging\r");
    ASSERT_EQ(pty.Wait(), 0) << pty.Output();
    auto calls = GitCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), c.header);
  }

  // A flag answers with any scope, configured or not.
  fs::remove_all(dir_ / "calls");
  fs::create_directories(dir_ / "calls");
  RunResult result = RunPlix({"commit", "--type", "fix", "--scope", "infra", "-m", "x"}, options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  // Uses at() so that a run without any recorded call fails with an exception instead of reading
  // past the end of the vector.
  EXPECT_EQ(GitCalls().at(0).back(), "fix(infra): x");
}

TEST_F(CommitTest, BadFlagValuesFailBeforeGitRuns) {
  UseRecordingGit();
  RunOptions options{.Dir = Repo(), .Env = env_, .Timeout = 20s};
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--type", "feature", "-m", "x"},
       "error: invalid value \"feature\" for --type: must be one of feat, fix, docs, style, refactor, perf, test, "
       "chore, revert\n"},
      {{"--type", "fix      | bug fix", "-m", "x"},
       "error: invalid value \"fix      | bug fix\" for --type: must be one of feat, fix, docs, style, refactor, "
       "perf, test, chore, revert\n"},
      {{"--type", "fix", "-m", ""}, "error: invalid value \"\" for --description: Value is required\n"},
      {{"--type", "fix", "-m", "two\nlines"},
       "error: invalid value \"two\\nlines\" for --description: must be one line\n"},
      {{"--type", "fix", "-m", "x", "--retry"}, "error: --retry commits the kept message as it is;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args{"commit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = RunPlix(args, options);
    EXPECT_EQ(result.Status, 1);
    // Compares just the start of the error, as long as the expected text, because the --retry case
    // lists its message up to the semicolon.
    EXPECT_EQ(result.Err.substr(0, c.err.size()), c.err) << result.Err;
    EXPECT_EQ(result.Out, "");
  }
  EXPECT_TRUE(GitCalls().empty());
}

TEST_F(CommitTest, ArgumentsAfterDashReachGitCommitOnly) {
  UseRecordingGit();
  RunOptions options{.Dir = Repo(), .Env = env_, .Timeout = 20s};
  // The word before the dashes is dropped. Everything after them goes to git commit unread, behind
  // the message, so even --type there is not taken as a plix flag. The push gets none of it.
  auto result = RunPlix(
      {"commit", "ignored", "--type", "fix", "-m", "x", "-a", "--push", "--", "-S", "--no-verify", "--type"}, options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(GitCalls(), (std::vector<std::vector<std::string>>{
                            {Repo().string(), "commit", "--all", "--message", "fix: x", "-S", "--no-verify", "--type"},
                            {Repo().string(), "push"}}));
}

TEST_F(CommitTest, RealGitNoVerifySkipsARefusingHook) {
  // Git runs this hook with the composed message and gives up the commit when it exits with a
  // non-zero status. The --no-verify option makes git skip it.
  WriteScript(Repo() / ".git/hooks/commit-msg", "#!/bin/sh\necho 'hook: refused' >&2\nexit 1\n");
  Git("echo two >> file.txt");
  RunOptions options{.Dir = Repo(), .Env = env_, .Timeout = 20s};
  auto refused = RunPlix({"commit", "-a", "--type", "fix", "-m", "x"}, options);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("hook: refused"), std::string::npos) << refused.Err;
  auto result = RunPlix({"commit", "-a", "--type", "fix", "-m", "x", "--", "--no-verify"}, options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(Git("git log -1 --format=%s"), "fix: x\n");
}

TEST_F(CommitTest, RealGitRetryCommitsTheKeptMessageAfterARefusal) {
  const fs::path hook = Repo() / ".git/hooks/commit-msg";
  WriteScript(hook, "#!/bin/sh\necho 'hook: refused' >&2\nexit 1\n");
  Git("echo two >> file.txt");
  // Started from a subfolder, while the kept message is expected in the .git folder at the top of
  // the repository.
  RunOptions options{.Dir = Repo() / "sub", .Env = env_, .Timeout = 20s};

  auto retry = RunPlix({"commit", "--retry"}, options);
  EXPECT_EQ(retry.Status, 1);
  EXPECT_NE(retry.Err.find("error: no kept message to retry"), std::string::npos) << retry.Err;
  auto dryRun = RunPlix({"commit", "--dry-run", "--type", "fix", "-m", "x"}, options);
  EXPECT_EQ(dryRun.Status, 1) << "nothing is staged";
  EXPECT_EQ(dryRun.Err.find("--retry"), std::string::npos) << "a dry run keeps no message: " << dryRun.Err;
  EXPECT_FALSE(fs::exists(Repo() / ".git/PLIX_COMMIT_MSG"));

  Keys keys{.Scope = "api\r", .Issue = "7\r", .Breaking = "old flags gone\r\r\r", .Notes = "why\r  it matters\r\r\r"};
  // The hook refuses this commit, so the message built from the answers is written to
  // PLIX_COMMIT_MSG. The file holds exactly the composed text, with the indent in the notes and no
  // newline at the end.
  auto session = Commit({"commit", "--add"}, keys);
  EXPECT_EQ(session.Status, 1);
  EXPECT_NE(session.Screen.find("hook: refused"), std::string::npos) << session.Screen;
  EXPECT_NE(session.Screen.find("error: exit status 1; the message is kept; run 'plix commit --retry' to try again"),
            std::string::npos)
      << session.Screen;
  const std::string message =
      "feat(api): add paging\n\nwhy\n  it matters\n\nBREAKING CHANGE:\n\nold flags gone\n\nCloses: #7";
  EXPECT_EQ(dir_.Read("repo/.git/PLIX_COMMIT_MSG"), message);

  // A dry run, whether git would commit or not, leaves the kept message alone.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"commit", "--dry-run", "--add", "--type", "fix", "-m", "other"},
           {"commit", "--dry-run", "--type", "fix", "-m", "other", "--", "--allow-empty"},
           {"commit", "--dry-run", "--type", "fix", "-m", "other", "--", "no-such-path"}}) {
    auto dry = RunPlix(args, options);
    EXPECT_EQ(dir_.Read("repo/.git/PLIX_COMMIT_MSG"), message) << args.back() << ": " << dry.Err;
  }

  // Still refused: the message stays for the next try.
  retry = RunPlix({"commit", "--retry", "--add"}, options);
  EXPECT_EQ(retry.Status, 1);
  EXPECT_TRUE(fs::exists(Repo() / ".git/PLIX_COMMIT_MSG"));

  // Without the hook the same command succeeds. It prints and commits the kept message, and the
  // file is gone afterwards, so a later --retry cannot commit it a second time.
  fs::remove(hook);
  retry = RunPlix({"commit", "--retry", "--add"}, options);
  ASSERT_EQ(retry.Status, 0) << retry.Err;
  EXPECT_EQ(retry.Out.substr(0, message.size() + 2), "\n" + message + "\n");
  EXPECT_EQ(Git("git log -1 --format=%B"), message + "\n\n");
  EXPECT_FALSE(fs::exists(Repo() / ".git/PLIX_COMMIT_MSG"));
}

TEST_F(CommitTest, RealGitKeepsTheMessageInALinkedWorktreesOwnGitFolder) {
  // A linked worktree has a git folder of its own but shares the hooks of the main repository.
  // That is why the hook is written under Repo() and still stops the commit made in "my tree".
  Git("git worktree add -q '../my tree' -b other");
  std::string gitDir = Sh("git rev-parse --absolute-git-dir", RunOptions{.Dir = dir_ / "my tree", .Env = GitEnv()});
  // Cuts off the newline that ends the output of git rev-parse, which would otherwise become part
  // of the path.
  const fs::path kept = fs::path(gitDir.substr(0, gitDir.size() - 1)) / "PLIX_COMMIT_MSG";
  WriteScript(Repo() / ".git/hooks/commit-msg", "#!/bin/sh\nexit 1\n");
  RunOptions options{.Dir = dir_.Path(), .Env = env_, .Timeout = 20s};
  auto result =
      RunPlix({"commit", "--repository", "my tree", "--type", "fix", "-m", "x", "--", "--allow-empty"}, options);
  EXPECT_EQ(result.Status, 1);
  // The suggested command repeats --repository, since plix was started outside the worktree, and
  // quotes the path because it contains a space.
  EXPECT_NE(result.Err.find("; the message is kept; run 'plix commit --retry --repository \"my tree\"' to try again"),
            std::string::npos)
      << result.Err;
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(Sh("cat '" + kept.string() + "'"), "fix: x");
  EXPECT_FALSE(fs::exists(Repo() / ".git/PLIX_COMMIT_MSG"));

  fs::remove(Repo() / ".git/hooks/commit-msg");
  result = RunPlix({"commit", "--retry", "--repository", "my tree", "--", "--allow-empty"}, options);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(Sh("git log -1 --format=%s", RunOptions{.Dir = dir_ / "my tree", .Env = GitEnv()}), "fix: x\n");
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace plix::test

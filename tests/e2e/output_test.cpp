// Output that cannot be written: a full device ends the run with an error
// and status 1, a reader that has gone ends it quietly.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

using ::testing::HasSubstr;

enum class Sink {
  Full,               // /dev/full: every write fails with ENOSPC
  ClosedPipe,         // a pipe without reader, SIGPIPE at its default
  ClosedPipeIgnored,  // the same with SIGPIPE ignored, as some parents leave it
};

// Runs plix with descriptor fd (1 or 2) going to sink; Out holds what the
// other of the two received.
RunResult RunInto(Sink sink, int fd, const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> environment = ChildEnvironment(options);
  int other[2];
  if (pipe(other) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int target = -1;
    if (sink == Sink::Full) {
      target = open("/dev/full", O_WRONLY);
    } else {
      int closed[2];
      if (pipe(closed) != 0) _exit(125);
      close(closed[0]);
      target = closed[1];
    }
    signal(SIGPIPE, sink == Sink::ClosedPipeIgnored ? SIG_IGN : SIG_DFL);
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(target, fd);
    dup2(other[1], fd == 1 ? 2 : 1);
    for (int unused : {devNull, target, other[0], other[1]}) close(unused);
    ExecChild(PlixBinary(), args, options, std::move(environment));
  }
  close(other[1]);
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + options.Timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{other[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    ssize_t n = read(other[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.Out.append(buffer, static_cast<size_t>(n));
  }
  close(other[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Status = 128 + WTERMSIG(status);
  return result;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sh("git init -q -b main . && echo x > LICENSE && echo root=true > .editorconfig && git add -A && git commit -q -m "
       "'feat: start' && "
       "git tag v1.0.0 && git commit -q --allow-empty -m 'fix: mend' && git tag v1.0.1 && "
       "git commit -q --allow-empty -m 'feat: more'",
       Options());
  }
  RunOptions Options() const {
    return RunOptions{.Dir = dir.Path(), .Env = GitEnv(), .Timeout = std::chrono::seconds(60)};
  }

  TempDir dir;
};

// Every command that writes to standard output.
const std::vector<std::vector<std::string>> writers{
    {"version"},
    {"version", "--short"},
    {"--version"},
    {"version", "-o", "json"},
    {"version", "-o", "yaml"},
    {"--help"},
    {},
    {"help", "release", "changelog"},
    {"release", "changelog", "--help"},
    {"complete", "bash"},
    {"complete", "zsh"},
    {"analyze"},
    {"analyze", "--format", "json"},
    {"analyze", "--format", "sarif"},
    // The findings fail the run quietly; the write error is still told.
    {"analyze", "--fail-on", "warning"},
    {"release", "version"},
    {"release", "changelog"},
    {"release", "changelog", "--all"},
    {"commit", "--dry-run", "--type", "fix", "-m", "x"},
};

std::string Show(const std::vector<std::string>& args) {
  std::string text = "plix";
  for (const auto& arg : args) text += " " + arg;
  return text;
}

TEST_F(OutputTest, AFullDeviceIsAWriteError) {
  for (const auto& args : writers) {
    RunResult result = RunInto(Sink::Full, 1, args, Options());
    EXPECT_EQ(result.Status, 1) << Show(args);
    EXPECT_EQ(result.Out, "error: write error: No space left on device\n") << Show(args);
  }
}

TEST_F(OutputTest, AClosedPipeEndsQuietly) {
  for (const auto& args : writers) {
    // As coreutils do: SIGPIPE ends the run unless it is ignored; then the
    // status says the output is incomplete.
    RunResult killed = RunInto(Sink::ClosedPipe, 1, args, Options());
    EXPECT_EQ(killed.Status, 128 + SIGPIPE) << Show(args);
    EXPECT_EQ(killed.Out, "") << Show(args);
    RunResult ignored = RunInto(Sink::ClosedPipeIgnored, 1, args, Options());
    EXPECT_EQ(ignored.Status, 1) << Show(args);
    EXPECT_EQ(ignored.Out, "") << Show(args);
  }
}

TEST_F(OutputTest, NothingIsCommittedUnderAMessageNotShown) {
  Sh("echo y >> LICENSE", Options());
  std::string before = Sh("git rev-parse HEAD", Options());
  RunResult result = RunInto(Sink::Full, 1, {"commit", "-a", "--type", "fix", "-m", "x"}, Options());
  EXPECT_EQ(result.Status, 1);
  EXPECT_THAT(result.Out, HasSubstr("error: write error: No space left on device; the message is kept"));
  EXPECT_EQ(Sh("git rev-parse HEAD", Options()), before);
}

TEST_F(OutputTest, AFailedErrorStreamStillFailsTheRun) {
  // The group's help goes to standard error; there is nowhere to report.
  RunResult help = RunInto(Sink::Full, 2, {"release"}, Options());
  EXPECT_EQ(help.Status, 1);
  EXPECT_EQ(help.Out, "");
  // A run that writes nothing there is unaffected.
  RunResult version = RunInto(Sink::Full, 2, {"release", "version"}, Options());
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, "v1.1.0-alpha.1\n");
}

}  // namespace
}  // namespace plix::test

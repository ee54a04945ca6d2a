/*
 * Runs real /bin/sh children through Spawn to check signals, deadlines, handle cleanup and
 * descriptor passing, and checks MergeEnvironment on plain lists. The sleeping children print a
 * line first and the test reads it from the pipe, so the script is known to be running before it
 * is signalled or waited for.
 */
#include "base/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/process.h"

namespace plix {
namespace {

// A shell child with its output on a pipe.
Child startShell(const std::string& script) {
  SpawnOptions options;
  options.Path = "/bin/sh";
  options.Argv = {"sh", "-c", script};
  options.Env = Environ();
  options.Out = ChildStdio::Pipe();
  auto child = Spawn(options);
  EXPECT_TRUE(child) << child.error().Text();
  return std::move(*child);
}

// Reads a byte at a time so that nothing past the line feed is consumed; end of file or a read
// error also ends the line.
std::string readLine(UniqueFd& fd) {
  std::string line;
  char c;
  while (read(fd.Get(), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TEST(Child, TerminateKillsAChildThatIgnoresSigterm) {
  // An ignored signal stays ignored across exec.
  Child child = startShell("trap '' TERM; echo ready; exec sleep 30");
  // Once this line arrives the trap is in place, so SIGTERM cannot strike before it is ignored.
  ASSERT_EQ(readLine(child.Out()), "ready");
  auto started = std::chrono::steady_clock::now();
  auto status = child.Terminate(std::chrono::milliseconds(200));
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << WaitStatusText(*status);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Child, WaitStopsAtItsDeadlineAndTheHandleEndsTheChild) {
  pid_t pid;
  {
    Child child = startShell("echo ready; exec sleep 30");
    pid = child.Pid();
    ASSERT_EQ(readLine(child.Out()), "ready");
    auto waited = child.Wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    ASSERT_FALSE(waited);
    EXPECT_EQ(kill(pid, 0), 0) << "still running after the deadline";
  }
  // Signal 0 only probes for the process, and an unreaped zombie would still answer, so a failure
  // here shows the child was reaped too.
  EXPECT_NE(kill(pid, 0), 0) << "ended and reaped with its handle";
  Child quick = startShell("exit 3");
  auto status = quick.Wait(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(status);
  EXPECT_EQ(WaitStatusText(*status), "exit status 3");
}

TEST(Spawn, GivesExtraDescriptorsFromThree) {
  auto first = MakePipe();
  auto second = MakePipe();
  ASSERT_TRUE(first && second);
  SpawnOptions options;
  options.Path = "/bin/sh";
  options.Argv = {"sh", "-c", "echo three >&3; echo four >&4"};
  options.Env = Environ();
  options.ExtraFds = {first->Write.Get(), second->Write.Get()};
  auto child = Spawn(options);
  ASSERT_TRUE(child) << child.error().Text();
  // While this process holds a write end, a child that wrote nothing would leave readLine blocked
  // instead of at end of file.
  first->Write.Reset();
  second->Write.Reset();
  EXPECT_EQ(readLine(first->Read), "three");
  EXPECT_EQ(readLine(second->Read), "four");
  ASSERT_TRUE(child->Wait());
}

TEST(MergeEnvironment, ExtraEntriesReplaceInheritedOnesOfTheSameName) {
  // A=1 goes but AB=2 stays, since the whole name before the equals sign has to match.
  EXPECT_EQ(MergeEnvironment({"A=1", "AB=2", "B=3"}, {"A=4", "C=5"}),
            (std::vector<std::string>{"AB=2", "B=3", "A=4", "C=5"}));
}

}  // namespace
}  // namespace plix

#include "base/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace plix {
namespace {

int reportFd = -1;

void say(const char* text) { (void)!write(reportFd, text, std::char_traits<char>::length(text)); }

// Runs body in a child process; returns what its hooks wrote and how it ended.
std::pair<std::string, int> inChild(const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    reportFd = fds[1];
    body();
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {text, status};
}

TEST(SignalHook, EveryLiveHookRunsLatestFirstThenTheSignalEndsTheProcess) {
  auto [text, status] = inChild([] {
    SignalHook outer([](int) { say("outer"); });
    SignalHook inner([](int) { say("inner,"); });
    {
      SignalHook gone([](int) { say("gone,"); });
    }
    raise(SIGTERM);
  });
  EXPECT_EQ(text, "inner,outer");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(SignalHook, AnIgnoredSignalStaysIgnored) {
  auto [text, status] = inChild([] {
    signal(SIGHUP, SIG_IGN);
    SignalHook hook([](int) { say("ran"); });
    raise(SIGHUP);
    say("lived,");
    SignalHook quit([](int) { say("quit"); }, {SIGQUIT});
    raise(SIGINT);
  });
  EXPECT_EQ(text, "lived,ran");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// A child that waits for a signal, with the default actions back; returns once it waits.
pid_t waitingChild() {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  char byte;
  (void)!read(ready[0], &byte, 1);
  close(ready[0]);
  close(ready[1]);
  return pid;
}

TEST(SignalDeferral, HoldsTheFirstSignalPassesItToTheChildAndMainEndsWithIt) {
  auto [text, status] = inChild([] {
    SignalHook hook([](int) { say("hook ran,"); });
    {
      SignalDeferral deferral;
      // The signal comes while no child runs: the next child started gets it.
      raise(SIGTERM);
      say("alive,");
      pid_t child = waitingChild();
      {
        SignalForward forward(child);
        int childStatus = 0;
        waitpid(child, &childStatus, 0);
        if (WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == SIGTERM) say("child ended,");
      }
      // A second signal only counts; once the owner saw the first, no child gets it.
      raise(SIGINT);
      if (deferral.Caught() == SIGTERM) say("held,");
      pid_t cleanUp = waitingChild();
      {
        SignalForward forward(cleanUp);
        usleep(50000);
        if (waitpid(cleanUp, nullptr, WNOHANG) == 0) say("clean-up runs,");
      }
      kill(cleanUp, SIGKILL);
      waitpid(cleanUp, nullptr, 0);
    }
    Error error = InterruptedError(SIGTERM, "interrupted");
    if (InterruptingSignal(error) == SIGTERM && InterruptingSignal(Error("other")) == 0) EndBySignal(SIGTERM);
  });
  EXPECT_EQ(text, "alive,child ended,held,clean-up runs,");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace plix

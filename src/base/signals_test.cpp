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

}  // namespace
}  // namespace plix

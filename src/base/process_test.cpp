#include "base/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "base/fd.h"
#include "support/run.h"

namespace plix {
namespace {

TEST(RunExecCommand, CapturesStreamsAndRunsInDir) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  auto out = std::make_shared<StringOutStream>();
  auto err = std::make_shared<StringOutStream>();
  IOStreams streams{std::make_shared<StringInStream>("typed"), out, err};
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  for (const std::string& where : {std::string("."), std::string("")}) {
    ASSERT_TRUE(RunExecCommand(streams, "sh", where, {"-c", "pwd; cat; echo oops >&2"}));
  }
  ASSERT_TRUE(RunExecCommand(streams, "pwd", "sub", {}));
  std::filesystem::current_path(cwd);
  std::string here = dir.Path().string();
  EXPECT_EQ(out->Text(), here + "\ntyped" + here + "\n" + here + "/sub\n");
  EXPECT_EQ(err->Text(), "oops\noops\n");
}

TEST(RunExecCommand, ReportsFailures) {
  IOStreams streams{nullptr, std::make_shared<StringOutStream>(), std::make_shared<StringOutStream>()};
  auto failed = RunExecCommand(streams, "sh", "", {"-c", "exit 3"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "exit status 3");
  auto missing = RunExecCommand(streams, "plix-no-such-program", "", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "exec: \"plix-no-such-program\": executable file not found in $PATH");
  auto noDir = RunExecCommand(streams, "true", "/no/such/dir", {});
  ASSERT_FALSE(noDir);
  EXPECT_EQ(noDir.error().Text(), "chdir /no/such/dir: No such file or directory");
}

// The descriptors this process has open, by number.
std::vector<int> openFds() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(dir)) fds.push_back(std::atoi(entry->d_name));
  }
  closedir(dir);
  return fds;
}

TEST(RunExecCommand, FailedStartsLeaveNoDescriptorOpen) {
  test::TempDir dir;
  dir.Write("not-a-program", "text\n", std::filesystem::perms(0755));
  auto piped = [] {
    return IOStreams{std::make_shared<StringInStream>("in"), std::make_shared<StringOutStream>(),
                     std::make_shared<StringOutStream>()};
  };
  auto before = openFds();
  ASSERT_FALSE(before.empty());
  for (int round = 0; round < 3; ++round) {
    EXPECT_FALSE(RunExecCommand(piped(), "plix-no-such-program", "", {}));
    EXPECT_FALSE(RunExecCommand(piped(), "true", "/no/such/dir", {}));
    auto notExecutable = RunExecCommand(piped(), (dir / "not-a-program").string(), "", {});
    ASSERT_FALSE(notExecutable);
    EXPECT_EQ(notExecutable.error().Text(), "cannot start " + (dir / "not-a-program").string() + ": Exec format error");
  }
  // Under a descriptor limit a few above what is open, each pipe of a start
  // in turn is the one that cannot be made. The gaps below the highest open
  // descriptor are filled first, so that the limit alone decides the room.
  int highest = *std::max_element(before.begin(), before.end());
  std::vector<UniqueFd> fillers;
  for (;;) {
    UniqueFd filler(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(filler.Valid());
    if (filler.Get() > highest) break;
    fillers.push_back(std::move(filler));
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int refused = 0;
  for (int room = 0; room < 10; ++room) {
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highest + 1 + room);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto status = RunExecCommand(piped(), "true", "", {});
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!status) {
      EXPECT_EQ(status.error().Text(), "pipe: Too many open files");
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  fillers.clear();
  EXPECT_EQ(openFds(), before);
}

TEST(RunExecCommand, PumpsLargeInputAndOutputTogetherAndLeavesSigpipeAlone) {
  // Test helpers may have ignored SIGPIPE; the default makes a stray one fatal here.
  struct sigaction fatalSigpipe {
  }, saved{};
  fatalSigpipe.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &fatalSigpipe, &saved);
  std::string big(1 << 20, 'x');
  auto out = std::make_shared<StringOutStream>();
  IOStreams echoed{std::make_shared<StringInStream>(big), out, std::make_shared<StringOutStream>()};
  ASSERT_TRUE(RunExecCommand(echoed, "cat", "", {}));
  EXPECT_EQ(out->Text().size(), big.size());
  // A child that reads nothing: the write fails quietly, this process lives on.
  IOStreams unread{std::make_shared<StringInStream>(big), out, std::make_shared<StringOutStream>()};
  ASSERT_TRUE(RunExecCommand(unread, "true", "", {}));
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
}  // namespace plix

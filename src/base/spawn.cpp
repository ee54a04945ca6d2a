#include "base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/platform.h"
#include "base/text.h"

namespace plix {
namespace {

// How long a killed process may take to be reaped before we give up on it.
constexpr std::chrono::milliseconds kKillWait{2000};
// Grace a child gets when its handle goes without having been waited for.
constexpr std::chrono::milliseconds kDropGrace{5000};

// Texts as the NULL-terminated arrays execve takes; built before fork, since
// the child may not allocate.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> texts) : texts_(std::move(texts)) {
    for (auto& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char** Get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

std::string startError(const std::string& path, int error) {
  return "cannot start " + path + ": " + std::strerror(error);
}

// Which step a child failed at, sent back over the status pipe with errno.
enum ChildStep : int { kStdio, kChdir, kExec };

struct ChildFailure {
  int Step = 0;
  int Errno = 0;
};

[[noreturn]] void failInChild(int statusFd, ChildStep step) {
  ChildFailure failure{step, errno};
  (void)!write(statusFd, &failure, sizeof failure);
  _exit(127);
}

// In the child: puts source on target. Sources on a target number were moved
// out of the way first, so that no target overwrites a later source.
bool attachInChild(int source, int target) {
  if (source < 0) return true;
  if (source == target) return fcntl(target, F_SETFD, 0) == 0;
  return dup2(source, target) == target;
}

// Polls for pid's end for at most limit, or until cutShort returns true;
// async-signal-safe.
bool reapWithin(pid_t pid, std::chrono::milliseconds limit, int* status, bool (*cutShort)() = nullptr) {
  long long start = MonotonicMillis();
  long pauseNs = 1000000;
  for (;;) {
    pid_t reaped = waitpid(pid, status, WNOHANG);
    if (reaped == pid) return true;
    if (reaped < 0 && errno != EINTR) return false;
    if (MonotonicMillis() - start >= limit.count() || (cutShort != nullptr && cutShort())) return false;
    timespec pause{0, pauseNs};
    nanosleep(&pause, nullptr);
    if (pauseNs < 20000000) pauseNs *= 2;
  }
}

}  // namespace

int TerminateAndReap(pid_t target, pid_t pid, std::chrono::milliseconds grace, bool (*cutShort)()) noexcept {
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped == pid) return status;
  // Not our child (any more): its id may belong to someone else by now.
  if (reaped < 0) return -1;
  kill(target, SIGTERM);
  if (reapWithin(pid, grace, &status, cutShort)) return status;
  kill(target, SIGKILL);
  if (reapWithin(pid, kKillWait, &status)) return status;
  return -1;
}

std::vector<std::string> MergeEnvironment(std::vector<std::string> inherited, const std::vector<std::string>& extra) {
  for (const std::string& entry : extra) {
    std::string name = entry.substr(0, entry.find('=')) + "=";
    std::erase_if(inherited, [&](const std::string& old) { return old.starts_with(name); });
    inherited.push_back(entry);
  }
  return inherited;
}

std::string WaitStatusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string name = strsignal(WTERMSIG(status));
    if (!name.empty()) name[0] = ToLowerASCII(name[0]);
    return "signal: " + name;
  }
  return "unknown wait status " + std::to_string(status);
}

Error ReplaceProcess(const std::string& path, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env) {
  CStrings cargv(argv), cenv(env);
  execve(path.c_str(), cargv.Get(), cenv.Get());
  return Error(startError(path, errno));
}

Result<Child> Spawn(const SpawnOptions& options) {
  // The child's ends of its three descriptors, and the ends kept here.
  UniqueFd childEnds[3];
  UniqueFd parentEnds[3];
  int sources[3] = {-1, -1, -1};
  const ChildStdio* stdio[3] = {&options.In, &options.Out, &options.Err};
  for (int i = 0; i < 3; ++i) {
    switch (stdio[i]->How) {
      case ChildStdio::Mode::Inherit:
        break;
      case ChildStdio::Mode::Use:
        sources[i] = stdio[i]->Fd;
        break;
      case ChildStdio::Mode::Null: {
        PLIX_TRY(devNull, OpenDevNull());
        childEnds[i] = std::move(devNull);
        sources[i] = childEnds[i].Get();
        break;
      }
      case ChildStdio::Mode::Pipe: {
        PLIX_TRY(pipe, MakePipe());
        bool childReads = i == 0;
        childEnds[i] = std::move(childReads ? pipe.Read : pipe.Write);
        parentEnds[i] = std::move(childReads ? pipe.Write : pipe.Read);
        sources[i] = childEnds[i].Get();
        break;
      }
    }
  }
  // Closed by a successful exec; otherwise the child reports through it.
  PLIX_TRY(status, MakePipe());

  // Every descriptor the child gets, by its number there; made before the
  // fork, since the child may not allocate.
  std::vector<int> childFds(sources, sources + 3);
  childFds.insert(childFds.end(), options.ExtraFds.begin(), options.ExtraFds.end());
  const int fdCount = static_cast<int>(childFds.size());

  CStrings argv(options.Argv), env(options.Env);
  const char* dir = options.Dir.empty() ? nullptr : options.Dir.c_str();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return Fail(startError(options.Path, errno));
  if (pid == 0) {
    int statusFd = status.Write.Get();
    if (options.NewProcessGroup) setpgid(0, 0);
    if (options.ParentDeathSignal != 0) ArrangeParentDeathSignal(parent, options.ParentDeathSignal);
    // Sources that sit on a number some descriptor is given are moved out of
    // the way first, so no placement overwrites a source still to be placed.
    for (int i = 0; i < fdCount; ++i) {
      if (childFds[i] >= 0 && childFds[i] < fdCount && childFds[i] != i) {
        childFds[i] = fcntl(childFds[i], F_DUPFD_CLOEXEC, fdCount);
        if (childFds[i] < 0) failInChild(statusFd, kStdio);
      }
    }
    for (int i = 0; i < fdCount; ++i) {
      if (!attachInChild(childFds[i], i)) failInChild(statusFd, kStdio);
    }
    if (dir != nullptr && chdir(dir) != 0) failInChild(statusFd, kChdir);
    execve(options.Path.c_str(), argv.Get(), env.Get());
    failInChild(statusFd, kExec);
  }
  // Both sides set the group, so that it exists before anyone signals it.
  if (options.NewProcessGroup) setpgid(pid, pid);
  Child child(pid);
  status.Write.Reset();
  for (auto& end : childEnds) end.Reset();

  ChildFailure failure;
  ssize_t n;
  while ((n = read(status.Read.Get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (n != sizeof failure) {
    child.in_ = std::move(parentEnds[0]);
    child.out_ = std::move(parentEnds[1]);
    child.err_ = std::move(parentEnds[2]);
    return child;
  }
  // The child has already ended itself; only reap it.
  (void)child.Wait();
  switch (failure.Step) {
    case kChdir:
      return Fail("chdir " + options.Dir + ": " + std::strerror(failure.Errno));
    case kStdio:
      return Fail("cannot set up the standard streams of " + options.Path + ": " + std::strerror(failure.Errno));
    default:
      return Fail(startError(options.Path, failure.Errno));
  }
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Child::~Child() {
  if (pid_ > 0) (void)Terminate(kDropGrace);
}

Result<int> Child::Wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (pid_ <= 0) return Fail("wait: the process was already waited for");
  int status = 0;
  if (deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (!reapWithin(pid_, std::max(left, std::chrono::milliseconds(0)), &status)) {
      return Fail("process " + std::to_string(pid_) + " did not end in time");
    }
  } else {
    pid_t reaped;
    while ((reaped = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped < 0) {
      pid_ = -1;
      return Fail(std::string("wait: ") + std::strerror(errno));
    }
  }
  pid_ = -1;
  return status;
}

Result<int> Child::Terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return Fail("wait: the process was already waited for");
  int status = TerminateAndReap(pid_, pid_, grace);
  pid_t pid = std::exchange(pid_, -1);
  if (status == -1) return Fail("process " + std::to_string(pid) + " did not end after SIGKILL");
  return status;
}

}  // namespace plix

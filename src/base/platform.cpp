// The Linux and macOS forms of the calls that differ between the two.

#include "base/platform.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef __APPLE__
#include <crt_externs.h>
#include <mach-o/dyld.h>
#include <time.h>
#else
#include <linux/openat2.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "base/fd.h"

#ifndef __APPLE__
extern char** environ;
#endif

namespace plix {

#ifdef __APPLE__
namespace {

// Closes both descriptors of a pair that could not be set up; keeps errno.
int failClosing(int fds[2]) {
  int code = errno;
  close(fds[0]);
  close(fds[1]);
  errno = code;
  return -1;
}

// Sets close-on-exec on both descriptors; closes them when that fails.
int closeOnExec(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) return failClosing(fds);
  }
  return 0;
}

}  // namespace
#endif

Result<std::string> ExecutablePath() {
  std::error_code error;
#ifdef __APPLE__
  char buffer[PATH_MAX];
  uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) != 0) return Fail("cannot find the plix executable");
  auto path = std::filesystem::canonical(buffer, error);
#else
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
  if (error) return Fail("cannot find the plix executable: " + error.message());
  return path.string();
}

Result<std::string> UserCacheDir() {
#ifdef __APPLE__
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home) + "/Library/Caches";
#else
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
    if (cache[0] != '/') return Fail("path in $XDG_CACHE_HOME is relative");
    return std::string(cache);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("neither $XDG_CACHE_HOME nor $HOME are defined");
  return std::string(home) + "/.cache";
#endif
}

char** EnvironmentBlock() {
#ifdef __APPLE__
  return *_NSGetEnviron();
#else
  return environ;
#endif
}

int MakePipeCloseOnExec(int fds[2]) {
#ifdef __APPLE__
  if (pipe(fds) != 0) return -1;
  return closeOnExec(fds);
#else
  return pipe2(fds, O_CLOEXEC);
#endif
}

int MakeSocketPair(int fds[2]) {
#ifdef __APPLE__
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
  if (closeOnExec(fds) != 0) return -1;
  int on = 1;
  for (int i = 0; i < 2; ++i) {
    if (setsockopt(fds[i], SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) return failClosing(fds);
  }
  return 0;
#else
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
#endif
}

ssize_t SendNoSignal(int fd, const void* data, size_t size) {
#ifdef __APPLE__
  return send(fd, data, size, MSG_DONTWAIT);
#else
  return send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
#endif
}

void DiscardPendingSignal(int signal) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
#ifdef __APPLE__
  int taken = 0;
  sigwait(&only, &taken);
#else
  timespec now{0, 0};
  while (sigtimedwait(&only, nullptr, &now) < 0 && errno == EINTR) {
  }
#endif
}

void ArrangeParentDeathSignal(pid_t parent, int signal) {
#ifdef __APPLE__
  pid_t child = getpid();
  pid_t watcher = fork();
  if (watcher != 0) {
    if (getppid() != parent) _exit(127);
    return;
  }
  // The watcher holds none of the child's descriptors, so that it keeps no
  // pipe or socket open past the child.
  for (int fd = 0, limit = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < limit && fd < 65536; ++fd) close(fd);
  timespec pause{0, 100 * 1000 * 1000};
  // Ends with the child (which it was forked from) or after signalling it.
  while (getppid() == child) {
    if (kill(parent, 0) != 0 && errno == ESRCH) {
      kill(child, signal);
      break;
    }
    nanosleep(&pause, nullptr);
  }
  _exit(0);
#else
  prctl(PR_SET_PDEATHSIG, signal);
  // The parent may have ended before the request took effect.
  if (getppid() != parent) _exit(127);
#endif
}

namespace {

/// mmap with every page in place: MAP_POPULATE where there is one, else a
/// request to read the pages ahead.
void* mapWithPages(size_t size, int protection, int flags, int fd) {
#ifdef __APPLE__
  void* memory = mmap(nullptr, size, protection, flags, fd, 0);
  if (memory == MAP_FAILED) return nullptr;
  (void)madvise(memory, size, MADV_WILLNEED);
  return memory;
#else
  void* memory = mmap(nullptr, size, protection, flags | MAP_POPULATE, fd, 0);
  return memory == MAP_FAILED ? nullptr : memory;
#endif
}

}  // namespace

void* MapPopulated(size_t size) { return mapWithPages(size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1); }

const void* MapFileForReading(int fd, size_t size) { return mapWithPages(size, PROT_READ, MAP_PRIVATE, fd); }

namespace {

// The portable walk: one plain name at a time, none of them a link.
int openFolderByParts(int top, const std::string& relative) {
  UniqueFd folder(dup(top));
  if (!folder.Valid()) return -1;
  for (size_t begin = 0; begin <= relative.size();) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      errno = EXDEV;
      return -1;
    }
    UniqueFd next(openat(folder.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) return -1;
    folder = std::move(next);
  }
  return folder.Release();
}

}  // namespace

int OpenFolderBeneath(int top, const std::string& relative) {
#ifndef __APPLE__
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  std::string path = relative.empty() ? "." : relative;
  long fd = syscall(SYS_openat2, top, path.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // ENOSYS: an older kernel; EPERM: a seccomp filter that does not know the call.
  if (errno != ENOSYS && errno != EPERM) return -1;
#endif
  return openFolderByParts(top, relative);
}

}  // namespace plix

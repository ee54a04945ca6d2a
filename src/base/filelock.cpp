#include "base/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "base/oserror.h"

namespace plix {

Result<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds timeout) {
  auto lockPath = path + ".lock";
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    UniqueFd fd(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.Valid()) return SystemError("open", lockPath);
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
      // The holder before us removes the lock file when it is done; a lock on
      // a removed file guards nothing, so start again with the new one.
      struct stat held {
      }, current{};
      if (fstat(fd.Get(), &held) == 0 && stat(lockPath.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
          held.st_dev == current.st_dev) {
        return FileLock(std::move(fd), lockPath);
      }
      continue;
    }
    int code = errno;
    fd.Reset();
    if (code != EWOULDBLOCK && code != EINTR) return SystemError("lock", lockPath, code);
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail("timed out after " + std::to_string(timeout.count()) + " ms waiting for the lock file " + lockPath +
                  " (another login is writing the file)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

FileLock::FileLock(FileLock&& other) noexcept = default;

FileLock::~FileLock() {
  // Removed while still held, so that no one locks the old file after us.
  if (fd_.Valid()) unlink(path_.c_str());
}

}  // namespace plix

#include "awsfiles/replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace plix::awsfiles {
namespace {

std::unexpected<Error> systemError(const std::string& operation, const std::string& path, int code = errno) {
  return Fail(operation + " " + path + ": " + std::strerror(code));
}

}  // namespace

Result<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds timeout) {
  auto lockPath = path + ".lock";
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return systemError("open", lockPath);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before us removes the lock file when it is done; a lock on
      // a removed file guards nothing, so start again with the new one.
      struct stat held {
      }, current{};
      if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
          held.st_dev == current.st_dev) {
        return FileLock(fd, lockPath);
      }
      close(fd);
      continue;
    }
    int code = errno;
    close(fd);
    if (code != EWOULDBLOCK && code != EINTR) return systemError("lock", lockPath, code);
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail("timed out after " + std::to_string(timeout.count()) + " ms waiting for the lock file " + lockPath +
                  " (another login is writing the file)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Removed while still held, so that no one locks the old file after us.
  unlink(path_.c_str());
  close(fd_);
}

}  // namespace plix::awsfiles

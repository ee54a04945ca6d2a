#pragma once

// Replacing a file that other programs read and other logins may write at the
// same time: under an advisory lock, through a temporary file in the same
// folder that is renamed over it, and never leaving the temporary file behind.

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "base/error.h"

namespace plix::awsfiles {

/// An advisory lock (flock) on a lock file beside a file: the file's path with
/// ".lock" appended. Held until the object goes away, which removes the lock
/// file.
class FileLock {
 public:
  /// Waits for the lock until timeout has passed. Error: the lock file's
  /// file-system error, or "timed out after N ms waiting for the lock file
  /// PATH (another login is writing the file)".
  static Result<FileLock> Acquire(const std::string& path, std::chrono::milliseconds timeout);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

}  // namespace plix::awsfiles

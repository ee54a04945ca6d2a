#pragma once

// An advisory lock that processes take before they change a file together.

#include <chrono>
#include <string>

#include "base/error.h"
#include "base/fd.h"

namespace plix {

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
  FileLock(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::string path_;
};

}  // namespace plix

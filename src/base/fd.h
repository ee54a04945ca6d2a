#pragma once

// File descriptors owned by objects, pipes and /dev/null.

#include <utility>

#include "base/error.h"

namespace plix {

/// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  /// Gives up ownership without closing.
  int Release() { return std::exchange(fd_, -1); }
  /// Closes the descriptor held (if any) and takes fd.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// Both ends of a pipe; each closes on exec.
struct Pipe {
  UniqueFd Read;
  UniqueFd Write;
};

Result<Pipe> MakePipe();

/// Opens /dev/null for reading and writing, closing on exec.
Result<UniqueFd> OpenDevNull();

}  // namespace plix

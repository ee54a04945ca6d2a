/*
 * Closes owned descriptors and opens pipes and /dev/null, turning errno into the error's text on
 * failure.
 */
#include "base/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/platform.h"

namespace plix {

void UniqueFd::Reset(int fd) {
  // Resetting to the descriptor already held must not close it, or fd_ would name a closed one.
  if (fd_ >= 0 && fd_ != fd) close(fd_);
  fd_ = fd;
}

Result<Pipe> MakePipe() {
  int fds[2];
  if (MakePipeCloseOnExec(fds) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<UniqueFd> OpenDevNull() {
  int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return Fail(std::string("open /dev/null: ") + std::strerror(errno));
  return UniqueFd(fd);
}

}  // namespace plix

#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plix {
namespace {

Error systemError(const std::string& operation, const std::string& path, int code) {
  return Error(operation + " " + path + ": " + std::strerror(code));
}

}  // namespace

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  // The temporary file sits in the same folder so that the rename cannot
  // cross file systems.
  auto target = std::filesystem::path(path);
  auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(systemError("create temporary file for", path, errno));
  auto fail = [&](const std::string& operation, int code) {
    close(fd);
    unlink(temporary.c_str());
    return Fail(systemError(operation, path, code));
  };
  if (fchmod(fd, mode) != 0) return fail("chmod", errno);
  for (size_t written = 0; written < content.size();) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("write", errno);
  if (close(fd) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    return Fail(systemError("write", path, code));
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    return Fail(systemError("rename", path, code));
  }
  return {};
}

}  // namespace plix

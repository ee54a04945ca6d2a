#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace plix {
namespace {

std::unexpected<Error> systemError(const std::string& operation, const std::string& path, int code) {
  return Fail(operation + " " + path + ": " + std::strerror(code));
}

}  // namespace

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode,
                           std::optional<FileOwner> owner) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + fs::path(path).filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return systemError("create temporary file for", path, errno);
  auto fail = [&](const std::string& operation) {
    int code = errno;
    close(fd);
    unlink(temporary.c_str());
    return systemError(operation, path, code);
  };
  // Only root can give a file to another owner; for everyone else it is already theirs.
  if (owner && fchown(fd, owner->User, owner->Group) != 0 && errno != EPERM) return fail("chown");
  if (fchmod(fd, mode & 07777) != 0) return fail("chmod");
  for (size_t written = 0; written < content.size();) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write");
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("write");
  if (close(fd) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    return systemError("write", path, code);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    return systemError("rename", path, code);
  }
  return {};
}

}  // namespace plix

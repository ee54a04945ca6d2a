#include "base/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "base/fd.h"
#include "base/oserror.h"
#include "base/signals.h"

namespace plix {
namespace {

namespace fs = std::filesystem;

// The temporary file being written, for the signal hook. One file is
// replaced at a time.
char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingSet = 0;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

void removePending(int) {
  if (pendingSet) unlink(pendingPath);
}

/// A temporary file beside a target, removed when the object goes away
/// unless it was renamed over the target, and when a signal ends the process.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target)
      : path_((fs::path(FolderOf(target)) / ("." + fs::path(target).filename().string() + ".XXXXXX")).string()) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    fd_.Reset();
    if (created_ && !renamed_) unlink(path_.c_str());
    pendingSet = 0;
  }

  bool Create() {
    pendingSet = 0;
    hook_.emplace(removePending);
    // The ending signals wait until the handler knows the file's name.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    fd_.Reset(mkostemp(path_.data(), O_CLOEXEC));
    int code = errno;
    if (fd_.Valid() && path_.size() < sizeof pendingPath) {
      std::memcpy(pendingPath, path_.c_str(), path_.size() + 1);
      pendingSet = 1;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = code;
    created_ = fd_.Valid();
    return created_;
  }

  int Fd() const { return fd_.Get(); }

  /// Closes the file; false when a write-back failed.
  bool Close() { return close(fd_.Release()) == 0; }

  bool RenameTo(const std::string& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    renamed_ = true;
    pendingSet = 0;
    return true;
  }

 private:
  std::string path_;
  UniqueFd fd_;
  bool created_ = false;
  bool renamed_ = false;
  std::optional<SignalHook> hook_;
};

/// Makes a rename in the folder durable.
Status syncFolder(const std::string& folder) {
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return SystemError("sync", folder);
  // Some file systems cannot sync a folder; the rename itself stands.
  int result = fsync(fd.Get()) == 0 || errno == EINVAL ? 0 : errno;
  if (result != 0) return SystemError("sync", folder, result);
  return {};
}

}  // namespace

std::string FolderOf(const std::string& path) {
  auto folder = fs::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

bool WriteAll(int fd, std::string_view content) {
  for (size_t written = 0; written < content.size();) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

Result<std::string> ReadAll(int fd, const std::string& path) {
  std::string content;
  // Room for a whole regular file at once, instead of growing it step by step.
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) content.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      auto error = SystemError("read", path, code);
      errno = code;
      return error;
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> ReadFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    int code = errno;
    auto error = SystemError("open", path, code);
    errno = code;
    return error;
  }
  auto content = ReadAll(fd.Get(), path);
  int code = errno;
  fd.Reset();
  errno = code;
  return content;
}

Result<std::optional<std::string>> ReadFileIfPresent(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid() && errno == ENOENT) return std::nullopt;
  if (!fd.Valid()) return SystemError("open", path);
  PLIX_TRY(content, ReadAll(fd.Get(), path));
  return content;
}

Result<std::string> ReadInput(InStream& in) {
  if (in.Fd() < 0) return in.ReadAll();
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in.Fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::string("read standard input: ") + std::strerror(errno));
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

Status CreateFolders(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Fail("mkdir " + folder + ": " + error.message());
  return {};
}

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode,
                           std::optional<FileOwner> owner) {
  TemporaryFile temporary(path);
  // Taken at once, before the temporary file's removal can change errno.
  auto fail = [&](const std::string& operation) { return SystemError(operation, path); };
  if (!temporary.Create()) return fail("create temporary file for");
  // Only root can give a file to another owner; for everyone else it is already theirs.
  if (owner && fchown(temporary.Fd(), owner->User, owner->Group) != 0 && errno != EPERM) return fail("chown");
  if (fchmod(temporary.Fd(), mode & 07777) != 0) return fail("chmod");
  if (!WriteAll(temporary.Fd(), content)) return fail("write");
  if (fsync(temporary.Fd()) != 0) return fail("write");
  if (!temporary.Close()) return fail("write");
  if (!temporary.RenameTo(path)) return fail("rename");
  return syncFolder(FolderOf(path));
}

}  // namespace plix

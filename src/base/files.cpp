#include "base/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <utility>

#include "base/fd.h"
#include "base/oserror.h"
#include "base/signals.h"

namespace plix {
namespace {

namespace fs = std::filesystem;

// The temporary file being written, for the signal hook. One file is
// replaced at a time.
volatile sig_atomic_t pendingFolder = -1;
char pendingName[NAME_MAX + 1];
volatile sig_atomic_t pendingSet = 0;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

void removePending(int) {
  if (pendingSet) unlinkat(pendingFolder, pendingName, 0);
}

/// A temporary file beside the file target of the folder open as folder,
/// removed when the object goes away unless it was renamed over the target,
/// and when a signal ends the process.
class TemporaryFile {
 public:
  TemporaryFile(int folder, const std::string& target) : folder_(folder), target_(target) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    fd_.Reset();
    if (created_ && !renamed_) unlinkat(folder_, name_.c_str(), 0);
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
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && !fd_.Valid(); ++attempt) {
      name_ = fmt::format(".{}.{:06x}", target_.substr(0, NAME_MAX - 16), random() & 0xFFFFFF);
      fd_.Reset(openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd_.Valid() && errno != EEXIST) break;
    }
    int code = errno;
    if (fd_.Valid()) {
      std::memcpy(pendingName, name_.c_str(), name_.size() + 1);
      pendingFolder = folder_;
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

  bool RenameOverTarget() {
    if (renameat(folder_, name_.c_str(), folder_, target_.c_str()) != 0) return false;
    renamed_ = true;
    pendingSet = 0;
    return true;
  }

 private:
  int folder_;
  std::string target_;
  std::string name_;
  UniqueFd fd_;
  bool created_ = false;
  bool renamed_ = false;
  std::optional<SignalHook> hook_;
};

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
  std::string folder = FolderOf(path);
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return SystemError("create temporary file for", path);
  return WriteFileAtomicallyAt(fd.Get(), fs::path(path).filename().string(), content, mode, path, owner);
}

Status WriteFileAtomicallyAt(int folder, const std::string& name, std::string_view content, mode_t mode,
                             const std::string& shown, std::optional<FileOwner> owner) {
  TemporaryFile temporary(folder, name);
  // Taken at once, before the temporary file's removal can change errno.
  auto fail = [&](const std::string& operation) { return SystemError(operation, shown); };
  if (!temporary.Create()) return fail("create temporary file for");
  // Only root can give a file to another owner; for everyone else it is already theirs.
  if (owner && fchown(temporary.Fd(), owner->User, owner->Group) != 0 && errno != EPERM) return fail("chown");
  if (fchmod(temporary.Fd(), mode & 07777) != 0) return fail("chmod");
  if (!WriteAll(temporary.Fd(), content)) return fail("write");
  if (fsync(temporary.Fd()) != 0) return fail("write");
  if (!temporary.Close()) return fail("write");
  if (!temporary.RenameOverTarget()) return fail("rename");
  // Some file systems cannot sync a folder; the rename itself stands.
  if (fsync(folder) != 0 && errno != EINVAL) return SystemError("sync", FolderOf(shown));
  return {};
}

}  // namespace plix

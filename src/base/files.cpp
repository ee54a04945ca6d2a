#include "base/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace plix {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> systemError(const std::string& operation, const std::string& path, int code = errno) {
  return Fail(operation + " " + path + ": " + std::strerror(code));
}

std::string folderOf(const std::string& path) {
  auto folder = fs::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// The temporary file being written, for the signal handler. One file is
// replaced at a time.
char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingSet = 0;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction previousActions[std::size(kEndingSignals)];
bool installed[std::size(kEndingSignals)];

void removePendingAndResend(int signal) {
  if (pendingSet) unlink(pendingPath);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
  }
  // Ends the process as the signal would have (or runs the handler that was
  // there before), once this handler returns.
  raise(signal);
}

/// A temporary file beside a target, removed when the object goes away
/// unless it was renamed over the target, and when a signal ends the process.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target)
      : path_((fs::path(folderOf(target)) / ("." + fs::path(target).filename().string() + ".XXXXXX")).string()) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !renamed_) unlink(path_.c_str());
    uninstall();
  }

  bool Create() {
    install();
    // The ending signals wait until the handler knows the file's name.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    int code = errno;
    if (fd_ >= 0 && path_.size() < sizeof pendingPath) {
      std::memcpy(pendingPath, path_.c_str(), path_.size() + 1);
      pendingSet = 1;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = code;
    created_ = fd_ >= 0;
    return created_;
  }

  int Fd() const { return fd_; }

  /// Closes the file; false when a write-back failed.
  bool Close() { return close(std::exchange(fd_, -1)) == 0; }

  bool RenameTo(const std::string& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    renamed_ = true;
    pendingSet = 0;
    return true;
  }

 private:
  void install() {
    pendingSet = 0;
    struct sigaction action {};
    action.sa_handler = removePendingAndResend;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction current {};
      sigaction(kEndingSignals[i], nullptr, &current);
      // An ignored signal stays ignored: it ends nothing.
      if (current.sa_handler == SIG_IGN) continue;
      sigaction(kEndingSignals[i], &action, &previousActions[i]);
      installed[i] = true;
    }
    guarding_ = true;
  }

  void uninstall() {
    if (!guarding_) return;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed[i]) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
      installed[i] = false;
    }
    pendingSet = 0;
  }

  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool renamed_ = false;
  bool guarding_ = false;
};

/// False, with errno set, when a write fails.
bool writeAll(int fd, std::string_view content) {
  for (size_t written = 0; written < content.size();) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

/// Makes a rename in the folder durable.
Status syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return systemError("sync", folder);
  // Some file systems cannot sync a folder; the rename itself stands.
  int result = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  if (result != 0) return systemError("sync", folder, result);
  return {};
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("open " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail("read " + path + ": " + std::strerror(errno));
  return text.str();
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
  auto fail = [&](const std::string& operation) { return systemError(operation, path); };
  if (!temporary.Create()) return fail("create temporary file for");
  // Only root can give a file to another owner; for everyone else it is already theirs.
  if (owner && fchown(temporary.Fd(), owner->User, owner->Group) != 0 && errno != EPERM) return fail("chown");
  if (fchmod(temporary.Fd(), mode & 07777) != 0) return fail("chmod");
  if (!writeAll(temporary.Fd(), content)) return fail("write");
  if (fsync(temporary.Fd()) != 0) return fail("write");
  if (!temporary.Close()) return fail("write");
  if (!temporary.RenameTo(path)) return fail("rename");
  return syncFolder(folderOf(path));
}

}  // namespace plix

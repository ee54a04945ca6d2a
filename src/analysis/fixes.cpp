#include "analysis/fixes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>

#include "analysis/oserror.h"
#include "analysis/paths.h"
#include "base/text.h"

namespace plix::analysis {
namespace {

// A directory descriptor that is closed on every way out.
class DirFd {
 public:
  explicit DirFd(int fd) : fd_(fd) {}
  ~DirFd() {
    if (fd_ >= 0) close(fd_);
  }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Status writeAll(int fd, const std::string& content) {
  size_t written = 0;
  while (written < content.size()) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemErrorText(errno));
    if (n == 0) return Fail(SystemErrorText(EIO));
    written += static_cast<size_t>(n);
  }
  return {};
}

// Writes content to a new temporary file in dir and links it to name, which
// fails when anything, a dangling symbolic link included, already has that
// name. Returns whether the file was created; errno-style failures as errors.
Result<bool> createWhole(int dir, const std::string& name, const std::string& content) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = fmt::format(".{}.plix-{:016x}", name, random());
    fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return Fail(SystemErrorText(errno));
  }
  if (fd < 0) return Fail(SystemErrorText(EEXIST));
  Status written = writeAll(fd, content);
  if (close(fd) != 0 && written) written = Fail(SystemErrorText(errno));
  Result<bool> created = true;
  if (!written) {
    created = Fail(written.error());
  } else if (linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) {
    if (errno == EEXIST) {
      created = false;
    } else {
      created = Fail(SystemErrorText(errno));
    }
  }
  unlinkat(dir, temp.c_str(), 0);
  return created;
}

}  // namespace

AppliedFixes ApplyFixes(const std::string& path, const std::vector<FileFix>& fixes) {
  AppliedFixes applied;
  if (fixes.empty()) return applied;
  std::string root = path.empty() ? "." : path;
  DirFd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    applied.Outcome = Fail(fmt::format("open {}: {}", EscapeControls(root), SystemErrorText(errno)));
    return applied;
  }
  std::set<std::string> done;
  for (const FileFix& fix : fixes) {
    if (!done.insert(fix.Name).second) continue;
    std::string shown = EscapeControls(JoinPath(path, fix.Name));
    // Fixes create files at the root only; a name that leads elsewhere is refused.
    if (fix.Name.empty() || fix.Name.find('/') != std::string::npos || fix.Name == "." || fix.Name == "..") {
      applied.Skipped.push_back(
          fmt::format("Skipped {}: not a file name at the repository root", EscapeControls(fix.Name)));
      continue;
    }
    // A text file ends with a line break; the fix content has none.
    auto created = createWhole(dir.get(), fix.Name, fix.Content + "\n");
    if (!created) {
      applied.Outcome = Fail(created.error().Wrap("create " + shown));
      break;
    }
    if (!*created) {
      applied.Skipped.push_back(fmt::format("Skipped {}: the file already exists", shown));
      continue;
    }
    applied.Written.push_back(fix.Name);
  }
  return applied;
}

Status WriteApplied(const std::string& path, const AppliedFixes& applied, bool listWritten, OutStream& out,
                    OutStream& errOut) {
  for (const std::string& name : listWritten ? applied.Written : std::vector<std::string>{}) {
    out.Write(fmt::format("Wrote {}\n", EscapeControls(JoinPath(path, name))));
  }
  for (const std::string& line : applied.Skipped) errOut.Write(line + "\n");
  return applied.Outcome;
}

}  // namespace plix::analysis

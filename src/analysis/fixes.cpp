#include "analysis/fixes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>

#include "analysis/paths.h"
#include "base/fd.h"
#include "base/files.h"
#include "base/oserror.h"
#include "base/text.h"

namespace plix::analysis {
namespace {

// Writes content to a new temporary file in dir and links it to name, which
// fails when anything, a dangling symbolic link included, already has that
// name. Returns whether the file was created; errno-style failures as errors.
Result<bool> createWhole(int dir, const std::string& name, const std::string& content) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
    temp = fmt::format(".{}.plix-{:016x}", name, random());
    fd.Reset(openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid() && errno != EEXIST) return Fail(SystemErrorText(errno));
  }
  if (!fd.Valid()) return Fail(SystemErrorText(EEXIST));
  Status written = WriteAll(fd.Get(), content) ? Status() : Fail(SystemErrorText(errno));
  if (close(fd.Release()) != 0 && written) written = Fail(SystemErrorText(errno));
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
  UniqueFd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) {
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
    auto created = createWhole(dir.Get(), fix.Name, fix.Content + "\n");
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

/*
 * Stores a single commit message as a file in the git folder, so that a failed commit can be tried
 * again with it. Keeping, reading and forgetting each find that folder anew from dir, so no state
 * is held between calls, and a newly kept message replaces the former one.
 */
#include "cmd/commit/keptmessage.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/text.h"

namespace plix::cmd::commit {
namespace {

namespace fs = std::filesystem;

const char kKeptMessageFile[] = "PLIX_COMMIT_MSG";

}  // namespace

Result<std::string> findGitDir(const std::string& dir) {
  std::error_code error;
  // The folder must exist. Symbolic links are resolved here, so the walk below climbs the real
  // parent folders.
  fs::path start = fs::canonical(dir.empty() ? "." : dir, error);
  if (error) return Fail("cannot find the git folder of " + dir + ": " + error.message());
  // git itself honours GIT_DIR before looking for ".git", relative to where it runs.
  if (const char* gitDir = std::getenv("GIT_DIR"); gitDir && *gitDir) return (start / gitDir).string();
  for (fs::path folder = start;; folder = folder.parent_path()) {
    fs::path dotGit = folder / ".git";
    if (fs::is_directory(dotGit, error)) return dotGit.string();
    if (fs::is_regular_file(dotGit, error)) {
      PLIX_TRY(text, ReadFile(dotGit.string()));
      std::string_view line = TrimSpace(text);
      if (!line.starts_with("gitdir:")) return Fail("not a git folder reference: " + dotGit.string());
      line.remove_prefix(std::string_view("gitdir:").size());
      // A relative reference counts from the folder of the .git file, and an absolute one replaces
      // it in the join: in /w/sub, "gitdir: ../.git/modules/sub" gives /w/.git/modules/sub.
      return (folder / TrimSpace(line)).lexically_normal().string();
    }
    // The root is its own parent, so without this stop, made after the root was tried too, the
    // loop would not end.
    if (folder == folder.root_path()) break;
  }
  return Fail("not a git repository (or any of the parent folders): " + start.string());
}

Result<std::string> keptMessagePath(const std::string& dir) {
  PLIX_TRY(gitDir, findGitDir(dir));
  return (fs::path(gitDir) / kKeptMessageFile).string();
}

Status keepMessage(const std::string& dir, const std::string& message) {
  PLIX_TRY(path, keptMessagePath(dir));
  return WriteFileAtomically(path, message, 0644);
}

Result<std::string> readKeptMessage(const std::string& dir) {
  PLIX_TRY(path, keptMessagePath(dir));
  std::error_code error;
  if (!fs::exists(path, error)) return Fail("no kept message to retry: " + path + " does not exist");
  return ReadFile(path);
}

Status forgetKeptMessage(const std::string& dir) {
  auto path = keptMessagePath(dir);
  // Without a git folder there is nothing kept to remove.
  if (!path) return {};
  // A file that is already missing counts as removed.
  if (unlink(path->c_str()) != 0 && errno != ENOENT) {
    return Fail("remove " + *path + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace plix::cmd::commit

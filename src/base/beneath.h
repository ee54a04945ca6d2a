#pragma once

// Files that a repository's own content names (its .plix.yaml, the links
// committed in its tree), found and written beneath the top of its working
// tree: neither a name nor a link can lead a write outside the tree or into
// one of git's folders, whose hooks git would run.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace plix {

/// Checks a path that a repository's file names: not empty, relative, and
/// without "." or ".." parts. The error says what is wrong.
Status CheckRepositoryPath(std::string_view path);

/// A folder nothing may be written in, and how errors name it.
struct GuardedFolder {
  std::string Path;  // absolute
  std::string What;  // "the git folder"
};

/// A regular file found beneath a working tree, or the place of a new one.
/// It is read and written through the descriptor of the folder that was
/// checked: its path is never resolved again.
class TreeFile {
 public:
  /// Where the file is with every link resolved: relative to the top for a
  /// file in the tree (what "git add" takes), else absolute.
  const std::string& Path() const { return path_; }
  bool Exists() const { return exists_; }

  /// The content; empty for a file not there yet.
  Result<std::string> Read() const;
  /// Replaces the file atomically (a temporary file renamed over it in its
  /// folder), keeping its permissions; creates the folders missing on the way.
  Status Write(std::string_view content) const;
  /// Removes the file (to take back one this run made).
  Status Remove() const;

 private:
  friend class WorkTree;
  std::shared_ptr<UniqueFd> folder_;  // the deepest folder that exists
  std::vector<std::string> missing_;  // the folders below it to create
  std::string name_;
  std::string path_;
  bool exists_ = false;
  mode_t mode_ = 0;
};

/// The top of a working tree, open, with the folders that are never written.
class WorkTree {
 public:
  /// Opens the folder top; nothing will be written in guarded.
  static Result<WorkTree> Open(const std::string& top, const std::vector<GuardedFolder>& guarded);

  /// Opens the working tree at repository (its top), guarding what git
  /// names its git folder, common folder (of linked worktrees) and hooks
  /// folder (core.hooksPath).
  static Result<WorkTree> OpenRepository(const std::string& repository);

  /// Finds the file at relative, a path from the top that a repository's file
  /// names, one part at a time: each link is followed and every step must
  /// stay beneath the top and out of the guarded folders. A missing last part
  /// (or missing folders before it) is a file to create.
  Result<TreeFile> Find(std::string_view relative) const;

  /// Finds a file the user named (on the command line): relative to the
  /// current folder or absolute, with the meaning it has for the shell. A
  /// path into the working tree is then found as Find does, since links in
  /// the tree are the repository's; one outside it is the user's own. Either
  /// way it never leads into a guarded folder.
  Result<TreeFile> FindGiven(const std::string& path) const;

  /// Creates the file name at the top with content, whole or not at all,
  /// when nothing has that name there, not even a dangling link: true when
  /// it was created, false when something had the name.
  Result<bool> CreateNew(const std::string& name, std::string_view content) const;

 private:
  struct Guard {
    std::string Path;  // lower case, without a trailing slash
    std::string What;
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
  };
  WorkTree() = default;
  Status checkFolder(int fd, const std::string& shown) const;
  Status checkPath(const std::string& absolute) const;

  std::shared_ptr<UniqueFd> top_;
  std::string given_;  // the top as named, absolute
  std::string real_;   // the top with every link resolved
  std::vector<Guard> guards_;
};

}  // namespace plix

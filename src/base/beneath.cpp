/*
 * Resolves a path to a regular file, or to the place of a new one, and ties the result to an open
 * folder descriptor, so that later reads and writes do not depend on the path still meaning the
 * same. A tree is opened first with its guarded folders; a lookup then walks the path itself, part
 * by part, following links by hand and checking each folder it opens. Guards are matched by device
 * and inode for folders that exist, and by lower-case path for those that do not. The file object
 * makes missing folders only when it is written.
 */
#include "base/beneath.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <random>

#include "base/ascii.h"
#include "base/files.h"
#include "base/oserror.h"
#include "base/platform.h"
#include "base/process.h"
#include "base/text.h"

namespace plix {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;
constexpr std::string_view kLeadsOut = "leads out of the repository's working tree";
constexpr std::string_view kNulByte = "a NUL character is not allowed in a path";

// "a//./b/" gives "a" and "b". A ".." part is kept, because only the walk in Find knows which
// folder it leads back to.
std::vector<std::string> partsOf(std::string_view path) {
  std::vector<std::string> parts;
  for (const std::string& part : Split(path, "/")) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

// Whether path is folder or lies in it, both absolute and in lower case.
bool within(std::string_view path, std::string_view folder) {
  // With folder "/t/.git", "/t/.git/hooks" lies within but "/t/.github" does not, because the byte
  // after the prefix must be a slash. The size test keeps that index in range.
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() &&
                            (folder.ends_with('/') || path[folder.size()] == '/'));
}

// The mask can be read only by setting it, so the old value is put back at once. A mask of 022
// gives 0644.
mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// Looks at the text alone and never at the file system, so links are left to Find. Empty parts
// pass, which allows a trailing slash as in "packages/api/".
Status CheckRepositoryPath(std::string_view path) {
  if (path.empty()) return Fail("an empty path");
  if (path.find('\0') != std::string_view::npos) return Fail(std::string(kNulByte));
  if (path.front() == '/') return Fail("an absolute path is not allowed; name it from the top of the repository");
  for (const std::string& part : Split(path, "/")) {
    if (part == "." || part == "..") {
      return Fail(fmt::format("a {} part is not allowed; name the path from the top of the repository", Quote(part)));
    }
  }
  return {};
}

Result<std::string> TreeFile::Read() const {
  if (!exists_ || !missing_.empty()) return std::string();
  // O_NOFOLLOW applies to the last part: if the file was replaced by a link since it was found,
  // the open fails instead of reading the link's target.
  UniqueFd fd(openat(folder_->Get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return SystemError("open", path_);
  return ReadAll(fd.Get(), path_);
}

Status TreeFile::Write(std::string_view content) const {
  int folder = folder_->Get();
  UniqueFd created;
  for (const std::string& part : missing_) {
    // A folder that has appeared since the lookup is accepted here; the open below then insists
    // that it is a real folder and not a link.
    if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) return SystemError("mkdir", path_);
    UniqueFd next(openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) return SystemError("mkdir", path_);
    created = std::move(next);
    // Each missing folder is made and opened relative to the one before, so the descriptor moves
    // down one level per round and ends at the file's own folder.
    folder = created.Get();
  }
  return WriteFileAtomicallyAt(folder, name_, content, exists_ ? mode_ : newFileMode(), path_);
}

Status TreeFile::Remove() const {
  // The folders Write made go too, when nothing else came into them.
  std::vector<UniqueFd> folders;
  int folder = folder_->Get();
  for (const std::string& part : missing_) {
    UniqueFd next(openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // When one of the folders is not there, the file cannot be there either, so there is nothing
    // left to remove.
    if (!next.Valid()) return errno == ENOENT ? Status() : SystemError("remove", path_);
    folder = next.Get();
    folders.push_back(std::move(next));
  }
  if (unlinkat(folder, name_.c_str(), 0) != 0 && errno != ENOENT) return SystemError("remove", path_);
  // Goes from the deepest folder up, since a folder must be empty to be removed. The first one
  // that cannot be removed ends the loop, as it keeps its parents from being empty. folder_ itself
  // existed before and stays.
  for (size_t i = missing_.size(); i-- > 0;) {
    int parent = i == 0 ? folder_->Get() : folders[i - 1].Get();
    if (unlinkat(parent, missing_[i].c_str(), AT_REMOVEDIR) != 0) break;
  }
  return {};
}

Result<WorkTree> WorkTree::Open(const std::string& top, const std::vector<GuardedFolder>& guarded) {
  WorkTree tree;
  std::error_code error;
  std::string named = top.empty() ? "." : top;
  tree.given_ = fs::absolute(named, error).lexically_normal().string();
  // Both forms of the top are kept: FindGiven compares a typed path with either, while absolute
  // links and guards are compared with the resolved one.
  tree.real_ = fs::canonical(named, error).string();
  if (error) return Fail(fmt::format("open {}: {}", named, SystemErrorText(error.value())));
  while (tree.given_.size() > 1 && tree.given_.ends_with('/')) tree.given_.pop_back();
  tree.top_ = std::make_shared<UniqueFd>(open(tree.real_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!tree.top_->Valid()) return SystemError("open", named);
  for (const GuardedFolder& folder : guarded) {
    Guard guard{.What = folder.What};
    // Resolves as much of the path as exists, so a guarded folder that is not there yet still gets
    // a path that checkPath can compare.
    fs::path real = fs::weakly_canonical(folder.Path, error);
    guard.Path = ToLowerASCII(error ? fs::path(folder.Path).lexically_normal().string() : real.string());
    while (guard.Path.size() > 1 && guard.Path.ends_with('/')) guard.Path.pop_back();
    struct stat info {};
    // stat follows links, so the recorded identity is that of the folder a link leads to.
    if (stat(folder.Path.c_str(), &info) == 0) {
      guard.Exists = true;
      guard.Device = info.st_dev;
      guard.Inode = info.st_ino;
    }
    tree.guards_.push_back(std::move(guard));
  }
  return tree;
}

Result<WorkTree> WorkTree::OpenRepository(const std::string& repository) {
  auto out = std::make_shared<StringOutStream>();
  auto err = std::make_shared<StringOutStream>();
  IOStreams streams{.In = nullptr, .Out = out, .ErrOut = err};
  if (auto asked = RunExecCommand(
          streams, "git", repository,
          {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir", "--git-path", "hooks"});
      !asked) {
    std::string reason(TrimSpace(err->Text()));
    return Fail("cannot find the git folders: " + (reason.empty() ? asked.error().Text() : reason));
  }
  std::vector<std::string> lines = Split(TrimSpace(out->Text()), "\n");
  // One line is expected for each of the three folders asked for; any other number would pair a
  // guard with the wrong path.
  if (lines.size() != 3) return Fail("cannot find the git folders: git rev-parse answered " + Quote(out->Text()));
  return Open(repository, {{lines[0], "the git folder"}, {lines[1], "the git folder"}, {lines[2], "the hooks folder"}});
}

Status WorkTree::checkFolder(int fd, const std::string& shown) const {
  struct stat info {};
  if (fstat(fd, &info) != 0) return SystemError("stat", shown);
  for (const Guard& guard : guards_) {
    // Device and inode identify the folder itself, so it is recognised under whatever name or link
    // it was reached.
    if (guard.Exists && guard.Device == info.st_dev && guard.Inode == info.st_ino) {
      return Fail("leads into " + guard.What);
    }
  }
  return {};
}

Status WorkTree::checkPath(const std::string& absolute) const {
  // Compared without case: a file system may ignore it, and the names
  // differ in case only for a name that tries to slip past this.
  std::string path = ToLowerASCII(absolute);
  for (const Guard& guard : guards_) {
    if (within(path, guard.Path)) return Fail("leads into " + guard.What);
  }
  return {};
}

// Keeps the parts still to walk in a queue and the folders already entered on a stack. A link puts
// the parts of its target at the front of the queue: for "CHANGES.md" linked to "docs/CHANGES.md",
// the queue becomes "docs", "CHANGES.md" and the walk goes on from the link's own folder. The
// file's fields are filled in on the way, and the folder is then opened again and compared before
// the result is returned.
Result<TreeFile> WorkTree::Find(std::string_view relative) const {
  if (relative.empty()) return Fail("an empty path");
  // The system calls would end the name at a NUL byte, and name another file.
  if (relative.find('\0') != std::string_view::npos) return Fail(std::string(kNulByte));
  std::deque<std::string> pending;
  auto follow = [&](std::string_view path) {
    std::vector<std::string> parts = partsOf(path);
    pending.insert(pending.begin(), parts.begin(), parts.end());
  };
  if (relative.front() == '/') {
    return Fail("an absolute path is not allowed; name it from the top of the repository");
  }
  follow(relative);

  // The folders walked down so far, each open and checked; empty at the top.
  struct Step {
    std::string Name;
    std::shared_ptr<UniqueFd> Fd;
  };
  std::vector<Step> walked;
  TreeFile file;
  int links = 0;
  auto folder = [&]() { return walked.empty() ? top_->Get() : walked.back().Fd->Get(); };
  auto walkedPath = [&]() {
    std::string path;
    for (const Step& step : walked) path += (path.empty() ? "" : "/") + step.Name;
    return path;
  };
  bool named = false;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    bool last = pending.empty();
    // Tested for every part at any depth, those that come from link targets included, and before
    // the file system is asked.
    if (ToLowerASCII(part) == ".git") return Fail("leads into the git folder");
    if (part == "..") {
      if (!file.missing_.empty()) return Fail(SystemErrorText(ENOENT));
      if (walked.empty()) return Fail(std::string(kLeadsOut));
      // Steps back to the folder the walk came from instead of opening "..", which could be
      // another folder if this one had been moved.
      walked.pop_back();
      if (last) return Fail("not a regular file");
      continue;
    }
    // A missing part is a folder to make, or the file to create; below a
    // missing folder everything is to be made.
    struct stat info {};
    bool missing = !file.missing_.empty() || fstatat(folder(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0;
    // errno has a meaning only when fstatat ran, which is while no folder is missing yet. Errors
    // other than ENOENT must not pass for a file to create.
    if (missing && file.missing_.empty() && errno != ENOENT) return Fail(SystemErrorText(errno));
    if (missing) {
      if (last) {
        file.name_ = part;
        named = true;
      } else {
        file.missing_.push_back(part);
      }
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      // The count covers the whole lookup, not one part, so a link to itself ends with an error at
      // the 41st link.
      if (++links > kMaxLinks) return Fail(SystemErrorText(ELOOP));
      char target[PATH_MAX];
      ssize_t size = readlinkat(folder(), part.c_str(), target, sizeof target - 1);
      if (size < 0) return Fail(SystemErrorText(errno));
      // readlinkat adds no terminating NUL, so the length it returned bounds the target.
      std::string_view to(target, static_cast<size_t>(size));
      if (to.empty()) return Fail(SystemErrorText(ENOENT));
      if (to.front() == '/') {
        // A link by absolute path counts only when it names the tree's top;
        // what follows is walked like any other path.
        if (to != real_ && !to.starts_with(real_ + "/")) return Fail(std::string(kLeadsOut));
        walked.clear();
        follow(to.substr(real_.size()));
      } else {
        follow(to);
      }
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (last) return Fail("not a regular file");
      // Should the folder have become a link since fstatat, O_NOFOLLOW makes this open fail. The
      // guard check then works on the descriptor, not on the name.
      auto next =
          std::make_shared<UniqueFd>(openat(folder(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next->Valid()) return Fail(SystemErrorText(errno));
      PLIX_CHECK(checkFolder(next->Get(), part));
      walked.push_back({part, std::move(next)});
      continue;
    }
    if (!S_ISREG(info.st_mode)) return Fail("not a regular file");
    if (!last) return Fail(SystemErrorText(ENOTDIR));
    file.name_ = part;
    file.exists_ = true;
    // Drops the file type bits and keeps the permissions, for Write to give to the replacement:
    // 0100640 becomes 0640.
    file.mode_ = info.st_mode & 07777;
    named = true;
  }
  // Reached when the parts run out without a file name, as for "." or a link to the top itself.
  if (!named) return Fail("not a regular file");

  std::string folderPath = walkedPath();
  // The kernel opens the folder again from the top (RESOLVE_BENEATH where it
  // can): the write goes through a descriptor that cannot lie outside the
  // tree, whatever was swapped since the walk.
  auto checked = std::make_shared<UniqueFd>(OpenFolderBeneath(top_->Get(), folderPath));
  if (!checked->Valid()) return Fail(SystemErrorText(errno));
  struct stat walkedInfo {
  }, checkedInfo{};
  if (fstat(folder(), &walkedInfo) != 0 || fstat(checked->Get(), &checkedInfo) != 0) {
    return Fail(SystemErrorText(errno));
  }
  // A different folder now stands at the walked path, so the checks made during the walk do not
  // apply to it.
  if (walkedInfo.st_dev != checkedInfo.st_dev || walkedInfo.st_ino != checkedInfo.st_ino) {
    return Fail("changed while it was being looked up");
  }
  PLIX_CHECK(checkFolder(checked->Get(), folderPath));
  file.folder_ = std::move(checked);
  std::string path = folderPath;
  for (const std::string& part : file.missing_) path += (path.empty() ? "" : "/") + part;
  file.path_ = path + (path.empty() ? "" : "/") + file.name_;
  // Catches guarded folders that do not exist yet and so have no inode to compare: with ".husky"
  // guarded, ".HUSKY/commit-msg" is refused here.
  PLIX_CHECK(checkPath(real_ + "/" + file.path_));
  return file;
}

Result<TreeFile> WorkTree::FindGiven(const std::string& path) const {
  if (path.find('\0') != std::string::npos) return Fail(std::string(kNulByte));
  std::error_code error;
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  if (error) return Fail(error.message());
  for (const std::string& top : {given_, real_}) {
    fs::path inside = absolute.lexically_relative(top);
    // A relative path that starts with ".." lies outside this top, and "." is the top itself,
    // which is no file.
    if (!inside.empty() && *inside.begin() != ".." && inside != ".") return Find(inside.string());
  }
  // The user's own files: links are followed as the shell would, a link to a
  // missing file too, so that it cannot lead a new file elsewhere unseen.
  fs::path real = absolute;
  // weakly_canonical leaves a link to a missing file in place, so its target is read here and
  // resolved again, until the result is no link. A relative target counts from the link's folder.
  for (int links = 0;; ++links) {
    real = fs::weakly_canonical(real, error);
    if (error) return Fail(error.message());
    if (!fs::is_symlink(fs::symlink_status(real, error))) break;
    if (links == kMaxLinks) return Fail(SystemErrorText(ELOOP));
    fs::path target = fs::read_symlink(real, error);
    if (error) return Fail(error.message());
    real = target.is_absolute() ? target : real.parent_path() / target;
  }
  // The links may have led into the tree after all; then the stricter rules of Find apply.
  fs::path inside = real.lexically_relative(real_);
  if (!inside.empty() && *inside.begin() != ".." && inside != ".") return Find(inside.string());
  PLIX_CHECK(checkPath(real.string()));
  TreeFile file;
  file.path_ = real.string();
  file.name_ = real.filename().string();
  file.folder_ = std::make_shared<UniqueFd>(open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!file.folder_->Valid()) return SystemError("open", real.parent_path().string());
  // Every folder up to the root: none may be a guarded one.
  UniqueFd up(dup(file.folder_->Get()));
  for (int depth = 0; up.Valid() && depth < PATH_MAX; ++depth) {
    PLIX_CHECK(checkFolder(up.Get(), real.parent_path().string()));
    UniqueFd parent(openat(up.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat here {
    }, above{};
    if (!parent.Valid() || fstat(up.Get(), &here) != 0 || fstat(parent.Get(), &above) != 0) break;
    // At the root, ".." is the root again, which ends the climb.
    if (here.st_dev == above.st_dev && here.st_ino == above.st_ino) break;
    up = std::move(parent);
  }
  struct stat info {};
  if (fstatat(file.folder_->Get(), file.name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(info.st_mode)) return Fail("not a regular file");
    file.exists_ = true;
    file.mode_ = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(SystemErrorText(errno));
  }
  return file;
}

Result<bool> WorkTree::CreateNew(const std::string& name, std::string_view content) const {
  // A single plain name is required, because the system calls below work directly in the top
  // folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      ToLowerASCII(name) == ".git") {
    return Fail("not a file name for the top of the repository");
  }
  static thread_local std::mt19937_64 random{std::random_device{}()};
  int dir = top_->Get();
  // A temporary file linked to name: the link fails when anything, a
  // dangling symbolic link included, has the name already.
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
    temp = fmt::format(".{}.plix-{:016x}", name, random());
    // O_EXCL makes sure the temporary file is new. A name already taken leads to another random
    // one, while any other error ends the attempt.
    fd.Reset(openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid() && errno != EEXIST) return Fail(SystemErrorText(errno));
  }
  if (!fd.Valid()) return Fail(SystemErrorText(EEXIST));
  Status written = WriteAll(fd.Get(), content) ? Status() : Fail(SystemErrorText(errno));
  // The close is checked because a write error may show up only then. An earlier error is kept,
  // and the descriptor is released first so that it is not closed twice.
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
  // Runs on success and on failure alike: once linked, the content lives on under its real name,
  // and otherwise nothing is left behind.
  unlinkat(dir, temp.c_str(), 0);
  return created;
}

}  // namespace plix

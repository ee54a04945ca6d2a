#pragma once

#include <git2.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "release/git.h"

/// The libgit2 reader: the repository opened exactly at a path, and the raw
/// reads the release reader makes of it (objects, trees, references).
namespace plix::release {

/// What a commit object holds; the views point into the object. Signatures
/// are parsed by whoever needs them.
struct CommitFields {
  std::string_view Message;
  std::string_view Author;
  std::string_view Committer;
  git_oid Tree{};
  std::vector<git_oid>* Parents = nullptr;  // appended to, when given
  unsigned ParentCount = 0;
};

/// Reads a commit object's headers and message; its parents go to
/// fields.Parents when that is set.
Status ReadCommitFields(const git_oid& oid, git_odb_object* object, CommitFields& fields);

/// A folder as a tree path: "./src/" becomes "src"; "." (the whole tree) becomes "".
std::string TreePath(std::string_view path);

class ObjectReader {
 public:
  /// Opens the repository exactly at path (its work tree top or git folder).
  static Result<ObjectReader> Open(const std::string& path);

  git_repository* Handle() const { return repository_.get(); }
  /// Reads one object; a commit beyond a shallow history is said to be so.
  Result<git::OdbObjectPtr> Read(const git_oid& oid) const;
  /// Reads one object, or nothing when it cannot be read.
  git::OdbObjectPtr TryRead(const git_oid& oid) const;
  /// The object names at paths in tree (zero where absent).
  Status TreeEntries(const git_oid& tree, const std::vector<std::string>& paths, std::vector<git_oid>& entries) const;
  /// What HEAD finally points at.
  Result<git_oid> Head() const;
  /// The branch HEAD resolves to, shortened; empty for a detached or unborn HEAD.
  std::string HeadBranch() const;

 private:
  git::RepositoryPtr repository_;
  git::OdbPtr odb_;
};

}  // namespace plix::release

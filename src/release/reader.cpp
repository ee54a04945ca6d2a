/*
 * Opens a git repository through libgit2 and serves reads of its objects, trees and HEAD. Open
 * comes first: it fills the repository and object database handles that the const methods then
 * share. Raw objects from Read or TryRead can go to ReadCommitFields, which checks their type
 * before parsing the bytes. Failures come back as errors, except in TryRead and HeadBranch, where
 * an empty result stands for them.
 */
#include "release/reader.h"

#include <fmt/format.h>

namespace plix::release {
namespace {

constexpr std::string_view kHeadsPrefix = "refs/heads/";

}  // namespace

// Both loops repeat, so "././src//" also becomes "src"; slashes inside the path stay as they are.
std::string TreePath(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path == ".") return {};
  return std::string(path);
}

Result<ObjectReader> ObjectReader::Open(const std::string& path) {
  git::Init();
  git_repository* handle = nullptr;
  // Exactly at path: a sub-folder of a work tree is not a repository here.
  int code = git_repository_open_ext(&handle, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
  ObjectReader reader;
  // The reader takes ownership before the checks, so the early returns below free the repository
  // too.
  reader.repository_.reset(handle);
  if (code < 0) return Fail(git::LastError(code, "repository does not exist"));
  git_odb* odb = nullptr;
  if (int odbCode = git_repository_odb(&odb, handle); odbCode < 0) return Fail(git::LastError(odbCode));
  reader.odb_.reset(odb);
  return reader;
}

Result<git::OdbObjectPtr> ObjectReader::Read(const git_oid& oid) const {
  git_odb_object* handle = nullptr;
  if (int code = git_odb_read(&handle, odb_.get(), &oid); code < 0) {
    if (code == GIT_ENOTFOUND && git_repository_is_shallow(Handle()) == 1) {
      return Fail(
          fmt::format("the history is shallow: commit {} lies beyond what was fetched; fetch the whole history with "
                      "\"git fetch --unshallow --tags\"",
                      git::OidText(oid)));
    }
    return Fail(git::LastError(code));
  }
  return git::OdbObjectPtr(handle);
}

git::OdbObjectPtr ObjectReader::TryRead(const git_oid& oid) const {
  git_odb_object* handle = nullptr;
  if (git_odb_read(&handle, odb_.get(), &oid) < 0) return nullptr;
  return git::OdbObjectPtr(handle);
}

Status ObjectReader::TreeEntries(const git_oid& treeId, const std::vector<std::string>& paths,
                                 std::vector<git_oid>& entries) const {
  git_tree* handle = nullptr;
  if (int code = git_tree_lookup(&handle, Handle(), &treeId); code < 0) return Fail(git::LastError(code));
  std::unique_ptr<git_tree, git::Deleter<git_tree, git_tree_free>> tree(handle);
  // Sized and zeroed up front: entries[i] belongs to paths[i], and whatever the caller left in the
  // vector is gone.
  entries.assign(paths.size(), git_oid{});
  for (size_t i = 0; i < entries.size(); ++i) {
    git_tree_entry* entry = nullptr;
    int code = git_tree_entry_bypath(&entry, tree.get(), paths[i].c_str());
    if (code == GIT_ENOTFOUND) continue;
    if (code < 0) return Fail(git::LastError(code));
    // The id lives inside the entry, so it is copied out before the entry is freed.
    entries[i] = *git_tree_entry_id(entry);
    git_tree_entry_free(entry);
  }
  return {};
}

Result<git_oid> ObjectReader::Head() const {
  git_oid oid{};
  // Symbolic references are followed to the object. An unborn HEAD has none, so this fails rather
  // than giving a zero name.
  if (int code = git_reference_name_to_id(&oid, Handle(), "HEAD"); code < 0) {
    return Fail(git::LastError(code, "reference not found"));
  }
  return oid;
}

std::string ObjectReader::HeadBranch() const {
  git_reference* head = nullptr;
  if (git_reference_lookup(&head, Handle(), "HEAD") != 0) return {};
  git::ReferencePtr headGuard(head);
  git_reference* resolved = nullptr;
  // An unborn HEAD can be looked up but not resolved, and ends here.
  if (git_reference_resolve(&resolved, head) != 0) return {};
  git::ReferencePtr resolvedGuard(resolved);
  // A detached HEAD resolves to itself, under the name "HEAD", and so lacks the prefix.
  if (!std::string_view(git_reference_name(resolved)).starts_with(kHeadsPrefix)) return {};
  return git_reference_shorthand(resolved);
}

Status ReadCommitFields(const git_oid& oid, git_odb_object* object, CommitFields& fields) {
  if (git_odb_object_type(object) != GIT_OBJECT_COMMIT) {
    return Fail(fmt::format("object {} is not a commit", git::OidText(oid)));
  }
  std::string_view data(static_cast<const char*>(git_odb_object_data(object)), git_odb_object_size(object));
  size_t parentsAt = fields.Parents != nullptr ? fields.Parents->size() : 0;
  auto read = git::ReadCommitFields(oid, data, fields.Parents);
  if (!read) {
    // The vector may already hold other commits' parents: if it had 5 entries and parsing failed
    // after adding one, it goes back to those 5.
    if (fields.Parents != nullptr) fields.Parents->resize(parentsAt);
    return Fail(read.error());
  }
  fields.Message = read->Message;
  fields.Author = read->Author;
  fields.Committer = read->Committer;
  fields.Tree = read->Tree;
  fields.ParentCount = read->ParentCount;
  return {};
}

}  // namespace plix::release

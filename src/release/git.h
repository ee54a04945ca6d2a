#pragma once

#include <git2.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "release/parser.h"

/// Owning handles for libgit2 objects and the error texts users see.
namespace plix::release::git {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* handle) const { Free(handle); }
};

using RepositoryPtr = std::unique_ptr<git_repository, Deleter<git_repository, git_repository_free>>;
using ReferencePtr = std::unique_ptr<git_reference, Deleter<git_reference, git_reference_free>>;
using ReferenceIteratorPtr =
    std::unique_ptr<git_reference_iterator, Deleter<git_reference_iterator, git_reference_iterator_free>>;
using CommitPtr = std::unique_ptr<git_commit, Deleter<git_commit, git_commit_free>>;
using TagPtr = std::unique_ptr<git_tag, Deleter<git_tag, git_tag_free>>;
using OdbPtr = std::unique_ptr<git_odb, Deleter<git_odb, git_odb_free>>;
using OdbObjectPtr = std::unique_ptr<git_odb_object, Deleter<git_odb_object, git_odb_object_free>>;

/// Sets libgit2 up once per process for reading history.
void Init();

/// The error libgit2 reported for code, with notFound standing in for its own
/// text when the code says something was not found.
Error LastError(int code, const char* notFound = nullptr);

/// Reads "Name <email> seconds +hhmm" as a commit header gives it; the views
/// point into line. Malformed parts are left empty or zero.
Signature ParseSignature(std::string_view line);

/// What a commit object holds besides its tree; the views point into the object.
/// Signatures are parsed by whoever needs them.
struct CommitFields {
  std::string_view Message;
  std::string_view Author;
  std::string_view Committer;
  git_oid Tree{};
  git_oid Parent{};  // the first parent, when there is one
  unsigned ParentCount = 0;
};

/// Reads the fields of the commit object oid names; fails when it is no commit.
Result<CommitFields> ReadCommitFields(const git_oid& oid, git_odb_object* object);

/// The 40-character text form.
std::string OidText(const git_oid& oid);

inline bool OidEqual(const git_oid& a, const git_oid& b) { return std::memcmp(a.id, b.id, GIT_OID_RAWSZ) == 0; }
inline bool OidIsZero(const git_oid& oid) { return git_oid_is_zero(&oid) == 1; }

struct OidHash {
  size_t operator()(const git_oid& oid) const {
    size_t value;
    std::memcpy(&value, oid.id, sizeof value);  // object names are uniformly distributed
    return value;
  }
};
struct OidEq {
  bool operator()(const git_oid& a, const git_oid& b) const { return OidEqual(a, b); }
};

}  // namespace plix::release::git

#pragma once

#include <git2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "conventions/commit.h"
#include "release/api.h"
#include "release/git.h"

namespace plix::release {

/// A repository opened for one command run. Tags are read, parsed and
/// ordered once, and every commit is read at most once, however many
/// releases the run resolves.
class GitRepository final : public Repository {
 public:
  static Result<std::unique_ptr<GitRepository>> Open(const std::string& path);

  Result<conventions::Release> GetRelease(const std::string& tag, const std::string& commitURL) override;

  git_repository* Handle() const { return repository_.get(); }

  /// A commit as read from the repository, parsed, with what the walk needs of its parents.
  struct CommitNode {
    conventions::Commit Commit;
    git_oid Parent{};  // the first parent, when there is one
    unsigned ParentCount = 0;
  };
  Result<const CommitNode*> ReadCommit(const git_oid& oid);
  /// How many commit objects were read from the repository so far.
  size_t CommitReads() const { return commitReads_; }

  /// One tag reference, in the order the repository lists them.
  struct TagEntry {
    std::string Name;  // without "refs/tags/"
    git_oid Target{};  // what the reference names: a commit or an annotated tag object
    std::optional<conventions::Version> Version;
    std::optional<git_oid> Commit;  // resolved on first use
  };
  /// Reads the tag references once; later calls reuse them.
  Status LoadTags();
  /// The tag of that short name, or nullptr.
  TagEntry* FindTag(const std::string& name);
  /// The commit a tag points at: an annotated tag's target, or what a lightweight tag names.
  git_oid TagCommit(TagEntry& tag);
  /// The greatest tagged version below version (any version when it is zero), chosen
  /// as a scan of the tags in listing order would choose it; nullptr when there is none.
  TagEntry* PreviousTag(const conventions::Version& version);

 private:
  explicit GitRepository(git::RepositoryPtr repository);

  git::RepositoryPtr repository_;
  git::OdbPtr odb_;
  std::unordered_map<git_oid, CommitNode, git::OidHash, git::OidEq> commits_;
  size_t commitReads_ = 0;
  bool tagsLoaded_ = false;
  std::vector<TagEntry> tags_;
  std::unordered_map<std::string_view, size_t> tagsByName_;
  std::vector<size_t> tagsByVersion_;   // ascending precedence; equal versions in listing order
  std::vector<size_t> tagsAtMostZero_;  // versions not above 0.0.0, in listing order
};

/// The previous release and the commit it points at.
struct PreviousRelease {
  conventions::SemanticVersion Version;
  git_oid Commit{};
};

Result<conventions::Release> getRelease(GitRepository& repository, const std::string& tag,
                                        const std::string& commitURL);
Result<git_oid> getHashForTag(GitRepository& repository, const std::string& tag);
Result<PreviousRelease> getPreviousRelease(GitRepository& repository, const conventions::Version& version);
Result<conventions::Commits> getCommits(GitRepository& repository, const git_oid& stop, const git_oid& start);
std::string getBranch(GitRepository& repository);

}  // namespace plix::release

#pragma once

#include <git2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "conventions/commit.h"
#include "release/ancestry.h"
#include "release/commits.h"
#include "release/module.h"
#include "release/reader.h"
#include "release/tags.h"

/// The release resolver: a release's commit, its previous release and the
/// commits between them, in either reading of the history.
namespace plix::release {

/// What one run knows of a repository: its reader, the commits read so far
/// and the tag index. Every commit is read at most once per run, however
/// many releases the run resolves and however the tags lie.
class History {
 public:
  static Result<History> Open(const std::string& path, Selection selection);
  History(History&&) noexcept = default;

  git_repository* Handle() const { return reader_->Handle(); }
  const Selection& Selected() const { return selection_; }
  void SelectFileVersions(std::vector<std::pair<std::string, std::string>> versions) {
    selection_.FileVersions = std::move(versions);
  }
  const conventions::CommitConventions& Conventions() const { return selection_.Conventions; }
  const ObjectReader& Reader() const { return *reader_; }
  CommitCache& Commits() { return *commits_; }
  TagIndex& Tags() { return *tags_; }
  Ancestry& ByAncestry() { return *ancestry_; }
  /// How many commit objects were read from the repository so far.
  size_t CommitReads() const { return commits_->Reads(); }

 private:
  History() = default;
  // Held apart, so that what refers to them stays valid when a History moves.
  std::unique_ptr<ObjectReader> reader_;
  Selection selection_;
  std::unique_ptr<CommitCache> commits_;
  std::unique_ptr<TagIndex> tags_;
  std::unique_ptr<Ancestry> ancestry_;
};

/// The previous release and the commit it points at.
struct PreviousRelease {
  conventions::SemanticVersion Version;
  git_oid Commit{};
};

/// The commits a walk collects, in walk order, read and summarised.
using CollectedCommits = std::vector<const CommitNode*>;

/// A release as the resolver finds it, before any commit record is built:
/// the commits of each kind point into the commit cache. A view reused for
/// release after release keeps its vectors' room.
struct ReleaseView {
  conventions::SemanticVersion Version;
  std::string Label;  // as headings and the version command show it: "v1.2.3", "api/v1.2.3"
  conventions::SemanticVersion PreviousVersion;
  git_oid PreviousCommit{};  // where the walk stopped
  conventions::Time Date;
  CollectedCommits Commits;                        // the walk, in walk order
  std::array<CollectedCommits, kBuckets> Buckets;  // indexed by Bucket, each in changelog order
  std::vector<uint8_t> Cancelled;                  // by place in Commits: taken back by a revert within it
  /// By place in the reverts' bucket: the commit each names as the one it
  /// reverts, zero when it names none.
  std::vector<git_oid> RevertedIds;
};

/// Resolves the release of tag (the upcoming one when tag is empty) into view.
Status resolveRelease(History& history, const std::string& tag, ReleaseView& view);
/// Resolves the release request names and, with All, every earlier one,
/// newest first, handing each to consume.
Status ForEachRelease(History& history, const ChangelogRequest& request,
                      const std::function<Status(const ReleaseView&)>& consume);
/// The release of tag with a full record for each of its commits.
Result<conventions::Release> getRelease(History& history, const std::string& tag, const std::string& commitURL);
Result<git_oid> getHashForTag(History& history, const std::string& tag);
Result<PreviousRelease> getPreviousRelease(History& history, const conventions::Version& version);
/// The commits the upcoming release reads, in the selected reading: what
/// resolveRelease("") collects, without a version recommended.
Status upcomingCommits(History& history, CollectedCommits& commits);
/// Where a first-parent walk ended.
struct WalkEnd {
  enum class Kind { Stop, Merge, Root } How = Kind::Stop;
  git_oid At{};  // the merge or the root commit
};
/// Walks first parents from start until stop, a merge or the root, into
/// commits; end, when given, says where it ended.
Status collectCommits(History& history, const git_oid& stop, const git_oid& start, CollectedCommits& commits,
                      WalkEnd* end = nullptr);
Result<conventions::Commits> getCommits(History& history, const git_oid& stop, const git_oid& start);
std::string getBranch(History& history);
/// The commit read again, in full, as a conventional commit.
Result<conventions::Commit> readRecord(History& history, const CommitNode& node);

}  // namespace plix::release

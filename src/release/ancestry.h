#pragma once

#include <git2.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/error.h"
#include "conventions/semver.h"
#include "release/commits.h"
#include "release/tags.h"
#include "release/walk.h"

/// The reading of releases by ancestry: the previous release is the greatest
/// version among a release commit's ancestors, and a release's commits are
/// git's PREVIOUS..RELEASE without merges, less those a lower release
/// contains.
namespace plix::release {

class Ancestry {
 public:
  Ancestry(CommitCache& commits, TagIndex& tags) : commits_(&commits), tags_(&tags), walk_(commits) {}

  /// The greatest version tag whose commit is release or one of its
  /// ancestors, below version unless it is the zero version; nullptr when
  /// there is none. Among equal versions the first listed wins.
  Result<TagEntry*> Previous(const CommitNode& release, const conventions::Version& version);
  /// The commits reachable from start and not from stop (nothing stops the
  /// walk when it is zero), merges passed through and left out, each read
  /// once; newest first, as git log lists stop..start.
  Status Range(const git_oid& stop, const CommitNode& start, std::vector<const CommitNode*>& out);
  /// Drops the commits that a version tag below version contains (any
  /// version tag, for the zero version of the upcoming release): a commit
  /// belongs to the lowest release that contains it, as
  /// git rev-list RELEASE --not <lower tags> lists them.
  Status DropReleasedBelow(const conventions::Version& version, std::vector<const CommitNode*>& commits);

 private:
  /// Reads every ancestor of node and gives each its generation (one more
  /// than its parents' greatest) and the greatest tag on it or below it.
  Status prepare(const CommitNode& node);
  Status indexTags();
  /// Finds for every commit the lowest version tag that contains it, once:
  /// reads every version tag's history.
  Status findLowest();
  /// Whether tag a is a better previous release than tag b (either may be null).
  bool better(const TagEntry* a, const TagEntry* b) const;
  void grow();

  CommitCache* commits_;
  TagIndex* tags_;
  bool tagsIndexed_ = false;
  /// The tags on a commit, by its index.
  std::span<const std::pair<uint32_t, TagEntry*>> tagsAt(const CommitNode& node) const;

  std::vector<std::pair<uint32_t, TagEntry*>> tagsAt_;  // by commit index
  // By commit index:
  std::vector<uint32_t> generation_;  // 0 until prepared
  std::vector<TagEntry*> best_;
  std::vector<TagEntry*> lowest_;  // filled by findLowest
  bool lowestFound_ = false;
  std::vector<uint8_t> marks_;  // a walk's scratch, cleared after it
  RangeWalk walk_;
  std::vector<const CommitNode*> range_;  // a walk's commits, merges included
};

}  // namespace plix::release

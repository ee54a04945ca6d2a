#pragma once

#include <git2.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "conventions/semver.h"
#include "release/commits.h"
#include "release/reader.h"

/// The tag index: a repository's tag references read, parsed and ordered
/// once per run.
namespace plix::release {

/// One tag reference, in the order the repository lists them.
struct TagEntry {
  std::string Name;                              // without "refs/tags/"
  git_oid Target{};                              // what the reference names: a commit or an annotated tag object
  std::optional<conventions::Version> Version;   // set for tags of the prefix followed by a version
  std::optional<std::optional<git_oid>> Commit;  // resolved on first use
  size_t Listing = 0;                            // its place in the listing
};

class TagIndex {
 public:
  TagIndex(const ObjectReader& reader, CommitCache& commits, std::string prefix)
      : reader_(&reader), commits_(&commits), prefix_(std::move(prefix)) {}

  /// Reads the tag references once; later calls reuse them.
  Status Load();
  std::deque<TagEntry>& Tags() { return tags_; }
  /// The tag of that short name, or nullptr.
  TagEntry* Find(const std::string& name);
  /// The commit a tag points at: annotated tags are followed to their
  /// commit, a lightweight tag names it. Empty when the tag ends at a tree or
  /// a blob. A commit read on the way goes into the commit cache.
  std::optional<git_oid> Commit(TagEntry& tag);
  /// The greatest tagged version below version (any version when it is zero), chosen
  /// as a scan of the tags in listing order would choose it; nullptr when there is none.
  TagEntry* Previous(const conventions::Version& version);
  /// The version tags, in ascending precedence; equal versions in listing order.
  const std::vector<size_t>& ByVersion() const { return byVersion_; }

 private:
  const ObjectReader* reader_;
  CommitCache* commits_;
  std::string prefix_;
  bool loaded_ = false;
  std::deque<TagEntry> tags_;       // grows without copying what it holds: repositories have thousands
  std::vector<size_t> byName_;      // by name; equal names in listing order
  std::vector<size_t> byVersion_;   // ascending precedence; equal versions in listing order
  std::vector<size_t> atMostZero_;  // versions not above 0.0.0, in listing order
};

}  // namespace plix::release

#pragma once

#include <git2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conventions/semver.h"
#include "release/commits.h"
#include "release/reader.h"
#include "release/refs.h"

/// The tag index: a repository's tag references read, parsed and ordered
/// once per run.
namespace plix::release {

/// One tag reference, in the order the repository lists them.
struct TagEntry {
  std::string_view Name;                         // without "refs/tags/"; into the index's texts
  git_oid Target{};                              // what the reference names: a commit or an annotated tag object
  git_oid Peeled{};                              // what an annotated tag finally names, when known; else zero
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
  std::vector<TagEntry>& Tags() { return tags_; }
  /// The tag of that short name, or nullptr.
  TagEntry* Find(const std::string& name);
  /// The commit a tag points at: annotated tags are followed to their
  /// commit, a lightweight tag names it. Empty when the tag ends at a tree or
  /// a blob. A commit read on the way goes into the commit cache.
  std::optional<git_oid> Commit(TagEntry& tag);
  /// The greatest tagged version below version (any version when it is zero), chosen
  /// as a scan of the tags in listing order would choose it; nullptr when there is none.
  TagEntry* Previous(const conventions::Version& version);
  /// What Previous gives for the zero version: the greatest version tag,
  /// found in one pass over the listing without keeping every tag when it
  /// can be (the upcoming release needs no other). The entry may be another
  /// object than the one Load makes for the same tag.
  Result<TagEntry*> Greatest();

 private:
  Status readListing();
  /// Orders the tags by name and by version on first use: the upcoming
  /// release alone needs neither.
  const std::vector<size_t>& byName();
  const std::vector<size_t>& byVersion();

  const ObjectReader* reader_;
  CommitCache* commits_;
  std::string prefix_;
  bool loaded_ = false;
  std::optional<TagListing> listing_;  // what the names point into
  std::vector<TagEntry> tags_;         // filled once, in listing order
  std::optional<TagEntry> greatest_;
  std::vector<size_t> byName_;      // by name; equal names in listing order
  std::vector<size_t> byVersion_;   // ascending precedence; equal versions in listing order
  std::vector<size_t> atMostZero_;  // versions not above 0.0.0, in listing order
  bool sortedByName_ = false;
  bool sortedByVersion_ = false;
};

}  // namespace plix::release

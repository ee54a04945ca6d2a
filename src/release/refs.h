#pragma once

#include <git2.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/mapped.h"

/// A repository's tag references read straight from its files.
namespace plix::release {

/// A tag as listed; its texts point into the listing. Object names stay
/// text until asked for: a pass over the listing needs few of them.
struct TagReference {
  std::string_view Name;        // without "refs/tags/"
  std::string_view TargetText;  // hexadecimal; empty for a symbolic reference that leads nowhere
  std::string_view PeeledText;  // what an annotated tag finally names, when packed-refs says it

  /// The object the reference names; zero when it leads nowhere.
  git_oid Target() const;
  /// What an annotated tag finally names; zero when not known.
  git_oid Peeled() const;
};

/// The tags as libgit2's reference iterator lists them: the loose references
/// by path, then the packed ones that no loose one shadows, by name. The
/// iterator builds a hash map of every packed reference and an object for
/// each, which costs many times reading the file: repositories keep tens of
/// thousands of tags, and the upcoming release needs only the greatest.
class TagListing {
 public:
  using Visit = std::function<void(const TagReference&)>;

  /// Reads the loose tags and maps packed-refs without listing its tags:
  /// Pass reads them, List lists them.
  static Result<TagListing> Read(git_repository* repository);
  /// Lists the tags of packed-refs, once: ForEach and Bound need it.
  Status List();
  /// At least the number of tags listed.
  size_t Bound() const { return loose_.size() + packed_.size(); }
  /// Calls visit for each tag in listing order.
  void ForEach(const Visit& visit) const;
  /// Calls visit for each tag in listing order in one pass over packed-refs
  /// that keeps none of its tags, as a caller that wants few of them needs.
  /// False, with some tags visited out of order, when packed-refs is not in
  /// order of name: then only List orders them.
  Result<bool> Pass(const Visit& visit) const;

 private:
  bool shadowed(std::string_view name) const {
    return !shadowing_.empty() && std::ranges::binary_search(shadowing_, name);
  }

  std::vector<TagReference> loose_;  // their texts point into looseTexts_
  std::deque<std::string> looseTexts_;
  std::vector<std::string_view> shadowing_;  // the loose names, ordered
  /// A packed tag: where its line starts in packedFile_, how long its name is.
  struct PackedLine {
    size_t At = 0;
    uint32_t NameSize = 0;
  };
  TagReference packedTag(const PackedLine& line) const;
  std::string_view packedName(const PackedLine& line) const;

  MappedFile packedFile_;
  bool listed_ = false;
  std::vector<PackedLine> packed_;  // by name
};

}  // namespace plix::release

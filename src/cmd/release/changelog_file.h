#pragma once

// Changelog files on disk: reading, writing and merging a new release section
// into a changelog that a team keeps (by hand or with other tools).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace plix::cmd::release {

/// Whether no tag names a release label ("v1.2.0", "api/v1.2.0").
using UntaggedCheck = std::function<bool(std::string_view label)>;

/// A new section merged into an existing changelog.
struct ChangelogMerge {
  std::string Text;  // the merged changelog
  /// What of the existing text was cut: plix's own sections of untagged
  /// versions above the releases and its earlier section of the same version,
  /// as [begin, end) byte offsets into the existing text, in order.
  std::vector<std::pair<size_t, size_t>> Removed;
  size_t At = 0;        // where the section goes, a byte offset into the existing text
  std::string Section;  // the section as written: with the existing text's line ends
};

/// Merges section (one release section as plix writes it: "## <label> [<date>]"
/// and its body) into existing. Every byte of existing is kept but the cuts
/// listed in Removed; only empty lines are added around the section. The
/// section goes after the file's opening and a top "Unreleased" section, right
/// above the first release in any common heading form, or in the place of its
/// own earlier section of the same version. Line ends follow existing (LF or
/// CRLF) and a byte order mark stays first. A section of the same version in
/// another form is an error naming its line (name is the file's name in it).
/// An empty section leaves existing as it is.
Result<ChangelogMerge> MergeChangelog(std::string_view name, std::string_view existing, std::string_view section,
                                      const UntaggedCheck& isUntagged);

}  // namespace plix::cmd::release

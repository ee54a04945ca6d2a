#pragma once

// Lexical operations on slash-separated paths.

#include <string>
#include <string_view>

namespace plix::analysis {

/// The shortest slash-separated path equivalent to path, by lexical rules
/// only: repeated slashes collapse, "." segments go, ".." segments cancel the
/// segment before them, and no trailing slash remains. An empty result is ".".
std::string CleanPath(std::string_view path);

/// Joins two slash-separated paths with one "/" and cleans the result. An
/// empty element is left out; two empty elements give "".
std::string JoinPath(std::string_view first, std::string_view second);

/// A file name of a report, relative to the repository root: the part after
/// the root for a name below it, a relative name as it is (analyzers name
/// files they expect at the root that way, and a root of "." is the current
/// directory), and empty for the root itself. A name outside the root
/// (absolute, or leading out through "..") is returned cleaned but unchanged.
std::string RelativeToRoot(std::string_view root, std::string_view name, bool& inside);

}  // namespace plix::analysis

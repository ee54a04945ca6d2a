#pragma once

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

}  // namespace plix::analysis

#pragma once

// A small unified diff of two versions of a text, for showing edits of a
// few lines (a version field, a section put on top).

#include <string>
#include <string_view>

namespace plix {

/// The unified diff of before and after, labelled "a/path" and "b/path",
/// with three lines of context; empty when they are equal. Texts of the
/// same number of lines are compared line by line; others as one changed
/// block between their common beginning and end.
std::string UnifiedDiff(std::string_view path, std::string_view before, std::string_view after);

}  // namespace plix

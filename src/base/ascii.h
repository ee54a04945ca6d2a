#pragma once

// ASCII letter case: for names that are ASCII by definition (commit types,
// host names), where Unicode case rules would be wrong.

#include <string>
#include <string_view>

namespace plix {

/// text with ASCII letters in lower case; other bytes unchanged.
std::string ToLowerASCII(std::string_view text);

/// Whether a and b are equal when ASCII letters are compared without regard to case.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace plix

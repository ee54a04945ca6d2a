#pragma once

// ASCII letter case: for names that are ASCII by definition (commit types,
// host names), where Unicode case rules would be wrong.

#include <string>
#include <string_view>

namespace plix {

/// Whether c is one of the ASCII digits 0-9.
constexpr bool IsASCIIDigit(char c) { return c >= '0' && c <= '9'; }

/// c in lower case when it is an ASCII letter; every other byte unchanged.
constexpr char ToLowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// text with ASCII letters in lower case; other bytes unchanged.
std::string ToLowerASCII(std::string_view text);

/// Whether a and b are equal when ASCII letters are compared without regard to case.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace plix

/*
 * Case handling for A to Z alone; other bytes, those of UTF-8 sequences included, pass unchanged
 * whatever the locale.
 */
#include "base/ascii.h"

#include <algorithm>

namespace plix {
namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ToLowerASCII(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowerASCII(c);
  return result;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Sizes first, since std::equal reads as many characters of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

}  // namespace plix

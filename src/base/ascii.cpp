#include "base/ascii.h"

#include <algorithm>

namespace plix {
std::string ToLowerASCII(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToLowerASCII(c);
  return result;
}

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerASCII(x) == ToLowerASCII(y); });
}

}  // namespace plix

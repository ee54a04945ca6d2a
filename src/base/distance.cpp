#include "base/distance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"

namespace plix {

size_t EditDistance(std::string_view a, std::string_view b) {
  std::string s = ToLowerASCII(a), t = ToLowerASCII(b);
  std::vector<size_t> row(t.size() + 1);
  for (size_t j = 0; j <= t.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= s.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= t.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (s[i - 1] == t[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[t.size()];
}

}  // namespace plix

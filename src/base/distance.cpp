/*
 * Computes an edit distance that ignores ASCII case, uses it with prefix tests to accept or refuse
 * a name, and ranks the accepted names by it.
 */
#include "base/distance.h"

#include <algorithm>

#include "base/ascii.h"

namespace plix {

size_t EditDistance(std::string_view a, std::string_view b) {
  std::string s = ToLowerASCII(a), t = ToLowerASCII(b);
  std::vector<size_t> row(t.size() + 1);
  // Building j letters from nothing takes j insertions.
  for (size_t j = 0; j <= t.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= s.size(); ++i) {
    // Keeps the previous row's value at j - 1, which row[j - 1] has already lost to this row.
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

bool IsCloseName(std::string_view typed, std::string_view name) {
  if (typed.empty() || name.empty()) return false;
  std::string lowerTyped = ToLowerASCII(typed), lowerName = ToLowerASCII(name);
  // A prefix passes whatever its distance: "ver" is 4 edits from "version".
  if (lowerName.starts_with(lowerTyped)) return true;
  if (lowerName.size() >= 3 && lowerTyped.starts_with(lowerName)) return true;
  size_t longest = std::max(typed.size(), name.size());
  return EditDistance(typed, name) <= (longest >= 5 ? 2 : 1);
}

std::string_view ClosestName(std::string_view typed, const std::vector<std::string>& names) {
  std::string_view best;
  size_t bestDistance = 0;
  for (const std::string& name : names) {
    if (!IsCloseName(typed, name)) continue;
    size_t distance = EditDistance(typed, name);
    // An empty best means nothing is chosen yet, which holds because IsCloseName refuses empty
    // names.
    if (best.empty() || distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace plix

/*
 * Works on path text alone and never looks at the disk, so links are not resolved. JoinPath and
 * RelativeToRoot both go through CleanPath, which lets them compare and cut paths without caring
 * about doubled or trailing slashes.
 */
#include "analysis/paths.h"

#include <vector>

namespace plix::analysis {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> segments;
  // Leading ".." segments of a relative path have nothing to cancel and stay.
  size_t fixed = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // Only segments after the fixed ones can be cancelled: "../../a/.." keeps its two leading
      // ".." and drops "a". At the root of an absolute path ".." has no effect, so "/../a" gives
      // "/a".
      if (segments.size() > fixed) {
        segments.pop_back();
      } else if (!rooted) {
        segments.push_back(segment);
        ++fixed;
      }
      continue;
    }
    segments.push_back(segment);
  }
  std::string cleaned = rooted ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned.append(segments[i]);
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string JoinPath(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return "";
  if (first.empty()) return CleanPath(second);
  if (second.empty()) return CleanPath(first);
  std::string joined(first);
  joined += '/';
  joined.append(second);
  return CleanPath(joined);
}

std::string RelativeToRoot(std::string_view root, std::string_view name, bool& inside) {
  std::string base = CleanPath(root);
  std::string cleaned = CleanPath(name);
  inside = true;
  if (cleaned == base) return "";
  // The slash keeps "/repo2/a" from counting as below "/repo"; "/" already ends in one.
  std::string prefix = base == "/" ? base : base + "/";
  // Tested before the ".." check below, so that with root ".." the name "../lib/a.go" is inside.
  if (base != "." && cleaned.starts_with(prefix)) return cleaned.substr(prefix.size());
  if (cleaned.starts_with("/") || cleaned == ".." || cleaned.starts_with("../")) {
    inside = false;
    return cleaned;
  }
  return cleaned;
}

}  // namespace plix::analysis

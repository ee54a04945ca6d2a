#include "base/diff.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace plix {
namespace {

constexpr size_t kContext = 3;

/// The lines of text, each with its line feed when it has one.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

/// A changed block: lines [Begin, Begin + Removed) of before became lines
/// [Begin, Begin + Added) of after (both start at the same line: blocks are
/// found in texts whose lines before each block agree in number).
struct Change {
  size_t Before = 0;  // first line in before
  size_t Removed = 0;
  size_t After = 0;  // first line in after
  size_t Added = 0;
};

void addLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(std::string_view path, std::string_view before, std::string_view after) {
  if (before == after) return {};
  std::vector<std::string_view> a = splitLines(before), b = splitLines(after);
  std::vector<Change> changes;
  if (a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      if (!changes.empty() && changes.back().Before + changes.back().Removed == i) {
        ++changes.back().Removed;
        ++changes.back().Added;
      } else {
        changes.push_back({i, 1, i, 1});
      }
    }
  } else {
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    changes.push_back({head, a.size() - head - tail, head, b.size() - head - tail});
  }

  std::string out = fmt::format("--- a/{}\n+++ b/{}\n", path, path);
  for (size_t first = 0; first < changes.size();) {
    // Changes whose contexts touch share one hunk.
    size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].Before <= changes[last].Before + changes[last].Removed + 2 * kContext) {
      ++last;
    }
    size_t startA = changes[first].Before - std::min(kContext, changes[first].Before);
    size_t startB = changes[first].After - std::min(kContext, changes[first].After);
    size_t endA = std::min(a.size(), changes[last].Before + changes[last].Removed + kContext);
    size_t endB = std::min(b.size(), changes[last].After + changes[last].Added + kContext);
    auto range = [](size_t start, size_t count) {
      return count == 0 ? fmt::format("{},0", start) : fmt::format("{},{}", start + 1, count);
    };
    out += fmt::format("@@ -{} +{} @@\n", range(startA, endA - startA), range(startB, endB - startB));
    size_t i = startA;
    for (size_t c = first; c <= last; ++c) {
      for (; i < changes[c].Before; ++i) addLine(out, ' ', a[i]);
      for (size_t k = 0; k < changes[c].Removed; ++k) addLine(out, '-', a[changes[c].Before + k]);
      for (size_t k = 0; k < changes[c].Added; ++k) addLine(out, '+', b[changes[c].After + k]);
      i = changes[c].Before + changes[c].Removed;
    }
    for (; i < endA; ++i) addLine(out, ' ', a[i]);
    first = last + 1;
  }
  return out;
}

}  // namespace plix

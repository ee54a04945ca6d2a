#include "cmd/release/changelog_file.h"

#include <set>
#include <vector>

namespace plix::cmd::release {
namespace {

constexpr std::string_view kHeadingStart = "## ";

// The offsets at which release headings begin, in order.
std::vector<size_t> headingOffsets(std::string_view text) {
  std::vector<size_t> offsets;
  for (size_t pos = 0; pos < text.size();) {
    if (text.substr(pos).starts_with(kHeadingStart)) offsets.push_back(pos);
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return offsets;
}

// What names a release in its heading: "## v1.2.0" of "## v1.2.0 [2024-01-02]".
std::string_view headingKey(std::string_view text, size_t offset) {
  std::string_view line = text.substr(offset, text.find('\n', offset) - offset);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.substr(0, line.find(" ["));
}

}  // namespace

std::string PrependSections(std::string_view existing, std::string_view sections,
                            const std::function<bool(std::string_view)>& isPreview) {
  if (sections.empty()) return std::string(existing);
  // A file written with CRLF line ends keeps them.
  size_t firstEnd = existing.find('\n');
  bool crlf = firstEnd != std::string_view::npos && firstEnd > 0 && existing[firstEnd - 1] == '\r';
  std::string_view eol = crlf ? "\r\n" : "\n";
  std::string added;
  if (crlf) {
    for (char c : sections) {
      if (c == '\n') added += '\r';
      added += c;
    }
  } else {
    added = sections;
  }
  std::string_view emptyLine = crlf ? "\r\n\r\n" : "\n\n";

  std::set<std::string_view> replaced;
  for (size_t offset : headingOffsets(sections)) replaced.insert(headingKey(sections, offset));

  std::vector<size_t> offsets = headingOffsets(existing);
  // Sections at the top written for versions never tagged were previews of
  // this release: they go.
  size_t first = 0;
  while (isPreview && first < offsets.size() &&
         isPreview(headingKey(existing, offsets[first]).substr(kHeadingStart.size()))) {
    ++first;
  }
  size_t titleEnd = offsets.empty() ? existing.size() : offsets.front();
  std::string result(existing.substr(0, titleEnd));
  if (!result.empty()) {
    // The title block and the first release are apart by one empty line.
    if (!result.ends_with('\n')) result += eol;
    if (!result.ends_with(emptyLine)) result += eol;
  }
  result += added;
  std::string rest;
  for (size_t i = first; i < offsets.size(); ++i) {
    size_t end = i + 1 < offsets.size() ? offsets[i + 1] : existing.size();
    if (!replaced.contains(headingKey(existing, offsets[i]))) rest += existing.substr(offsets[i], end - offsets[i]);
  }
  if (!rest.empty() && !result.ends_with(emptyLine)) result += eol;
  result += rest;
  return result;
}

}  // namespace plix::cmd::release

// Property: a merge keeps the old file but plix's own previews and this release's section, and adds only the new one.
// In full: the merged changelog is the old one byte for byte but cuts of whole sections in plix's own heading form
// (untagged versions, or this release's label), each ending at the next heading of a release's level; the new
// section is there whole with only line ends added around it; merging again changes nothing; a refusal names a
// line of the old file that holds the version (or opens a code block or comment left open at the end).
// The input: the existing changelog, a NUL, the new section's label (its tag), then lines of its body.
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/release/changelog_file.h"
#include "property.h"

using plix::cmd::release::MergeChangelog;
using plix::fuzz::Require;

namespace {

constexpr std::string_view kName = "CHANGELOG.md";
constexpr std::string_view kTitles[] = {"### BREAKING CHANGES", "### Features", "### Bug Fixes", "### Patches"};

// Some labels are tagged, some are not: previews of both kinds get written.
bool untagged(std::string_view label) { return label.find('-') != std::string_view::npos || label.size() % 2 == 1; }

std::string_view withoutCR(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

// The label of a heading in plix's own form, "## <label> [YYYY-MM-DD]", or nothing.
std::string_view ownLabel(std::string_view line) {
  line = withoutCR(line);
  if (!line.starts_with("## ") || line.size() < 3 + 1 + 13 || line[line.size() - 13] != ' ' ||
      line[line.size() - 12] != '[' || !line.ends_with(']')) {
    return {};
  }
  return line.substr(3, line.size() - 3 - 13);
}

bool onlyLineEnds(std::string_view text) { return text.find_first_not_of("\r\n") == std::string_view::npos; }

// A section as plix writes it: the heading, then titles and entries.
std::string sectionOf(std::string_view label, std::string_view body) {
  std::string section = "## " + std::string(label) + " [2024-01-02]\n";
  size_t title = 0;
  for (size_t pos = 0; pos < body.size();) {
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string line(body.substr(pos, end - pos));
    for (char& c : line) {
      if (c == '\r') c = ' ';
    }
    if (line.empty()) {
      section += "\n";
    } else if (line.starts_with("#")) {
      section += "\n" + std::string(kTitles[title++ % 4]) + "\n\n";
    } else {
      section += "* " + line + "\n";
    }
    pos = end + 1;
  }
  return section;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  std::string_view existing = input.substr(0, split), rest = input.substr(split + 1);
  std::string_view label = rest.substr(0, rest.find('\n'));
  if (label.empty()) return 0;
  for (char c : label) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return 0;
  }
  std::string_view body = label.size() < rest.size() ? rest.substr(label.size() + 1) : "";
  std::string section = sectionOf(label, body);

  auto merge = MergeChangelog(kName, existing, section, untagged);
  if (!merge) {
    // "CHANGELOG.md:<line>: …" where that line holds a version the label may name.
    const std::string& text = merge.error().Text();
    Require(text.starts_with(std::string(kName) + ":"), "a refusal names the file");
    size_t number = 0;
    for (size_t i = kName.size() + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      number = number * 10 + static_cast<size_t>(text[i] - '0');
      Require(number <= existing.size() + 1, "a refusal names a line of the file");
    }
    size_t begin = 0;
    for (size_t line = 1; line < number; ++line) {
      begin = existing.find('\n', begin);
      Require(begin != std::string_view::npos, "a refusal names a line of the file");
      ++begin;
    }
    Require(number > 0, "a refusal names a line of the file");
    std::string_view line = existing.substr(begin, existing.find('\n', begin) - begin);
    bool named = false;
    for (size_t at = 0; at < label.size() && !named; ++at) {
      auto digit = [&](size_t i) { return i < label.size() && label[i] >= '0' && label[i] <= '9'; };
      if (!digit(at) || (at > 0 && (digit(at - 1) || label[at - 1] == '.'))) continue;
      size_t end = at;
      while (digit(end)) ++end;
      if (end >= label.size() || label[end] != '.' || !digit(end + 1)) continue;
      ++end;
      while (digit(end)) ++end;
      named = line.find(label.substr(at, end - at)) != std::string_view::npos;
    }
    // Or the file ends inside a code block or comment that this line opens.
    bool open = text.find("never closed") != std::string::npos &&
                (line.find("```") != std::string_view::npos || line.find("~~~") != std::string_view::npos ||
                 line.find("<!--") != std::string_view::npos);
    Require(named || open, "the named line holds the version, or opens a block never closed");
    return 0;
  }

  // The section with one kind of line end throughout (which kind, merging again shows).
  std::string crlf;
  for (char c : section) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Require(merge->Section == section || merge->Section == crlf, "the section is written whole, with LF or CRLF");

  // What was cut: whole sections of plix's own, previews or this release's.
  std::string kept;
  size_t pos = 0, at = merge->At, keptAt = std::string::npos;
  Require(at <= existing.size(), "the section goes inside the file");
  for (auto [begin, end] : merge->Removed) {
    Require(pos <= begin && begin < end && end <= existing.size(), "cuts are in order and inside the file");
    Require(begin == 0 || existing[begin - 1] == '\n' || (begin == 3 && existing.starts_with("\xEF\xBB\xBF")),
            "a cut begins at a line");
    Require(end == existing.size() || existing[end - 1] == '\n', "a cut ends at a line end");
    Require(at <= begin || at >= end, "the section goes beside a cut, not into it");
    std::string_view cut = existing.substr(begin, end - begin);
    std::string_view own = ownLabel(cut.substr(0, cut.find('\n')));
    Require(!own.empty() && (own == label || untagged(own)), "only plix's own previews and this release are cut");
    for (size_t line = cut.find('\n'); line != std::string_view::npos && line + 1 < cut.size();
         line = cut.find('\n', line + 1)) {
      std::string_view next = withoutCR(cut.substr(line + 1, cut.find('\n', line + 1) - line - 1));
      bool heading = next == "#" || next == "##" || next.starts_with("# ") || next.starts_with("## ");
      Require(!heading, "a cut ends at the next heading of a release's level");
    }
    if (keptAt == std::string::npos && at <= begin) keptAt = kept.size() + (at - pos);
    kept += existing.substr(pos, begin - pos);
    pos = end;
  }
  if (keptAt == std::string::npos) keptAt = kept.size() + (at - pos);
  kept += existing.substr(pos);

  // Everything else is there, in order, with the section between.
  std::string_view text = merge->Text, above = std::string_view(kept).substr(0, keptAt),
                   below = std::string_view(kept).substr(keptAt);
  Require(text.starts_with(above) && text.ends_with(below) && text.size() >= above.size() + below.size(),
          "the old file is kept but the cuts");
  std::string_view between = text.substr(above.size(), text.size() - above.size() - below.size());
  size_t found = between.find(merge->Section);
  Require(found != std::string_view::npos && onlyLineEnds(between.substr(0, found)) &&
              onlyLineEnds(between.substr(found + merge->Section.size())) &&
              between.size() <= merge->Section.size() + 8,
          "only empty lines are added around the section");

  auto again = MergeChangelog(kName, merge->Text, section, untagged);
  Require(again.has_value() && again->Text == merge->Text, "merging the same section again changes nothing");
  return 0;
}

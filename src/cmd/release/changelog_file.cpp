#include "cmd/release/changelog_file.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/ascii.h"
#include "base/files.h"
#include "base/text.h"

namespace plix::cmd::release {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t npos = std::string_view::npos;

struct Line {
  size_t Begin = 0;       // offset of its first byte
  std::string_view Text;  // without its line end (LF or CRLF)
};

std::vector<Line> splitLines(std::string_view text, size_t from) {
  std::vector<Line> lines;
  for (size_t pos = from; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({pos, line});
    pos = end + 1;
  }
  return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The line without the up to three spaces that Markdown allows before a
// block; nothing when it is indented more (a code block).
std::optional<std::string_view> unindented(std::string_view line) {
  size_t spaces = 0;
  while (spaces < line.size() && line[spaces] == ' ') ++spaces;
  if (spaces > 3) return std::nullopt;
  return line.substr(spaces);
}

// The level (1 to 6) of an ATX heading ("## Text ##") and its text; 0 for other lines.
int atxHeading(std::string_view line, std::string_view& text) {
  auto start = unindented(line);
  if (!start) return 0;
  size_t hashes = 0;
  while (hashes < start->size() && (*start)[hashes] == '#') ++hashes;
  if (hashes == 0 || hashes > 6 || (hashes < start->size() && !isBlank((*start)[hashes]))) return 0;
  std::string_view rest = trimBlanks(start->substr(hashes));
  // A closing run of '#' is no part of the text.
  size_t last = rest.find_last_not_of('#');
  if (last == npos) {
    rest = {};
  } else if (last + 1 < rest.size() && isBlank(rest[last])) {
    rest = trimBlanks(rest.substr(0, last + 1));
  }
  text = rest;
  return static_cast<int>(hashes);
}

// '=' or '-' for the underline of a setext heading, else 0.
char setextUnderline(std::string_view line) {
  auto start = unindented(line);
  if (!start || start->empty() || (start->front() != '=' && start->front() != '-')) return 0;
  std::string_view rest = trimBlanks(*start);
  return rest.find_first_not_of(rest.front()) == npos ? rest.front() : 0;
}

// The fence character and length of a line opening (or closing) a fenced code block.
std::optional<std::pair<char, size_t>> fence(std::string_view line) {
  auto start = unindented(line);
  if (!start || start->size() < 3 || (start->front() != '`' && start->front() != '~')) return std::nullopt;
  size_t length = start->find_first_not_of(start->front());
  if (length == npos) length = start->size();
  if (length < 3) return std::nullopt;
  return std::pair{start->front(), length};
}

// A line of HTML tags alone, among them an anchor: <a name="1.0.0"></a>.
bool isAnchorLine(std::string_view line) {
  std::string_view rest = trimBlanks(line);
  bool anchor = false;
  if (rest.empty()) return false;
  while (!rest.empty()) {
    if (rest.front() != '<') return false;
    size_t close = rest.find('>');
    if (close == npos) return false;
    std::string_view tag = rest.substr(1, close - 1);
    if (tag.size() >= 2 && ToLowerASCII(tag[0]) == 'a' && isBlank(tag[1])) anchor = true;
    rest = trimBlanks(rest.substr(close + 1));
  }
  return anchor;
}

// "1.2.0-rc.1" of a version text that is nothing else ("1.2" reads as 1.2.0).
std::optional<std::string> normalVersion(std::string_view text) {
  size_t pos = 0;
  auto number = [&] {
    size_t start = pos;
    while (pos < text.size() && IsASCIIDigit(text[pos])) ++pos;
    return text.substr(start, pos - start);
  };
  std::string_view major = number();
  if (major.empty() || pos >= text.size() || text[pos] != '.') return std::nullopt;
  ++pos;
  std::string_view minor = number();
  if (minor.empty()) return std::nullopt;
  std::string_view patch = "0";
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    patch = number();
    if (patch.empty()) return std::nullopt;
  }
  std::string_view rest = text.substr(pos);
  if (!rest.empty()) {
    if ((rest.front() != '-' && rest.front() != '+') || rest.size() == 1) return std::nullopt;
    for (char c : rest.substr(1)) {
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!letter && !IsASCIIDigit(c) && c != '.' && c != '-' && c != '+') return std::nullopt;
    }
  }
  return fmt::format("{}.{}.{}{}", major, minor, patch, rest);
}

// The package a tag prefix names: "api/" of "api/v", "" of "v".
std::string_view packageOf(std::string_view prefix) {
  if (prefix.ends_with('v') || prefix.ends_with('V')) prefix.remove_suffix(1);
  return prefix;
}

enum class SectionKind { Other, Unreleased, Release };

// What a heading's text names: a release of a version in any of the forms
// that tools and people write ("[1.2.0](…) (2024-01-02)", "<small>v1.2.0</small>",
// "Version 1.2.0 - 2024-01-02", "pkg@1.2.0"), the unreleased changes, or
// something else. Sets version (normalised) and the package part before it.
SectionKind headingKind(std::string_view text, std::string& version, std::string_view& package) {
  // Markup before the version: tags, link and emphasis openers.
  for (;;) {
    text = trimBlanks(text);
    if (text.starts_with('<')) {
      size_t close = text.find('>');
      if (close == npos) break;
      text.remove_prefix(close + 1);
    } else if (text.starts_with('[') || text.starts_with('*') || text.starts_with('_')) {
      text.remove_prefix(1);
    } else {
      break;
    }
  }
  for (std::string_view word : {"version ", "release "}) {
    if (text.size() > word.size() && EqualFold(text.substr(0, word.size()), word)) text.remove_prefix(word.size());
  }
  std::string_view token = text.substr(0, text.find_first_of(" \t[]()<>,;:*_"));
  if (EqualFold(token, "unreleased")) return SectionKind::Unreleased;
  // A package's name or a tag prefix before the version: "api/v1.2.0", "pkg@1.2.0".
  std::string_view number = token;
  if (size_t at = number.find_last_of("@/"); at != npos) number.remove_prefix(at + 1);
  if (number.starts_with('v') || number.starts_with('V')) number.remove_prefix(1);
  auto parsed = normalVersion(number);
  if (!parsed) return SectionKind::Other;
  version = std::move(*parsed);
  package = packageOf(token.substr(0, token.size() - number.size()));
  return SectionKind::Release;
}

// The label of a heading exactly as plix writes it: "## <label> [YYYY-MM-DD]".
std::optional<std::string_view> ownLabel(std::string_view line) {
  constexpr std::string_view kStart = "## ", kDate = " [0000-00-00]";
  if (!line.starts_with(kStart) || line.size() <= kStart.size() + kDate.size()) return std::nullopt;
  std::string_view label = line.substr(kStart.size(), line.size() - kStart.size() - kDate.size());
  std::string_view date = line.substr(line.size() - kDate.size());
  for (size_t i = 0; i < kDate.size(); ++i) {
    if (kDate[i] == '0' ? !IsASCIIDigit(date[i]) : date[i] != kDate[i]) return std::nullopt;
  }
  for (char c : label) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return std::nullopt;
  }
  return label;
}

// The tag prefix and the version of a label: "api/v" and "1.2.0" of "api/v1.2.0".
std::optional<std::pair<std::string_view, std::string>> splitLabel(std::string_view label) {
  for (size_t pos = 0; pos < label.size(); ++pos) {
    if (!IsASCIIDigit(label[pos]) || (pos > 0 && (IsASCIIDigit(label[pos - 1]) || label[pos - 1] == '.'))) continue;
    if (auto version = normalVersion(label.substr(pos))) return std::pair{label.substr(0, pos), std::move(*version)};
  }
  return std::nullopt;
}

// A section of the existing changelog: from its heading (or the anchor lines
// right above it) to the next section.
struct Section {
  size_t Begin = 0;
  size_t End = 0;
  size_t Line = 0;  // the heading's line number, from 1
  std::string_view Heading;
  SectionKind Kind = SectionKind::Other;
  std::string Version;       // of a release, normalised
  std::string_view Package;  // of a release: what stands before the version ("api/"), if anything
  // The label of a heading exactly in plix's form, with no anchors, code
  // blocks or comments, which plix never writes; empty for other sections.
  std::string_view OwnLabel;
  bool Own = false;  // plix's own: a section it may replace
};

struct Changelog {
  std::vector<Section> Sections;
  size_t OpenBlockLine = 0;  // the line opening a code block or comment left open at the end, if any
};

// The sections after the file's opening. A section begins at a heading of
// level 1 or 2 (the first level-1 heading of the file, its title, excepted)
// or at a release heading of level 3 (a patch release of some generators).
// Headings inside code blocks and HTML comments are no headings.
Changelog sectionsOf(std::string_view text, size_t from) {
  std::vector<Line> lines = splitLines(text, from);
  Changelog changelog;
  std::vector<Section>& sections = changelog.Sections;
  size_t blockLine = 0;
  std::optional<std::pair<char, size_t>> openFence;
  bool inComment = false, seenHeading = false;
  size_t lastHeading = 0;  // the line after the last heading: anchors do not reach above it
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i].Text;
    if (openFence) {
      auto closing = fence(line);
      if (closing && closing->first == openFence->first && closing->second >= openFence->second &&
          trimBlanks(line).find_first_not_of(closing->first) == npos) {
        openFence.reset();
      }
      continue;
    }
    if (inComment) {
      inComment = line.find("-->") == npos;
      continue;
    }
    if (auto opening = fence(line)) {
      openFence = opening;
      blockLine = i + 1;
      if (!sections.empty()) sections.back().OwnLabel = {};
      continue;
    }
    if (auto start = unindented(line); start && start->starts_with("<!--")) {
      inComment = start->find("-->", 4) == npos;
      blockLine = i + 1;
      if (!sections.empty()) sections.back().OwnLabel = {};
      continue;
    }
    std::string_view headingText;
    int level = atxHeading(line, headingText);
    std::string version;
    std::string_view package;
    SectionKind kind = SectionKind::Other;
    bool setext = false;
    if (level > 0) {
      kind = headingKind(headingText, version, package);
    } else if (i + 1 < lines.size() && !trimBlanks(line).empty() && unindented(line)) {
      // Only a release's setext heading matters here ("1.2.0 / 2024-01-02" over "===").
      if (char underline = setextUnderline(lines[i + 1].Text)) {
        kind = headingKind(line, version, package);
        if (kind != SectionKind::Other) {
          level = underline == '=' ? 1 : 2;
          setext = true;
        }
      }
    }
    if (level == 0) continue;
    bool title = !seenHeading && level == 1 && kind == SectionKind::Other;
    seenHeading = true;
    if (title || !(level <= 2 || (level == 3 && kind == SectionKind::Release))) continue;
    size_t first = i;
    while (first > lastHeading && isAnchorLine(lines[first - 1].Text)) --first;
    Section section{.Begin = lines[first].Begin, .Line = i + 1, .Heading = line, .Kind = kind};
    if (kind == SectionKind::Release) {
      section.Version = std::move(version);
      section.Package = package;
    }
    if (first == i && !setext) section.OwnLabel = ownLabel(line).value_or("");
    if (!sections.empty()) sections.back().End = section.Begin;
    sections.push_back(std::move(section));
    if (setext) ++i;
    lastHeading = i + 1;
  }
  if (!sections.empty()) sections.back().End = text.size();
  if (openFence || inComment) changelog.OpenBlockLine = blockLine;
  return changelog;
}

bool endsWithEmptyLine(std::string_view text) { return text.ends_with("\n\n") || text.ends_with("\n\r\n"); }

}  // namespace

Result<ChangelogMerge> MergeChangelog(std::string_view name, std::string_view existing, std::string_view section,
                                      const UntaggedCheck& isUntagged) {
  ChangelogMerge merge;
  if (section.empty()) {
    merge.Text = existing;
    merge.At = existing.size();
    return merge;
  }
  std::string_view heading = section.substr(0, section.find('\n'));
  auto label = ownLabel(heading);
  if (!label) return Fail("the new changelog section has no heading of the form \"## <tag> [<date>]\"");
  // Without a version in the label, only a section of the very same label is plix's.
  auto split = splitLabel(*label);
  std::string_view prefix = split ? split->first : *label;
  std::string version = split ? split->second : "";

  size_t bom = existing.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  Changelog changelog = sectionsOf(existing, bom);
  std::vector<Section>& sections = changelog.Sections;
  for (Section& found : sections) {
    // plix's own: its heading form and its tag prefix; this release's own
    // only under the very label ("v1.1" is another tag than "v1.1.0").
    if (found.OwnLabel.empty()) continue;
    if (!split || found.OwnLabel == *label) {
      found.Own = found.OwnLabel == *label;
    } else if (found.OwnLabel.starts_with(prefix)) {
      auto own = normalVersion(found.OwnLabel.substr(prefix.size()));
      found.Own = own && *own != version;
    }
    if (found.Own) found.Kind = SectionKind::Release;
  }
  std::optional<size_t> inPlace;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& found = sections[i];
    if (found.Own) {
      if (found.OwnLabel == *label && !inPlace) inPlace = i;
      continue;
    }
    // A release of another package of a monorepo is no duplicate.
    bool otherPackage = !found.Package.empty() && !packageOf(prefix).empty() && found.Package != packageOf(prefix);
    if (split && found.Kind == SectionKind::Release && !otherPackage && found.Version == version) {
      return Fail(fmt::format(
          "{}:{}: the changelog has a section for {} already, not in the form plix writes: {}; remove or rename "
          "it, and plix writes its own",
          name, found.Line, *label, Quote(found.Heading)));
    }
  }

  // This release's own earlier sections go, and above the first release
  // that stays, plix's own sections of versions no tag names: previews of
  // this release. The new section takes the place of this release's earlier
  // one, else goes right above the first release that stays, else below a
  // top Unreleased section and previews.
  std::vector<bool> removed(sections.size());
  std::optional<size_t> firstKept;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& found = sections[i];
    if (found.Own && found.OwnLabel == *label) {
      removed[i] = true;
    } else if (!firstKept && found.Own && isUntagged && isUntagged(found.OwnLabel)) {
      removed[i] = true;
    } else if (!firstKept && found.Kind == SectionKind::Release) {
      firstKept = i;
    }
  }
  size_t at = existing.size();
  if (inPlace) {
    at = sections[*inPlace].Begin;
  } else if (firstKept) {
    at = sections[*firstKept].Begin;
  } else {
    size_t i = 0;
    while (i < sections.size() && (removed[i] || sections[i].Kind == SectionKind::Unreleased)) ++i;
    if (i < sections.size()) at = sections[i].Begin;
  }
  // At the end of a file whose last code block or comment is left open, the
  // section would be read as part of it.
  if (at == existing.size() && changelog.OpenBlockLine > 0) {
    return Fail(
        fmt::format("{}:{}: a code block or HTML comment begins here and is never closed; close it, and plix "
                    "adds its section",
                    name, changelog.OpenBlockLine));
  }
  merge.At = at;

  std::string before, after;
  size_t pos = 0;
  auto keep = [&](size_t end) {
    if (pos < at) before += existing.substr(pos, std::min(end, at) - pos);
    if (end > at) after += existing.substr(std::max(pos, at), end - std::max(pos, at));
  };
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!removed[i]) continue;
    keep(sections[i].Begin);
    merge.Removed.emplace_back(sections[i].Begin, sections[i].End);
    pos = sections[i].End;
  }
  keep(existing.size());

  // The section with the line ends of what the file keeps: those of its
  // first line, or of the one line that the section follows.
  auto firstLineEnd = [](std::string_view text) -> std::optional<bool> {
    size_t end = text.find('\n');
    if (end == npos) return std::nullopt;
    return end > 0 && text[end - 1] == '\r';
  };
  bool crlf =
      firstLineEnd(before).value_or(before.size() > bom ? before.ends_with('\r') : firstLineEnd(after).value_or(false));
  std::string_view eol = crlf ? "\r\n" : "\n";
  for (size_t i = 0; i < section.size(); ++i) {
    if (crlf && section[i] == '\n' && (i == 0 || section[i - 1] != '\r')) merge.Section += '\r';
    merge.Section += section[i];
  }
  if (!merge.Section.ends_with('\n')) merge.Section += eol;

  // The section stands apart by an empty line from what is above and below it.
  merge.Text = std::move(before);
  if (merge.Text.size() > bom) {
    if (!merge.Text.ends_with('\n')) merge.Text += eol;
    if (!endsWithEmptyLine(merge.Text)) merge.Text += eol;
  }
  merge.Text += merge.Section;
  if (!after.empty() && !endsWithEmptyLine(merge.Section)) merge.Text += eol;
  merge.Text += after;
  return merge;
}

}  // namespace plix::cmd::release

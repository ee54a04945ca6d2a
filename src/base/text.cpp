/*
 * Trims, splits, re-indents, escapes and percent-encodes text. Work that depends on characters
 * goes through one UTF-8 decoder, which reports a byte length with each code point; callers
 * advance by that length and so step over malformed bytes one at a time. Indentation is measured
 * in code points but cut at byte offsets, while Split and PercentEncode work on raw bytes.
 */
#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace plix {
namespace {

// Decodes one UTF-8 code point at pos; invalid bytes decode as U+FFFD of length 1.
char32_t decode(std::string_view text, size_t pos, size_t& length) {
  // Needs pos < text.size(), as this byte is read without a check.
  auto byte = static_cast<unsigned char>(text[pos]);
  // The high bits of the lead byte tell how many continuation bytes follow: 0xC3 starts with 110,
  // so one does; a stray continuation byte such as 0xA9 gives -1.
  int extra = byte < 0x80 ? 0 : (byte >> 5) == 0x6 ? 1 : (byte >> 4) == 0xE ? 2 : (byte >> 3) == 0x1E ? 3 : -1;
  length = 1;
  if (extra == 0) return byte;
  if (extra < 0 || pos + extra >= text.size()) return 0xFFFD;
  // Keeps the lead byte's payload bits. For C3 A9, 0xC3 & 0x1F is 3, then (3 << 6) | 0x29 gives
  // 0xE9.
  char32_t cp = byte & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  length = extra + 1;
  return cp;
}

bool isSpace(char32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Counts the leading white-space code points and their bytes.
void leadingSpace(std::string_view line, size_t& points, size_t& bytes) {
  points = 0;
  bytes = 0;
  while (bytes < line.size()) {
    size_t length = 0;
    char32_t cp = decode(line, bytes, length);
    if (!isSpace(cp)) return;
    bytes += length;
    ++points;
  }
}

size_t codePoints(std::string_view line) {
  size_t count = 0;
  for (size_t pos = 0, length = 0; pos < line.size(); pos += length) {
    decode(line, pos, length);
    ++count;
  }
  return count;
}

// Byte offset after the first n code points.
size_t skipPoints(std::string_view line, size_t n) {
  size_t pos = 0;
  for (size_t length = 0; n > 0 && pos < line.size(); --n, pos += length) decode(line, pos, length);
  return pos;
}

}  // namespace

char32_t DecodeRune(std::string_view text, size_t pos, size_t& length) { return decode(text, pos, length); }

std::string_view TrimSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t length = 0;
    if (!isSpace(decode(text, start, length))) break;
    start += length;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    size_t length = 0;
    // The length check stops at stray continuation bytes: in "x", a space and 0x80, begin lands on
    // the space, whose length of 1 does not reach end, so nothing is trimmed.
    if (!isSpace(decode(text, begin, length)) || begin + length != end) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t found = text.find(sep, start);
    // An empty sep is found at start without moving it on, so the loop has to end here; the text
    // then comes back as one part.
    if (found == std::string_view::npos || sep.empty()) break;
    parts.emplace_back(text.substr(start, found - start));
    start = found + sep.size();
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += sep;
    joined += parts[i];
  }
  return joined;
}

std::string PercentEncode(std::string_view text, const PercentEncoding& encoding) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F; 0xC3 becomes %C3.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved || encoding.Keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && encoding.SpaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string LongText(std::string_view text) {
  if (text.empty()) return std::string(text);
  // A first line not preceded by a line feed carries no indentation of its own, so it is left out
  // of the measuring and the cutting.
  bool skipFirst = true;
  if (text.front() == '\n') {
    text.remove_prefix(1);
    skipFirst = false;
  }
  std::vector<std::string> lines = Split(text, "\n");
  size_t first = skipFirst ? 1 : 0;
  size_t common = SIZE_MAX;
  for (size_t i = first; i < lines.size(); ++i) {
    size_t points = 0, bytes = 0;
    leadingSpace(lines[i], points, bytes);
    if (bytes == lines[i].size()) continue;  // blank lines do not count
    // Compared in code points, so a two-byte U+00A0 counts as one column, like a space.
    common = std::min(common, points);
  }
  if (common == SIZE_MAX) common = 0;
  if (lines.size() > first) {
    std::string& last = lines.back();
    size_t points = 0, bytes = 0;
    leadingSpace(last, points, bytes);
    // A closing line of 8 spaces under a common indentation of 12 is too short for the cut below,
    // so it is emptied here.
    if (bytes == last.size() && points < common) last.clear();
  }
  for (size_t i = first; i < lines.size(); ++i) {
    // Only blank lines can be shorter than common, and they are left whole.
    if (codePoints(lines[i]) >= common) lines[i].erase(0, skipPoints(lines[i], common));
  }
  return std::string(TrimSpace(Join(lines, "\n")));
}

std::string Examples(std::string_view text) {
  // Without this an empty text would split into one empty line and come back as two spaces.
  if (text.empty()) return std::string(text);
  std::vector<std::string> lines = Split(TrimSpace(text), "\n");
  for (auto& line : lines) line = "  " + std::string(TrimSpace(line));
  return Join(lines, "\n");
}

namespace {

// Backslash escapes for control characters and bytes that are not UTF-8;
// quoting also escapes double quotes and backslashes.
std::string escape(std::string_view text, bool quoting) {
  std::string escaped;
  for (size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    char32_t cp = decode(text, pos, length);
    // A real U+FFFD in the text takes three bytes, so length 1 marks a malformed byte, which is
    // shown by its raw value.
    if (cp == 0xFFFD && length == 1) {
      escaped += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
      continue;
    }
    if (quoting && (cp == '"' || cp == '\\')) {
      escaped += '\\';
      escaped += static_cast<char>(cp);
      continue;
    }
    switch (cp) {
      case '\a':
        escaped += "\\a";
        continue;
      case '\b':
        escaped += "\\b";
        continue;
      case '\f':
        escaped += "\\f";
        continue;
      case '\n':
        escaped += "\\n";
        continue;
      case '\r':
        escaped += "\\r";
        continue;
      case '\t':
        escaped += "\\t";
        continue;
      case '\v':
        escaped += "\\v";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      escaped += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
    } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0xAD) {
      escaped += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    } else {
      escaped.append(text.substr(pos, length));
    }
  }
  return escaped;
}

}  // namespace

std::string Quote(std::string_view text) { return "\"" + escape(text, true) + "\""; }

// Backslashes are kept, so a line feed and a literal backslash followed by n come out alike.
std::string EscapeControls(std::string_view text) { return escape(text, false); }

}  // namespace plix

#include "base/yaml.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/ascii.h"

namespace plix {
namespace {

// YAML 1.1 plain scalars that resolve to something other than a text. The
// resolver's patterns, read by hand: compiling them as regular expressions
// cost a command that prints YAML more than the rest of its run.
//   special   y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE
//             |on|On|ON|off|Off|OFF|~|null|Null|NULL|<<|=
//   integer   [-+]?(0b[0-1_]+|0[0-7_]+|(0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+
//             |[1-9][0-9_]*(:[0-5]?[0-9])+)
//   float     [-+]?([0-9][0-9_]*)?\.[0-9_]*([eE][-+]?[0-9]+)?
//             |[-+]?[0-9][0-9_]*([eE][-+]?[0-9]+)
//             |[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
//             |[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN)
//   timestamp [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)?([0-9]{1,2}:[0-9]{2}:[0-9]{2}(\.[0-9]*)?
//             ([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?)?

/// How many characters from at on satisfy in.
template <class In>
size_t countWhile(std::string_view text, size_t at, In in) {
  size_t end = at;
  while (end < text.size() && in(text[end])) ++end;
  return end - at;
}

size_t countDigits(std::string_view text, size_t at) { return countWhile(text, at, IsASCIIDigit); }

bool isDigitOrUnderscore(char c) { return IsASCIIDigit(c) || c == '_'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// Past a leading sign, when there is one.
size_t afterSign(std::string_view text) { return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0; }

/// "(:[0-5]?[0-9])+" from at; where it ends, or npos.
size_t sexagesimalEnd(std::string_view text, size_t at) {
  size_t groups = 0;
  while (at < text.size() && text[at] == ':') {
    size_t digits = countDigits(text, at + 1);
    if (digits != 1 && !(digits == 2 && text[at + 1] <= '5')) return std::string_view::npos;
    at += 1 + digits;
    ++groups;
  }
  return groups > 0 ? at : std::string_view::npos;
}

/// "[eE][-+]?[0-9]+" from at to the end.
bool exponentToEnd(std::string_view text, size_t at) {
  if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return false;
  ++at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  size_t digits = countDigits(text, at);
  return digits > 0 && at + digits == text.size();
}

bool isSpecial(std::string_view text) {
  static constexpr std::string_view kWords[] = {
      "y",     "Y",     "yes", "Yes", "YES", "n",   "N",   "no",  "No", "NO",   "true", "True", "TRUE", "false",
      "False", "FALSE", "on",  "On",  "ON",  "off", "Off", "OFF", "~",  "null", "Null", "NULL", "<<",   "="};
  return std::ranges::find(kWords, text) != std::end(kWords);
}

bool isInteger(std::string_view text) {
  std::string_view rest = text.substr(afterSign(text));
  auto allOf = [](std::string_view digits, std::string_view set) {
    return digits.find_first_not_of(set) == std::string_view::npos;
  };
  if (rest.starts_with("0b")) return rest.size() > 2 && allOf(rest.substr(2), "01_");
  if (rest.starts_with("0x")) return rest.size() > 2 && allOf(rest.substr(2), "0123456789abcdefABCDEF_");
  if (rest.starts_with('0')) return allOf(rest.substr(1), "01234567_");
  if (rest.empty() || rest[0] < '1' || rest[0] > '9') return false;
  size_t end = 1 + countWhile(rest, 1, isDigitOrUnderscore);
  return end == rest.size() || sexagesimalEnd(rest, end) == rest.size();
}

bool isFloating(std::string_view text) {
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  std::string_view rest = text.substr(afterSign(text));
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") return true;
  size_t whole = !rest.empty() && IsASCIIDigit(rest[0]) ? 1 + countWhile(rest, 1, isDigitOrUnderscore) : 0;
  if (whole < rest.size() && rest[whole] == '.') {
    size_t end = whole + 1 + countWhile(rest, whole + 1, isDigitOrUnderscore);
    return end == rest.size() || exponentToEnd(rest, end);
  }
  if (whole == 0) return false;
  if (exponentToEnd(rest, whole)) return true;
  size_t end = sexagesimalEnd(rest, whole);
  if (end == std::string_view::npos || end >= rest.size() || rest[end] != '.') return false;
  return end + 1 + countWhile(rest, end + 1, isDigitOrUnderscore) == rest.size();
}

/// "[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\.[0-9]*)?([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?" from at to the end.
bool timeToEnd(std::string_view text, size_t at) {
  size_t hour = countDigits(text, at);
  if (hour < 1 || hour > 2) return false;
  at += hour;
  for (int part = 0; part < 2; ++part) {
    if (at >= text.size() || text[at] != ':' || countDigits(text, at + 1) != 2) return false;
    at += 3;
  }
  if (at < text.size() && text[at] == '.') at += 1 + countDigits(text, at + 1);
  if (at == text.size()) return true;
  at += countWhile(text, at, isBlank);
  if (at < text.size() && text[at] == 'Z') return at + 1 == text.size();
  if (at >= text.size() || (text[at] != '-' && text[at] != '+')) return false;
  size_t zoneHour = countDigits(text, at + 1);
  if (zoneHour < 1 || zoneHour > 2) return false;
  at += 1 + zoneHour;
  return at == text.size() || (text[at] == ':' && countDigits(text, at + 1) == 2 && at + 3 == text.size());
}

bool isTimestamp(std::string_view text) {
  if (text.size() < 8 || countDigits(text, 0) != 4 || text[4] != '-') return false;
  size_t month = countDigits(text, 5);
  if (month < 1 || month > 2 || 5 + month >= text.size() || text[5 + month] != '-') return false;
  size_t dayAt = 6 + month;
  size_t dayDigits = countDigits(text, dayAt);
  // The day's digits may run on into an hour's when nothing parts them.
  for (size_t day = 1; day <= 2 && day <= dayDigits; ++day) {
    size_t at = dayAt + day;
    if (at == text.size()) return true;
    // No separator, a T or blanks; each may be followed by nothing.
    size_t separator = text[at] == 'T' || text[at] == 't' ? 1 : countWhile(text, at, isBlank);
    for (size_t start : {at, at + separator}) {
      if (start == text.size() || timeToEnd(text, start)) return true;
    }
  }
  return false;
}

bool resolvesToOtherType(std::string_view text) {
  return isSpecial(text) || isInteger(text) || isFloating(text) || isTimestamp(text);
}

// Characters a reader takes for line breaks (NEL, LINE and PARAGRAPH
// SEPARATOR) or drops as a byte order mark, whatever their place, with the
// escape that keeps them in a double-quoted text.
constexpr std::pair<std::string_view, std::string_view> kHiddenBreaks[] = {
    {"\xC2\x85", "\\u0085"}, {"\xE2\x80\xA8", "\\L"}, {"\xE2\x80\xA9", "\\P"}, {"\xEF\xBB\xBF", "\\uFEFF"}};

bool hasHiddenBreak(std::string_view text) {
  for (const auto& [raw, escape] : kHiddenBreaks) {
    if (text.find(raw) != std::string_view::npos) return true;
  }
  return false;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    auto hidden = std::find_if(std::begin(kHiddenBreaks), std::end(kHiddenBreaks), [&](const auto& entry) {
      return std::string_view(text).substr(i).starts_with(entry.first);
    });
    if (hidden != std::end(kHiddenBreaks)) {
      out += hidden->second;
      i += hidden->first.size() - 1;
      continue;
    }
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\x{:02X}", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string scalar(const std::string& text) { return YamlNeedsQuotes(text) ? quoted(text) : text; }

// YAML allows an implicit key ("key: value") of at most this many characters.
constexpr size_t kImplicitKeyLimit = 1024;

void encode(const YamlNode& node, int indent, std::string& out) {
  std::string pad(indent, ' ');
  if (node.Type == YamlNode::Kind::Map) {
    for (const auto& [key, value] : node.Entries) {
      std::string text = scalar(key);
      if (text.size() > kImplicitKeyLimit) {
        // A longer key needs the explicit form: "? key" and ":" on lines of their own.
        out += pad + "? " + text + "\n" + pad + ":";
        if (value.Type == YamlNode::Kind::Sequence && !value.Items.empty()) {
          out += "\n";
          encode(value, indent + 2, out);
          continue;
        }
      } else {
        out += pad + text + ":";
      }
      if (value.Type == YamlNode::Kind::Scalar) {
        out += " " + scalar(value.Value) + "\n";
      } else if (value.Type == YamlNode::Kind::Map && value.Entries.empty()) {
        out += " {}\n";
      } else if (value.Type == YamlNode::Kind::Sequence && value.Items.empty()) {
        out += " []\n";
      } else {
        out += "\n";
        // Sequences sit at their key's indentation, mappings one level deeper.
        encode(value, value.Type == YamlNode::Kind::Sequence ? indent : indent + 2, out);
      }
    }
  } else if (node.Type == YamlNode::Kind::Sequence) {
    for (const YamlNode& item : node.Items) {
      if (item.Type == YamlNode::Kind::Scalar) {
        out += pad + "- " + scalar(item.Value) + "\n";
      } else {
        std::string nested;
        encode(item, indent + 2, nested);
        // The first line of the item goes right after the dash.
        out += pad + "- " + nested.substr(indent + 2);
      }
    }
  } else {
    out += pad + scalar(node.Value) + "\n";
  }
}

}  // namespace

bool YamlNeedsQuotes(const std::string& text) {
  if (text.empty()) return true;
  if (resolvesToOtherType(text)) return true;
  static const std::string kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(text.front()) != std::string::npos) {
    // "-x", "?x" and ":x" are plain when followed by a non-space; keep it simple and quote them all.
    return true;
  }
  if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return true;
  if (text.find(": ") != std::string::npos || text.find(" #") != std::string::npos) return true;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return hasHiddenBreak(text);
}

std::string EncodeYaml(const YamlNode& node) {
  std::string out;
  encode(node, 0, out);
  return out;
}

}  // namespace plix

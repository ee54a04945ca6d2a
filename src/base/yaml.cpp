#include "base/yaml.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string_view>
#include <utility>

namespace plix {
namespace {

// YAML 1.1 plain scalars that resolve to something other than a text.
bool resolvesToOtherType(const std::string& text) {
  static const std::regex kSpecial(
      "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|~|null|Null|NULL|<<|=");
  static const std::regex kInteger(
      "[-+]?(0b[0-1_]+|0[0-7_]+|(0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+|[1-9][0-9_]*(:[0-5]?[0-9])+)");
  static const std::regex kFloating(
      "[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*([eE][-+]?[0-9]+)"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
  static const std::regex kTimestamp(
      "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)?([0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
      "([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?)?");
  return std::regex_match(text, kSpecial) || std::regex_match(text, kInteger) || std::regex_match(text, kFloating) ||
         std::regex_match(text, kTimestamp);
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

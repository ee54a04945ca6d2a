#pragma once

// A small YAML emitter for the machine-readable outputs.

#include <string>
#include <utility>
#include <vector>

namespace plix {

struct YamlEntry;

/// A YAML value: a text, a mapping with keys in order, or a sequence.
struct YamlNode {
  enum class Kind { Scalar, Map, Sequence };
  Kind Type = Kind::Scalar;
  std::string Value;
  std::vector<YamlEntry> Entries;
  std::vector<YamlNode> Items;

  static YamlNode Text(std::string value);
  static YamlNode Map();
  static YamlNode Sequence();
  YamlNode& Add(std::string key, YamlNode value);
};

/// One key of a mapping and its value. A named type rather than std::pair:
/// the pair's traits would ask whether YamlNode is default-constructible
/// while YamlNode's own destructor is still being instantiated.
struct YamlEntry {
  std::string Key;
  YamlNode Value;
};

inline YamlNode YamlNode::Text(std::string value) { return YamlNode{Kind::Scalar, std::move(value), {}, {}}; }
inline YamlNode YamlNode::Map() { return YamlNode{Kind::Map, {}, {}, {}}; }
inline YamlNode YamlNode::Sequence() { return YamlNode{Kind::Sequence, {}, {}, {}}; }
inline YamlNode& YamlNode::Add(std::string key, YamlNode value) {
  Entries.push_back({std::move(key), std::move(value)});
  return *this;
}

/// Block-style YAML, two spaces per level, ending with a line break. Texts
/// that would read back as another type (numbers, booleans, null, dates) or
/// that YAML cannot hold plainly are double-quoted; empty sequences are [].
std::string EncodeYaml(const YamlNode& node);

/// Whether a text must be quoted to read back as the same text.
bool YamlNeedsQuotes(const std::string& text);

}  // namespace plix

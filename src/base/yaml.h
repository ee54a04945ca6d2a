#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plix {

/// A YAML value: a text, a mapping with keys in order, or a sequence.
struct YamlNode {
  enum class Kind { Scalar, Map, Sequence };
  Kind Type = Kind::Scalar;
  std::string Value;
  std::vector<std::pair<std::string, YamlNode>> Entries;
  std::vector<YamlNode> Items;

  static YamlNode Text(std::string value) { return YamlNode{Kind::Scalar, std::move(value), {}, {}}; }
  static YamlNode Map() { return YamlNode{Kind::Map, {}, {}, {}}; }
  static YamlNode Sequence() { return YamlNode{Kind::Sequence, {}, {}, {}}; }
  YamlNode& Add(std::string key, YamlNode value) {
    Entries.emplace_back(std::move(key), std::move(value));
    return *this;
  }
};

/// Block-style YAML, two spaces per level, ending with a line break. Texts
/// that would read back as another type (numbers, booleans, null, dates) or
/// that YAML cannot hold plainly are double-quoted; empty sequences are [].
std::string EncodeYaml(const YamlNode& node);

/// Whether a text must be quoted to read back as the same text.
bool YamlNeedsQuotes(const std::string& text);

}  // namespace plix

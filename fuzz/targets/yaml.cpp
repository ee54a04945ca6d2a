// Property: whatever texts the encoder is given, its document reads back as the same texts in the same shape.
// The input is split at NUL bytes into the texts of a small document: a mapping of a key to a text, of a long
// key to a mapping, and a sequence.
#include "base/yaml.h"

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"

using plix::YamlNode;
using plix::fuzz::Require;

namespace {

std::vector<std::string> texts(std::string_view input) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t end = input.find('\0', start);
    parts.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Whether text is UTF-8 without the characters YAML does not allow in a
// document at all, which no encoder can write.
bool printable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<uint8_t>(text[i]);
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t rune = length == 1 ? byte : byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(text[i + k]);
      if ((next >> 6) != 2) return false;
      rune = rune << 6 | (next & 0x3F);
    }
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (rune < least[length] || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return false;
    if (rune == 0xFFFE || rune == 0xFFFF) return false;
    i += length;
  }
  return true;
}

void same(const YAML::Node& read, const YamlNode& written) {
  switch (written.Type) {
    case YamlNode::Kind::Scalar:
      Require(read.IsScalar() && read.as<std::string>() == written.Value, "a text reads back as the same text");
      break;
    case YamlNode::Kind::Map: {
      Require(read.IsMap() && read.size() == written.Entries.size(), "a mapping reads back with its entries");
      auto entry = read.begin();
      for (const auto& [key, value] : written.Entries) {
        Require(entry->first.as<std::string>() == key, "a key reads back as the same text");
        same(entry->second, value);
        ++entry;
      }
      break;
    }
    case YamlNode::Kind::Sequence:
      Require(read.IsSequence() && read.size() == written.Items.size(), "a sequence reads back with its items");
      for (size_t i = 0; i < written.Items.size(); ++i) same(read[i], written.Items[i]);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!printable(input)) return 0;
  std::vector<std::string> parts = texts(input);
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };

  YamlNode nested = YamlNode::Map();
  nested.Add(part(2), YamlNode::Text(part(3)));
  YamlNode list = YamlNode::Sequence();
  for (size_t i = 4; i < parts.size(); ++i) list.Items.push_back(YamlNode::Text(parts[i]));
  YamlNode document = YamlNode::Map();
  document.Add(part(0), YamlNode::Text(part(1)));
  // Keys of every length, the longest beyond what YAML allows inline.
  document.Add(part(1) + std::string(1100, 'k') + part(0), std::move(nested));
  document.Add("list", std::move(list));
  if (document.Entries[0].Key == document.Entries[1].Key || document.Entries[0].Key == "list") return 0;

  std::string encoded = plix::EncodeYaml(document);
  YAML::Node read;
  try {
    read = YAML::Load(encoded);
  } catch (const YAML::Exception& error) {
    std::fprintf(stderr, "%s\n---\n%s\n", error.what(), encoded.c_str());
    Require(false, "the document written reads back");
  }
  same(read, document);
  return 0;
}

/*
 * Checks the YAML emitter from two sides: which texts YamlNeedsQuotes marks for quoting, and what
 * EncodeYaml writes for whole trees. The quoting decision is held against hand-picked texts and
 * against regular expressions run over mutated numbers, times and words. The encoder is held
 * against exact expected output, and for long keys and special characters its output is also
 * parsed with yaml-cpp, so a mistake shared by encoder and expectation still shows.
 */
#include "base/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace plix {
namespace {

TEST(YamlNeedsQuotes, QuotesWhatWouldReadBackAsAnotherType) {
  for (const char* text : {"",
                           "12345",
                           "007",
                           "0x1F",
                           "1.5",
                           ".5",
                           "1e3",
                           "true",
                           "No",
                           "off",
                           "~",
                           "null",
                           "2024-01-02T03:04:05Z",
                           "2024-01-02",
                           "1:30",
                           ".inf",
                           " lead",
                           "trail ",
                           "a: b",
                           "x #y",
                           "- item",
                           "*ref",
                           "@at",
                           "`tick"}) {
    EXPECT_TRUE(YamlNeedsQuotes(text)) << text;
  }
  // Near misses that must stay plain: "0.1.0" has two dots and so is no number, the colon in the
  // URL has no blank after it, and the hyphen in "a-b" does not lead.
  for (const char* text :
       {"plix", "0.1.0", "linux/amd64", "Ada <ada@example.com>", "v1.2.3", "a-b", "https://example.com/x"}) {
    EXPECT_FALSE(YamlNeedsQuotes(text)) << text;
  }
}

// YAML 1.1's resolver patterns for plain scalars that are no text, as its
// type repository writes them: what the hand-written reading must agree with.
bool resolvesToOtherTypeByPatterns(const std::string& text) {
  // The patterns are static because the mutation test calls this for tens of thousands of texts
  // and compiling a regex is slow. Only the listed spellings count: "yes" matches, "yES" does not.
  static const std::regex kSpecial(
      "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|~|null|Null|NULL|<<|=");
  // The last branch is base 60, where each group after the first stays below 60: "190:20:30"
  // matches, "1:60" does not. "0o17" matches no branch and so counts as text.
  static const std::regex kInteger(
      "[-+]?(0b[0-1_]+|0[0-7_]+|(0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+|[1-9][0-9_]*(:[0-5]?[0-9])+)");
  // Digits are optional on both sides of the dot, so "1.", "+.5" and even a lone "." match, while
  // "1.2.3" does not. Infinity may carry a sign, not-a-number may not.
  static const std::regex kFloating(
      "[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*([eE][-+]?[0-9]+)"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
  // The separator between date and time is optional, so "2024-1-212:00:00Z" matches as 2024-1-21
  // followed by 2:00:00Z.
  static const std::regex kTimestamp(
      "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)?([0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
      "([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?)?");
  // regex_match must consume the whole text; a search would also accept "v1.5" for the number
  // inside it.
  return std::regex_match(text, kSpecial) || std::regex_match(text, kInteger) || std::regex_match(text, kFloating) ||
         std::regex_match(text, kTimestamp);
}

TEST(YamlNeedsQuotes, NumbersTimesAndWordsAsTheResolverPatternsSeeThem) {
  // Texts near each pattern's edges: seeds of every form, mutated at random
  // (a fixed seed: the same cases every run).
  const std::vector<std::string> seeds = {"2001-12-14t21:59:43.10-05:00",
                                          "2001-12-14 21:59:43.10 -5",
                                          "2002-12-14",
                                          "2024-1-212:00:00Z",
                                          "2001-12-15T02:59:43.1Z",
                                          "1:30.5",
                                          "+190:20:30.15",
                                          "190:20:30",
                                          "0x1F_a",
                                          "0b1010_0111",
                                          "0o17",
                                          "017",
                                          "685_230",
                                          "-1e+5",
                                          "6.8523015e+5",
                                          "+.5",
                                          ".inf",
                                          "-.Inf",
                                          ".NaN",
                                          "1.",
                                          "yes",
                                          "Off",
                                          "null",
                                          "1.2.3"};
  const std::string alphabet = "0123456789_.:+-eExXbBoTtZinfaNIF y";
  // Every draw comes from this one generator, so a new seed text or an additional pick changes all
  // the cases after it.
  std::mt19937 random(20261216);
  // Yields 0 to size - 1. A size of 0 would wrap around, hence the + 1 where the text may have
  // become empty.
  auto pick = [&](size_t size) { return std::uniform_int_distribution<size_t>(0, size - 1)(random); };
  std::vector<std::string> texts(seeds);
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      std::string text = seed;
      for (size_t edits = 1 + pick(3); edits > 0; --edits) {
        char c = alphabet[pick(alphabet.size())];
        // The position may equal the length: an insertion then appends, while a replacement or
        // removal does nothing.
        size_t at = pick(text.size() + 1);
        switch (pick(3)) {
          case 0:
            text.insert(at, 1, c);
            break;
          case 1:
            if (at < text.size()) text[at] = c;
            break;
          default:
            if (at < text.size()) text.erase(at, 1);
        }
      }
      texts.push_back(text);
    }
  }
  size_t resolved = 0;
  for (const std::string& text : texts) {
    // Texts other rules quote whatever they read as: a leading indicator or
    // blank, a trailing blank or colon, ": ".
    if (text.empty() || text.front() == '-' || text.front() == ':' || text.front() == ' ' || text.back() == ' ' ||
        text.back() == ':' || text.find(": ") != std::string::npos || text.find(" #") != std::string::npos) {
      continue;
    }
    bool expected = resolvesToOtherTypeByPatterns(text);
    resolved += expected ? 1 : 0;
    EXPECT_EQ(YamlNeedsQuotes(text), expected) << "\"" << text << "\"";
  }
  // Guards against a comparison that passes because hardly any text resolves. With 24 seeds and
  // 3000 mutations each there are 72024 texts, so at least 7203 must resolve, skipped ones not
  // counted.
  EXPECT_GT(resolved, texts.size() / 10);  // the mutations keep many of them numbers and times
}

TEST(EncodeYaml, NestedMapsSequencesAndEmptyValues) {
  YamlNode list = YamlNode::Sequence();
  list.Items.push_back(YamlNode::Text("a"));
  list.Items.push_back(YamlNode::Text("1"));
  YamlNode inner = YamlNode::Map();
  inner.Add("id", YamlNode::Text("")).Add("list", list).Add("none", YamlNode::Sequence());
  YamlNode root = YamlNode::Map();
  root.Add("inner", inner).Add("say", YamlNode::Text("he said \"hi\"\n"));
  // Items stand at the indentation of their key, "1" is quoted to remain a text, and the line
  // break is escaped so the value stays on one line.
  EXPECT_EQ(EncodeYaml(root),
            "inner:\n  id: \"\"\n  list:\n  - a\n  - \"1\"\n  none: []\nsay: \"he said \\\"hi\\\"\\n\"\n");
}

TEST(EncodeYaml, KeysTooLongToBeImplicitAreExplicit) {
  // YAML limits an implicit key to 1024 characters. The lengths here are 1025 and 1027, and the ":
  // " in the second also forces quotes; the key of exactly 1024 added below must stay implicit.
  const std::string key(1025, 'k'), quotedKey = std::string(1024, 'q') + ": x";
  YamlNode list = YamlNode::Sequence();
  list.Items.push_back(YamlNode::Text("a"));
  YamlNode inner = YamlNode::Map();
  inner.Add(key, YamlNode::Text("deep"));
  YamlNode root = YamlNode::Map();
  root.Add(std::string(1024, 's'), YamlNode::Text("v")).Add(key, list).Add(quotedKey, inner);
  const std::string encoded = EncodeYaml(root);
  // After an explicit key a text follows ": " on the same line, while a sequence or mapping starts
  // on the next line, two spaces deeper.
  EXPECT_EQ(encoded, std::string(1024, 's') + ": v\n? " + key + "\n:\n  - a\n? \"" + quotedKey + "\"\n:\n  ? " + key +
                         "\n  : deep\n");

  YAML::Node read = YAML::Load(encoded);
  EXPECT_EQ(read[std::string(1024, 's')].as<std::string>(), "v");
  EXPECT_EQ(read[key][0].as<std::string>(), "a");
  EXPECT_EQ(read[quotedKey][key].as<std::string>(), "deep");
}

// The literals are split before "b" because a hex escape would otherwise take it as a further
// digit.
TEST(EncodeYaml, BreaksAndByteOrderMarksInsideTextsReadBackUnchanged) {
  // NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR and a byte order mark, which
  // readers take for line breaks or drop when they stand unescaped.
  for (const std::string text : {"\xEF\xBB\xBFx",
                                 "a\xC2\x85"
                                 "b",
                                 "a\xE2\x80\xA8"
                                 "b",
                                 "a\xE2\x80\xA9"
                                 "b"}) {
    EXPECT_TRUE(YamlNeedsQuotes(text));
    YamlNode root = YamlNode::Map();
    root.Add(text, YamlNode::Text(text));
    const std::string encoded = EncodeYaml(root);
    // These are the last bytes of the four characters in UTF-8; finding none of them shows that
    // each was escaped, in the key as well as in the value.
    EXPECT_EQ(encoded.find_first_of("\x85\xA8\xA9\xBF"), std::string::npos) << encoded;
    YAML::Node read = YAML::Load(encoded);
    // ASSERT rather than EXPECT, as begin() is dereferenced next and needs an entry.
    ASSERT_TRUE(read.IsMap() && read.size() == 1) << encoded;
    EXPECT_EQ(read.begin()->first.as<std::string>(), text) << encoded;
    EXPECT_EQ(read.begin()->second.as<std::string>(), text) << encoded;
  }
}

}  // namespace
}  // namespace plix

#include "base/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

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
  for (const char* text :
       {"plix", "0.1.0", "linux/amd64", "Ada <ada@example.com>", "v1.2.3", "a-b", "https://example.com/x"}) {
    EXPECT_FALSE(YamlNeedsQuotes(text)) << text;
  }
}

TEST(EncodeYaml, NestedMapsSequencesAndEmptyValues) {
  YamlNode list = YamlNode::Sequence();
  list.Items.push_back(YamlNode::Text("a"));
  list.Items.push_back(YamlNode::Text("1"));
  YamlNode inner = YamlNode::Map();
  inner.Add("id", YamlNode::Text("")).Add("list", list).Add("none", YamlNode::Sequence());
  YamlNode root = YamlNode::Map();
  root.Add("inner", inner).Add("say", YamlNode::Text("he said \"hi\"\n"));
  EXPECT_EQ(EncodeYaml(root),
            "inner:\n  id: \"\"\n  list:\n  - a\n  - \"1\"\n  none: []\nsay: \"he said \\\"hi\\\"\\n\"\n");
}

TEST(EncodeYaml, KeysTooLongToBeImplicitAreExplicit) {
  const std::string key(1025, 'k'), quotedKey = std::string(1024, 'q') + ": x";
  YamlNode list = YamlNode::Sequence();
  list.Items.push_back(YamlNode::Text("a"));
  YamlNode inner = YamlNode::Map();
  inner.Add(key, YamlNode::Text("deep"));
  YamlNode root = YamlNode::Map();
  root.Add(std::string(1024, 's'), YamlNode::Text("v")).Add(key, list).Add(quotedKey, inner);
  const std::string encoded = EncodeYaml(root);
  EXPECT_EQ(encoded, std::string(1024, 's') + ": v\n? " + key + "\n:\n  - a\n? \"" + quotedKey + "\"\n:\n  ? " + key +
                         "\n  : deep\n");

  YAML::Node read = YAML::Load(encoded);
  EXPECT_EQ(read[std::string(1024, 's')].as<std::string>(), "v");
  EXPECT_EQ(read[key][0].as<std::string>(), "a");
  EXPECT_EQ(read[quotedKey][key].as<std::string>(), "deep");
}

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
    EXPECT_EQ(encoded.find_first_of("\x85\xA8\xA9\xBF"), std::string::npos) << encoded;
    YAML::Node read = YAML::Load(encoded);
    ASSERT_TRUE(read.IsMap() && read.size() == 1) << encoded;
    EXPECT_EQ(read.begin()->first.as<std::string>(), text) << encoded;
    EXPECT_EQ(read.begin()->second.as<std::string>(), text) << encoded;
  }
}

}  // namespace
}  // namespace plix

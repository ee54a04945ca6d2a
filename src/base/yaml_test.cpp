#include "base/yaml.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace plix

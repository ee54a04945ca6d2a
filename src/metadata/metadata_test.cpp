#include "metadata/metadata.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace plix::metadata {
namespace {

Info sample() {
  Info info;
  info.Project.Company = "Corvane";
  info.Build.BuildID = "12345";
  info.Build.BuildFor = "Ada <ada@example.com> & co";
  info.Build.BuildDateUTC = "2024-01-02T03:04:05Z";
  info.Version.SemanticVersion = "1.2.3";
  return info;
}

TEST(ToJSON, KeepsIdDropsEmptyAndEscapesMarkup) {
  std::string json = ToJSON(sample());
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_NE(json.find("\"buildFor\":\"Ada \\u003cada@example.com\\u003e \\u0026 co\""), std::string::npos);
  auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["project"]["id"], "");
  EXPECT_FALSE(parsed["project"].contains("product"));
  EXPECT_FALSE(parsed["project"].contains("authors"));
  EXPECT_EQ(parsed["build"]["buildFor"], "Ada <ada@example.com> & co");
  EXPECT_EQ(parsed["project"]["license"], nlohmann::json::object());
}

TEST(ToYAML, EveryKeyWithQuotedSpecialValues) {
  std::string yaml = EncodeYaml(ToYAML(sample()));
  EXPECT_TRUE(
      yaml.starts_with("project:\n  id: \"\"\n  company: Corvane\n  product: \"\"\n  name: \"\"\n"
                       "  authors: []\n"));
  EXPECT_NE(yaml.find("  buildid: \"12345\"\n"), std::string::npos);
  EXPECT_NE(yaml.find("  builddateutc: \"2024-01-02T03:04:05Z\"\n"), std::string::npos);
  EXPECT_NE(yaml.find("  license:\n    name: \"\"\n    spdx: \"\"\n    uri: \"\"\n    text: \"\"\n"),
            std::string::npos);
  EXPECT_NE(yaml.find("  semanticversion: 1.2.3\n"), std::string::npos);
}

TEST(Get, FillsBuildFacts) {
  Info info = Get();
  EXPECT_FALSE(info.Version.SemanticVersion.empty());
  EXPECT_FALSE(info.Version.Runtime.empty());
  EXPECT_FALSE(info.Version.Compiler.empty());
  EXPECT_NE(info.Version.Platform.find('/'), std::string::npos);
  EXPECT_TRUE(info.Project.ID.empty());
}

}  // namespace
}  // namespace plix::metadata

/*
 * Checks both renderings of the build information against a mostly empty sample, and checks Get
 * and the naming of language standards against the running build and fixed values. The sample
 * leaves many fields empty on purpose of the comparison: JSON drops them, YAML keeps them.
 */
#include "metadata/metadata.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

namespace plix::metadata {
namespace {

// BuildFor carries the three characters that ToJSON escapes, and BuildID looks like a number,
// which YAML has to quote to keep it a text.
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
  // Looks at the raw text because a parser turns the escapes back into characters, as the parsed
  // value below shows.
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
  // Comparing the beginning of the text also fixes the order of the keys.
  EXPECT_TRUE(
      yaml.starts_with("project:\n  id: \"\"\n  company: Corvane\n  product: \"\"\n  name: \"\"\n"
                       "  authors: []\n"));
  EXPECT_NE(yaml.find("  buildid: \"12345\"\n"), std::string::npos);
  EXPECT_NE(yaml.find("  builddateutc: \"2024-01-02T03:04:05Z\"\n"), std::string::npos);
  EXPECT_NE(yaml.find("  license:\n    name: \"\"\n    spdx: \"\"\n    uri: \"\"\n    text: \"\"\n"),
            std::string::npos);
  // Needs no quotes: with two dots it cannot be read as a number.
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

TEST(LanguageStandardName, PublishedAndDraftValues) {
  const std::pair<long, const char*> cases[] = {
      {199711L, "C++98"}, {201103L, "C++11"}, {201402L, "C++14"},
      {201703L, "C++17"}, {202002L, "C++20"}, {202100L, "C++23"},  // g++ 12 -std=c++2b
      {202302L, "C++23"}, {202400L, "C++26"},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(LanguageStandardName(value), name) << value;
}

TEST(Get, RuntimeNamesTheStandardTheProjectBuildsWith) {
  // The space after the standard means that a library name must follow, so this also fails where
  // runtime knows only the standard.
  EXPECT_TRUE(Get().Version.Runtime.starts_with("C++23 ")) << Get().Version.Runtime;
}

}  // namespace
}  // namespace plix::metadata

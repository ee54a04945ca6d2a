/*
 * Runs the version command in each of its output forms: the bare number, JSON, YAML and the
 * default page. The structured forms are parsed and checked by key, since build values can differ;
 * the fixed parts are compared as text.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <nlohmann/json.hpp>

#include "support/run.h"

namespace plix::test {
namespace {

TEST(Version, ShortPrintsTheSemanticVersionWithoutLineBreak) {
  RunResult result = RunPlix({"version", "--short"});
  EXPECT_EQ(result.Status, 0);
  // An exact match, so a line break after the number would fail.
  EXPECT_EQ(result.Out, "0.1.0");
  EXPECT_EQ(result.Err, "");
}

TEST(Version, JsonIsOneLineAndWinsOverShort) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"version", "-o", "json"}, {"version", "--short", "--output=json"}}) {
    RunResult result = RunPlix(args);
    EXPECT_EQ(result.Status, 0);
    ASSERT_TRUE(result.Out.ends_with("\n"));
    // The first line break is also the last character, so the JSON takes up a single line.
    EXPECT_EQ(result.Out.find('\n'), result.Out.size() - 1);
    auto json = nlohmann::json::parse(result.Out);
    // An empty id is still written, unlike the empty company below.
    EXPECT_EQ(json["project"]["id"], "");
    EXPECT_FALSE(json["project"].contains("company"));  // empty settings are left out
    EXPECT_FALSE(json["build"].contains("buildId"));
    EXPECT_EQ(json["version"]["semver"], "0.1.0");
    EXPECT_TRUE(json["version"].contains("platform"));
  }
}

TEST(Version, YamlHasEveryKeyAndEndsWithAnEmptyLine) {
  RunResult result = RunPlix({"version", "-o", "yaml"});
  EXPECT_EQ(result.Status, 0);
  ASSERT_TRUE(result.Out.ends_with("\n\n"));
  YAML::Node yaml = YAML::Load(result.Out);
  // A node tests true when its key exists, even with an empty value. The YAML keys are all lower
  // case, so JSON's buildId is buildid here.
  for (const char* key : {"id", "company", "product", "name", "authors", "copyright", "repositoryuri", "license"})
    EXPECT_TRUE(yaml["project"][key]) << key;
  for (const char* key : {"name", "buildid", "buildon", "buildfor", "builddateutc", "pullrequestid", "buildurl"})
    EXPECT_TRUE(yaml["build"][key]) << key;
  for (const char* key : {"version", "semanticversion", "commitversion", "branch", "runtime", "compiler", "platform"})
    EXPECT_TRUE(yaml["version"][key]) << key;
  EXPECT_EQ(yaml["project"]["id"].as<std::string>(), "");
  EXPECT_TRUE(yaml["project"]["authors"].IsSequence());
  // The date reads back as the same text.
  EXPECT_EQ(yaml["build"]["builddateutc"].Tag(), "!");
}

TEST(Version, DefaultPageHasGreetingPictureAndYaml) {
  RunResult result = RunPlix({"version"});
  EXPECT_EQ(result.Status, 0);
  const std::string greeting = "\nProudly presented by the PLIX team...\n\n";
  ASSERT_TRUE(result.Out.starts_with(greeting));
  std::string rest = result.Out.substr(greeting.size());
  // Stops the test on short output, where substr(1287) below would throw.
  ASSERT_GE(rest.size(), 1287u);
  std::string picture = rest.substr(0, 1287);
  // Finds any character other than "@", a blank or a line break, so the cut must hold the picture
  // alone.
  EXPECT_EQ(picture.find_first_not_of("@ \n"), std::string::npos);
  EXPECT_EQ(std::count(picture.begin(), picture.end(), '\n'), 27);
  // Text right after the cut also pins the picture's length: one character more or less and this
  // would fail.
  EXPECT_TRUE(rest.substr(1287).starts_with("\nproject:\n  id: \"\"\n"));
  EXPECT_TRUE(result.Out.ends_with("\n\n"));
}

TEST(Version, RejectsOtherOutputFormats) {
  // The format is matched by case: json is accepted, JSON is not.
  RunResult result = RunPlix({"version", "-o", "JSON"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(result.Err, "error: --output must be 'yaml' or 'json'\n");
}

}  // namespace
}  // namespace plix::test

#include "config/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/parse.h"

namespace plix::config {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ParseTest, ReadsEverySection) {
  auto file = Parse(R"(
analyze:
  set: [recommended]
  analyzers: [LEGAL-0001, editorconfig-exists]
  exclude:
    - README-exists
  fail-on: error
  format: json
release:
  tag-prefix: "api/"
  paths: [api, libs/common]
commit:
  scopes: [api, ui, core]
  scopes-only: true
  header-max-length: 72
)",
                    "c.yaml");
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_EQ(file->Path, "c.yaml");
  EXPECT_THAT(*file->Analyze.RuleSets, ElementsAre("recommended"));
  EXPECT_THAT(*file->Analyze.Analyzers, ElementsAre("LEGAL-0001", "editorconfig-exists"));
  EXPECT_THAT(*file->Analyze.Exclude, ElementsAre("README-exists"));
  EXPECT_EQ(file->Analyze.FailOn, "error");
  EXPECT_EQ(file->Analyze.Format, "json");
  EXPECT_EQ(file->Release.TagPrefix, "api/");
  EXPECT_THAT(*file->Release.Paths, ElementsAre("api", "libs/common"));
  EXPECT_THAT(file->Commit.Scopes, ElementsAre("api", "ui", "core"));
  EXPECT_TRUE(file->Commit.ScopesOnly);
  EXPECT_EQ(file->Commit.HeaderMaxLength, 72u);
}

TEST(ParseTest, LeavesOutWhatTheFileLeavesOut) {
  // An empty file, an empty section and a comment-only file set nothing.
  for (const char* text : {"", "# nothing yet\n", "analyze:\n", "commit: {}\n"}) {
    auto file = Parse(text, "c.yaml");
    ASSERT_TRUE(file) << text << ": " << file.error().Text();
    EXPECT_FALSE(file->Analyze.RuleSets || file->Analyze.Analyzers || file->Analyze.Exclude || file->Analyze.FailOn ||
                 file->Analyze.Format || file->Release.TagPrefix || file->Release.Paths)
        << text;
    EXPECT_TRUE(file->Commit.Scopes.empty()) << text;
    EXPECT_FALSE(file->Commit.ScopesOnly) << text;
    EXPECT_EQ(file->Commit.HeaderMaxLength, 0u) << text;
  }
}

TEST(ParseTest, NamesThePlaceAndTheValidChoicesOfEveryMistake) {
  struct Case {
    const char* text;
    const char* place;
    const char* says;
  } cases[] = {
      {"analyse:\n  set: [recommended]\n",
       "c.yaml:1:1: ", "unknown key \"analyse\" in the file; valid keys: analyze, release, commit"},
      {"analyze:\n  sets: [recommended]\n", "c.yaml:2:3: ",
       "unknown key \"sets\" in section \"analyze\"; valid keys: set, analyzers, exclude, fail-on, format"},
      {"release:\n  tag_prefix: v\n", "c.yaml:2:3: ", "valid keys: tag-prefix, paths"},
      {"commit:\n  scope: [api]\n", "c.yaml:2:3: ",
       "unknown key \"scope\" in section \"commit\"; valid keys: scopes, scopes-only, header-max-length"},
      {"commit:\n  scopes-only: maybe\n", "c.yaml:2:16: ", "\"scopes-only\" must be true or false"},
      {"commit:\n  header-max-length: -1\n", "c.yaml:2:22: ", "\"header-max-length\" must be a whole number"},
      {"commit:\n  header-max-length: [72]\n", "c.yaml:2:22: ", "\"header-max-length\" must be a whole number"},
      {"analyze:\n  set: recommended\n", "c.yaml:2:8: ", "\"set\" must be a list of texts"},
      {"analyze:\n  exclude: [[a]]\n", "c.yaml:2:13: ", "each entry of \"exclude\" must be a text"},
      {"analyze:\n  fail-on: [error]\n", "c.yaml:2:12: ", "\"fail-on\" must be a text"},
      {"analyze:\n  fail-on: fatal\n",
       "c.yaml:2:12: ", "invalid value \"fatal\" for \"fail-on\": must be one of error, warning, none"},
      {"analyze:\n  format: xml\n", "c.yaml:2:11: ", "must be one of text, json, sarif"},
      {"analyze:\n  set: [recommended, fastest]\n", "c.yaml:2:22: ", "unknown rule set \"fastest\"; valid names: "},
      {"analyze:\n  analyzers:\n    - LEGAL-0001\n    - NOPE-1\n",
       "c.yaml:4:7: ", "unknown analyzer \"NOPE-1\"; valid names: "},
      {"release:\n  tag-prefix: [v]\n", "c.yaml:2:15: ", "\"tag-prefix\" must be a text"},
      {"release:\n  paths: api\n", "c.yaml:2:10: ", "\"paths\" must be a list of texts"},
      {"commit:\n  scopes: [\"a(b)\"]\n", "c.yaml:2:11: ", "invalid scope \"a(b)\""},
      {"analyze: [set]\n", "c.yaml:1:10: ", "section \"analyze\" must be a mapping"},
      {"- analyze\n", "c.yaml:1:1: ", "the file must be a mapping"},
      {"analyze:\n  format: json\n  format: text\n", "c.yaml:3:3: ", "key \"format\" repeated in section \"analyze\""},
      // Syntax errors come from the YAML reader, with its position.
      {"analyze:\n  set: [recommended\n", "c.yaml:", ""},
      {"analyze:\n\tset: [a]\n", "c.yaml:2:", ""},
  };
  for (const Case& c : cases) {
    auto file = Parse(c.text, "c.yaml");
    ASSERT_FALSE(file) << c.text;
    EXPECT_THAT(file.error().Text(), StartsWith(c.place)) << c.text;
    EXPECT_THAT(file.error().Text(), HasSubstr(c.says)) << c.text;
  }
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("plix-config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  std::filesystem::path dir_;
};

TEST_F(LoadTest, FindsTheFileAtTheRepositoryRootOnlyWhenItExists) {
  auto none = Load(std::nullopt, dir_.string(), Parse);
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_FALSE(*none);

  write(".plix.yaml", "commit:\n  scopes: [api]\n");
  auto found = Load(std::nullopt, dir_.string(), Parse);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->Path, (dir_ / ".plix.yaml").string());
  EXPECT_THAT((*found)->Commit.Scopes, ElementsAre("api"));
}

TEST_F(LoadTest, AGivenPathWinsAndMustExist) {
  write(".plix.yaml", "commit:\n  scopes: [root]\n");
  write("other.yaml", "commit:\n  scopes: [other]\n");
  auto given = Load((dir_ / "other.yaml").string(), dir_.string(), Parse);
  ASSERT_TRUE(given && *given);
  EXPECT_THAT((*given)->Commit.Scopes, ElementsAre("other"));

  auto missing = Load((dir_ / "missing.yaml").string(), dir_.string(), Parse);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Text(), HasSubstr("missing.yaml: No such file or directory"));

  auto folder = Load(dir_.string(), dir_.string(), Parse);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error().Text(), HasSubstr("is a folder"));
}

}  // namespace
}  // namespace plix::config

/*
 * Tests reading the configuration at two levels. The ParseTest cases give YAML text straight to
 * Parse and check the settings it yields, or the position and wording of the error it returns. The
 * LoadTest cases put real files in a temporary folder and check which file Load picks and what it
 * refuses before parsing. They pass Parse to Load explicitly, so no configuration module has to be
 * loaded for them.
 */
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
  auto file = Parse(R"yaml(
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
  history: ancestry
  changelog: docs/CHANGES.md
  version-files:
    - package.json
    - path: src/version.h
      pattern: '#define APP_VERSION "(.*)"'
      all: true
  publish:
    host: gitlab
    api: https://git.example.com/gitlab/api/v4
    project: group/sub/app
commit:
  scopes: [api, ui, core]
  scopes-only: true
  header-max-length: 72
)yaml",
                    "c.yaml");
  ASSERT_TRUE(file) << file.error().Text();
  // Parse gets the text itself, so the path serves as a label that must come back unchanged.
  EXPECT_EQ(file->Path, "c.yaml");
  EXPECT_THAT(*file->Analyze.RuleSets, ElementsAre("recommended"));
  EXPECT_THAT(*file->Analyze.Analyzers, ElementsAre("LEGAL-0001", "editorconfig-exists"));
  EXPECT_THAT(*file->Analyze.Exclude, ElementsAre("README-exists"));
  EXPECT_EQ(file->Analyze.FailOn, "error");
  EXPECT_EQ(file->Analyze.Format, "json");
  EXPECT_EQ(file->Release.TagPrefix, "api/");
  EXPECT_THAT(*file->Release.Paths, ElementsAre("api", "libs/common"));
  EXPECT_EQ(file->Release.History, "ancestry");
  EXPECT_EQ(file->Release.Changelog, "docs/CHANGES.md");
  ASSERT_EQ(file->Release.VersionFiles->size(), 2u);
  EXPECT_EQ((*file->Release.VersionFiles)[0].Path, "package.json");
  // A bare entry such as package.json sets the path alone, so the pattern stays empty, which marks
  // a file of a known kind.
  EXPECT_EQ((*file->Release.VersionFiles)[0].Pattern, "");
  EXPECT_EQ((*file->Release.VersionFiles)[1].Path, "src/version.h");
  // The YAML text has the pattern in single quotes, where the inner double quotes are ordinary
  // characters and stay part of the value.
  EXPECT_EQ((*file->Release.VersionFiles)[1].Pattern, "#define APP_VERSION \"(.*)\"");
  EXPECT_TRUE((*file->Release.VersionFiles)[1].All);
  EXPECT_EQ(file->Release.Publish->Host, "gitlab");
  EXPECT_EQ(file->Release.Publish->API, "https://git.example.com/gitlab/api/v4");
  EXPECT_EQ(file->Release.Publish->Project, "group/sub/app");
  EXPECT_THAT(file->Commit.Scopes, ElementsAre("api", "ui", "core"));
  EXPECT_TRUE(file->Commit.ScopesOnly);
  EXPECT_EQ(file->Commit.HeaderMaxLength, 72u);
}

// Follows branch and type settings from the text through Parse and then Conventions, which lays
// them over the built-in values. The text mixes the accepted forms: lists, single texts, an empty
// string and a key without a value.
TEST(ParseTest, ReleaseConventions) {
  auto file = Parse(R"(
release:
  branches:
    production: [main, master]
    develop: next
    feature: feat/
    support: ""
    quality:
      production:
      develop: dev
      release: rc-1
      default: ""
  types:
    features: [feat, Feature]
    fixes: fix
    hidden: [chore, ci]
  commit-url: auto
)",
                    "c.yaml");
  ASSERT_TRUE(file) << file.error().Text();
  const ReleaseSettings& release = file->Release;
  EXPECT_EQ(release.CommitURL, kAutoCommitURL);
  conventions::CommitConventions read = release.Conventions();
  EXPECT_THAT(read.ProductionBranches, ElementsAre("main", "master"));
  // A single text is accepted where a list is expected: "develop: next" reads as a list of one, as
  // does "fixes: fix" below.
  EXPECT_THAT(read.DevelopBranches, ElementsAre("next"));
  EXPECT_THAT(read.FeatureTypes, ElementsAre("feat", "Feature"));
  EXPECT_THAT(read.BugfixTypes, ElementsAre("fix"));
  EXPECT_THAT(read.HiddenTypes, ElementsAre("chore", "ci"));
  EXPECT_EQ(read.FeatureBranchPrefix, "feat/");
  // An explicit empty string must survive as a value; treated as missing, it would let the
  // built-in prefix back in and the rule would stay on.
  EXPECT_EQ(read.SupportBranchPrefix, "");
  // "production:" without a value is a YAML null and reads as the empty quality, the same as the
  // quoted "" given for default.
  EXPECT_EQ(read.ProductionQuality, "");
  EXPECT_EQ(read.DevelopQuality, "dev");
  EXPECT_EQ(read.ReleaseQuality, "rc-1");
  EXPECT_EQ(read.DefaultQuality, "");
  // What the file leaves out stays built in.
  EXPECT_EQ(read.ReleaseBranchPrefix, "release/");
  EXPECT_EQ(read.HotfixQuality, "hotfix");
  EXPECT_EQ(read.ReleaseType, "release");

  auto plain = Parse("release:\n  tag-prefix: v\n", "c.yaml");
  ASSERT_TRUE(plain);
  conventions::CommitConventions builtIn = plain->Release.Conventions();
  EXPECT_EQ(builtIn.ProductionBranches, conventions::options.ProductionBranches);
  EXPECT_EQ(builtIn.FeatureTypes, conventions::options.FeatureTypes);
  EXPECT_EQ(builtIn.DefaultQuality, conventions::options.DefaultQuality);
}

// A scope may hold a colon as long as it does not directly follow the leading letters and digits.
// In "a-b:c" those end at "a", where a hyphen follows, so it passes; "ui: kit" in the table of
// mistakes has the colon right after "ui" and is refused.
TEST(ParseTest, ScopesThatReadBackAreAccepted) {
  auto file = Parse("commit:\n  scopes: [\"@org/pkg\", create-vite, api.v2, ui kit, \"a-b:c\"]\n", "c.yaml");
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_THAT(file->Commit.Scopes, ElementsAre("@org/pkg", "create-vite", "api.v2", "ui kit", "a-b:c"));
}

// Entries may be mappings or bare names, and their order is kept. The release section refers to
// "Fix" and "deps" as "fix" and "DEPS", so parsing succeeds only if the check against the allowed
// types ignores case.
TEST(ParseTest, CommitTypesInTheirOrderWithDescriptions) {
  auto file = Parse(
      "commit:\n  types:\n    - {type: feat, description: new feature}\n    - deps\n    - type: Fix\n"
      "release:\n  types:\n    fixes: [fix]\n    hidden: [DEPS]\n",
      "c.yaml");
  ASSERT_TRUE(file) << file.error().Text();
  ASSERT_TRUE(file->Commit.Types);
  std::vector<std::string> types, descriptions;
  for (const CommitType& type : *file->Commit.Types) {
    types.push_back(type.Type);
    descriptions.push_back(type.Description);
  }
  EXPECT_THAT(types, ElementsAre("feat", "deps", "Fix"));
  EXPECT_THAT(descriptions, ElementsAre("new feature", "", ""));
  // Without the key the list is unset, not empty, which is how the built-in types are chosen.
  EXPECT_FALSE(Parse("commit: {}\n", "c.yaml")->Commit.Types);
}

TEST(ParseTest, LeavesOutWhatTheFileLeavesOut) {
  // An empty file, an empty section and a comment-only file set nothing.
  for (const char* text : {"", "# nothing yet\n", "analyze:\n", "commit: {}\n"}) {
    auto file = Parse(text, "c.yaml");
    ASSERT_TRUE(file) << text << ": " << file.error().Text();
    EXPECT_FALSE(file->Analyze.RuleSets || file->Analyze.Analyzers || file->Analyze.Exclude || file->Analyze.FailOn ||
                 file->Analyze.Format || file->Release.TagPrefix || file->Release.Paths || file->Release.History)
        << text;
    // The commit fields below are plain values without an unset state, so they are compared with
    // their defaults.
    EXPECT_TRUE(file->Commit.Scopes.empty()) << text;
    EXPECT_FALSE(file->Commit.ScopesOnly) << text;
    EXPECT_EQ(file->Commit.HeaderMaxLength, 0u) << text;
  }
}

TEST(ParseTest, NamesThePlaceAndTheValidChoicesOfEveryMistake) {
  // Each row gives a faulty text, the start its error must have and a part the message must
  // contain. Lines and columns count from 1: the key "tag_prefix" stands on the second line after
  // two spaces, hence "c.yaml:2:3: ".
  struct Case {
    const char* text;
    // For an unknown key the position is that of the key, for a wrong value that of the value. In
    // "  set: [recommended, fastest]" the unknown name starts at column 22. A bad scope is placed
    // at the opening bracket of its list instead: column 11 for "a(b)" and also for an empty
    // second entry.
    const char* place;
    const char* says;
  } cases[] = {
      {"analyse:\n  set: [recommended]\n",
       "c.yaml:1:1: ", "unknown key \"analyse\" in the file; valid keys: analyze, release, commit"},
      {"analyze:\n  sets: [recommended]\n", "c.yaml:2:3: ",
       "unknown key \"sets\" in section \"analyze\"; valid keys: set, analyzers, exclude, fail-on, format"},
      {"release:\n  tag_prefix: v\n", "c.yaml:2:3: ",
       "valid keys: tag-prefix, paths, branches, types, commit-url, history, version-files, changelog, publish"},
      {"release:\n  publish:\n    host: bitbucket\n",
       "c.yaml:3:11: ", "invalid value \"bitbucket\" for \"host\": must be one of github, gitlab, gitea"},
      {"release:\n  publish:\n    api: git.example.com/api/v1\n",
       "c.yaml:3:10: ", "\"api\" must be an https:// address"},
      {"release:\n  publish:\n    project: app\n", "c.yaml:3:14: ", "\"project\" must be owner/name"},
      {"release:\n  publish:\n    token: abc\n",
       "c.yaml:3:5: ", "unknown key \"token\" in \"publish\"; valid keys: host, api, project"},
      {"release:\n  branches:\n    main: [main]\n", "c.yaml:3:5: ",
       "unknown key \"main\" in \"branches\"; valid keys: production, develop, feature, release, bugfix, support, "
       "hotfix, quality"},
      {"release:\n  branches:\n    quality: {staging: beta}\n", "c.yaml:3:15: ",
       "unknown key \"staging\" in \"quality\"; valid keys: production, develop, feature, release, bugfix, support, "
       "hotfix, default"},
      {"release:\n  branches:\n    quality:\n      release: rc.1\n",
       "c.yaml:4:16: ", "invalid quality \"rc.1\" for \"release\": Invalid character(s) found in prerelease \"rc.1\""},
      {"release:\n  branches:\n    quality: {develop: \"01\"}\n", "c.yaml:3:24: ",
       "invalid quality \"01\" for \"develop\": Numeric PreRelease version must not contain leading zeroes"},
      {"release:\n  branches:\n    quality: {develop: [beta]}\n", "c.yaml:3:24: ", "\"develop\" must be a text"},
      {"release:\n  branches:\n    production: [main, \"\"]\n",
       "c.yaml:3:24: ", "a branch name in \"production\" must not be empty"},
      {"release:\n  branches:\n    develop: {name: dev}\n",
       "c.yaml:3:14: ", "\"develop\" must be a text or a list of texts"},
      {"release:\n  branches:\n    feature: [feat/]\n", "c.yaml:3:14: ", "\"feature\" must be a text"},
      {"release:\n  types:\n    fixes: [fix, bug-fix]\n",
       "c.yaml:3:18: ", "invalid type \"bug-fix\" in \"fixes\": must be ASCII letters, digits and \"_\""},
      {"release:\n  types:\n    features: [feat]\n    fixes: [FEAT]\n",
       "c.yaml:4:13: ", "type \"FEAT\" in \"fixes\" is in \"features\" already"},
      {"release:\n  types:\n    features: Release\n", "c.yaml:3:15: ",
       "type \"Release\" in \"features\" marks releases, which count neither as features nor as fixes"},
      {"release:\n  types:\n    shown: [docs]\n",
       "c.yaml:3:5: ", "unknown key \"shown\" in \"types\"; valid keys: features, fixes, hidden"},
      {"release:\n  commit-url: [auto]\n", "c.yaml:2:15: ", "\"commit-url\" must be a text"},
      {"commit:\n  scope: [api]\n", "c.yaml:2:3: ",
       "unknown key \"scope\" in section \"commit\"; valid keys: types, scopes, scopes-only, header-max-length"},
      {"commit:\n  types: feat\n", "c.yaml:2:10: ", "\"types\" must be a list"},
      {"commit:\n  types: [feat, \"wip!\"]\n", "c.yaml:2:17: ", "invalid type \"wip!\" in \"types\""},
      {"commit:\n  types: [feat, Feat]\n", "c.yaml:2:17: ", "type \"Feat\" repeated in \"types\""},
      {"commit:\n  types:\n    - {kind: feat}\n",
       "c.yaml:3:8: ", "unknown key \"kind\" in an entry of \"types\"; valid keys: type, description"},
      // The release section's types must be ones the team allows, wherever either list stands.
      {"release:\n  types:\n    hidden: [deps]\ncommit:\n  types: [feat, fix]\n",
       "c.yaml:3:14: ", "type \"deps\" in \"types.hidden\" is not one of \"commit.types\" (line 5)"},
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
      {"release:\n  version-files: a.json\n", "c.yaml:2:18: ", "\"version-files\" must be a list"},
      {"release:\n  version-files:\n    - pattern: x\n",
       "c.yaml:3:7: ", "each entry of \"version-files\" needs a path"},
      {"release:\n  version-files:\n    - {path: a, all: yes please}\n",
       "c.yaml:3:22: ", "\"all\" must be true or false"},
      {"release:\n  version-files:\n    - {path: a, glob: x}\n",
       "c.yaml:3:17: ", "unknown key \"glob\" in an entry of \"version-files\"; valid keys: path, pattern, all"},
      {"release:\n  history: topology\n",
       "c.yaml:2:12: ", "invalid value \"topology\" for \"history\": must be one of ancestry, versions"},
      {"commit:\n  scopes: [\"a(b)\"]\n",
       "c.yaml:2:11: ", "invalid scope \"a(b)\": must be one line without parentheses"},
      {"commit:\n  scopes: [api, \"\"]\n", "c.yaml:2:11: ", "invalid scope \"\": must not be empty"},
      {"commit:\n  scopes: [\"ui: kit\"]\n", "c.yaml:2:11: ",
       "invalid scope \"ui: kit\": would read back as \"ui\": a colon must not follow its leading letters and digits"},
      {"analyze: [set]\n", "c.yaml:1:10: ", "section \"analyze\" must be a mapping"},
      {"- analyze\n", "c.yaml:1:1: ", "the file must be a mapping"},
      {"analyze:\n  format: json\n  format: text\n", "c.yaml:3:3: ", "key \"format\" repeated in section \"analyze\""},
      // Syntax errors come from the YAML reader, with its position.
      {"analyze:\n  set: [recommended\n", "c.yaml:", ""},
      {"analyze:\n\tset: [a]\n", "c.yaml:2:", ""},
  };
  for (const Case& c : cases) {
    auto file = Parse(c.text, "c.yaml");
    // Must stop the test when the text is accepted, since there is no error to inspect then.
    ASSERT_FALSE(file) << c.text;
    EXPECT_THAT(file.error().Text(), StartsWith(c.place)) << c.text;
    // An empty text is contained in any message, so the syntax error rows check the position alone
    // and do not depend on the wording of the YAML library.
    EXPECT_THAT(file.error().Text(), HasSubstr(c.says)) << c.text;
  }
}

// Gives each test a fresh folder of its own, named after the running test so that tests running
// side by side do not touch each other's files.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("plix-config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run may have left behind if it ended before TearDown.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Replaces a file of the same name. The temporary stream closes at the end of the statement, so
  // the text is written out before the next Load reads it.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  std::filesystem::path dir_;
};

TEST_F(LoadTest, FindsTheFileAtTheRepositoryRootOnlyWhenItExists) {
  auto none = Load(std::nullopt, dir_.string(), Parse);
  ASSERT_TRUE(none) << none.error().Text();
  // Two levels are told apart: the result holds no error, and the optional inside it is empty
  // because there is no file.
  EXPECT_FALSE(*none);

  write(".plix.yaml", "commit:\n  scopes: [api]\n");
  auto found = Load(std::nullopt, dir_.string(), Parse);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->Path, (dir_ / ".plix.yaml").string());
  EXPECT_THAT((*found)->Commit.Scopes, ElementsAre("api"));
}

// Both files are valid and differ only in their scope, so the scope read back tells which of them
// was loaded.
TEST_F(LoadTest, AGivenPathWinsAndMustExist) {
  write(".plix.yaml", "commit:\n  scopes: [root]\n");
  write("other.yaml", "commit:\n  scopes: [other]\n");
  auto given = Load((dir_ / "other.yaml").string(), dir_.string(), Parse);
  ASSERT_TRUE(given && *given);
  EXPECT_THAT((*given)->Commit.Scopes, ElementsAre("other"));

  // A .plix.yaml is still in the folder, so this also shows that a missing explicit path does not
  // fall back to it.
  auto missing = Load((dir_ / "missing.yaml").string(), dir_.string(), Parse);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Text(), HasSubstr("missing.yaml: No such file or directory"));

  auto folder = Load(dir_.string(), dir_.string(), Parse);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error().Text(), HasSubstr("is a folder"));
}

TEST_F(LoadTest, RefusesWhatIsNoConfigurationBeforeParsing) {
  // Two bytes for "# ", 1048573 for the filler and one for the newline make 1048576, exactly the
  // limit, and that is still accepted. Being one comment, the text parses to an empty
  // configuration.
  write("big.yaml", "# " + std::string((1 << 20) - 3, 'x') + "\n");
  auto limit = Load((dir_ / "big.yaml").string(), dir_.string(), Parse);
  EXPECT_TRUE(limit) << limit.error().Text();
  // The same sum now gives 1048579 bytes, three past the limit.
  write("big.yaml", "# " + std::string(1 << 20, 'x') + "\n");
  // The messages are compared in full below. The device must be refused for its type, as the size
  // it reports says nothing about how much it would deliver.
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "the configuration file /dev/zero is not a regular file"},
      {(dir_ / "big.yaml").string(),
       "the configuration file " + (dir_ / "big.yaml").string() + " is larger than 1 MiB"},
  };
  for (const auto& [path, message] : cases) {
    auto loaded = Load(path, dir_.string(), Parse);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().Text(), message);
  }
  // A repository that is a file holds no configuration.
  write("file", "x");
  // The path becomes "file/.plix.yaml", where stat fails with ENOTDIR because "file" is no folder.
  // Load counts that as no configuration and leaves the unusable repository to its caller.
  auto none = Load(std::nullopt, (dir_ / "file").string(), Parse);
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_FALSE(*none);
}

TEST(ParseTest, ASecondDocumentIsAnErrorAtItsLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"commit:\n  scopes: [api]\n---\nrelease: {}\n",
       "c.yaml:3:1: a second document is not allowed: the file holds one"},
      {"---\ncommit: {}\n...\n---\n", "c.yaml:4:1: a second document is not allowed: the file holds one"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = Parse(text, "c.yaml");
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().Text(), message);
  }
  EXPECT_TRUE(Parse("---\ncommit: {}\n...\n", "c.yaml"));
}

}  // namespace
}  // namespace plix::config

/*
 * Runs plix analyze and a few other commands against a temporary repository to check how the
 * configuration file is found, merged with the flags and reported when it is wrong. The fixture
 * holds a folder "repo" with two files; each test writes its own .plix.yaml there and runs the
 * binary from that folder or, with -r, from its parent. Most expectations compare the whole
 * output, because the heading must name the file that was used. The last test looks at the built
 * binaries instead: the YAML parser must be linked to the configuration module and not to plix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/run.h"

namespace plix::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A folder with a LICENSE and a README.md only.
class ConfigTest : public ::testing::Test {
 protected:
  // Each test gets a new folder, so a .plix.yaml written by one is not seen by the next.
  void SetUp() override {
    dir_.Write("repo/LICENSE", "x\n");
    dir_.Write("repo/README.md", "x\n");
  }
  std::string Repo() const { return (dir_ / "repo").string(); }
  // Runs inside the repository, which is why the expected messages name the file as plain
  // ".plix.yaml".
  RunResult Analyze(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"analyze"};
    all.insert(all.end(), args.begin(), args.end());
    return RunPlix(all, {.Dir = dir_ / "repo"});
  }

  TempDir dir_;
};

TEST_F(ConfigTest, TheAnalyzeSectionChoosesTheAnalyzersAndTheHeadingNamesTheFile) {
  // An analyzer may be given by its identifier or by its name: readme-exists appears in the output
  // as MAINTENANCE-0001. The exclude list is applied to the analyzers chosen above it, so two of
  // the three are left.
  dir_.Write("repo/.plix.yaml",
             "analyze:\n  analyzers: [LEGAL-0001, readme-exists, editorconfig-exists]\n"
             "  exclude: [editorconfig-exists]\n");
  RunResult result = Analyze({});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, "Running analysis for: " + Repo() +
                            " (configuration: .plix.yaml)\n\n"
                            "          LEGAL-0001: PASSED\n"
                            "    MAINTENANCE-0001: PASSED\n");
  EXPECT_EQ(result.Err, "");

  // From elsewhere, the file is found at the repository given with -r.
  result = RunPlix({"analyze", "-r", Repo()}, {.Dir = dir_.Path()});
  // The file is now named by its full path, since it does not lie in the folder plix was started
  // from.
  EXPECT_THAT(result.Out, StartsWith("Running analysis for: " + Repo() + " (configuration: " + Repo() +
                                     "/.plix.yaml)\n\n          LEGAL-0001: PASSED\n"));
}

TEST_F(ConfigTest, FlagsWinOverTheFile) {
  dir_.Write("repo/.plix.yaml", "analyze:\n  set: [recommended-legal]\n  format: json\n  fail-on: warning\n");
  // The file alone: JSON, the legal set, and its warning fails the run.
  RunResult fromFile = Analyze({});
  EXPECT_EQ(fromFile.Status, 1) << fromFile.Err;
  auto document = nlohmann::json::parse(fromFile.Out);
  EXPECT_EQ(document.at("analyzers").size(), 3u);

  // LEGAL-0001 and LEGAL-0002 still run although no flag names them: --analyzer does not drop the
  // set from the file. The warning is still printed too, but with --fail-on none it no longer
  // changes the status.
  RunResult flagged = Analyze({"--format", "text", "--fail-on", "none", "--analyzer", "readme-exists"});
  EXPECT_EQ(flagged.Status, 0) << flagged.Err;
  EXPECT_EQ(flagged.Out, "Running analysis for: " + Repo() +
                             " (configuration: .plix.yaml)\n\n"
                             "          LEGAL-0001: PASSED\n"
                             "          LEGAL-0002: PASSED\n"
                             "LEGAL-0002: Warning\n"
                             "  wss-unified-agent.config:1:1: Verify that a wss-unified-agent.config file exists at "
                             "the root of the repository.\n"
                             "    MAINTENANCE-0001: PASSED\n");
}

TEST_F(ConfigTest, AGivenFileIsTakenFromTheCurrentFolderInsteadOfTheRepositorys) {
  // The repository's own file names an analyzer that does not exist, so a run that read it could
  // not give the plain result expected below.
  dir_.Write("repo/.plix.yaml", "analyze:\n  analyzers: [NOT-AN-ANALYZER]\n");
  dir_.Write("settings/team.yaml", "analyze:\n  analyzers: [license-exists]\n");
  for (const char* flag : {"--config", "-c"}) {
    // Both paths are relative to the parent folder, where plix runs; "settings/team.yaml" does not
    // exist under repo.
    RunResult result = RunPlix({"analyze", flag, "settings/team.yaml", "-r", "repo"}, {.Dir = dir_.Path()});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out,
              "Running analysis for: repo (configuration: settings/team.yaml)\n\n"
              "          LEGAL-0001: PASSED\n");
  }
}

TEST_F(ConfigTest, AMistakeInTheFileStopsTheRunWithItsPlace) {
  // Each case holds the file's text, extra flags and the start of the expected error. Places are
  // line:column counted from 1: in "  format: html" two spaces, "format:" and one more space fill
  // ten columns, so the value is at 3:11. The key "branch" begins after two spaces, at 5:3.
  struct Case {
    std::string file;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"analyze:\n  analyzers: [license-exists]\n  format: html\n",
       {},
       "error: .plix.yaml:3:11: invalid value \"html\" for \"format\": must be one of text, json, sarif\n"},
      {"commit:\n  scopes: [api]\nrelease:\n  tag-prefix: v\n  branch: main\n",
       {},
       "error: .plix.yaml:5:3: unknown key \"branch\" in section \"release\"; valid keys: tag-prefix, paths, branches, "
       "types, commit-url, history, version-files, changelog, publish\n"},
      {"analyze: {set: [recommended]\n", {}, "error: .plix.yaml:2:1: "},
      // A flag for the same setting does not excuse a broken file.
      {"analyze:\n  format: 3\n", {"--format", "json"}, "error: .plix.yaml:2:11: invalid value \"3\""},
      {"",
       {"--config", "missing.yaml"},
       "error: cannot read the configuration file missing.yaml: No such file or directory\n"},
      {"", {"-c", "/dev/zero"}, "error: the configuration file /dev/zero is not a regular file\n"},
      {"analyze:\n  format: json\n---\nanalyze:\n  format: text\n",
       {},
       "error: .plix.yaml:3:1: a second document is not allowed: the file holds one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Where the text is empty, the error comes from the file named by the flag.
    dir_.Write("repo/.plix.yaml", c.file);
    RunResult result = Analyze(c.args);
    EXPECT_EQ(result.Status, 1);
    // Nothing may reach standard output: the mistake stops the run before the heading.
    EXPECT_EQ(result.Out, "");
    // Compared as a prefix, since some cases leave out the rest of the message.
    EXPECT_THAT(result.Err, StartsWith(c.err));
  }
}

TEST_F(ConfigTest, CommandsThatTakeNoSettingsIgnoreTheFile) {
  // The list is never closed, so this file would be an error for a command that read it.
  dir_.Write("repo/.plix.yaml", "not: [valid\n");
  RunResult result = RunPlix({"version", "--short"}, {.Dir = dir_ / "repo"});
  EXPECT_EQ(result.Status, 0) << result.Err;
}

#ifdef __linux__
TEST(ConfigModule, YamlCppStaysOutOfThePlixBinary) {
  // Its static initialisers would run at every start; the module that reads
  // the file brings it along when a command finds one.
  RunResult symbols = test::Run("nm", {"-C", "--defined-only", PlixBinary()});
  ASSERT_EQ(symbols.Status, 0) << symbols.Err;
  // The -C option prints demangled names, so code of the YAML library would show up with its
  // YAML:: namespace.
  EXPECT_THAT(symbols.Out, Not(HasSubstr("YAML::")));
  RunResult module =
      test::Run("ldd", {(std::filesystem::path(PlixBinary()).parent_path() / "libplix_config.so").string()});
  // The counterpart of the check above: the module beside the binary does depend on the library.
  EXPECT_THAT(module.Out, HasSubstr("libyaml-cpp")) << module.Err;
}
#endif

}  // namespace
}  // namespace plix::test

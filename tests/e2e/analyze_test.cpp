/*
 * Exercises the analyze command end to end: a test fills a temporary folder, runs plix on it and
 * compares exit status, standard output and standard error. The expected reports are built from
 * two shared pieces, the closing hint about fixes and the report in which every analyzer passes,
 * so a change to the report format has to be made there and in the literals of the tests. What a
 * folder holds decides the result, above all whether it has a .git folder and a Dockerfile.
 * Standard output and standard error are compared apart, because findings of level Error go to the
 * latter while their heading stays in the former.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"

namespace plix::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Closes a report that has at least one finding with a fix on offer, the "->" lines. It starts
// with an empty line of its own, so it is appended straight after the last finding. A run with
// --fix, or one whose findings have no fix, does not print it.
const std::string notice =
    "\nSuggested fixes are available for the reported diagnostics. To apply these fixes, use the --fix flag.\n"
    "For more information run: plix analyze --help\n";

// Builds the whole standard output of a run without findings; path must be spelled as the run
// shows it. Identifiers are right-aligned to 20 columns: LEGAL-0001 has 10 characters and gets 10
// spaces, MAINTENANCE-0001 has 16 and gets 4. LEGAL-0002 stands there twice because it reports two
// results, which can differ: a missing wss-unified-agent.config turns only the second into a
// warning.
std::string allPassed(const std::string& path) {
  return "Running analysis for: " + path + "\n\n" +
         "          LEGAL-0001: PASSED\n"
         "          LEGAL-0002: PASSED\n"
         "          LEGAL-0002: PASSED\n"
         "    MAINTENANCE-0001: PASSED\n"
         "    MAINTENANCE-0002: PASSED\n"
         "    MAINTENANCE-0003: PASSED\n"
         "    MAINTENANCE-0004: PASSED\n"
         "    MAINTENANCE-0005: PASSED\n"
         "    READABILITY-0010: PASSED\n";
}

// Writes each file that an analyzer may ask for, so that the folder passes whether or not it also
// has a .git folder. The content plays no part in the expected results, so one line serves for all
// of them. A test that needs a gap removes a file afterwards.
void complete(const TempDir& dir) {
  for (const char* name : {"LICENSE", "wss-unified-agent.config", "README.md", "CONTRIBUTING.md", ".gitignore",
                           ".gitattributes", ".editorconfig", ".dockerignore", "Dockerfile"}) {
    dir.Write(name, "x\n");
  }
}

TEST(Analyze, TypicalRun) {
  TempDir dir;
  // The .git folder makes .gitignore expected and lets the missing .gitattributes pass, which is
  // why MAINTENANCE-0004 is PASSED below.
  Sh("git init -q " + dir.Path().string(), {.Env = GitEnv()});
  // The Dockerfile is what makes the missing .dockerignore a warning. With
  // wss-unified-agent.config, CONTRIBUTING.md and .editorconfig missing as well, the run has four
  // findings.
  for (const char* name : {"LICENSE", "README.md", ".gitignore", "Dockerfile"}) dir.Write(name, "x\n");

  RunResult result = RunPlix({"analyze", "-r", dir.Path().string()});
  // Findings do not change the exit status here, not even one of level Error.
  EXPECT_EQ(result.Status, 0);
  // A passing line is indented and a finding's heading is not. Only CONTRIBUTING.md and
  // .editorconfig carry a "->" line, which is enough for the notice to follow at the end.
  EXPECT_EQ(result.Out,
            "Running analysis for: " + dir.Path().string() + "\n\n" +
                "          LEGAL-0001: PASSED\n"
                "          LEGAL-0002: PASSED\n"
                "LEGAL-0002: Warning\n"
                "  wss-unified-agent.config:1:1: Verify that a wss-unified-agent.config file exists at the root of "
                "the repository.\n"
                "    MAINTENANCE-0001: PASSED\n"
                "MAINTENANCE-0002: Warning\n"
                "  CONTRIBUTING.md:1:1: Verify that a CONTRIBUTING.md file exists at the root of the repository.\n"
                "    -> Add a CONTRIBUTING.md file -- please update the contents after applying this fix based on "
                "contribution guidelines\n"
                "    MAINTENANCE-0003: PASSED\n"
                "    MAINTENANCE-0004: PASSED\n"
                "MAINTENANCE-0005: Warning\n"
                "  .dockerignore:1:1: Verify that a .dockerignore file exists at the root of the repository.\n"
                "READABILITY-0010: Error\n" +
                notice);
  // The details of the Error finding, its fix included, go to standard error; standard output has
  // just the heading READABILITY-0010: Error.
  EXPECT_EQ(result.Err,
            "  .editorconfig:1:1: Verify that an .editorconfig exists at the root of the repository.\n"
            "    -> Add an .editorconfig with reasonable defaults.\n");
}

TEST(Analyze, EverythingPresentInTheCurrentDirectory) {
  TempDir dir;
  complete(dir);
  fs::remove(dir / "LICENSE");
  fs::create_directory(dir / "LICENSE");  // a directory of that name counts
  // Without -r the working directory is analyzed, and the words after the command change nothing.
  // The heading then shows the full path of that directory.
  RunResult result = RunPlix({"analyze", "ignored", "words"}, {.Dir = dir.Path()});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out, allPassed(dir.Path().string()));
  EXPECT_EQ(result.Err, "");
}

TEST(Analyze, PlainFolderAgainstGitWorkingCopy) {
  TempDir plain;
  RunResult result = RunPlix({"analyze", "-r", plain.Path().string()});
  EXPECT_EQ(result.Status, 0);
  // Without .git, a missing .gitignore is fine but .gitattributes is expected;
  // without a Dockerfile, so is a missing .dockerignore.
  EXPECT_THAT(result.Out, HasSubstr("    MAINTENANCE-0003: PASSED\n"
                                    "MAINTENANCE-0004: Warning\n"
                                    "  .gitattributes:1:1: Verify that a .gitattributes file exists at the root of "
                                    "the repository.\n"
                                    "    -> Add a .gitattributes file with reasonable defaults\n"
                                    "    MAINTENANCE-0005: PASSED\n"));

  // The mirror image of the plain folder: .git without .gitignore warns and the missing
  // .gitattributes passes, while the Dockerfile brings the .dockerignore warning.
  TempDir repo;
  Sh("git init -q " + repo.Path().string(), {.Env = GitEnv()});
  repo.Write("Dockerfile", "FROM scratch\n");
  result = RunPlix({"analyze", "-r", repo.Path().string()});
  EXPECT_THAT(result.Out, HasSubstr("MAINTENANCE-0003: Warning\n"
                                    "  .gitignore:1:1: Verify that a .gitignore file exists at the root of the "
                                    "repository.\n"
                                    "    MAINTENANCE-0004: PASSED\n"
                                    "MAINTENANCE-0005: Warning\n"
                                    "  .dockerignore:1:1: Verify that a .dockerignore file exists at the root of the "
                                    "repository.\n"
                                    "READABILITY-0010: Error\n"));
}

// The heading repeats the argument letter for letter, "./" or "../", while findings name their
// file relative to the repository, so README.md has no prefix in either run.
TEST(Analyze, PathIsShownAsGiven) {
  TempDir dir;
  complete(dir);
  fs::remove(dir / "README.md");
  // The file is there to make the folder sub, from which the second run looks up to its parent.
  dir.Write("sub/keep", "");
  RunResult result = RunPlix({"analyze", "--repository", "./"}, {.Dir = dir.Path()});
  EXPECT_EQ(result.Status, 0);
  EXPECT_THAT(result.Out, HasSubstr("Running analysis for: ./\n\n"));
  EXPECT_THAT(result.Out, HasSubstr("\n  README.md:1:1: Verify"));

  result = RunPlix({"analyze", "-r", "../"}, {.Dir = dir / "sub"});
  EXPECT_THAT(result.Out, HasSubstr("Running analysis for: ../\n\n"));
  EXPECT_THAT(result.Out, HasSubstr("\n  README.md:1:1: Verify"));
  // Shows that "../" was really examined: CONTRIBUTING.md lies in the parent, not in sub.
  EXPECT_THAT(result.Out, HasSubstr("    MAINTENANCE-0002: PASSED\n"));
}

// An analyzer that cannot examine its path reports FAILED on standard error and loses its line in
// the report; the others run on and the exit status stays 0.
TEST(Analyze, UnexaminablePathFailsItsAnalyzerOnly) {
  TempDir dir;
  complete(dir);
  fs::remove(dir / "LICENSE");
  // The link points to itself, so following it ends in the error for too many levels of links. A
  // merely dangling link would not give this error.
  fs::create_symlink("LICENSE", dir / "LICENSE");
  // A dangling link is no source file, below node_modules or elsewhere.
  fs::create_directories(dir / "node_modules/a/node_modules");
  fs::create_symlink("nowhere", dir / "node_modules/bad.js");
  fs::create_symlink("nowhere", dir / "node_modules/a/node_modules/bad.go");
  fs::create_directories(dir / "lib/vendor");
  fs::create_symlink("nowhere", dir / "lib/vendor/bad.py");

  RunResult result = RunPlix({"analyze", "-r", dir.Path().string()});
  EXPECT_EQ(result.Status, 0);
  std::string expected = allPassed(dir.Path().string());
  const std::string licensePassed = "          LEGAL-0001: PASSED\n";
  // Cuts the one line that the failing analyzer does not print; everything else must be as in a
  // clean run.
  expected.replace(expected.find(licensePassed), licensePassed.size(), "");
  EXPECT_EQ(result.Out, expected);
  const std::string loop =
      "LEGAL-0001: FAILED: stat " + (dir / "LICENSE").string() + ": too many levels of symbolic links\n";
  EXPECT_EQ(result.Err, loop);
  // In one log, as in CI, the failure stands under the heading it belongs to.
  std::string log = Sh("'" + PlixBinary() + "' analyze -r '" + dir.Path().string() + "' 2>&1");
  EXPECT_LT(log.find("Running analysis for: "), log.find(loop)) << log;

  fs::create_directories(dir / "src/deep");
  fs::create_symlink("nowhere", dir / "src/deep/bad.java");
  // From src/deep, two steps up reach the repository and four reach the folder two levels above
  // it, so this link leads outside the repository.
  fs::create_symlink("../../../../outside.js", dir / "src/deep/up.js");
  result = RunPlix({"analyze", "-r", dir.Path().string()});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Err, loop);
  EXPECT_THAT(result.Out, HasSubstr("          LEGAL-0002: PASSED\n          LEGAL-0002: PASSED\n"));

  fs::remove(dir / "LICENSE");
  dir.Write("LICENSE", "x\n");
  // LICENSE is a plain file again, but the links under src, lib and node_modules are still there.
  // With --fail-on warning a single warning would be expected to show in the status, so 0 says
  // that the links cause none.
  result = RunPlix({"analyze", "-r", dir.Path().string(), "--fail-on", "warning"});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, allPassed(dir.Path().string()));
}

// A missing path and a path to a file each stop the run with status 1 before the heading is
// printed.
TEST(Analyze, RepositoryMustBeAFolder) {
  TempDir dir;
  dir.Write("file", "x\n");
  for (const auto& [path, message] :
       std::vector<std::pair<std::string, std::string>>{{(dir / "missing").string(), "repository does not exist: "},
                                                        {(dir / "file").string(), "repository is not a folder: "}}) {
    // The message is the same plain text for both formats; with json, standard output stays empty
    // too, so a reader gets no half-written document.
    for (const char* format : {"text", "json"}) {
      RunResult result = RunPlix({"analyze", "-r", path, "--format", format});
      EXPECT_EQ(result.Status, 1);
      EXPECT_EQ(result.Out, "");
      EXPECT_EQ(result.Err, "error: " + message + path + "\n");
    }
  }
}

TEST(Analyze, SelectsRuleSetsAndAnalyzers) {
  TempDir dir;
  const std::string path = dir.Path().string();
  const std::string heading = "Running analysis for: " + path + "\n\n";
  const std::string editorconfigErr =
      "  .editorconfig:1:1: Verify that an .editorconfig exists at the root of the repository.\n"
      "    -> Add an .editorconfig with reasonable defaults.\n";
  // One selection of analyzers and the exact report it gives on an empty folder without .git. The
  // rows fix these rules: an identifier and its alias name the same analyzer, in any case for
  // legal-0001; naming one twice runs it once; --set and --analyzer add up; --exclude wins over
  // both, and alone it takes away from the default selection. A selection left empty prints the
  // heading and nothing more. The LEGAL-0002 row has a warning but no notice, since that finding
  // has no fix.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--set", "recommended-readability"}, heading + "READABILITY-0010: Error\n" + notice, editorconfigErr},
      {{"--analyzer", "READABILITY-0010"}, heading + "READABILITY-0010: Error\n" + notice, editorconfigErr},
      {{"--analyzer", "editorconfig-exists"}, heading + "READABILITY-0010: Error\n" + notice, editorconfigErr},
      {{"--analyzer", "LEGAL-0002"},
       heading +
           "          LEGAL-0002: PASSED\n"
           "LEGAL-0002: Warning\n"
           "  wss-unified-agent.config:1:1: Verify that a wss-unified-agent.config file exists at the root of the "
           "repository.\n",
       ""},
      {{"--analyzer", "gitignore-exists", "--analyzer", "MAINTENANCE-0005", "--analyzer", "gitignore-exists"},
       heading + "    MAINTENANCE-0003: PASSED\n    MAINTENANCE-0005: PASSED\n",
       ""},
      {{"--set", "maintenance-recommended", "--exclude", "MAINTENANCE-0001", "--exclude", "contributing-exists",
        "--exclude", "gitattributes-exists"},
       heading + "    MAINTENANCE-0003: PASSED\n    MAINTENANCE-0005: PASSED\n",
       ""},
      {{"--set", "legal-recommended", "--analyzer", "gitignore-exists", "--exclude", "LEGAL-0002", "--exclude",
        "license-exists"},
       heading + "    MAINTENANCE-0003: PASSED\n",
       ""},
      {{"--exclude", "editorconfig-exists", "--exclude", "legal-0001", "--exclude", "LEGAL-0002", "--exclude",
        "readme-exists", "--exclude", "contributing-exists", "--exclude", "gitattributes-exists"},
       heading + "    MAINTENANCE-0003: PASSED\n    MAINTENANCE-0005: PASSED\n",
       ""},
      {{"--set", "readability-all", "--exclude", "READABILITY-0010"}, heading, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"analyze", "-r", path};
    // The selection follows the common arguments, so a row holds nothing but its own flags.
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = RunPlix(args);
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.Status, 0) << shown;
    EXPECT_EQ(result.Out, c.out) << shown;
    EXPECT_EQ(result.Err, c.err) << shown;
  }
}

TEST(Analyze, UnknownNamesListTheValidOnes) {
  // "recommended" is valid, so the message names "strict" alone. Names are checked before the
  // report starts, hence the empty standard output.
  RunResult result = RunPlix({"analyze", "--set", "recommended", "--set", "strict"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(result.Err,
            "error: unknown rule set \"strict\"; valid names: legal-recommended, maintenance-recommended, "
            "readability-all, readability-recommended, recommended\n");

  for (const char* flag : {"--analyzer", "--exclude"}) {
    result = RunPlix({"analyze", flag, "LEGAL-0009"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    // Each analyzer is listed as identifier, then alias, since either is accepted. The check stops
    // after the fifth identifier, so that analyzers added further down do not break it.
    EXPECT_THAT(result.Err, HasSubstr("error: unknown analyzer \"LEGAL-0009\"; valid names: LEGAL-0001, "
                                      "license-exists, LEGAL-0002, whitesource-exists, MAINTENANCE-0001,"));
  }
}

TEST(Analyze, FixCreatesMissingFilesOnly) {
  TempDir dir;
  // The text differs from anything a fix would write, so an overwritten file would show up below.
  dir.Write("README.md", "# Mine\n");
  const std::string path = dir.Path().string();

  RunResult result = RunPlix({"analyze", "-r", path, "--fix"});
  EXPECT_EQ(result.Status, 0);
  // The "Wrote" lines come after the whole report, in the order of the analyzers. README.md is
  // missing from them because it exists, and .gitignore because a folder without .git does not
  // need one.
  EXPECT_THAT(result.Out, ::testing::EndsWith("READABILITY-0010: Error\n"
                                              "Wrote " +
                                              path +
                                              "/LICENSE\n"
                                              "Wrote " +
                                              path +
                                              "/CONTRIBUTING.md\n"
                                              "Wrote " +
                                              path +
                                              "/.gitattributes\n"
                                              "Wrote " +
                                              path + "/.editorconfig\n"));
  // The notice advises to use --fix, which this run already does.
  EXPECT_THAT(result.Out, Not(HasSubstr("Suggested fixes")));
  EXPECT_EQ(dir.Read("README.md"), "# Mine\n");
  EXPECT_EQ(dir.Read(".editorconfig"),
            "root = true\n\n[*]\nindent_style = space\nindent_size = 4\ncharset = utf-8\ninsert_final_newline = "
            "true\n");
  EXPECT_EQ(dir.Read("CONTRIBUTING.md"), "# CONTRIBUTING TO THIS REPOSITORY\n\n[ Add notes on how to contribute ]\n");
  EXPECT_FALSE(fs::exists(dir / "wss-unified-agent.config"));  // no fix offered

  // Everything a fix can create is there now; the rest is still reported.
  result = RunPlix({"analyze", "-r", path, "--fix"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_THAT(result.Out, Not(HasSubstr("Wrote")));
  EXPECT_EQ(result.Err, "");
  EXPECT_THAT(result.Out, HasSubstr("LEGAL-0002: Warning\n"));
}

TEST(Analyze, HelpTellsTheOptions) {
  RunResult result = RunPlix({"analyze", "--help"});
  EXPECT_EQ(result.Status, 0);
  // The literals in this test include the column spacing of the help text, so a longer flag name
  // can shift them.
  EXPECT_TRUE(result.Out.starts_with("Analyze a repository for compliance with best practices\n\nUsage:\n"))
      << result.Out;
  EXPECT_THAT(result.Out, HasSubstr("  plix analyze --set recommended --exclude editorconfig-exists\n"));
  EXPECT_THAT(result.Out, HasSubstr("      --analyzer stringArray   Run the analyzer with this identifier or alias "
                                    "(repeatable)\n"));
  EXPECT_THAT(result.Out, HasSubstr("      --fix                    Create the missing files"));
  EXPECT_THAT(result.Out, HasSubstr("Global Flags:\n"));
}

}  // namespace
}  // namespace plix::test

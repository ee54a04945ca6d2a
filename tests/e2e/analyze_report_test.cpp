/*
 * Runs plix analyze on repositories built in temporary folders and compares what it prints, what
 * it writes and the status it returns. A test fills a folder, often with one of the two repository
 * helpers, and then removes or adds files so that a known set of analyzers reports. The output is
 * parsed as JSON, and SARIF logs also go through an external validator, which gets its copy in a
 * folder only after plix has run there. A full run has nine analyzers in a fixed order, and the
 * indexes used throughout depend on it: a new analyzer shifts them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/run.h"

// Machine-readable reports and the failing exit status of plix analyze.
namespace plix::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

// A git working copy with LICENSE, README.md, .gitignore and a Dockerfile:
// warnings for the WhiteSource configuration, CONTRIBUTING.md and
// .dockerignore, an error for .editorconfig.
void typicalRepository(const TempDir& dir) {
  // Makes the folder a real git repository, with the environment from GitEnv.
  Sh("git init -q " + dir.Path().string(), {.Env = GitEnv()});
  for (const char* name : {"LICENSE", "README.md", ".gitignore", "Dockerfile"}) dir.Write(name, "x\n");
}

// Leaves nothing to report, so a test can remove one file and get the finding for just that file.
// The Dockerfile matters: without it a missing .dockerignore isn't reported. No git repository is
// created here.
void completeRepository(const TempDir& dir) {
  for (const char* name : {"LICENSE", "wss-unified-agent.config", "README.md", "CONTRIBUTING.md", ".gitignore",
                           ".gitattributes", ".editorconfig", ".dockerignore", "Dockerfile"}) {
    dir.Write(name, "x\n");
  }
}

json parse(const RunResult& result) {
  // The last argument turns exceptions off: broken output gives a discarded value, which the next
  // line reports together with the text. The test goes on, and a later at() on that value throws,
  // which also fails it.
  json document = json::parse(result.Out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << result.Out;
  return document;
}

// Returns a reference into the document, so the document must be a named variable that outlives
// it. An index past the end throws. Entries are found by position because the identifier
// LEGAL-0002 occurs twice.
const json& analyzerEntry(const json& document, size_t index) { return document.at("analyzers").at(index); }

// Runs the SARIF multitool's validate command on a log; its output, with
// every line that reports an error.
struct Validation {
  // Standard output followed by standard error, not interleaved as they were written.
  std::string output;
  std::vector<std::string> errors;
};

// Fails the calling test itself when the tool is missing, exits with an error or doesn't finish;
// callers only have to check that errors is empty. It writes report.sarif into dir, so call it
// after the plix runs that should see the folder unchanged.
Validation validateSARIF(const TempDir& dir, const std::string& log) {
  const fs::path root = PLIX_SARIF_VALIDATOR_DIR;
  fs::path binary;
  // Looks for the package of either platform instead of asking which system this is; if both are
  // installed, the later one, darwin, is used.
  for (const char* platform : {"linux", "darwin"}) {
    fs::path candidate =
        root / "node_modules/@microsoft" / (std::string("sarif-multitool-") + platform) / "Sarif.Multitool";
    if (fs::exists(candidate)) binary = candidate;
  }
  if (binary.empty()) {
    // The failure is recorded before the empty result goes back; otherwise its empty error list
    // would look like a valid log.
    ADD_FAILURE() << "no SARIF multitool in " << root << ": run scripts/setup-sarif-validator " << root;
    return {};
  }
  dir.Write("report.sarif", log);
  // A limit of its own, three minutes, for the start and run of an external program.
  RunResult result = Run(binary.string(), {"validate", (dir / "report.sarif").string()},
                         // The validator needs no ICU data for what it checks.
                         {.Env = {{"DOTNET_SYSTEM_GLOBALIZATION_INVARIANT", "1"}, {"DOTNET_CLI_TELEMETRY_OPTOUT", "1"}},
                          .Timeout = std::chrono::seconds(180)});
  EXPECT_EQ(result.Status, 0) << result.Out << result.Err;
  Validation validation{result.Out + result.Err, {}};
  std::istringstream lines(validation.output);
  for (std::string line; std::getline(lines, line);) {
    // Takes both shapes of an error line: one with a location before ": error ", and one that
    // begins with the word.
    if (line.find(": error ") != std::string::npos || line.starts_with("error")) validation.errors.push_back(line);
  }
  // An empty error list only counts if the analysis reached its end, so that is checked
  // separately.
  EXPECT_THAT(validation.output, HasSubstr("Analysis completed successfully"));
  return validation;
}

TEST(AnalyzeReport, JSONNamesEveryAnalyzerAndFinding) {
  TempDir dir;
  typicalRepository(dir);
  RunResult result = RunPlix({"analyze", "-r", dir.Path().string(), "--format", "json"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Err, "");
  json document = parse(result);
  EXPECT_EQ(document.at("repository"), dir.Path().string());
  // The key appears only with --fix; FixesAreNamedInJSONAndSARIF covers that side.
  EXPECT_FALSE(document.contains("written"));
  // Stops here if the count is off, before entries are read by index.
  ASSERT_EQ(document.at("analyzers").size(), 9u);

  std::vector<std::string> ids, results;
  for (const json& entry : document.at("analyzers")) {
    ids.push_back(entry.at("id"));
    results.push_back(entry.at("result"));
  }
  // LEGAL-0002 names two analyzers: the source-header check at index 1 and the WhiteSource
  // configuration at index 2.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"LEGAL-0001", "LEGAL-0002", "LEGAL-0002", "MAINTENANCE-0001", "MAINTENANCE-0002",
                                      "MAINTENANCE-0003", "MAINTENANCE-0004", "MAINTENANCE-0005", "READABILITY-0010"}));
  // Index 6 passes although this repository has no .gitattributes; index 7 warns because there is
  // a Dockerfile without a .dockerignore.
  EXPECT_EQ(results, (std::vector<std::string>{"passed", "passed", "warning", "passed", "warning", "passed", "passed",
                                               "warning", "error"}));

  // Comparing the whole entry also rules out extra keys, such as "found" or "error", on a plain
  // pass.
  EXPECT_EQ(analyzerEntry(document, 0),
            json::parse(R"({"id": "LEGAL-0001", "name": "license-exists", "category": "LEGAL",
                            "result": "passed", "findings": []})"));
  EXPECT_EQ(analyzerEntry(document, 1).at("name"), "");  // the source-header check has no alias
  EXPECT_EQ(analyzerEntry(document, 4),
            json::parse(R"({"id": "MAINTENANCE-0002", "name": "contributing-exists", "category": "MAINTENANCE",
                            "result": "warning", "findings": [{
                              "path": "CONTRIBUTING.md", "line": 1, "column": 1,
                              "message": "Verify that a CONTRIBUTING.md file exists at the root of the repository.",
                              "severity": "warning",
                              "fix": "Add a CONTRIBUTING.md file -- please update the contents after applying this fix based on contribution guidelines"
                            }]})"));
  // No fix, no "fix" key.
  EXPECT_FALSE(analyzerEntry(document, 7).at("findings").at(0).contains("fix"));
  const json& editorconfig = analyzerEntry(document, 8).at("findings").at(0);
  EXPECT_EQ(editorconfig.at("path"), ".editorconfig");
  EXPECT_EQ(editorconfig.at("severity"), "error");
  EXPECT_EQ(editorconfig.at("fix"), "Add an .editorconfig with reasonable defaults.");
}

TEST(AnalyzeReport, FailedAnalyzersAndPathsRelativeToTheCurrentDirectory) {
  TempDir dir;
  completeRepository(dir);
  // Gives the read-me check, index 3, a finding whose path can be compared with the path in the
  // error text.
  fs::remove(dir / "README.md");
  fs::create_directories(dir / "src");
  fs::create_symlink("bad.py", dir / "src/bad.py");  // a loop: a dangling link would be skipped
  // Written only to create the folder that plix is started in.
  dir.Write("sub/keep", "");
  RunResult result = RunPlix({"analyze", "-r", "..", "--format", "json"}, {.Dir = dir / "sub"});
  // A failed analyzer alone doesn't change the exit status; that takes --fail-on.
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Err, "");
  json document = parse(result);
  // The repository is shown as it was given, not resolved to a full path.
  EXPECT_EQ(document.at("repository"), "..");
  const json& header = analyzerEntry(document, 1);
  EXPECT_EQ(header.at("result"), "failed");
  // The error text keeps the given ".." in front of the path, while a finding's path, checked
  // below, is relative to the repository root.
  EXPECT_EQ(header.at("error"), "stat ../src/bad.py: too many levels of symbolic links");
  // A failed analyzer still has the findings key, so a reader needs no special case for it.
  EXPECT_EQ(header.at("findings"), json::array());
  EXPECT_EQ(analyzerEntry(document, 3).at("findings").at(0).at("path"), "README.md");
}

// Each form of a document that the code hosts show counts, letter case
// aside, as it would on a case-insensitive file system; JSON names the form
// that counted unless it is the expected name at the root.
TEST(AnalyzeReport, DocumentsCountInEveryFormTheCodeHostsShow) {
  const std::vector<std::string> ids = {"LEGAL-0001",       "LEGAL-0002",       "LEGAL-0002",
                                        "MAINTENANCE-0001", "MAINTENANCE-0002", "MAINTENANCE-0003",
                                        "MAINTENANCE-0004", "MAINTENANCE-0005", "READABILITY-0010"};
  // In the first case "license" counts and is named at index 0, and index 7 passes with no
  // .dockerignore because there is no Dockerfile; the last case has a Dockerfile and so reports
  // it. When several forms are there, one is picked: COPYING before Licence.txt, .GitHub before
  // docs, and the root before docs. Index 6 is never "missing", even where .gitattributes isn't
  // written.
  struct Case {
    std::vector<std::string> files;
    // Per analyzer in report order: "" passed on the expected file (or
    // needs none), a path: passed on that file, "missing": reported.
    std::vector<std::string> found;
  } cases[] = {
      {{"license", "readme.md", ".github/contributing.md", "wss-unified-agent.config", ".gitignore", ".gitattributes",
        ".editorconfig"},
       {"license", "", "", "readme.md", ".github/contributing.md", "", "", "", ""}},
      {{"LICENSE.md", "README", "docs/CONTRIBUTING.md", "WSS-Unified-Agent.Config", ".GITIGNORE", ".GitAttributes",
        ".EditorConfig", "dockerfile", ".DockerIgnore"},
       {"LICENSE.md", "", "WSS-Unified-Agent.Config", "README", "docs/CONTRIBUTING.md", ".GITIGNORE", ".GitAttributes",
        ".DockerIgnore", ".EditorConfig"}},
      {{"COPYING", "README.rst", "CONTRIBUTING", "Licence.txt"},
       {"COPYING", "", "missing", "README.rst", "CONTRIBUTING", "missing", "", "", "missing"}},
      {{"copying.RST", "ReadMe.markdown", ".GitHub/Contributing.adoc", "docs/contributing.md"},
       {"copying.RST", "", "missing", "ReadMe.markdown", ".GitHub/Contributing.adoc", "missing", "", "", "missing"}},
      {{"LICENCE.txt", "README.org", "contributing.txt", "docs/CONTRIBUTING.md"},
       {"LICENCE.txt", "", "missing", "README.org", "contributing.txt", "missing", "", "", "missing"}},
      // Both spellings of the read-me: the expected one counts, once.
      {{"LICENSE", "README.md", "readme.md", "CONTRIBUTING.md", "contributing.md"},
       {"", "", "missing", "", "", "missing", "", "", "missing"}},
      // Forms no code host shows, and places it doesn't look in.
      {{"LICENSE.pdf", "docs/README.md", "README.md.orig", "src/CONTRIBUTING.md", ".gitignore.bak", ".editorconfig~",
        "Dockerfile", "docs/LICENSE", ".github/.editorconfig"},
       {"missing", "", "missing", "missing", "missing", "missing", "", "missing", "missing"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A fresh repository for each case, so files of an earlier case can't satisfy a later one.
    Sh("git init -q " + dir.Path().string(), {.Env = GitEnv()});
    for (const std::string& file : c.files) dir.Write(file, "x\n");
    const std::string shown = ::testing::PrintToString(c.files);
    json document = parse(RunPlix({"analyze", "-r", dir.Path().string(), "--format", "json"}));
    // Keeps the index loop below within the entries.
    ASSERT_EQ(document.at("analyzers").size(), ids.size()) << shown;
    for (size_t i = 0; i < ids.size(); ++i) {
      const json& entry = analyzerEntry(document, i);
      EXPECT_EQ(entry.at("id"), ids[i]) << shown;
      if (c.found[i] == "missing") {
        // Only "not passed" is asked for, since the result differs by analyzer: a missing
        // CONTRIBUTING.md is a warning, a missing .editorconfig an error.
        EXPECT_NE(entry.at("result"), "passed") << shown << " " << ids[i];
        EXPECT_FALSE(entry.contains("found")) << shown << " " << ids[i];
        continue;
      }
      EXPECT_EQ(entry.at("result"), "passed") << shown << " " << ids[i];
      // An absent key reads as "", which is how the table marks a pass on the expected name.
      EXPECT_EQ(entry.value("found", ""), c.found[i]) << shown << " " << ids[i];
    }
  }
}

TEST(AnalyzeReport, AFormFoundElsewhereIsNamedInSARIFAndPassesInText) {
  TempDir dir;
  completeRepository(dir);
  fs::remove(dir / "CONTRIBUTING.md");
  dir.Write(".github/contributing.md", "# How to help\n");
  // Only the letter case changes, so LEGAL-0001 must accept a name other than the expected one.
  fs::rename(dir / "LICENSE", dir / "license");

  RunResult text = RunPlix({"analyze", "-r", dir.Path().string(), "--fix"});
  EXPECT_EQ(text.Status, 0);
  EXPECT_EQ(text.Err, "");
  // Identifiers of passed checks are right-aligned to 20 characters: 10 spaces before the 10 of
  // LEGAL-0001, 4 before the 16 of MAINTENANCE-0002.
  EXPECT_THAT(text.Out, HasSubstr("          LEGAL-0001: PASSED\n"));
  EXPECT_THAT(text.Out, HasSubstr("    MAINTENANCE-0002: PASSED\n"));
  EXPECT_THAT(text.Out, Not(HasSubstr("Wrote")));
  // Text output doesn't name the form that counted; only JSON and SARIF do.
  EXPECT_THAT(text.Out, Not(HasSubstr("found")));
  // --fix writes nothing beside the guide and the licence that are there.
  EXPECT_FALSE(fs::exists(dir / "CONTRIBUTING.md"));
  EXPECT_FALSE(fs::exists(dir / "LICENSE"));
  EXPECT_EQ(dir.Read(".github/contributing.md"), "# How to help\n");

  // Runs on the same folder again, which works because the first --fix left it unchanged.
  RunResult result = RunPlix({"analyze", "-r", dir.Path().string(), "--format", "sarif", "--fix"});
  EXPECT_EQ(result.Status, 0);
  json log = parse(result);
  const json& run = log.at("runs").at(0);
  EXPECT_EQ(run.at("results"), json::array());
  // SARIF names the counted files as artifacts with the role analysisTarget, in rule order;
  // ruleIndex 0 and 4 are the places in the list of nine rules. Files written by --fix have the
  // role "added" instead.
  EXPECT_EQ(run.at("artifacts"), json::parse(R"([
      {"location": {"uri": "license", "uriBaseId": "REPOROOT"}, "roles": ["analysisTarget"],
       "description": {"text": "Counted by LEGAL-0001"}, "properties": {"ruleId": "LEGAL-0001", "ruleIndex": 0}},
      {"location": {"uri": ".github/contributing.md", "uriBaseId": "REPOROOT"}, "roles": ["analysisTarget"],
       "description": {"text": "Counted by MAINTENANCE-0002"},
       "properties": {"ruleId": "MAINTENANCE-0002", "ruleIndex": 4}}])"));
  Validation validation = validateSARIF(dir, result.Out);
  EXPECT_THAT(validation.errors, ::testing::IsEmpty()) << validation.output;
}

TEST(AnalyzeReport, SARIFPassesTheValidatorAndLocatesFindings) {
  TempDir dir;
  typicalRepository(dir);
  RunResult result = RunPlix({"analyze", "-r", dir.Path().string(), "--format", "sarif"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Err, "");
  // The log is validated after plix has ended, so the copy written into the repository isn't part
  // of the analysis.
  Validation validation = validateSARIF(dir, result.Out);
  EXPECT_THAT(validation.errors, ::testing::IsEmpty()) << validation.output;

  json log = parse(result);
  EXPECT_EQ(log.at("version"), "2.1.0");
  ASSERT_EQ(log.at("runs").size(), 1u);
  const json& run = log.at("runs").at(0);
  const json& driver = run.at("tool").at("driver");
  EXPECT_EQ(driver.at("name"), "plix");
  // The expected version is asked of the same binary, so a new release needs no change here.
  EXPECT_EQ(driver.at("version"), json::parse(Sh(PlixBinary() + " version -o json")).at("version").at("ver"));
  ASSERT_EQ(driver.at("rules").size(), 9u);
  // The last of the nine rules, in the same order as the JSON analyzers. The level is the rule's
  // default, and its finding below has the same one.
  EXPECT_EQ(driver.at("rules").at(9 - 1), json::parse(R"({"id": "READABILITY-0010", "name": "editorconfig-exists",
                            "shortDescription": {"text": "Verify that an .editorconfig exists at the root of the repository."},
                            "defaultConfiguration": {"level": "error"}})"));
  // The closing slash is needed: relative addresses are resolved against this base, and without it
  // the last folder name would be dropped.
  EXPECT_EQ(run.at("originalUriBaseIds").at("REPOROOT").at("uri"), "file://" + dir.Path().string() + "/");
  EXPECT_EQ(run.at("invocations").at(0).at("executionSuccessful"), true);
  // Nothing was written and the files that count have their expected names, so the key is left out
  // altogether.
  EXPECT_FALSE(run.contains("artifacts"));

  struct Expected {
    std::string ruleId;
    int ruleIndex;
    std::string level;
    std::string uri;
  };
  // Four of the nine analyzers report. The position in results isn't the rule's position: the
  // first result belongs to rule 2.
  std::vector<Expected> expected = {{"LEGAL-0002", 2, "warning", "wss-unified-agent.config"},
                                    {"MAINTENANCE-0002", 4, "warning", "CONTRIBUTING.md"},
                                    {"MAINTENANCE-0005", 7, "warning", ".dockerignore"},
                                    {"READABILITY-0010", 8, "error", ".editorconfig"}};
  const json& results = run.at("results");
  // Must hold before results is read by the indexes of expected.
  ASSERT_EQ(results.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const json& found = results.at(i);
    EXPECT_EQ(found.at("ruleId"), expected[i].ruleId);
    // For LEGAL-0002 only this line tells the two rules apart, because rules 1 and 2 have the same
    // identifier and both would satisfy the next check.
    EXPECT_EQ(found.at("ruleIndex"), expected[i].ruleIndex);
    EXPECT_EQ(driver.at("rules").at(expected[i].ruleIndex).at("id"), expected[i].ruleId);
    EXPECT_EQ(found.at("level"), expected[i].level);
    const json& physical = found.at("locations").at(0).at("physicalLocation");
    // A list of pairs that start with a string becomes a JSON object, so this compares both keys
    // and allows no others.
    EXPECT_EQ(physical.at("artifactLocation"), json({{"uri", expected[i].uri}, {"uriBaseId", "REPOROOT"}}));
    EXPECT_EQ(physical.at("region"), json({{"startLine", 1}, {"startColumn", 1}}));
  }
  EXPECT_EQ(results.at(3).at("message").at("text"),
            "Verify that an .editorconfig exists at the root of the repository.");
  // The WhiteSource finding has no fix to offer, so the key is absent instead of empty.
  EXPECT_FALSE(results.at(0).contains("fixes"));
  const json& fix = results.at(3).at("fixes").at(0);
  EXPECT_EQ(fix.at("description").at("text"), "Add an .editorconfig with reasonable defaults.");
  // Only the beginning is compared, so the rest of the template can change without touching this
  // test.
  EXPECT_THAT(
      fix.at("artifactChanges").at(0).at("replacements").at(0).at("insertedContent").at("text").get<std::string>(),
      ::testing::StartsWith("root = true\n"));
}

TEST(AnalyzeReport, FixesAreNamedInJSONAndSARIF) {
  for (const std::string format : {"json", "sarif"}) {
    // A new folder per format: the first --fix run creates the missing files, so a second run
    // would have nothing left to write.
    TempDir dir;
    completeRepository(dir);
    fs::remove(dir / "LICENSE");
    fs::remove(dir / ".editorconfig");
    fs::remove(dir / ".dockerignore");  // reported, but without a fix
    RunResult result = RunPlix({"analyze", "-r", dir.Path().string(), "--format", format, "--fix"});
    EXPECT_EQ(result.Status, 0) << format;
    EXPECT_EQ(result.Err, "") << format;
    EXPECT_TRUE(fs::exists(dir / "LICENSE")) << format;
    EXPECT_TRUE(fs::exists(dir / ".editorconfig")) << format;
    json document = parse(result);
    if (format == "json") {
      // Two plain strings make a JSON array, not an object. The names stand in analyzer order, and
      // .dockerignore isn't among them.
      EXPECT_EQ(document.at("written"), json({"LICENSE", ".editorconfig"}));
      continue;
    }
    // In SARIF the written files appear as artifacts. They carry no rule, unlike the files that
    // were merely counted.
    EXPECT_EQ(document.at("runs").at(0).at("artifacts"),
              json::parse(R"([{"location": {"uri": "LICENSE", "uriBaseId": "REPOROOT"}, "roles": ["added"]},
                              {"location": {"uri": ".editorconfig", "uriBaseId": "REPOROOT"}, "roles": ["added"]}])"));
    Validation validation = validateSARIF(dir, result.Out);
    EXPECT_THAT(validation.errors, ::testing::IsEmpty()) << validation.output;
  }
}

TEST(AnalyzeReport, FailOnSetsTheExitStatus) {
  // Four repositories, one per outcome. The runs below don't use --fix, so several cases can share
  // a repository.
  TempDir clean, warnings, errors, broken;
  completeRepository(clean);
  completeRepository(warnings);
  fs::remove(warnings / "CONTRIBUTING.md");
  completeRepository(errors);
  fs::remove(errors / ".editorconfig");
  completeRepository(broken);  // an analyzer that fails to run counts as an error
  // The file has to go first, because a link can't be created where a name already exists. The new
  // link points to itself, so following it fails.
  fs::remove(broken / "LICENSE");
  fs::create_symlink("LICENSE", broken / "LICENSE");

  // Holds pointers to the folders above, which are deleted when they go out of scope and so must
  // outlive the table. Read as a threshold: one warning gives 0 for "error" and 1 for "warning",
  // while an error gives 1 for both. Without the flag, or with "none", findings leave the status
  // at 0.
  struct Case {
    const TempDir* repository;
    std::vector<std::string> flags;
    int status;
  } cases[] = {
      {&clean, {"--fail-on", "warning"}, 0},
      {&warnings, {}, 0},
      {&warnings, {"--fail-on", "none"}, 0},
      {&warnings, {"--fail-on", "error"}, 0},
      {&warnings, {"--fail-on", "warning"}, 1},
      {&warnings, {"--fail-on", "warning", "--format", "sarif"}, 1},
      {&errors, {"--format", "json"}, 0},
      {&errors, {"--fail-on", "error"}, 1},
      {&errors, {"--fail-on", "warning", "--format", "json"}, 1},
      {&broken, {"--fail-on", "error", "--format", "json"}, 1},
      {&broken, {"--fail-on", "warning"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"analyze", "-r", c.repository->Path().string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = RunPlix(args);
    std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(result.Status, c.status) << shown;
    // Failing on findings adds no message: the report says it all.
    EXPECT_THAT(result.Err, Not(HasSubstr("error: "))) << shown;
    // The report is printed even when the status is 1, so a build that stops still shows why.
    EXPECT_FALSE(result.Out.empty()) << shown;
  }
}

TEST(AnalyzeReport, UnknownFormatOrLevelIsAnError) {
  // The status is 1, the same as for findings that reach the --fail-on level; the "error: " text
  // and the empty standard output tell the two apart.
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--format", "xml"}, "error: invalid value \"xml\" for --format: must be one of text, json, sarif\n"},
      {{"--fail-on", "info"}, "error: invalid value \"info\" for --fail-on: must be one of error, warning, none\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"analyze"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = RunPlix(args);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, c.err);
  }
}

TEST(AnalyzeReport, ControlCharactersInFileNamesAreEscaped) {
  TempDir parent;
  // A newline, an escape character and a bell, which together could start a new line or set a
  // terminal's title. A hexadecimal escape in C++ runs on over further hex digits; here "]" and
  // the end of the string stop it.
  const std::string repoName = "repo\n\x1b]2;x\x07";
  const fs::path repo = parent / repoName;
  fs::create_directories(repo / "src");
  // The target is resolved from the link's own folder, so the same name makes it point to itself,
  // and the source-header check fails on it.
  fs::create_symlink("bad\n\x1b]0;title\x07.js", repo / "src/bad\n\x1b]0;title\x07.js");
  // How text output shows the name: newline as \n, escape as \x1b and bell as \a, each spelled out
  // in visible characters.
  const std::string shownRepo = (parent.Path() / "repo\\n\\x1b]2;x\\a").string();

  // The identifier selects both analyzers that share it, while the third is chosen by its name.
  RunResult result = RunPlix(
      {"analyze", "-r", repo.string(), "--analyzer", "LEGAL-0002", "--analyzer", "editorconfig-exists", "--fix"});
  EXPECT_EQ(result.Status, 0);
  // Warnings and the "Wrote" line go to standard output; error findings and failures go to
  // standard error. That is why the heading of READABILITY-0010 stands here and its finding in the
  // other stream.
  EXPECT_EQ(result.Out, "Running analysis for: " + shownRepo +
                            "\n\n"
                            "LEGAL-0002: Warning\n"
                            "  wss-unified-agent.config:1:1: Verify that a wss-unified-agent.config file exists at "
                            "the root of the repository.\n"
                            "READABILITY-0010: Error\n"
                            "Wrote " +
                            shownRepo + "/.editorconfig\n");
  EXPECT_EQ(result.Err, "LEGAL-0002: FAILED: stat " + shownRepo +
                            "/src/bad\\n\\x1b]0;title\\a.js: too many levels of symbolic links\n"
                            "  .editorconfig:1:1: Verify that an .editorconfig exists at the root of the repository.\n"
                            "    -> Add an .editorconfig with reasonable defaults.\n");

  // JSON and SARIF carry the names exactly, escaped by their own rules.
  result = RunPlix({"analyze", "-r", repo.string(), "--analyzer", "LEGAL-0002", "--format", "json"});
  // No raw escape character may reach the output, but after parsing the name must come back
  // unchanged, as the next checks show.
  EXPECT_THAT(result.Out, Not(HasSubstr("\x1b")));
  json document = parse(result);
  EXPECT_EQ(document.at("repository"), repo.string());
  // Only the selected analyzers are listed, so the source-header check is at index 0 here, not at
  // 1 as in a full run.
  EXPECT_EQ(analyzerEntry(document, 0).at("error"),
            "stat " + repo.string() + "/src/bad\n\x1b]0;title\x07.js: too many levels of symbolic links");

  result = RunPlix({"analyze", "-r", repo.string(), "--analyzer", "LEGAL-0002", "--format", "sarif"});
  EXPECT_THAT(result.Out, Not(HasSubstr("\x1b")));
  json log = parse(result);
  const json& run = log.at("runs").at(0);
  // Percent-encoding turns the newline into %0A, escape into %1B, "]" into %5D, ";" into %3B and
  // the bell into %07; letters and digits stay.
  EXPECT_EQ(run.at("originalUriBaseIds").at("REPOROOT").at("uri"),
            "file://" + parent.Path().string() + "/repo%0A%1B%5D2%3Bx%07/");
  // One failed analyzer is enough to mark the run as unsuccessful, and the notification names the
  // rule.
  EXPECT_EQ(run.at("invocations").at(0).at("executionSuccessful"), false);
  // The index counts within the rules of this run, hence 0.
  EXPECT_EQ(run.at("invocations").at(0).at("toolExecutionNotifications").at(0).at("associatedRule"),
            json({{"id", "LEGAL-0002"}, {"index", 0}}));
  // The log is written to the parent folder, whose path is free of the control characters in the
  // repository's name.
  Validation validation = validateSARIF(parent, result.Out);
  EXPECT_THAT(validation.errors, ::testing::IsEmpty()) << validation.output;
}

}  // namespace
}  // namespace plix::test

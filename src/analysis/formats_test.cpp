/*
 * Builds one report with three findings, one inside the repository, one outside it and one without
 * a position, and checks how the JSON and SARIF forms render each of them.
 */
#include "analysis/formats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace plix::analysis {
namespace {

using json = nlohmann::json;

// Findings of one analyzer at the positions of a few named entries.
TEST(FormatsTest, LocationsSeveritiesAndFindingsWithoutPosition) {
  Analyzer analyzer{.Category = "T", .ID = 1, .Aliases = {"first", "second"}, .Description = "Checks."};
  FileSet set;
  // The entry starts at base 1, so offset 2 is position 3 and resolves to column 3.
  Pos inside = set.AddFile("/repo/src/a b.js", -1, 3).Position(2);
  Pos outside = set.AddFile("/elsewhere/x.js", -1, 0).Base();
  Report report{.Path = "/repo", .Analyzers = {{.Analyzer = &analyzer, .Err = {}, .Findings = {}}}};
  auto add = [&](Pos pos, Action action) {
    report.Analyzers[0].Findings.push_back(
        {.Diagnostic = {.Pos = pos, .Message = "m", .Action = action}, .Position = set.Position(pos), .NewFiles = {}});
  };
  add(inside, Action::Warning);
  add(outside, Action::Info);
  add(NoPos, Action{0});

  json document = json::parse(JSONReport(report, std::nullopt));
  const json& entry = document.at("analyzers").at(0);
  // The analyzer has no name set, so its first alias stands in.
  EXPECT_EQ(entry.at("name"), "first");
  // The findings are a warning and two of lower severity, and the most severe one decides the
  // result.
  EXPECT_EQ(entry.at("result"), "warning");
  EXPECT_EQ(entry.at("findings"), json::parse(R"([
      {"path": "src/a b.js", "line": 1, "column": 3, "message": "m", "severity": "warning"},
      {"path": "/elsewhere/x.js", "line": 1, "column": 1, "message": "m", "severity": "info"},
      {"message": "m", "severity": "info"}])"));

  // An empty list differs from nullopt: it says that fixes were applied but no file was written.
  json log = json::parse(SARIFReport(report, {.Name = "plix", .Version = "1.2.3", .InformationURI = "https://x"},
                                     std::vector<std::string>{}));
  const json& run = log.at("runs").at(0);
  EXPECT_EQ(run.at("tool").at("driver").at("informationUri"), "https://x");
  EXPECT_FALSE(run.contains("artifacts"));  // --fix wrote nothing
  const json& results = run.at("results");
  ASSERT_EQ(results.size(), 3u);
  // A path under the root becomes relative to REPOROOT, with its space percent-encoded.
  EXPECT_EQ(results.at(0).at("locations").at(0).at("physicalLocation"), json::parse(R"(
      {"artifactLocation": {"uri": "src/a%20b.js", "uriBaseId": "REPOROOT"},
       "region": {"startLine": 1, "startColumn": 3}})"));
  EXPECT_EQ(results.at(1).at("level"), "note");
  // A path outside the root becomes an absolute file URI and carries no uriBaseId.
  EXPECT_EQ(results.at(1).at("locations").at(0).at("physicalLocation").at("artifactLocation"),
            json({{"uri", "file:///elsewhere/x.js"}}));
  EXPECT_FALSE(results.at(2).contains("locations"));
}

}  // namespace
}  // namespace plix::analysis

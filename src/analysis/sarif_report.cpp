// The SARIF form of a run's report, for code-scanning dashboards.

#include <filesystem>

#include "analysis/formats.h"
#include "analysis/paths.h"
#include "base/json.h"
#include "base/text.h"

namespace plix::analysis {
namespace {

using ordered_json = nlohmann::ordered_json;

// The base that every location of the log is relative to.
const char* const kRootBase = "REPOROOT";

// Slashes are kept, so any file name becomes a valid URI path.
std::string encodeURIPath(std::string_view path) { return PercentEncode(path, {.Keep = "/"}); }

// A file URI for the repository root, ending with a slash as a base must.
std::string rootURI(const std::string& path) {
  // The error code overload keeps a failed lookup of the current directory from throwing; the root
  // then falls back to "/". An empty path stands for the current directory.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path.empty() ? "." : path, error);
  std::string root = error ? "/" : CleanPath(absolute.string());
  if (!root.ends_with("/")) root += "/";
  return "file://" + encodeURIPath(root);
}

// Names a file in one of two ways. A path that starts with a slash and lies outside the root
// becomes a file URI of its own, without a base. Every other path is given relative to the root
// base, whose URI SARIFReport declares once for the run.
ordered_json artifactLocation(const std::string& root, const std::string& name) {
  bool inside = false;
  std::string relative = RelativeToRoot(root, name, inside);
  if (inside) return {{"uri", encodeURIPath(relative)}, {"uriBaseId", kRootBase}};
  if (relative.starts_with("/")) return {{"uri", "file://" + encodeURIPath(relative)}};
  return {{"uri", encodeURIPath(relative)}, {"uriBaseId", kRootBase}};
}

// SARIF has no level "info" and calls it "note". The other severity names are used as they are.
std::string level(Action action) {
  std::string severity = SeverityName(action);
  return severity == "info" ? "note" : severity;
}

ordered_json text(const std::string& value) { return {{"text", value}}; }

// Describes one analyzer. The level here is only the default for its results, since result()
// writes the level of each finding itself. The name is left out when there is none to display.
ordered_json rule(const Analyzer& analyzer) {
  ordered_json json;
  json["id"] = analyzer.String();
  std::string name = DisplayName(analyzer);
  if (!name.empty()) json["name"] = name;
  json["shortDescription"] = text(analyzer.Description);
  json["defaultConfiguration"] = {{"level", level(analyzer.Action)}};
  return json;
}

// Describes one finding. The index must be the analyzer's place in the driver's rules array, which
// SARIFReport ensures by adding one rule per analyzer in the same order.
ordered_json result(const std::string& root, const Analyzer& analyzer, size_t index, const Finding& finding) {
  const Diagnostic& diagnostic = finding.Diagnostic;
  ordered_json json;
  json["ruleId"] = analyzer.String();
  // Two analyzers may share an identifier: the index tells them apart.
  json["ruleIndex"] = index;
  json["level"] = level(diagnostic.Action);
  json["message"] = text(diagnostic.Message);
  // A finding without a valid position gets no location at all. A column is written only when it
  // is above 0, because SARIF counts columns from 1.
  if (finding.Position.IsValid()) {
    ordered_json physical;
    physical["artifactLocation"] = artifactLocation(root, finding.Position.Filename);
    ordered_json region;
    region["startLine"] = finding.Position.Line;
    if (finding.Position.Column > 0) region["startColumn"] = finding.Position.Column;
    physical["region"] = std::move(region);
    // The explicit array call is needed: a bare brace list whose items are pairs starting with a
    // string would become an object.
    json["locations"] = ordered_json::array({{{"physicalLocation", std::move(physical)}}});
  }
  if (!finding.NewFiles.empty()) {
    ordered_json changes = ordered_json::array();
    // Each new file is one change, and all of them belong to a single fix. The added newline
    // matches what ApplyFixes writes to disk for the same content.
    for (const FileFix& file : finding.NewFiles) {
      // The file is new: its content goes in at the very start.
      ordered_json replacement = {{"deletedRegion", {{"charOffset", 0}, {"charLength", 0}}},
                                  {"insertedContent", text(file.Content + "\n")}};
      changes.push_back({{"artifactLocation", artifactLocation(root, file.Name)},
                         {"replacements", ordered_json::array({replacement})}});
    }
    json["fixes"] =
        ordered_json::array({{{"description", text(diagnostic.Fix.Message)}, {"artifactChanges", changes}}});
  }
  return json;
}

}  // namespace

// Goes over the analyzers once, filling separate arrays for rules, results, failures and
// artifacts, and then moves these into the log from the inside out: driver, invocation, run. Keys
// appear in the order they are set, because the JSON type keeps insertion order.
std::string SARIFReport(const Report& report, const Tool& tool,
                        const std::optional<std::vector<std::string>>& written) {
  ordered_json rules = ordered_json::array();
  ordered_json results = ordered_json::array();
  ordered_json notifications = ordered_json::array();
  ordered_json artifacts = ordered_json::array();
  for (size_t index = 0; index < report.Analyzers.size(); ++index) {
    const AnalyzerReport& analyzer = report.Analyzers[index];
    // The rule is added before the check for failure, so failed analyzers have one too. Skipping
    // it would shift the later rules and make every following index point to the wrong one.
    rules.push_back(rule(*analyzer.Analyzer));
    if (!analyzer.Found.empty()) {
      // A passing analyzer has no result; the file it counted is an analysed artifact.
      artifacts.push_back({{"location", artifactLocation(report.Path, analyzer.Found)},
                           {"roles", ordered_json::array({"analysisTarget"})},
                           {"description", text("Counted by " + analyzer.Analyzer->String())},
                           {"properties", {{"ruleId", analyzer.Analyzer->String()}, {"ruleIndex", index}}}});
    }
    if (analyzer.Err) {
      notifications.push_back({{"level", "error"},
                               {"message", text(analyzer.Err->Text())},
                               {"associatedRule", {{"id", analyzer.Analyzer->String()}, {"index", index}}}});
      // A failed analyzer is represented by its notification alone; its findings are not turned
      // into results.
      continue;
    }
    for (const Finding& finding : analyzer.Findings) {
      results.push_back(result(report.Path, *analyzer.Analyzer, index, finding));
    }
  }

  ordered_json driver;
  driver["name"] = tool.Name;
  driver["version"] = tool.Version;
  if (!tool.InformationURI.empty()) driver["informationUri"] = tool.InformationURI;
  driver["rules"] = std::move(rules);

  ordered_json invocation;
  // This has to be read before the next statement moves the notifications away.
  invocation["executionSuccessful"] = notifications.empty();
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);

  ordered_json run;
  run["tool"] = {{"driver", std::move(driver)}};
  run["invocations"] = ordered_json::array({std::move(invocation)});
  // The locations that name this base are resolved against its URI, so the log gives the
  // repository's absolute path just once for them.
  run["originalUriBaseIds"] = {{kRootBase, {{"uri", rootURI(report.Path)}}}};
  // No list and an empty list are treated alike: neither adds an artifact.
  for (const std::string& name : written ? *written : std::vector<std::string>{}) {
    artifacts.push_back({{"location", artifactLocation(report.Path, name)}, {"roles", ordered_json::array({"added"})}});
  }
  if (!artifacts.empty()) run["artifacts"] = std::move(artifacts);
  // Results are written even when the array is empty, unlike the artifacts, so a run that found
  // nothing still says so.
  run["results"] = std::move(results);

  ordered_json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = ordered_json::array({std::move(run)});
  return DumpJSON(log, 2) + "\n";
}

}  // namespace plix::analysis

// The JSON form of a run's report.

#include "analysis/formats.h"
#include "analysis/paths.h"
#include "base/json.h"

namespace plix::analysis {

using ordered_json = nlohmann::ordered_json;

// Falls back to the first alias, and to an empty string when there is neither name nor alias.
std::string DisplayName(const Analyzer& analyzer) {
  if (!analyzer.Name.empty()) return analyzer.Name;
  return analyzer.Aliases.empty() ? "" : analyzer.Aliases.front();
}

// Compares by number, so values without a name get a text too: 4 gives "error", 0 or a negative
// value gives "info".
std::string SeverityName(Action action) {
  if (action >= Action::Error) return "error";
  return action == Action::Warning ? "warning" : "info";
}

// A failure outranks any findings. Otherwise the most severe finding decides, by its own action
// and not the analyzer's: one Info and one Error finding give "error".
std::string ResultName(const AnalyzerReport& analyzer) {
  if (analyzer.Err) return "failed";
  if (analyzer.Findings.empty()) return "passed";
  Action most = analyzer.Findings.front().Diagnostic.Action;
  for (const Finding& finding : analyzer.Findings) most = std::max(most, finding.Diagnostic.Action);
  return SeverityName(most);
}

namespace {

// Keys appear in the order they are assigned. A finding without a valid position has no path, line
// or column.
ordered_json findingJSON(const std::string& root, const Finding& finding) {
  ordered_json json = ordered_json::object();
  if (finding.Position.IsValid()) {
    bool inside = false;
    // The flag is not used: a file outside the root is shown by its cleaned path.
    json["path"] = RelativeToRoot(root, finding.Position.Filename, inside);
    json["line"] = finding.Position.Line;
    if (finding.Position.Column > 0) json["column"] = finding.Position.Column;
  }
  json["message"] = finding.Diagnostic.Message;
  json["severity"] = SeverityName(finding.Diagnostic.Action);
  if (!finding.Diagnostic.Fix.Message.empty()) json["fix"] = finding.Diagnostic.Fix.Message;
  return json;
}

}  // namespace

std::string JSONReport(const Report& report, const std::optional<std::vector<std::string>>& written) {
  ordered_json analyzers = ordered_json::array();
  for (const AnalyzerReport& analyzer : report.Analyzers) {
    ordered_json json;
    json["id"] = analyzer.Analyzer->String();
    json["name"] = DisplayName(*analyzer.Analyzer);
    json["category"] = analyzer.Analyzer->Category;
    json["result"] = ResultName(analyzer);
    if (!analyzer.Found.empty()) json["found"] = analyzer.Found;
    if (analyzer.Err) json["error"] = analyzer.Err->Text();
    // Made as an array up front, so that no findings are written as [] and not as null.
    ordered_json findings = ordered_json::array();
    for (const Finding& finding : analyzer.Findings) findings.push_back(findingJSON(report.Path, finding));
    json["findings"] = std::move(findings);
    analyzers.push_back(std::move(json));
  }
  ordered_json document;
  document["repository"] = report.Path;
  document["analyzers"] = std::move(analyzers);
  // An empty list still writes the key; only an absent one leaves it out.
  if (written) document["written"] = *written;
  return DumpJSON(document, 2) + "\n";
}

}  // namespace plix::analysis

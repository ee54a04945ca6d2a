#pragma once

// Machine-readable forms of a run's report, for pipelines and code-scanning
// dashboards.

#include <optional>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "analysis/runner.h"

namespace plix::analysis {

/// The program that made a report.
struct Tool {
  std::string Name;
  std::string Version;
  /// Where to learn about the tool; left out when empty.
  std::string InformationURI;
};

/// The analyzer's name, else its first alias, else empty.
std::string DisplayName(const Analyzer& analyzer);

/// "error" from action Error up, "warning", else "info".
std::string SeverityName(Action action);

/// "failed" when the analyzer failed to run, "passed" without findings,
/// else the severity of its most severe finding.
std::string ResultName(const AnalyzerReport& analyzer);

/// One JSON document: the repository path and, per analyzer, its identity,
/// result, the file it counted in place of the expected one ("found") and
/// findings (paths relative to the repository root); with written, the
/// names of the files the fixes wrote. Ends with a line break.
std::string JSONReport(const Report& report, const std::optional<std::vector<std::string>>& written);

/// A SARIF 2.1.0 log of one run: one rule per analyzer, one result per
/// finding located relative to the repository root, analyzers that failed
/// as tool execution notifications, files counted in place of the expected
/// ones as analysis targets and written files as added artifacts.
/// Ends with a line break.
std::string SARIFReport(const Report& report, const Tool& tool, const std::optional<std::vector<std::string>>& written);

}  // namespace plix::analysis

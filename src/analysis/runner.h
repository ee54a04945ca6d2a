#pragma once

// Running analyzers over a repository, each on a task of its own, and collecting their report.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fileset.h"
#include "analysis/model.h"
#include "base/error.h"
#include "base/streams.h"

namespace plix::analysis {

/// The closing notice of a report that printed at least one fix message.
const std::string& fixMessage();

/// A file set built from a repository, with the entries it was built with.
struct RepositoryFiles {
  std::unique_ptr<analysis::FileSet> FileSet;
  std::vector<const File*> Files;
};

/// The paths below the repository path that match include and no exclude
/// pattern, one entry each with its size on disk (symbolic links followed).
/// A path matched by several include patterns gets one entry per pattern.
/// Fails on a malformed pattern or a path that can't be examined.
Result<RepositoryFiles> NewFileSet(const std::string& path, const std::vector<std::string>& include,
                                   const std::vector<std::string>& exclude);

/// A fix that supplies the whole content of a missing file: an edit at the
/// only position of an empty entry.
struct FileFix {
  std::string Name;
  std::string Content;
};

/// A finding with its position resolved in its analyzer's file set.
struct Finding {
  analysis::Diagnostic Diagnostic;
  analysis::Position Position;
  /// The files whose whole content the fix supplies.
  std::vector<FileFix> NewFiles;
};

/// What one analyzer of a run came to.
struct AnalyzerReport {
  const analysis::Analyzer* Analyzer = nullptr;
  /// Why the analyzer failed to run; its findings are then left out.
  std::optional<Error> Err;
  /// The findings in the order reported.
  std::vector<Finding> Findings;
  /// The file that let the analyzer pass in place of the expected one,
  /// relative to the repository root (Context::Found).
  std::string Found;
};

/// Everything one run found, in analyzer order.
struct Report {
  /// The repository path the run was made for.
  std::string Path;
  std::vector<AnalyzerReport> Analyzers;

  /// 1 once an analyzer failed, else 3 once a finding of action Error
  /// exists, else 0.
  int Status() const;
  /// Whether some finding has at least action level; an analyzer that
  /// failed to run counts as an Error.
  bool Reaches(Action level) const;
  /// The file fixes of all findings, in report order.
  std::vector<FileFix> Fixes() const;
};

/// The path a run is made for: "." stands for the current directory (empty
/// when that can't be determined); any other path is kept as given.
std::string RepositoryPath(const std::string& path);

/// Runs the analyzers, one task each, over the repository at path and
/// collects what they found; prints nothing.
Report Analyze(const std::string& path, const Analyzers& analyzers);

/// Prints the heading of the text report: "Running analysis for: <path>",
/// followed by " (configuration: <file>)" when a configuration file was
/// used, and an empty line.
void WriteHeading(const std::string& path, OutStream& out, const std::string& configuration = "");

struct RunOptions {
  /// The caller writes the fixes itself, so the notice that points to
  /// --fix is left out.
  bool ApplyingFixes = false;
};

/// Prints the text report of a run after its heading: one line per analyzer
/// that passed or failed, the findings of the others (those of action Error
/// on errOut) and the closing notice. Control characters are escaped.
void WriteText(const Report& report, OutStream& out, OutStream& errOut, const RunOptions& options = {});

/// Runs every analyzer of the rule set over the repository at path and
/// prints the report. A path of "." stands for the current directory.
Report Run(const std::string& path, const RuleSet& ruleSet, InStream& in, OutStream& out, OutStream& errOut,
           const RunOptions& options = {});

/// Runs the analyzers, one task each, and prints the report in analyzer order.
Report Run(const std::string& path, const Analyzers& analyzers, InStream& in, OutStream& out, OutStream& errOut,
           const RunOptions& options = {});

}  // namespace plix::analysis

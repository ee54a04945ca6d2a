#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/fileset.h"
#include "analysis/model.h"
#include "base/error.h"
#include "base/streams.h"

namespace plix::analysis {

/// The closing notice of a report that printed at least one fix message.
extern const std::string fixMessage;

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

struct RunOptions {
  /// The caller writes the fixes itself, so the notice that points to
  /// --fix is left out.
  bool ApplyingFixes = false;
};

/// What a run leaves behind besides its report.
struct Outcome {
  /// The repository path the report names.
  std::string Path;
  /// 1 once an analyzer failed, else 3 once a finding of action Error was
  /// printed, else 0.
  int Status = 0;
  /// File fixes of the printed findings, in report order.
  std::vector<FileFix> Fixes;
};

/// Runs every analyzer of the rule set over the repository at path and
/// prints the report. A path of "." stands for the current directory.
Outcome Run(const std::string& path, const RuleSet& ruleSet, InStream& in, OutStream& out, OutStream& errOut,
            const RunOptions& options = {});

/// Runs the analyzers, one task each, and prints the report in analyzer order.
Outcome Run(const std::string& path, const Analyzers& analyzers, InStream& in, OutStream& out, OutStream& errOut,
            const RunOptions& options = {});

/// Writes each fix to its file at the repository root when that file does
/// not exist: an existing file, or a symbolic link, is never written through.
/// Prints one line per file written on out, and one per file left alone on
/// errOut. Fails when a file can't be created or written.
Status ApplyFixes(const std::string& path, const std::vector<FileFix>& fixes, OutStream& out, OutStream& errOut);

}  // namespace plix::analysis

#pragma once

// Writing the files that analyzers suggest as fixes, at the repository root.

#include <string>
#include <vector>

#include "analysis/runner.h"
#include "base/error.h"
#include "base/streams.h"

namespace plix::analysis {

/// What writing the fixes of a run did.
struct AppliedFixes {
  /// The names of the files written, relative to the repository root.
  std::vector<std::string> Written;
  /// One line for each file left alone, saying why.
  std::vector<std::string> Skipped;
  /// The failure that stopped the writing; files written before it stay.
  Status Outcome;
};

/// Writes each fix to its file at the repository root when that file does
/// not exist: an existing file, or a symbolic link, is never written through.
/// A file appears whole or not at all.
AppliedFixes ApplyFixes(const std::string& path, const std::vector<FileFix>& fixes);

/// Prints the skipped lines on errOut and, when listWritten, one "Wrote" line
/// per file written on out, control characters escaped; returns the outcome.
Status WriteApplied(const std::string& path, const AppliedFixes& applied, bool listWritten, OutStream& out,
                    OutStream& errOut);

}  // namespace plix::analysis

#pragma once

// Checks that a repository holds the files the guidelines expect.

#include <any>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "base/error.h"

/// Presence checks shared by the analyzers that expect a file at the root.
namespace plix::analyzers {

/// Whether the file set holds at least one entry.
bool HasFile(const analysis::FileSet& set);

/// Whether every name, joined to the repository path, is the name of some
/// entry, letter case aside.
bool HasFiles(const analysis::FileSet& set, const std::string& path, const std::vector<std::string>& names);

/// What a missing file is reported as, and how it can be fixed.
struct Expected {
  std::string Name;        // the bare file name of the finding's entry
  std::string FixMessage;  // empty: no fix
  std::string FixContent;
};

/// Reports the expected file as missing: an empty entry named after it
/// gives the finding its position, and a fix (if any) creates the file.
void ReportMissing(analysis::Context& context, const Expected& expected);

/// The run of an analyzer that passes when its file set is not empty.
Result<analysis::RunResult> RunFileExists(analysis::Context& context, const Expected& expected);

/// The run of an analyzer that expects its first include name only when the
/// second one is present: passes when all are there or the second is not.
Result<analysis::RunResult> RunFileExistsWhen(analysis::Context& context, const Expected& expected);

}  // namespace plix::analyzers

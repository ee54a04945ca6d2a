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

/// The file an analyzer expects, what a missing one is reported as, and how
/// it can be fixed.
struct Expected {
  std::string Name;        // the canonical name: the finding's entry and the file a fix creates
  std::string FixMessage;  // empty: no fix
  std::string FixContent;
  /// A file the analyzer also looks at that is no form of the expected one
  /// (".git" beside ".gitignore"); empty when every entry is a form of it.
  std::string Beside;
};

/// Include patterns for a document kept under one of names with one of
/// extensions ("" for none) in one of folders ("" for the root), letter case
/// aside: one pattern per folder, in the order given, so that the file set
/// lists the root's forms first.
std::vector<std::string> DocumentPatterns(const std::vector<std::string>& names,
                                          const std::vector<std::string>& extensions,
                                          const std::vector<std::string>& folders = {""});

/// The entry of the context's file set that provides the expected file: the
/// one with exactly the expected name at the root, else the first other form
/// (an entry of the Beside name is none); nullptr when there is none.
const analysis::File* FindExpected(const analysis::Context& context, const Expected& expected);

/// Reports the expected file as missing: an empty entry named after it
/// gives the finding its position, and a fix (if any) creates the file.
void ReportMissing(analysis::Context& context, const Expected& expected);

/// The run of an analyzer that passes when its file set is not empty. The
/// form of the file that counted is noted in the context when it is not the
/// expected name at the root.
Result<analysis::RunResult> RunFileExists(analysis::Context& context, const Expected& expected);

/// The run of an analyzer that expects its file only when the Beside file
/// is present: passes when both are there or the Beside one is not.
Result<analysis::RunResult> RunFileExistsWhen(analysis::Context& context, const Expected& expected);

}  // namespace plix::analyzers

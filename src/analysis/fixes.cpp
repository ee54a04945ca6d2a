/*
 * Creates the files that fixes suggest at the repository root, then reports what happened.
 * ApplyFixes sorts each distinct name into written or skipped and stops at the first creation
 * failure, keeping what it gathered so far. WriteApplied prints that record and hands the outcome
 * back to its caller.
 */
#include "analysis/fixes.h"

#include <set>

#include "analysis/paths.h"
#include "base/beneath.h"
#include "base/text.h"

namespace plix::analysis {

AppliedFixes ApplyFixes(const std::string& path, const std::vector<FileFix>& fixes) {
  AppliedFixes applied;
  if (fixes.empty()) return applied;
  std::string root = path.empty() ? "." : path;
  auto tree = WorkTree::Open(root, {});
  if (!tree) {
    applied.Outcome = Fail(EscapeControls(tree.error().Text()));
    return applied;
  }
  std::set<std::string> done;
  for (const FileFix& fix : fixes) {
    // The first fix for a name wins. Later ones are dropped without a skipped line, even when
    // their content differs.
    if (!done.insert(fix.Name).second) continue;
    std::string shown = EscapeControls(JoinPath(path, fix.Name));
    // Fixes create files at the root only; a name that leads elsewhere is refused.
    if (fix.Name.empty() || fix.Name.find('/') != std::string::npos || fix.Name == "." || fix.Name == "..") {
      applied.Skipped.push_back(
          fmt::format("Skipped {}: not a file name at the repository root", EscapeControls(fix.Name)));
      continue;
    }
    // A text file ends with a line break; the fix content has none.
    auto created = tree->CreateNew(fix.Name, fix.Content + "\n");
    if (!created) {
      applied.Outcome = Fail(created.error().Wrap("create " + shown));
      break;
    }
    // A successful result holding false means the name was taken, which is a skip and doesn't stop
    // the loop.
    if (!*created) {
      applied.Skipped.push_back(fmt::format("Skipped {}: the file already exists", shown));
      continue;
    }
    applied.Written.push_back(fix.Name);
  }
  return applied;
}

Status WriteApplied(const std::string& path, const AppliedFixes& applied, bool listWritten, OutStream& out,
                    OutStream& errOut) {
  for (const std::string& name : listWritten ? applied.Written : std::vector<std::string>{}) {
    out.Write(fmt::format("Wrote {}\n", EscapeControls(JoinPath(path, name))));
  }
  for (const std::string& line : applied.Skipped) errOut.Write(line + "\n");
  // Returned only after printing, so a run that failed partway still shows its skipped and written
  // files.
  return applied.Outcome;
}

}  // namespace plix::analysis

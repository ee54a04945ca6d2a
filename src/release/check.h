#pragma once

// The commit message checker of "plix commit check": holds headers to the
// conventions, read by the same parser as the release commands.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "release/module.h"

namespace plix::release {

class GitRepository;

/// One rule a message breaks.
struct Finding {
  std::string Hash;    // of the commit; empty for a message not committed yet
  std::string Header;  // as the parser reads it
  std::string Rule;    // "header-format", "description", "type", "scope" or "header-max-length"
  std::string Message;
};

/// Whether git wrote the header and a check would only get in the way: its
/// "fixup!", "squash!" and "amend!" headers and its "Revert" and "Reapply"
/// headers of the form Revert "...".
bool isGitHeader(std::string_view header);

/// Appends every rule message breaks to findings (with an empty Hash).
/// Commits with more than one parent and git's own headers pass unless the
/// rules are strict. Returns whether the message was checked at all.
bool checkMessage(std::string_view message, unsigned parents, const CheckRules& rules, std::vector<Finding>& findings);

/// The message as git's default clean-up reads it: everything from the
/// scissors line on and the lines that begin with comment are left out, and
/// so are the blank lines before the first line of text.
std::string cleanMessage(std::string_view text, std::string_view comment);

/// The outcome of a check.
struct CheckReport {
  bool Messages = false;  // messages were checked, not commits
  size_t Checked = 0;     // commits or messages read
  size_t Skipped = 0;     // merges and git's own headers left alone
  size_t Broken = 0;      // commits or messages with a finding
  size_t Reads = 0;       // commit objects read from the repository
  std::vector<Finding> Findings;
};

/// Checks the commits of range in repository, newest first as git log lists
/// them ("A..B"; one revision and everything before it; or git log's words,
/// such as "^A B"; empty: the commits since the newest version tag reachable
/// from HEAD, or all of them when there is none). Each commit object is read
/// once.
Status checkRange(GitRepository& repository, const std::string& range, const CheckRules& rules, CheckReport& report);

/// Writes report as text (each offending commit, its findings and a count
/// line) or as a JSON array of findings ("json").
Status writeCheckReport(OutStream& out, const CheckReport& report, const std::string& format);

/// The module's check: a message or the commits of a range.
Result<size_t> checkCommits(const std::string& path, const CheckRequest& request, OutStream& out);

}  // namespace plix::release

#pragma once

// The commit check of "plix commit check" on the repository's side: which
// commits a range names, and each one held to the rules (release/rules.h).

#include <string>

#include "base/error.h"
#include "release/module.h"

namespace plix::release {

class GitRepository;

/// Checks the commits of range in repository, newest first as git log lists
/// them ("A..B"; one revision and everything before it; or git log's words,
/// such as "^A B"); with an empty range, the commits that the upcoming
/// release of the repository's selection reads. Each commit object is read once.
Status checkRange(GitRepository& repository, const std::string& range, const CheckRules& rules, CheckReport& report);

/// The module's check: a message, or the commits of a range in the repository at path.
Result<CheckReport> checkCommits(const std::string& path, const CheckRequest& request);

}  // namespace plix::release

#pragma once

// The rules of "plix commit check": a commit message held to Conventional
// Commits 1.0 and to the types and scopes a team allows, on the text alone.

#include <string>
#include <string_view>
#include <vector>

#include "release/module.h"

namespace plix::release {

/// Whether git wrote the header and a check would only get in the way: its
/// "fixup!", "squash!" and "amend!" headers, its merge headers ("Merge
/// branch '...'", a code host's "Merge pull request #..."), and the Revert
/// "..." and Reapply "..." headers of git and of a code host's squash merge
/// (Revert "..." (#12)).
bool isGitHeader(std::string_view header);

/// Appends every rule message breaks to findings (with an empty Hash).
/// Commits with more than one parent and git's own headers pass unless the
/// rules are strict. Returns whether the message was checked at all.
bool checkMessage(std::string_view message, unsigned parents, const CheckRules& rules, std::vector<Finding>& findings);

/// The message git records from a message file's text, cleaned up as file says.
std::string cleanMessage(std::string_view text, const MessageFile& file);

}  // namespace plix::release

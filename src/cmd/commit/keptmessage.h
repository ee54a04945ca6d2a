#pragma once

// A composed message whose commit failed, kept in the repository's git folder
// (beside git's own message files) until a later commit succeeds.

#include <string>

#include "base/error.h"

namespace plix::cmd::commit {

/// The git folder of the working copy that holds dir ("" and "." mean the
/// current directory): $GIT_DIR when set, else the nearest ".git" folder
/// upwards, or the folder a ".git" file names (linked worktrees, submodules).
Result<std::string> findGitDir(const std::string& dir);

/// Where the message of a failed commit in the working copy at dir is kept.
Result<std::string> keptMessagePath(const std::string& dir);

/// Keeps message, replacing the file atomically.
Status keepMessage(const std::string& dir, const std::string& message);

/// The kept message; an error when there is none.
Result<std::string> readKeptMessage(const std::string& dir);

/// Removes the kept message, if there is one.
Status forgetKeptMessage(const std::string& dir);

}  // namespace plix::cmd::commit

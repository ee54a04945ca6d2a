#pragma once

// What "commit check" learns from git itself: where the repository of a
// folder is, as git finds it, and how git will clean up the message of the
// commit being made.

#include <string>
#include <string_view>

#include "base/error.h"
#include "release/module.h"

namespace plix::cmd::commit {

/// A repository as git finds it.
struct GitPlace {
  std::string GitDir;  // absolute
  std::string Top;     // the top of the work tree; empty for a bare repository
};

/// The repository git works on in folder: $GIT_DIR when set, else the first
/// of folder and the folders above it that holds one.
Result<GitPlace> FindRepository(const std::string& folder);

/// How git will clean up text, the message file of the commit being made in
/// place (nullptr outside a repository): the commit.cleanup setting, else
/// the default for the way the message came (an editor strips comment lines;
/// -m and -F keep them). Git tells its hooks that no editor ran by setting
/// GIT_EDITOR to ":"; a --cleanup option on git's command line shows only in
/// the help an editor showed (in English).
plix::release::MessageFile MessageFileContext(const GitPlace* place, std::string_view text);

}  // namespace plix::cmd::commit

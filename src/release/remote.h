#pragma once

// Commit links on the web pages of the forge a git remote points at.

#include <string>
#include <string_view>

#include "base/error.h"

namespace plix::release {

/// The prefix that a commit's full hash completes into the address of its web
/// page, for a remote URL of GitHub, GitLab, Bitbucket or Azure DevOps in any
/// of git's forms (https://host/path, ssh://[user@]host[:port]/path,
/// [user@]host:path); credentials, ports of SSH remotes and the ".git" suffix
/// are left out. Fails, naming the URL without its credentials, for any other URL.
Result<std::string> commitURLForRemote(std::string_view url);

}  // namespace plix::release

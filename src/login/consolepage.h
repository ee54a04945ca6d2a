#pragma once

// The console's sign-in address handed to the browser through a private page
// instead of a command line: the address is a bearer token, and every local
// user can read the command lines of the opener and of the browser. The page
// lives in an owner-only folder until the browser has read it, or at the
// latest until the token expires.

#include <chrono>
#include <string>

#include "base/error.h"

namespace plix::login {

/// How long a console sign-in token is good for.
inline constexpr std::chrono::minutes kSigninTokenLife{15};

/// The folder of the pages: plix-console in $XDG_RUNTIME_DIR when set, else
/// in the per-user cache folder. Created owner-only; refused when it is not
/// a folder of this user's that only they can enter.
Result<std::string> ConsolePageFolder();

/// Writes an owner-only page that sends the browser on to url, in the
/// folder; returns its path. Pages left by earlier runs that have expired go.
Result<std::string> WriteConsolePage(const std::string& url);

/// Waits until the page at path has been read (its access time moved) or
/// has expired, then removes it. Only pages of the folder are touched.
Status WatchConsolePage(const std::string& path);

/// The HTML of a page that sends the browser on to url at once.
std::string ConsolePageHTML(const std::string& url);

}  // namespace plix::login

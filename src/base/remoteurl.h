#pragma once

// git remote URLs taken apart: the host and path of a repository on a forge,
// whichever of git's forms the remote is written in.

#include <string>
#include <string_view>
#include <vector>

namespace plix {

/// A remote URL taken apart as far as a web or API address needs it.
struct RemoteURL {
  std::string Scheme;  // of the web page: "https", or "http" for an http remote
  std::string Host;    // lower case, with the port of a web remote
  /// The path's segments, the last one without its ".git".
  std::vector<std::string> Path;
};

/// Parses url in any of git's forms (https://host/path,
/// ssh://[user@]host[:port]/path, [user@]host:path); credentials and the
/// ports of SSH remotes are left out. False for a local path or another scheme.
bool ParseRemoteURL(std::string_view url, RemoteURL& remote);

/// url without the user name and password of a URL of the scheme://user:password@host form.
std::string WithoutCredentials(std::string_view url);

}  // namespace plix

#include "release/remote.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "base/remoteurl.h"
#include "base/text.h"

namespace plix::release {
namespace {

std::string joined(const std::vector<std::string>& parts, size_t from, size_t to) {
  return Join(std::vector<std::string>(parts.begin() + static_cast<ptrdiff_t>(from),
                                       parts.begin() + static_cast<ptrdiff_t>(to)),
              "/");
}

// The prefix for a recognised forge, or empty.
std::string forgeCommitURL(const RemoteURL& remote) {
  const std::string& host = remote.Host;
  const std::vector<std::string>& path = remote.Path;
  const std::string site = remote.Scheme + "://" + host + "/";
  // Azure DevOps: https://dev.azure.com/org/project/_git/repo, git@ssh.dev.azure.com:v3/org/project/repo,
  // and the older https://org.visualstudio.com/project/_git/repo with org@vs-ssh.visualstudio.com:v3/org/project/repo.
  if (host == "ssh.dev.azure.com" || host == "vs-ssh.visualstudio.com") {
    if (path.size() != 4 || path[0] != "v3") return {};
    std::string web = host == "ssh.dev.azure.com" ? "https://dev.azure.com/" + path[1] + "/"
                                                  : "https://" + ToLowerASCII(path[1]) + ".visualstudio.com/";
    return web + path[2] + "/_git/" + path[3] + "/commit/";
  }
  if (host == "dev.azure.com" || host.ends_with(".visualstudio.com")) {
    auto git = std::ranges::find(path, "_git");
    if (git == path.begin() || git == path.end() || git + 2 != path.end()) return {};
    return site + joined(path, 0, path.size()) + "/commit/";
  }
  if (path.size() < 2) return {};
  if (host.find("github") != std::string::npos) {
    if (path.size() != 2) return {};
    return site + path[0] + "/" + path[1] + "/commit/";
  }
  // GitLab groups nest: group/sub/repo.
  if (host.find("gitlab") != std::string::npos) return site + joined(path, 0, path.size()) + "/-/commit/";
  if (host == "bitbucket.org") {
    if (path.size() != 2) return {};
    return site + path[0] + "/" + path[1] + "/commits/";
  }
  // Bitbucket Server: https://host/scm/project/repo or ssh://git@host:7999/project/repo.
  if (host.find("bitbucket") != std::string::npos) {
    std::vector<std::string> rest = path;
    if (rest.size() == 3 && rest[0] == "scm") rest.erase(rest.begin());
    if (rest.size() != 2) return {};
    return site + "projects/" + rest[0] + "/repos/" + rest[1] + "/commits/";
  }
  return {};
}

}  // namespace

Result<std::string> commitURLForRemote(std::string_view url) {
  RemoteURL remote;
  std::string prefix = ParseRemoteURL(url, remote) ? forgeCommitURL(remote) : std::string();
  if (prefix.empty()) {
    return Fail(fmt::format("the remote URL {} is not one of a repository on GitHub, GitLab, Bitbucket or Azure DevOps",
                            Quote(WithoutCredentials(url))));
  }
  return prefix;
}

}  // namespace plix::release

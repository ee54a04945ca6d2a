#include "release/remote.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"

namespace plix::release {
namespace {

/// A remote URL taken apart as far as a web address needs it.
struct RemoteURL {
  std::string Scheme;  // of the web page: "https", or "http" for an http remote
  std::string Host;    // lower case, with the port of a web remote
  std::vector<std::string> Path;
};

std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> result;
  for (const std::string& segment : Split(path, "/")) {
    if (!segment.empty()) result.push_back(segment);
  }
  if (!result.empty() && result.back().ends_with(".git")) {
    result.back().resize(result.back().size() - 4);
    if (result.back().empty()) result.pop_back();
  }
  return result;
}

bool parseRemote(std::string_view url, RemoteURL& remote) {
  url = TrimSpace(url);
  std::string_view hostPart, path;
  bool web = false;
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::string name = ToLowerASCII(url.substr(0, scheme));
    web = name == "https" || name == "http";
    if (!web && name != "ssh" && name != "git" && name != "git+ssh" && name != "ssh+git") return false;
    remote.Scheme = name == "http" ? "http" : "https";
    std::string_view rest = url.substr(scheme + 3);
    size_t slash = rest.find('/');
    hostPart = rest.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  } else {
    // git's scp-like form, [user@]host:path, has its colon before any slash.
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(0, colon).find('/') != std::string_view::npos) return false;
    remote.Scheme = "https";
    hostPart = url.substr(0, colon);
    path = url.substr(colon + 1);
  }
  if (size_t at = hostPart.rfind('@'); at != std::string_view::npos) hostPart.remove_prefix(at + 1);
  // The web pages of an SSH remote are served on the usual port.
  if (!web) hostPart = hostPart.substr(0, hostPart.find(':'));
  if (hostPart.empty()) return false;
  remote.Host = ToLowerASCII(hostPart);
  remote.Path = segments(path);
  return true;
}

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

std::string withoutCredentials(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t hostStart = scheme + 3;
  size_t hostEnd = url.find('/', hostStart);
  size_t at = url.substr(hostStart, hostEnd == std::string_view::npos ? hostEnd : hostEnd - hostStart).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, hostStart)) + std::string(url.substr(hostStart + at + 1));
}

Result<std::string> commitURLForRemote(std::string_view url) {
  RemoteURL remote;
  std::string prefix = parseRemote(url, remote) ? forgeCommitURL(remote) : std::string();
  if (prefix.empty()) {
    return Fail(fmt::format("the remote URL {} is not one of a repository on GitHub, GitLab, Bitbucket or Azure DevOps",
                            Quote(withoutCredentials(url))));
  }
  return prefix;
}

}  // namespace plix::release

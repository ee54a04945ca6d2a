#include "base/remoteurl.h"

#include "base/ascii.h"
#include "base/text.h"

namespace plix {
namespace {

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

}  // namespace

bool ParseRemoteURL(std::string_view url, RemoteURL& remote) {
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

std::string WithoutCredentials(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t hostStart = scheme + 3;
  size_t hostEnd = url.find('/', hostStart);
  size_t at = url.substr(hostStart, hostEnd == std::string_view::npos ? hostEnd : hostEnd - hostStart).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, hostStart)) + std::string(url.substr(hostStart + at + 1));
}

}  // namespace plix

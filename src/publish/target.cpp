// Which host, API root and project a release goes to, and the token that
// authenticates it.
#include <fmt/format.h>

#include <algorithm>

#include "base/remoteurl.h"
#include "base/text.h"
#include "http/http.h"
#include "publish/publish.h"

namespace plix::publish {
namespace {

std::optional<HostKind> hostKindOf(std::string_view name) {
  if (name == "github") return HostKind::GitHub;
  if (name == "gitlab") return HostKind::GitLab;
  if (name == "gitea") return HostKind::Gitea;
  return std::nullopt;
}

/// The API root a self-hosted server of kind serves at web (scheme://host[:port]).
std::string defaultAPI(HostKind kind, const std::string& web) {
  switch (kind) {
    case HostKind::GitHub:
      return web + "/api/v3";
    case HostKind::GitLab:
      return web + "/api/v4";
    case HostKind::Gitea:
      return web + "/api/v1";
  }
  return web;
}

/// The host a remote's server name suggests, or why it has no releases.
Result<std::optional<HostKind>> recognise(const std::string& host) {
  if (host == "dev.azure.com" || host == "ssh.dev.azure.com" || host.ends_with("visualstudio.com")) {
    return Fail("Azure DevOps has no release object for a repository: there is nothing to publish to");
  }
  if (host.find("bitbucket") != std::string::npos) {
    return Fail("Bitbucket has no release object for a repository: there is nothing to publish to");
  }
  if (host.find("github") != std::string::npos) return HostKind::GitHub;
  if (host.find("gitlab") != std::string::npos) return HostKind::GitLab;
  if (host == "codeberg.org" || host.find("gitea") != std::string::npos || host.find("forgejo") != std::string::npos) {
    return HostKind::Gitea;
  }
  return std::optional<HostKind>();
}

Status checkProject(HostKind kind, const std::string& project) {
  auto parts = Split(project, "/");
  bool empty = std::any_of(parts.begin(), parts.end(), [](const std::string& part) { return part.empty(); });
  size_t wanted = kind == HostKind::GitLab ? 0 : 2;
  if (project.empty() || empty || parts.size() < 2 || (wanted && parts.size() != wanted)) {
    return Fail(fmt::format("the project {} is not one of {}: it must be {}", Quote(project), HostName(kind),
                            kind == HostKind::GitLab ? "group/name or group/subgroup/.../name" : "owner/name"));
  }
  return {};
}

}  // namespace

std::string HostName(HostKind kind) {
  switch (kind) {
    case HostKind::GitHub:
      return "GitHub";
    case HostKind::GitLab:
      return "GitLab";
    case HostKind::Gitea:
      return "Gitea";
  }
  return "";
}

Result<Target> ResolveTarget(std::string_view remoteURL, const Settings& settings) {
  RemoteURL remote;
  bool parsed = ParseRemoteURL(remoteURL, remote);
  std::optional<HostKind> kind;
  if (settings.Host) {
    kind = hostKindOf(*settings.Host);
    if (!kind) return Fail(fmt::format("unknown host {}: must be github, gitlab or gitea", Quote(*settings.Host)));
  } else if (parsed) {
    PLIX_TRY(recognised, recognise(remote.Host));
    kind = recognised;
  }
  std::string shown = WithoutCredentials(remoteURL);
  if (!kind) {
    return Fail(
        fmt::format("the remote URL {} is not one of a repository on GitHub, GitLab or Gitea; name the host "
                    "in .plix.yaml under release.publish (host, api, project)",
                    Quote(shown)));
  }

  Target target{.Kind = *kind};
  if (settings.API) {
    target.API = *settings.API;
    while (target.API.ends_with('/')) target.API.pop_back();
    if (!target.API.starts_with("https://") && !target.API.starts_with("http://")) {
      return Fail(fmt::format("the API address {} must start with https://", Quote(*settings.API)));
    }
  } else if (!parsed) {
    return Fail(
        fmt::format("the remote URL {} names no server; give the API address in .plix.yaml under "
                    "release.publish.api",
                    Quote(shown)));
  } else if (*kind == HostKind::GitHub && remote.Host == "github.com") {
    target.API = "https://api.github.com";
  } else {
    target.API = defaultAPI(*kind, remote.Scheme + "://" + remote.Host);
  }

  if (settings.Project) {
    target.Project = *settings.Project;
  } else if (parsed) {
    target.Project = Join(remote.Path, "/");
  } else {
    return Fail(fmt::format("the remote URL {} names no project; give it in .plix.yaml under release.publish.project",
                            Quote(shown)));
  }
  PLIX_CHECK(checkProject(target.Kind, target.Project));
  return target;
}

Result<Token> TokenFor(HostKind kind) {
  std::vector<std::string> names;
  switch (kind) {
    case HostKind::GitHub:
      names = {"GH_TOKEN", "GITHUB_TOKEN"};
      break;
    case HostKind::GitLab:
      names = {"GITLAB_TOKEN", "CI_JOB_TOKEN"};
      break;
    case HostKind::Gitea:
      names = {"GITEA_TOKEN"};
      break;
  }
  for (const std::string& name : names) {
    std::string header = kind == HostKind::GitHub  ? "Authorization: Bearer "
                         : kind == HostKind::Gitea ? "Authorization: token "
                                                   : "PRIVATE-TOKEN: ";
    if (name == "CI_JOB_TOKEN") {
      // A job's token is good for the API only inside GitLab CI, in its own header.
      if (http::FirstEnvironmentValue({"GITLAB_CI"}) != "true") continue;
      header = "JOB-TOKEN: ";
    }
    std::string value = http::FirstEnvironmentValue({name});
    if (!value.empty()) return Token{.Variable = name, .Header = std::move(header), .Value = std::move(value)};
  }
  std::string listed =
      kind == HostKind::GitLab ? "GITLAB_TOKEN (or CI_JOB_TOKEN inside GitLab CI)" : Join(names, " or ");
  return Fail(fmt::format("no token to publish on {}: set {} in the environment", HostName(kind), listed));
}

}  // namespace plix::publish

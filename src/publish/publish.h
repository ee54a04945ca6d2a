#pragma once

// Publishing a release on the code host: the host's release object for a
// tag (GitHub, GitLab, Gitea/Forgejo), created or brought up to date.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/streams.h"

namespace plix::publish {

enum class HostKind { GitHub, GitLab, Gitea };

/// "GitHub", "GitLab", "Gitea": the host as messages name it.
std::string HostName(HostKind kind);

/// The release.publish section of the configuration file; each field overrides
/// what the remote URL gives.
struct Settings {
  std::optional<std::string> Host;  // "github", "gitlab" or "gitea"
  std::optional<std::string> API;   // the API root as the host documents it
  std::optional<std::string> Project;
};

/// Where releases go.
struct Target {
  HostKind Kind = HostKind::GitHub;
  /// The API root without a trailing slash: https://api.github.com,
  /// https://ghe.example.com/api/v3, https://gitlab.example.com/api/v4,
  /// https://git.example.com/api/v1.
  std::string API;
  /// "owner/name"; on GitLab "group/subgroup/name".
  std::string Project;
};

/// The target of a remote URL (any of git's forms) with settings over it.
/// Fails for Azure DevOps and Bitbucket, which have no release object, and
/// for a remote that names no known host when the settings do not say.
Result<Target> ResolveTarget(std::string_view remoteURL, const Settings& settings);

/// How requests authenticate: a token from the environment and the header it goes in.
struct Token {
  std::string Variable;  // where it came from, for messages
  std::string Header;    // "Authorization: Bearer ", "PRIVATE-TOKEN: ", "JOB-TOKEN: ", "Authorization: token "
  std::string Value;
};

/// The token for kind from the environment: GH_TOKEN or GITHUB_TOKEN;
/// GITLAB_TOKEN, else CI_JOB_TOKEN inside GitLab CI; GITEA_TOKEN. Fails naming
/// the variables when none is set.
Result<Token> TokenFor(HostKind kind);

/// The release as it should read on the host.
struct Release {
  std::string Tag;
  std::string Title;
  /// Markdown.
  std::string Notes;
  bool Prerelease = false;
  bool Draft = false;
};

struct Request {
  Target Where;
  Release What;
  /// Update a release for the tag that plix did not publish.
  bool Force = false;
  /// Look the release up, then print the write instead of sending it.
  bool DryRun = false;
  std::string Format = "text";  // of the report: "text" or "json"
  /// Every exchange, retries and waits included, ends by then.
  std::chrono::seconds Timeout{120};
};

/// The line plix puts at the end of the notes of the releases it publishes,
/// hidden where the host renders the Markdown. A release for the tag whose
/// notes lack it was made by someone else, and is only updated with Force.
inline constexpr std::string_view kMarker = "<!-- published with plix -->";

/// Creates the release, or updates the one for its tag, and writes its
/// address (text) or address and id (json) to out. The token comes from the
/// environment (TokenFor) and never appears in out or in an error.
Status Publish(const Request& request, OutStream& out);

}  // namespace plix::publish

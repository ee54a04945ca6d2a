#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "conventions/commit.h"

/// The release module: a shared library that reads git history, loaded by
/// the release commands only (see base/module.h).
namespace plix::release {

/// How the previous release and a release's commits are found.
enum class HistoryReading {
  /// The greatest lower version among all tags; the first-parent walk stops at a merge.
  Versions,
  /// The greatest lower version among the release commit's ancestors; the
  /// commits are git's PREVIOUS..RELEASE without merges.
  Ancestry,
};

/// Which part of a repository's history makes its releases, and how its commits count.
struct Selection {
  /// Only tags that are this prefix followed by a version are releases.
  std::string TagPrefix;
  /// Only commits that change something under one of these folders count; all when empty.
  std::vector<std::string> Paths;
  /// Which types are features and fixes, which the changelog hides, and the
  /// pre-release quality of each branch.
  conventions::CommitConventions Conventions = conventions::options;
  HistoryReading Reading = HistoryReading::Versions;
  /// Where warnings about the history go (the error stream); nowhere when null.
  std::shared_ptr<OutStream> Warnings;
};

/// Which changelog to write.
struct ChangelogRequest {
  std::string Tag;  // the release; empty for the upcoming one
  std::string CommitURL;
  bool All = false;    // the title block, then this release and every earlier one
  std::string Format;  // "text" (Markdown) or "json"
};

/// What "release tag" would create: the upcoming release's tag on HEAD.
struct TagPlan {
  std::string Name;
  std::string Commit;   // 40 hexadecimal characters
  std::string Message;  // the release's changelog section
  /// HEAD carries Name already (an earlier run made it): nothing to create.
  bool Exists = false;
};

/// What "release bump" would release: the upcoming release of HEAD, under
/// the recommended version or one the user chose.
struct BumpPlan {
  std::string Version;   // without prefix: "1.2.0", "1.2.0-beta.1"
  std::string Tag;       // the release's tag, written as the earlier ones are
  std::string Previous;  // the previous release's tag; empty when there is none
  std::string Section;   // its changelog section; empty when no entry goes into one
  std::string Commit;    // HEAD, 40 hexadecimal characters
};

/// What "commit check" holds commit messages to.
struct CheckRules {
  /// The types the commit command offers; a header may have one of them or
  /// a type the conventions know (feature, fix, hidden or release), compared
  /// without regard to case as the release commands read them.
  std::vector<std::string> Types;
  conventions::CommitConventions Conventions = conventions::options;
  /// With ScopesOnly, the scopes a header may name.
  std::vector<std::string> Scopes;
  bool ScopesOnly = false;
  /// The most characters a header may have; 0 for no limit.
  size_t HeaderMaxLength = 0;
  /// Merges and git's fixup, squash, amend and revert headers are checked too.
  bool Strict = false;
};

/// What "commit check" checks and how it reports.
struct CheckRequest {
  /// The commits to check: git's "A..B", one revision and what comes before
  /// it, or git log's words such as "^A B"; empty for the commits since the
  /// newest version tag reachable from HEAD (all of them without one).
  std::string Range;
  std::string TagPrefix;  // of version tags
  /// A message to check instead of commits.
  std::optional<std::string> Message;
  /// Message is the content of a commit message file that git has not
  /// cleaned up yet: comments and the part from the scissors line on go.
  bool CleanUp = false;
  CheckRules Rules;
  std::string Format;  // "text" or "json"
};

/// An open git repository; keeps what it read for the rest of the run.
class Repository {
 public:
  virtual ~Repository() = default;
  /// The release of tag, or the upcoming release when tag is empty.
  virtual Result<conventions::Release> GetRelease(const std::string& tag, const std::string& commitURL) = 0;
  /// The Version of the upcoming release (GetRelease("", "")), without
  /// building the release's entries.
  virtual Result<conventions::SemanticVersion> GetUpcomingVersion() = 0;
  /// The changelog in Markdown, written as it is resolved, release by release.
  virtual Status WriteChangelog(OutStream& out, const ChangelogRequest& request) = 0;
  /// The recommended version as "v1.2.3" and a line feed ("text"), or a JSON
  /// object with the previous release, the kind of increase and the counts ("json").
  virtual Status WriteUpcomingVersion(OutStream& out, const std::string& format) = 0;
  /// The tag of the upcoming release, its message linking commits with
  /// commitURL; fails when there is nothing to tag.
  virtual Result<TagPlan> PlanTag(const std::string& commitURL) = 0;
  /// The prefix of commit links on the web page of the repository that the
  /// remote of this name points at (GitHub, GitLab, Bitbucket, Azure DevOps).
  virtual Result<std::string> RemoteCommitURL(const std::string& remote) = 0;
  /// The release "release bump" would cut, version (without prefix) or the
  /// recommended one when empty. Fails on a detached HEAD, when the tag
  /// exists, when HEAD is released already, when nothing was committed since
  /// the previous release or when version is not above it.
  virtual Result<BumpPlan> PlanBump(const std::string& version) = 0;
  /// Whether a tag of that name exists.
  virtual Result<bool> HasTag(const std::string& name) = 0;
};

struct VersionEdit;

/// The module's operations.
struct Module {
  /// Opens the repository exactly at path (its work tree top or git folder).
  Result<std::unique_ptr<Repository>> (*OpenRepository)(const std::string& path, const Selection& selection);
  /// Whether a file name is of a kind whose version field is known (see release/versionfile.h).
  bool (*IsKnownVersionFile)(std::string_view fileName);
  /// The text of the version file at path with the version written into it.
  Result<std::string> (*SetFileVersion)(const std::string& path, std::string_view text, const VersionEdit& edit);
  /// Checks a message or the commits of a range in the repository at path
  /// and writes the report to out; returns how many broke a rule.
  Result<size_t> (*CheckCommits)(const std::string& path, const CheckRequest& request, OutStream& out);
};

inline constexpr const char* kModuleName = "release";
inline constexpr const char* kModuleEntry = "plix_release_module";

}  // namespace plix::release

extern "C" const void* plix_release_module();

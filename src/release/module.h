#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  /// The versions the version files hold, as file and version: with no
  /// version tag before HEAD the upcoming release starts from them (they must
  /// agree then), and it is never below the greatest of them.
  std::vector<std::pair<std::string, std::string>> FileVersions;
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
  /// The types a header may have, compared without regard to case as the
  /// release commands read them; the first ones are suggested first.
  std::vector<std::string> Types;
  /// With ScopesOnly, the scopes a header may name.
  std::vector<std::string> Scopes;
  bool ScopesOnly = false;
  /// The most characters a header may have; 0 for no limit.
  size_t HeaderMaxLength = 0;
  /// Merges and git's fixup, squash, amend and revert headers are checked too.
  bool Strict = false;
};

/// How git cleans a commit message up before it records it (its
/// --cleanup modes; "scissors" is Whitespace with Cut).
enum class CleanUp {
  Verbatim,    // as it is
  Whitespace,  // trailing white space, runs of empty lines, leading and trailing empty lines go
  Strip,       // as Whitespace, and the comment lines go too
};

/// A commit message file that git has not cleaned up yet, and how git will.
struct MessageFile {
  CleanUp Mode = CleanUp::Strip;
  /// The prefix of comment lines (core.commentChar).
  std::string Comment = "#";
  /// Everything from git's scissors line on goes (an editor showed it).
  bool Cut = true;
  /// A merge is being concluded: the message is a merge commit's.
  bool Merging = false;
};

/// What "commit check" checks.
struct CheckRequest {
  /// The commits to check: git's "A..B", one revision and what comes before
  /// it, or git log's words such as "^A B"; empty for the commits the
  /// upcoming release of Selection reads.
  std::string Range;
  Selection Releases;
  /// A message to check instead of commits.
  std::optional<std::string> Message;
  /// Message is the content of a commit message file, to be cleaned up as git will.
  std::optional<MessageFile> File;
  CheckRules Rules;
};

/// One rule a message breaks.
struct Finding {
  std::string Hash;    // of the commit; empty for a message not committed yet
  std::string Header;  // the message's first line of text
  /// "header-format", "description", "type", "scope", "header-max-length",
  /// "body-leading-blank", "footer-leading-blank" or "breaking-change-footer"
  std::string Rule;
  std::string Message;
};

/// The outcome of a check.
struct CheckReport {
  bool Messages = false;  // a message was checked, not commits
  size_t Checked = 0;     // commits or messages read
  size_t Skipped = 0;     // merges and git's own headers left alone
  size_t Broken = 0;      // commits or messages with a finding
  size_t Reads = 0;       // commit objects read from the repository
  /// Each commit's findings together, newest commit first.
  std::vector<Finding> Findings;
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
  /// the previous release, when version is not above it, and when the
  /// version is below the version files' (a chosen one only without force).
  virtual Result<BumpPlan> PlanBump(const std::string& version, bool force) = 0;
  /// Whether a tag of that name exists.
  virtual Result<bool> HasTag(const std::string& name) = 0;
  /// The versions the version files hold, read after opening (see Selection::FileVersions).
  virtual void SetFileVersions(std::vector<std::pair<std::string, std::string>> versions) = 0;
};

struct VersionEdit;
struct FileVersion;

/// The module's operations.
struct Module {
  /// Opens the repository exactly at path (its work tree top or git folder).
  Result<std::unique_ptr<Repository>> (*OpenRepository)(const std::string& path, const Selection& selection);
  /// Whether a file name is of a kind whose version field is known (see release/versionfile.h).
  bool (*IsKnownVersionFile)(std::string_view fileName);
  /// The text of the version file at path with the version written into it.
  Result<std::string> (*SetFileVersion)(const std::string& path, std::string_view text, const VersionEdit& edit);
  /// The version the version file at path holds.
  Result<FileVersion> (*ReadFileVersion)(const std::string& path, std::string_view text, const VersionEdit& edit);
  /// Checks a message or the commits of a range in the repository at path.
  Result<CheckReport> (*CheckCommits)(const std::string& path, const CheckRequest& request);
};

inline constexpr const char* kModuleName = "release";
inline constexpr const char* kModuleEntry = "plix_release_module";

}  // namespace plix::release

extern "C" const void* plix_release_module();

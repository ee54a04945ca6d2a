#pragma once

// The records the release tooling reads from a history: commits as conventional
// commits, versions with their tags, and their order by scope.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conventions/semver.h"

namespace plix::conventions {

/// A point in time with the zone offset it was recorded in.
struct Time {
  int64_t Seconds = 0;    // since the Unix epoch
  int OffsetMinutes = 0;  // east of UTC

  /// "2024-01-02": the calendar day in the recorded zone.
  std::string Date() const;
};

/// A version and the git tag it was read from (empty for a version no tag carries).
struct SemanticVersion : Version {
  std::string Tag;

  /// The version as a JSON string; the tag is not part of it.
  std::string MarshalJSON() const;
  /// The version text, as a plain YAML scalar.
  std::string MarshalYAML() const { return String(); }
  /// Reads a JSON string with the strict parse; Tag stays as it was.
  Status UnmarshalJSON(std::string_view json);
};

/// One git commit read as a conventional commit.
struct Commit {
  std::string Type;
  std::string Scope;
  std::string Description;
  Time Date;
  std::string Header;
  std::string Body;
  std::string Footer;
  std::string Hash;
  std::string ShortHash;
  std::string Author;
  std::string Committer;
  bool Breaking = false;
  std::vector<std::string> Issues;
};

/// Commits in history order until sorted by scope.
using Commits = std::vector<Commit>;

/// Orders commits by scope, byte-wise (an empty scope first).
bool ScopeLess(const Commit& a, const Commit& b);

/// Sorts by scope; commits of equal scope keep their order, so the same
/// history always gives the same changelog.
void SortByScope(Commits& commits);

/// Sorts items by the scope scopeOf gives each, as SortByScope sorts commits.
/// Most lists are in order already, and checking costs no buffer.
template <class Items, class ScopeOf>
void SortByScope(Items& items, ScopeOf scopeOf) {
  auto less = [&](const auto& a, const auto& b) { return std::string_view(scopeOf(a)) < std::string_view(scopeOf(b)); };
  if (!std::is_sorted(items.begin(), items.end(), less)) std::stable_sort(items.begin(), items.end(), less);
}

/// One release and the commits that went into it, by kind.
struct Release {
  SemanticVersion Version;
  SemanticVersion PreviousVersion;
  Time Date;
  Commits Breaking;
  Commits Features;
  Commits Fixes;
  Commits Patches;
  std::string PullRequest;
  std::string CommitURL;
};

/// The header pattern: the reading every released changelog was made from.
inline constexpr std::string_view kHeaderPattern = R"(^(\w+)\(?([\w/]+)?\)?(!?):\s*(.+)$)";
/// The Conventional Commits form "type(scope)!: description", for headers the
/// header pattern does not read: a scope of any text without parentheses or
/// line breaks ("@angular/cli", "create-vite", "api.v2", "ui kit").
inline constexpr std::string_view kConventionalHeaderPattern = R"(^(\w+)\(([^()\r\n]*)\)(!?):\s*(.+)$)";
inline constexpr std::array<std::string_view, 5> kHeaderCorrespondence{"Line", "Type", "Scope", "Breaking",
                                                                       "Description"};
inline constexpr std::array<std::string_view, 2> kBreakingKeywords{"BREAKING CHANGE:", "BREAKING-CHANGE:"};

/// How commit headers are read, how commits are sorted into a release and
/// which pre-release quality each branch gets. Headers are read the same way
/// for every team; the types and branches come from the built-in record or
/// from the configuration file's release section.
struct CommitConventions {
  std::string_view HeaderPattern = kHeaderPattern;
  std::span<const std::string_view> HeaderCorrespondence = kHeaderCorrespondence;
  /// Types of features and of fixes, compared without regard to case.
  std::vector<std::string> FeatureTypes;
  std::vector<std::string> BugfixTypes;
  /// The type of commits that go into no section.
  std::string ReleaseType;
  /// Types whose commits changelogs leave out, unless they break something;
  /// they still count for the next version.
  std::vector<std::string> HiddenTypes;
  std::string DefaultScope;
  std::span<const std::string_view> BreakingKeywords = kBreakingKeywords;
  std::vector<std::string> DevelopBranches;
  std::vector<std::string> ProductionBranches;
  std::string DefaultQuality;
  std::string DevelopQuality;
  std::string ProductionQuality;
  std::string FeatureBranchPrefix;
  std::string ReleaseBranchPrefix;
  std::string BugfixBranchPrefix;
  std::string SupportBranchPrefix;
  std::string HotfixBranchPrefix;
  std::string FeatureQuality;
  std::string ReleaseQuality;
  std::string BugFixQuality;
  std::string SupportQuality;
  std::string HotfixQuality;

  /// Whether type is one of the feature, fix or hidden types.
  bool IsFeature(std::string_view type) const;
  bool IsBugfix(std::string_view type) const;
  bool IsHidden(std::string_view type) const;
  bool IsRelease(std::string_view type) const;
};

/// The built-in conventions: what every release command uses unless the
/// configuration file says otherwise.
inline const CommitConventions options{
    .FeatureTypes = {"feat"},
    .BugfixTypes = {"fix"},
    .ReleaseType = "release",
    .HiddenTypes = {},
    .DefaultScope = "",
    .DevelopBranches = {"develop"},
    .ProductionBranches = {"master"},
    .DefaultQuality = "alpha",
    .DevelopQuality = "beta",
    .ProductionQuality = "",
    .FeatureBranchPrefix = "feature/",
    .ReleaseBranchPrefix = "release/",
    .BugfixBranchPrefix = "bugfix/",
    .SupportBranchPrefix = "support/",
    .HotfixBranchPrefix = "hotfix/",
    .FeatureQuality = "alpha",
    .ReleaseQuality = "rc",
    .BugFixQuality = "alpha",
    .SupportQuality = "",
    .HotfixQuality = "hotfix",
};

/// A character of "\w" in the header patterns: an ASCII letter, digit or "_".
constexpr bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

/// Why a commit header with this scope would not read back with it, or
/// nothing when it would: the rule the commit command and the configuration
/// file check scopes with. An empty scope is none, which reads back.
Status CheckScope(std::string_view scope);

/// Why this commit type would not read back from a header, or nothing: a
/// type is ASCII letters, digits and "_".
Status CheckType(std::string_view type);

/// No release: no tag and the zero version.
inline const SemanticVersion emptyVersion{};

}  // namespace plix::conventions

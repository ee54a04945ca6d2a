#pragma once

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

/// How commit headers are read and which pre-release quality each branch gets.
struct CommitConventions {
  std::string_view HeaderPattern;
  std::span<const std::string_view> HeaderCorrespondence;
  std::string_view FeatureType;
  std::string_view BugfixType;
  std::string_view ReleaseType;
  std::string_view DefaultScope;
  std::span<const std::string_view> BreakingKeywords;
  std::string_view DevelopBranch;
  std::string_view ProductionBranch;
  std::string_view DefaultQuality;
  std::string_view DevelopQuality;
  std::string_view ProductionQuality;
  std::string_view FeatureBranchPrefix;
  std::string_view ReleaseBranchPrefix;
  std::string_view BugfixBranchPrefix;
  std::string_view SupportBranchPrefix;
  std::string_view HotfixBranchPrefix;
  std::string_view FeatureQuality;
  std::string_view ReleaseQuality;
  std::string_view BugFixQuality;
  std::string_view SupportQuality;
  std::string_view HotfixQuality;
};

inline constexpr std::array<std::string_view, 5> headerCorrespondence{"Line", "Type", "Scope", "Breaking",
                                                                      "Description"};
inline constexpr std::array<std::string_view, 1> breakingKeywords{"BREAKING CHANGE:"};

/// The built-in conventions every release command uses; fixed at compile time.
inline constexpr CommitConventions options{
    .HeaderPattern = R"(^(\w+)\(?([\w/]+)?\)?(!?):\s*(.+)$)",
    .HeaderCorrespondence = headerCorrespondence,
    .FeatureType = "feat",
    .BugfixType = "fix",
    .ReleaseType = "release",
    .DefaultScope = "",
    .BreakingKeywords = breakingKeywords,
    .DevelopBranch = "develop",
    .ProductionBranch = "master",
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

/// The commit types the commit command offers, as its choices read: the
/// keyword padded to one column, a bar and what the type is for.
inline constexpr std::array<std::string_view, 9> commitTypeChoices{
    "feat     | new feature",
    "fix      | bug fix",
    "docs     | documentation",
    "style    | code formatting",
    "refactor | code refactor",
    "perf     | improve performance",
    "test     | add/update tests ",
    "chore    | other changes that doesn't modify src/test",
    "revert   | revert previous commit",
};

/// The keyword of a commit type choice: "fix      | bug fix" gives "fix".
constexpr std::string_view commitTypeKeyword(std::string_view choice) { return choice.substr(0, choice.find(' ')); }

/// No release: no tag and the zero version.
inline const SemanticVersion emptyVersion{};

}  // namespace plix::conventions

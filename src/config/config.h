#pragma once

// The configuration file: per-command settings that a team keeps in its
// repository (.plix.yaml) so that every run uses them. A flag given on the
// command line wins over the file.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "conventions/commit.h"

namespace plix::config {

/// The file looked for at the repository root when no path is given.
inline constexpr const char* kFileName = ".plix.yaml";

/// The "analyze:" section; each field unset when the file leaves it out.
struct AnalyzeSettings {
  std::optional<std::vector<std::string>> RuleSets;  // set
  std::optional<std::vector<std::string>> Analyzers;
  std::optional<std::vector<std::string>> Exclude;
  std::optional<std::string> FailOn;  // fail-on
  std::optional<std::string> Format;
};

/// The branch rules named by a prefix, in the order they are tried.
inline const std::vector<std::string> kPrefixRules = {"feature", "release", "bugfix", "support", "hotfix"};

/// "branches:" of the release section: which branch gets which pre-release quality.
struct BranchSettings {
  std::optional<std::vector<std::string>> Production;
  std::optional<std::vector<std::string>> Develop;
  /// Branch prefixes by rule name: feature, release, bugfix, support, hotfix
  /// (an empty prefix turns its rule off).
  std::map<std::string, std::string> Prefixes;
  /// Pre-release qualities by rule name: those above, production, develop and
  /// default (any other branch); empty for none.
  std::map<std::string, std::string> Qualities;  // quality
};

/// "types:" of the release section.
struct TypeSettings {
  std::optional<std::vector<std::string>> Features;
  std::optional<std::vector<std::string>> Fixes;
  std::optional<std::vector<std::string>> Hidden;
};

/// The "release:" section.
/// One entry of "version-files": a file of a kind known by its name, or any
/// file with a pattern whose one group holds the version.
struct VersionFileSetting {
  std::string Path;
  std::string Pattern;  // empty for a known kind
  bool All = false;     // the pattern may match more than once
  /// Where the entry stands: the configuration file and line, ".plix.yaml:7".
  std::string Origin;
};

/// "publish:" of the release section: where "release publish" sends the
/// release when the origin remote does not tell (self-hosted servers).
struct PublishSettings {
  std::optional<std::string> Host;     // "github", "gitlab" or "gitea"
  std::optional<std::string> API;      // api: the API root, e.g. https://gitlab.example.com/api/v4
  std::optional<std::string> Project;  // "owner/name", on GitLab "group/sub/name"
};

struct ReleaseSettings {
  std::optional<std::string> TagPrefix;  // tag-prefix
  std::optional<std::vector<std::string>> Paths;
  std::optional<std::vector<VersionFileSetting>> VersionFiles;  // version-files
  std::optional<std::string> Changelog;
  std::optional<std::string> History;  // "ancestry" or "versions"
  std::optional<BranchSettings> Branches;
  std::optional<TypeSettings> Types;
  /// commit-url: the prefix of commit links, or kAutoCommitURL.
  std::optional<std::string> CommitURL;
  std::optional<PublishSettings> Publish;

  /// The built-in conventions with what branches and types set.
  conventions::CommitConventions Conventions() const;
};

/// The commit-url value that derives the prefix from the origin remote.
inline constexpr const char* kAutoCommitURL = "auto";

/// One entry of "commit.types": a type and what it is for (empty when the
/// entry names the type alone).
struct CommitType {
  std::string Type;
  std::string Description;
};

/// The "commit:" section.
struct CommitSettings {
  /// The types a team allows and the commit command offers, in this order;
  /// unset for the built-in ones.
  std::optional<std::vector<CommitType>> Types;
  /// The scopes offered by the scope question; empty asks for a free text.
  std::vector<std::string> Scopes;
  /// "commit check" takes no scope but these (scopes-only).
  bool ScopesOnly = false;
  /// The most characters a header may have (header-max-length); 0 for no limit.
  size_t HeaderMaxLength = 0;
};

struct File {
  /// The path as the user names it: the --config value, or the repository
  /// path joined with kFileName.
  std::string Path;
  AnalyzeSettings Analyze;
  ReleaseSettings Release;
  CommitSettings Commit;
};

/// Reads and checks the text of a configuration file (see config/parse.h).
using Parser = Result<File> (*)(const std::string& text, const std::string& path);

/// The configuration for a run: the file at explicitPath when one is given (a
/// missing file is then an error), else kFileName in repository when it
/// exists, else none. A file found is read by parse, or when none is given by
/// the configuration module, which holds yaml-cpp: it is loaded only then, so
/// runs without a configuration file never pay for it.
Result<std::optional<File>> Load(const std::optional<std::string>& explicitPath, const std::string& repository,
                                 Parser parse = nullptr);

}  // namespace plix::config

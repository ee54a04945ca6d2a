/*
 * Turns the YAML text of a configuration file into a File record, or into an error about the first
 * problem met. Parse looks for a second document, then builds the node tree and hands its root to
 * Reader::file. Section methods pass their mapping to entries, which checks keys and calls back
 * with one value at a time; small readers such as text, choice and names convert it. Types named
 * in the release section are remembered with their positions and compared with commit.types once
 * the whole mapping is read, as sections may come in either order.
 */
#include "config/parse.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include "analyzers/analyzers.h"
#include "base/ascii.h"
#include "base/beneath.h"
#include "base/refname.h"
#include "base/text.h"
#include "conventions/commit.h"

namespace plix::config {
namespace {

// The lists from here to kTypeKeys are both the accepted words and the text of the error, which
// prints them in this order. Several handlers below treat their last key as the plain else case,
// so a key added here without its own branch there would be stored in the wrong setting.
const std::vector<std::string> kSections = {"analyze", "release", "commit"};
const std::vector<std::string> kAnalyzeKeys = {"set", "analyzers", "exclude", "fail-on", "format"};
const std::vector<std::string> kReleaseKeys = {"tag-prefix", "paths",         "branches",  "types",  "commit-url",
                                               "history",    "version-files", "changelog", "publish"};
const std::vector<std::string> kPublishKeys = {"host", "api", "project"};
const std::vector<std::string> kPublishHosts = {"github", "gitlab", "gitea"};
const std::vector<std::string> kHistoryReadings = {"ancestry", "versions"};
const std::vector<std::string> kVersionFileKeys = {"path", "pattern", "all"};
const std::vector<std::string> kCommitKeys = {"types", "scopes", "scopes-only", "header-max-length"};
const std::vector<std::string> kCommitTypeKeys = {"type", "description"};
const std::vector<std::string> kFormats = {"text", "json", "sarif"};
const std::vector<std::string> kFailOn = {"error", "warning", "none"};
const std::vector<std::string> kTypeKeys = {"features", "fixes", "hidden"};

// The branch rules: the production and develop names, the prefixes, and the
// quality of each rule, "default" standing for any other branch.
std::vector<std::string> branchKeys() {
  std::vector<std::string> keys = {"production", "develop"};
  keys.insert(keys.end(), kPrefixRules.begin(), kPrefixRules.end());
  keys.push_back("quality");
  return keys;
}
// Differs from branchKeys only in the last key. Both take the prefix rules from kPrefixRules, so a
// rule added there is accepted in both mappings.
std::vector<std::string> qualityKeys() {
  std::vector<std::string> keys = {"production", "develop"};
  keys.insert(keys.end(), kPrefixRules.begin(), kPrefixRules.end());
  keys.push_back("default");
  return keys;
}

/// Reads one parsed document; every error carries the position of the node
/// it is about.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  // Returns the bare std::unexpected, so that the same call can end a method returning Status or
  // any Result.
  std::unexpected<Error> failAt(const YAML::Mark& mark, const std::string& what) const {
    // yaml-cpp counts lines and columns from 0, and has no place for a few
    // errors about the whole input.
    if (mark.is_null()) return Fail(fmt::format("{}: {}", path_, what));
    return Fail(fmt::format("{}:{}:{}: {}", path_, mark.line + 1, mark.column + 1, what));
  }

  // Gives the scalar as written, without conversion: 1.0 stays "1.0" and true stays "true". A bare
  // key is a null node, not a scalar, and so is refused, while a quoted empty text passes; callers
  // that need content must check for it.
  Result<std::string> text(const YAML::Node& node, const std::string& key) const {
    if (!node.IsScalar()) return failAt(node.Mark(), fmt::format("{} must be a text", Quote(key)));
    return node.Scalar();
  }

  /// A path in the repository, named from its top: no way out of it.
  Result<std::string> repositoryPath(const YAML::Node& node, const std::string& key) const {
    PLIX_TRY(path, text(node, key));
    if (auto valid = CheckRepositoryPath(path); !valid) {
      return failAt(node.Mark(), fmt::format("{} {}: {}", Quote(key), Quote(path), valid.error().Text()));
    }
    return path;
  }

  // Uses yaml-cpp's own conversion, which takes yes/no and on/off as well as true/false.
  Result<bool> boolean(const YAML::Node& node, const std::string& key) const {
    bool value = false;
    if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value)) {
      return failAt(node.Mark(), fmt::format("{} must be true or false", Quote(key)));
    }
    return value;
  }

  Result<size_t> count(const YAML::Node& node, const std::string& key) const {
    // Anything but a scalar becomes an empty text here and so ends in the same error as bad
    // digits.
    const std::string& digits = node.IsScalar() ? node.Scalar() : "";
    size_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up: "72" gives 72, "72h" stops at the "h", "-1" has no digit at
    // its start, and a number too large for size_t sets error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return failAt(node.Mark(), fmt::format("{} must be a whole number", Quote(key)));
    }
    return value;
  }

  // Keeps the order of the list, which checkEach relies on to pair texts with nodes. An empty list
  // passes; a bare key does not.
  Result<std::vector<std::string>> texts(const YAML::Node& node, const std::string& key) const {
    if (!node.IsSequence()) return failAt(node.Mark(), fmt::format("{} must be a list of texts", Quote(key)));
    std::vector<std::string> items;
    for (const YAML::Node& item : node) {
      if (!item.IsScalar()) return failAt(item.Mark(), fmt::format("each entry of {} must be a text", Quote(key)));
      items.push_back(item.Scalar());
    }
    return items;
  }

  // The comparison is exact, so "JSON" does not match "json".
  Result<std::string> choice(const YAML::Node& node, const std::string& key,
                             const std::vector<std::string>& choices) const {
    PLIX_TRY(value, text(node, key));
    if (std::find(choices.begin(), choices.end(), value) != choices.end()) return value;
    return failAt(node.Mark(), fmt::format("invalid value {} for {}: must be one of {}", Quote(value), Quote(key),
                                           Join(choices, ", ")));
  }

  /// A text, as a list of one, or a list of texts.
  Result<std::vector<std::string>> oneOrMore(const YAML::Node& node, const std::string& key) const {
    if (node.IsScalar()) return std::vector<std::string>{node.Scalar()};
    // texts would refuse this node too, but its message speaks of a list alone; this one names
    // both accepted forms.
    if (!node.IsSequence()) {
      return failAt(node.Mark(), fmt::format("{} must be a text or a list of texts", Quote(key)));
    }
    return texts(node, key);
  }

  /// Checks every entry that items holds of node (a text or a list of texts)
  /// with check, which fails with what is wrong; the error names the entry's place.
  template <class Check>
  Status checkEach(const YAML::Node& node, const std::vector<std::string>& items, Check check) const {
    // items must have been read from this same node, in order: index walks items in step with the
    // nodes, so that items[1] is reported at the position of the second entry.
    size_t index = 0;
    auto one = [&](const YAML::Node& item) -> Status {
      if (auto valid = check(items[index++]); !valid) return failAt(item.Mark(), valid.error().Text());
      return {};
    };
    // Iterating a scalar node yields nothing, so a single text would go unchecked without this
    // line.
    if (node.IsScalar()) return one(node);
    for (const YAML::Node& item : node) PLIX_CHECK(one(item));
    return {};
  }

  /// Checks that every entry of a names list resolves, by find.
  template <class Find>
  Result<std::vector<std::string>> names(const YAML::Node& node, const std::string& key, Find find) const {
    // Only the names are kept. What find returns serves to tell success from failure, and its
    // error text is what the user sees.
    PLIX_TRY(items, texts(node, key));
    PLIX_CHECK(checkEach(node, items, find));
    return items;
  }

  /// Calls read(key, value) for every entry of a mapping, after checking the
  /// key against the valid ones. A missing value (a bare "key:") is an empty mapping.
  template <class Read>
  Status entries(const YAML::Node& node, const std::string& what, const std::vector<std::string>& valid,
                 Read read) const {
    // This also covers an empty file, whose root is null: no key is read and the settings keep
    // their defaults.
    if (node.IsNull()) return {};
    if (!node.IsMap()) return failAt(node.Mark(), fmt::format("{} must be a mapping", what));
    // Without this set, a repeated key would reach read twice and the later value would quietly
    // replace the earlier one.
    std::set<std::string> seen;
    for (const auto& entry : node) {
      const YAML::Node& keyNode = entry.first;
      // A key that is itself a list or mapping becomes "", which no list of valid keys holds, so
      // it is reported as unknown.
      std::string key = keyNode.IsScalar() ? keyNode.Scalar() : "";
      if (std::find(valid.begin(), valid.end(), key) == valid.end()) {
        return failAt(keyNode.Mark(),
                      fmt::format("unknown key {} in {}; valid keys: {}", Quote(key), what, Join(valid, ", ")));
      }
      if (!seen.insert(key).second) {
        return failAt(keyNode.Mark(), fmt::format("key {} repeated in {}", Quote(key), what));
      }
      // The first failing value ends the walk, so one run reports one problem.
      PLIX_CHECK(read(key, entry.second));
    }
    return {};
  }

  Status analyze(const YAML::Node& node, AnalyzeSettings& settings) const {
    return entries(node, "section \"analyze\"", kAnalyzeKeys,
                   [&](const std::string& key, const YAML::Node& value) -> Status {
                     if (key == "set") {
                       PLIX_TRY(sets, names(value, key, analyzers::FindRuleSet));
                       settings.RuleSets = std::move(sets);
                     } else if (key == "analyzers" || key == "exclude") {
                       PLIX_TRY(found, names(value, key, analyzers::FindAnalyzers));
                       (key == "analyzers" ? settings.Analyzers : settings.Exclude) = std::move(found);
                     } else if (key == "fail-on") {
                       PLIX_TRY(level, choice(value, key, kFailOn));
                       settings.FailOn = std::move(level);
                     } else {
                       // entries lets through only the names in kAnalyzeKeys, so "format" is the
                       // one key left here.
                       PLIX_TRY(format, choice(value, key, kFormats));
                       settings.Format = std::move(format);
                     }
                     return {};
                   });
  }

  Status release(const YAML::Node& node, ReleaseSettings& settings) const {
    return entries(node, "section \"release\"", kReleaseKeys,
                   [&](const std::string& key, const YAML::Node& value) -> Status {
                     if (key == "tag-prefix") {
                       PLIX_TRY(prefix, text(value, key));
                       if (auto valid = CheckTagPrefix(prefix); !valid)
                         return failAt(value.Mark(), valid.error().Text());
                       settings.TagPrefix = std::move(prefix);
                     } else if (key == "changelog") {
                       PLIX_TRY(changelog, repositoryPath(value, key));
                       settings.Changelog = std::move(changelog);
                     } else if (key == "version-files") {
                       PLIX_TRY(files, versionFiles(value, key));
                       settings.VersionFiles = std::move(files);
                     } else if (key == "history") {
                       PLIX_TRY(reading, choice(value, key, kHistoryReadings));
                       settings.History = std::move(reading);
                     } else if (key == "paths") {
                       PLIX_TRY(paths, texts(value, key));
                       // checkEach adds the position but not the key or the value, so the callback
                       // puts both into its message, matching what repositoryPath reports for a
                       // single path.
                       PLIX_CHECK(checkEach(value, paths, [&](const std::string& path) -> Status {
                         if (auto valid = CheckRepositoryPath(path); !valid) {
                           return Fail(fmt::format("{} {}: {}", Quote(key), Quote(path), valid.error().Text()));
                         }
                         return {};
                       }));
                       settings.Paths = std::move(paths);
                     } else if (key == "branches") {
                       // emplace runs before the mapping is read, so a bare "branches:" leaves
                       // present but empty settings, unlike a file without the key. The same holds
                       // for types and publish below.
                       PLIX_CHECK(branches(value, settings.Branches.emplace()));
                     } else if (key == "types") {
                       PLIX_CHECK(types(value, settings.Types.emplace()));
                     } else if (key == "publish") {
                       PLIX_CHECK(publish(value, settings.Publish.emplace()));
                     } else {
                       // Only "commit-url" is left at this point; its text is stored without a
                       // further check.
                       PLIX_TRY(url, text(value, key));
                       settings.CommitURL = std::move(url);
                     }
                     return {};
                   });
  }

  /// host (a choice), api (an http(s) address) and project (owner/name).
  Status publish(const YAML::Node& node, PublishSettings& settings) const {
    return entries(node, "\"publish\"", kPublishKeys, [&](const std::string& key, const YAML::Node& value) -> Status {
      if (key == "host") {
        PLIX_TRY(host, choice(value, key, kPublishHosts));
        settings.Host = std::move(host);
        return {};
      }
      // host has returned above, as it needs choice; api and project both start from a plain text.
      PLIX_TRY(entry, text(value, key));
      if (key == "api") {
        if (!entry.starts_with("https://") && !entry.starts_with("http://")) {
          return failAt(value.Mark(), fmt::format("{} must be an https:// address, for example "
                                                  "https://gitlab.example.com/api/v4",
                                                  Quote(key)));
        }
        settings.API = std::move(entry);
        return {};
      }
      auto parts = Split(entry, "/");
      // At least two parts, none of them empty: "owner/name" has two and "group/sub/name" three,
      // while "name" has one and "owner//name" has an empty part in the middle.
      if (parts.size() < 2 || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); })) {
        return failAt(value.Mark(), fmt::format("{} must be owner/name (on GitLab group/.../name)", Quote(key)));
      }
      settings.Project = std::move(entry);
      return {};
    });
  }

  /// Each entry a path, or a mapping of path, pattern and all.
  Result<std::vector<VersionFileSetting>> versionFiles(const YAML::Node& node, const std::string& key) const {
    if (!node.IsSequence()) return failAt(node.Mark(), fmt::format("{} must be a list", Quote(key)));
    std::vector<VersionFileSetting> files;
    for (const YAML::Node& item : node) {
      VersionFileSetting file;
      if (item.IsScalar()) {
        PLIX_TRY(path, repositoryPath(item, key));
        file.Path = std::move(path);
      } else {
        // The mapping form goes through entries as the sections do, so unknown and repeated keys
        // are refused inside a list entry too.
        PLIX_CHECK(entries(item, fmt::format("an entry of {}", Quote(key)), kVersionFileKeys,
                           [&](const std::string& name, const YAML::Node& value) -> Status {
                             if (name == "all") {
                               // Stricter than boolean: only the exact words true and false pass,
                               // so the comparison below can settle the value.
                               if (!value.IsScalar() || (value.Scalar() != "true" && value.Scalar() != "false")) {
                                 return failAt(value.Mark(), fmt::format("{} must be true or false", Quote(name)));
                               }
                               file.All = value.Scalar() == "true";
                               return {};
                             }
                             if (name == "path") {
                               PLIX_TRY(path, repositoryPath(value, key));
                               file.Path = std::move(path);
                               return {};
                             }
                             PLIX_TRY(pattern, text(value, name));
                             file.Pattern = std::move(pattern);
                             return {};
                           }));
      }
      // Catches a mapping that gives only pattern or all, and also a bare "-", which entries
      // accepts as an empty mapping.
      if (file.Path.empty()) return failAt(item.Mark(), fmt::format("each entry of {} needs a path", Quote(key)));
      // Keeps where the entry stands, as "path:line" with lines counted from 1, because the node
      // is gone once reading ends.
      file.Origin = fmt::format("{}:{}", path_, item.Mark().line + 1);
      files.push_back(std::move(file));
    }
    return files;
  }

  Status branches(const YAML::Node& node, BranchSettings& settings) const {
    // The temporary list from branchKeys lives until entries returns, so the reference entries
    // holds stays valid through the callbacks.
    return entries(node, "\"branches\"", branchKeys(), [&](const std::string& key, const YAML::Node& value) -> Status {
      if (key == "production" || key == "develop") {
        PLIX_TRY(branchNames, oneOrMore(value, key));
        // oneOrMore lets "" through, alone or in a list. An empty list has no entry to check and
        // passes.
        PLIX_CHECK(checkEach(value, branchNames, [&](const std::string& name) -> Status {
          if (name.empty()) return Fail(fmt::format("a branch name in {} must not be empty", Quote(key)));
          return {};
        }));
        (key == "production" ? settings.Production : settings.Develop) = std::move(branchNames);
      } else if (key == "quality") {
        return qualities(value, settings.Qualities);
      } else {
        // The keys left are the names in kPrefixRules, and each is used unchanged as the key in
        // Prefixes.
        PLIX_TRY(prefix, text(value, key));
        settings.Prefixes[key] = std::move(prefix);
      }
      return {};
    });
  }

  Status qualities(const YAML::Node& node, std::map<std::string, std::string>& byRule) const {
    return entries(node, "\"quality\"", qualityKeys(), [&](const std::string& rule, const YAML::Node& value) -> Status {
      // A rule without a value has no quality, as one set to "".
      std::string quality;
      // text would refuse a null node, so a bare rule has to be let past it here.
      if (!value.IsNull()) {
        PLIX_TRY(given, text(value, rule));
        quality = std::move(given);
      }
      // The quality is the first pre-release identifier of the versions it makes.
      if (!quality.empty()) {
        if (auto identifier = conventions::NewPRVersion(quality); !identifier) {
          return failAt(value.Mark(), fmt::format("invalid quality {} for {}: {}", Quote(quality), Quote(rule),
                                                  identifier.error().Text()));
        }
      }
      // Stored even when empty, so that a rule set to no quality can be told from a rule that was
      // not mentioned.
      byRule[rule] = std::move(quality);
      return {};
    });
  }

  Status types(const YAML::Node& node, TypeSettings& settings) const {
    // Where each type of features and fixes was met, lower case: a type is one or the other.
    std::map<std::string, std::string> sorted;
    // sorted is declared outside the callback because it must last from one key to the next; a
    // clash between features and fixes shows only when the second of them is read.
    return entries(node, "\"types\"", kTypeKeys, [&](const std::string& key, const YAML::Node& value) -> Status {
      PLIX_TRY(listed, oneOrMore(value, key));
      size_t index = 0;
      // Copies the text, since listed is moved into the settings further down. As in checkEach,
      // index pairs each text with its node.
      auto remember = [&](const YAML::Node& item) { releaseTypes_.push_back({listed[index++], key, item.Mark()}); };
      if (value.IsScalar()) remember(value);
      // For a scalar this loop runs zero times, so the entry remembered above is not added twice.
      for (const YAML::Node& item : value) remember(item);
      PLIX_CHECK(checkEach(value, listed, [&](const std::string& type) -> Status {
        if (auto valid = conventions::CheckType(type); !valid) {
          return Fail(fmt::format("invalid type {} in {}: {}", Quote(type), Quote(key), valid.error().Text()));
        }
        // A hidden type may also be a feature or a fix, so it skips the two checks below, but it
        // still has to be a well-formed type.
        if (key == "hidden") return {};
        // Compared with the built-in release type without regard to case, so "Release" is refused
        // as well.
        if (conventions::options.IsRelease(type)) {
          return Fail(fmt::format("type {} in {} marks releases, which count neither as features nor as fixes",
                                  Quote(type), Quote(key)));
        }
        // With features [feat] and fixes [Feat], the second becomes "feat", is found under
        // "features" and fails. Repeating a type within one list fails the same way.
        if (auto [seen, added] = sorted.emplace(ToLowerASCII(type), key); !added) {
          return Fail(fmt::format("type {} in {} is in {} already", Quote(type), Quote(key), Quote(seen->second)));
        }
        return {};
      }));
      (key == "features" ? settings.Features : key == "fixes" ? settings.Fixes : settings.Hidden) = std::move(listed);
      return {};
    });
  }

  Status commit(const YAML::Node& node, CommitSettings& settings) const {
    return entries(
        node, "section \"commit\"", kCommitKeys, [&](const std::string& key, const YAML::Node& value) -> Status {
          if (key == "scopes-only") {
            PLIX_TRY(only, boolean(value, key));
            settings.ScopesOnly = only;
            return {};
          }
          if (key == "header-max-length") {
            PLIX_TRY(length, count(value, key));
            settings.HeaderMaxLength = length;
            return {};
          }
          // Types carry more than a text each, so they have a reader of their own; after this only
          // "scopes" is left.
          if (key == "types") return commitTypes(value, key, settings);
          PLIX_TRY(scopes, texts(value, key));
          // A scope goes between parentheses on the message's first line, and
          // must read back from there as it was chosen.
          for (const std::string& scope : scopes) {
            // CheckScope accepts an empty scope, as a header may have none, so a listed one is
            // refused here first. "api:v2" fails in CheckScope, because a colon follows the
            // leading run "api"; "api.v2" passes.
            Status valid = scope.empty() ? Fail("must not be empty") : conventions::CheckScope(scope);
            if (!valid)
              return failAt(value.Mark(), fmt::format("invalid scope {}: {}", Quote(scope), valid.error().Text()));
          }
          settings.Scopes = std::move(scopes);
          return {};
        });
  }

  /// Each entry a type, or a mapping of type and description.
  Status commitTypes(const YAML::Node& node, const std::string& key, CommitSettings& settings) const {
    if (!node.IsSequence()) return failAt(node.Mark(), fmt::format("{} must be a list", Quote(key)));
    std::vector<CommitType> types;
    std::set<std::string> seen;
    for (const YAML::Node& item : node) {
      CommitType type;
      if (item.IsScalar()) {
        type.Type = item.Scalar();
      } else {
        PLIX_CHECK(entries(item, fmt::format("an entry of {}", Quote(key)), kCommitTypeKeys,
                           [&](const std::string& name, const YAML::Node& value) -> Status {
                             PLIX_TRY(entry, text(value, name));
                             (name == "type" ? type.Type : type.Description) = std::move(entry);
                             return {};
                           }));
      }
      // Also stands in for a check that the type is present: a mapping with only a description, or
      // a bare "-", leaves Type empty, which CheckType refuses.
      if (auto valid = conventions::CheckType(type.Type); !valid) {
        return failAt(item.Mark(),
                      fmt::format("invalid type {} in {}: {}", Quote(type.Type), Quote(key), valid.error().Text()));
      }
      // Types are compared without regard to case elsewhere, so "feat" and "Feat" count as one
      // type given twice.
      if (!seen.insert(ToLowerASCII(type.Type)).second) {
        return failAt(item.Mark(), fmt::format("type {} repeated in {}", Quote(type.Type), Quote(key)));
      }
      types.push_back(std::move(type));
    }
    settings.Types = std::move(types);
    // Kept for checkTypesAllowed, which names this line when a release type is not in the list.
    commitTypesMark_ = node.Mark();
    return {};
  }

  /// The release section's types must be types the team allows.
  Status checkTypesAllowed(const File& file) const {
    // Without commit.types there is nothing to compare with. An empty list still counts as given,
    // and then each type of the release section is refused.
    if (!file.Commit.Types) return {};
    // Covers hidden types as well as features and fixes, since types() remembers all three.
    for (const auto& [type, key, mark] : releaseTypes_) {
      bool allowed =
          std::ranges::any_of(*file.Commit.Types, [&](const CommitType& entry) { return EqualFold(entry.Type, type); });
      if (!allowed) {
        return failAt(mark, fmt::format("type {} in \"types.{}\" is not one of \"commit.types\" (line {})", Quote(type),
                                        key, commitTypesMark_.line + 1));
      }
    }
    return {};
  }

  // Call it once per Reader: releaseTypes_ is only added to, so a second call would check the
  // types of the first file too.
  Result<File> file(const YAML::Node& root) {
    File file{.Path = path_};
    PLIX_CHECK(entries(root, "the file", kSections, [&](const std::string& key, const YAML::Node& value) {
      if (key == "analyze") return analyze(value, file.Analyze);
      if (key == "release") return release(value, file.Release);
      return commit(value, file.Commit);
    }));
    // Must follow entries: if release comes before commit in the file, commit.types is not yet
    // known while the release types are read.
    PLIX_CHECK(checkTypesAllowed(file));
    return file;
  }

 private:
  // Where each type of the release section was given, for checking it against commit.types.
  struct PlacedType {
    std::string Type;
    std::string Key;
    YAML::Mark Mark;
  };
  // Mutable because the section methods are const yet record what they meet.
  mutable std::vector<PlacedType> releaseTypes_;
  // Set only when commit.types was read, which checkTypesAllowed makes sure of before using it.
  mutable YAML::Mark commitTypesMark_;
  std::string path_;
};

/// Where each document of a stream starts.
class DocumentStarts : public YAML::EventHandler {
 public:
  std::vector<YAML::Mark> Marks;

  void OnDocumentStart(const YAML::Mark& mark) override { Marks.push_back(mark); }
  // The remaining events are pure virtual in YAML::EventHandler and so need bodies; only the
  // document starts matter here.
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

}  // namespace

Result<File> Parse(const std::string& text, const std::string& path) {
  // Built outside the try block so that the handler below can still use it to add the path.
  Reader reader(path);
  YAML::Node root;
  try {
    // A second document would be ignored silently by a plain load.
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    DocumentStarts starts;
    // Each call handles one document and returns false when none is left. Two starts are enough to
    // decide, so a third document is not read.
    while (starts.Marks.size() < 2 && parser.HandleNextDocument(starts)) {
    }
    if (starts.Marks.size() > 1) {
      return reader.failAt(starts.Marks[1], "a second document is not allowed: the file holds one");
    }
    // Reads the text again, this time into nodes, as the pass above kept only positions.
    root = YAML::Load(text);
    return reader.file(root);
  } catch (const YAML::Exception& error) {
    // Syntax errors can come from either pass, and using a node can throw as well, so the handler
    // covers Reader::file too and callers get a Result instead of a yaml-cpp exception.
    return reader.failAt(error.mark, error.msg);
  }
}

}  // namespace plix::config

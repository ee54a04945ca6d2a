#include "config/parse.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <set>

#include "analyzers/analyzers.h"
#include "base/text.h"

namespace plix::config {
namespace {

const std::vector<std::string> kSections = {"analyze", "release", "commit"};
const std::vector<std::string> kAnalyzeKeys = {"set", "analyzers", "exclude", "fail-on", "format"};
const std::vector<std::string> kReleaseKeys = {"tag-prefix", "paths"};
const std::vector<std::string> kCommitKeys = {"scopes", "scopes-only", "header-max-length"};
const std::vector<std::string> kFormats = {"text", "json", "sarif"};
const std::vector<std::string> kFailOn = {"error", "warning", "none"};

/// Reads one parsed document; every error carries the position of the node
/// it is about.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  std::unexpected<Error> failAt(const YAML::Mark& mark, const std::string& what) const {
    // yaml-cpp counts lines and columns from 0, and has no place for a few
    // errors about the whole input.
    if (mark.is_null()) return Fail(fmt::format("{}: {}", path_, what));
    return Fail(fmt::format("{}:{}:{}: {}", path_, mark.line + 1, mark.column + 1, what));
  }

  Result<std::string> text(const YAML::Node& node, const std::string& key) const {
    if (!node.IsScalar()) return failAt(node.Mark(), fmt::format("{} must be a text", Quote(key)));
    return node.Scalar();
  }

  Result<bool> boolean(const YAML::Node& node, const std::string& key) const {
    bool value = false;
    if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value)) {
      return failAt(node.Mark(), fmt::format("{} must be true or false", Quote(key)));
    }
    return value;
  }

  Result<size_t> count(const YAML::Node& node, const std::string& key) const {
    const std::string& digits = node.IsScalar() ? node.Scalar() : "";
    size_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return failAt(node.Mark(), fmt::format("{} must be a whole number", Quote(key)));
    }
    return value;
  }

  Result<std::vector<std::string>> texts(const YAML::Node& node, const std::string& key) const {
    if (!node.IsSequence()) return failAt(node.Mark(), fmt::format("{} must be a list of texts", Quote(key)));
    std::vector<std::string> items;
    for (const YAML::Node& item : node) {
      if (!item.IsScalar()) return failAt(item.Mark(), fmt::format("each entry of {} must be a text", Quote(key)));
      items.push_back(item.Scalar());
    }
    return items;
  }

  Result<std::string> choice(const YAML::Node& node, const std::string& key,
                             const std::vector<std::string>& choices) const {
    PLIX_TRY(value, text(node, key));
    if (std::find(choices.begin(), choices.end(), value) != choices.end()) return value;
    return failAt(node.Mark(), fmt::format("invalid value {} for {}: must be one of {}", Quote(value), Quote(key),
                                           Join(choices, ", ")));
  }

  /// Checks that every entry of a names list resolves, by find.
  template <class Find>
  Result<std::vector<std::string>> names(const YAML::Node& node, const std::string& key, Find find) const {
    PLIX_TRY(items, texts(node, key));
    size_t index = 0;
    for (const YAML::Node& item : node) {
      if (auto found = find(items[index++]); !found) return failAt(item.Mark(), found.error().Text());
    }
    return items;
  }

  /// Calls read(key, value) for every entry of a mapping, after checking the
  /// key against the valid ones. A missing value (a bare "key:") is an empty mapping.
  template <class Read>
  Status entries(const YAML::Node& node, const std::string& what, const std::vector<std::string>& valid,
                 Read read) const {
    if (node.IsNull()) return {};
    if (!node.IsMap()) return failAt(node.Mark(), fmt::format("{} must be a mapping", what));
    std::set<std::string> seen;
    for (const auto& entry : node) {
      const YAML::Node& keyNode = entry.first;
      std::string key = keyNode.IsScalar() ? keyNode.Scalar() : "";
      if (std::find(valid.begin(), valid.end(), key) == valid.end()) {
        return failAt(keyNode.Mark(),
                      fmt::format("unknown key {} in {}; valid keys: {}", Quote(key), what, Join(valid, ", ")));
      }
      if (!seen.insert(key).second) {
        return failAt(keyNode.Mark(), fmt::format("key {} repeated in {}", Quote(key), what));
      }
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
                       settings.TagPrefix = std::move(prefix);
                     } else {
                       PLIX_TRY(paths, texts(value, key));
                       settings.Paths = std::move(paths);
                     }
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
          PLIX_TRY(scopes, texts(value, key));
          for (const std::string& scope : scopes) {
            // A scope goes between parentheses on the message's first line.
            if (scope.empty() || scope.find_first_of("()\n") != std::string::npos) {
              return failAt(value.Mark(),
                            fmt::format("invalid scope {}: must be one line without parentheses", Quote(scope)));
            }
          }
          settings.Scopes = std::move(scopes);
          return {};
        });
  }

  Result<File> file(const YAML::Node& root) const {
    File file{.Path = path_};
    PLIX_CHECK(entries(root, "the file", kSections, [&](const std::string& key, const YAML::Node& value) {
      if (key == "analyze") return analyze(value, file.Analyze);
      if (key == "release") return release(value, file.Release);
      return commit(value, file.Commit);
    }));
    return file;
  }

 private:
  std::string path_;
};

}  // namespace

Result<File> Parse(const std::string& text, const std::string& path) {
  Reader reader(path);
  YAML::Node root;
  try {
    root = YAML::Load(text);
    return reader.file(root);
  } catch (const YAML::Exception& error) {
    return reader.failAt(error.mark, error.msg);
  }
}

}  // namespace plix::config

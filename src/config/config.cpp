/*
 * Finds the configuration file, refuses what cannot be one, and turns its release settings into
 * commit conventions. Load settles the path, checks type and size with stat before opening
 * anything, reads the text through a bounded buffer and hands it to a parser, taken from the
 * module when the caller passes none. Failures travel back as results, while an absent default
 * file is a success without a value.
 */
#include "config/config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/files.h"
#include "base/module.h"
#include "config/module.h"

namespace plix::config {
namespace {

// Far above any real configuration; parsing more would take seconds and
// gigabytes.
constexpr size_t kMaxFileSize = 1 << 20;

std::string tooLarge(const std::string& path) {
  return fmt::format("the configuration file {} is larger than 1 MiB", path);
}

Result<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("cannot read the configuration file {}: {}", path, std::strerror(errno)));
  // At most one byte past the limit, whatever size the file claimed.
  std::string content(kMaxFileSize + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // A file shorter than the buffer ends the read with eofbit and failbit set, which is the normal
  // case; only badbit means a real read error. gcount then gives the bytes received.
  if (in.bad()) return Fail(fmt::format("cannot read the configuration file {}", path));
  content.resize(static_cast<size_t>(in.gcount()));
  if (content.size() > kMaxFileSize) return Fail(tooLarge(path));
  return content;
}

Result<Parser> moduleParser() {
  PLIX_TRY(module, LoadModule<Module>(kModuleName, kModuleEntry));
  return module->Parse;
}

}  // namespace

conventions::CommitConventions ReleaseSettings::Conventions() const {
  // Starts from the built-in values, so a setting the file leaves out keeps its default, while a
  // list it sets replaces the built-in list instead of adding to it.
  conventions::CommitConventions result = conventions::options;
  if (Types) {
    if (Types->Features) result.FeatureTypes = *Types->Features;
    if (Types->Fixes) result.BugfixTypes = *Types->Fixes;
    if (Types->Hidden) result.HiddenTypes = *Types->Hidden;
  }
  if (!Branches) return result;
  if (Branches->Production) result.ProductionBranches = *Branches->Production;
  if (Branches->Develop) result.DevelopBranches = *Branches->Develop;
  // The pointers lead into result, so assigning through them changes the value returned. An empty
  // prefix in the file is still an entry and overwrites the default.
  const std::map<std::string, std::string*> prefixes = {
      {"feature", &result.FeatureBranchPrefix}, {"release", &result.ReleaseBranchPrefix},
      {"bugfix", &result.BugfixBranchPrefix},   {"support", &result.SupportBranchPrefix},
      {"hotfix", &result.HotfixBranchPrefix},
  };
  const std::map<std::string, std::string*> qualities = {
      {"production", &result.ProductionQuality}, {"develop", &result.DevelopQuality},
      {"feature", &result.FeatureQuality},       {"release", &result.ReleaseQuality},
      {"bugfix", &result.BugFixQuality},         {"support", &result.SupportQuality},
      {"hotfix", &result.HotfixQuality},         {"default", &result.DefaultQuality},
  };
  // The reader keeps only rule names it knows.
  for (const auto& [rule, prefix] : Branches->Prefixes) {
    if (auto field = prefixes.find(rule); field != prefixes.end()) *field->second = prefix;
  }
  for (const auto& [rule, quality] : Branches->Qualities) {
    if (auto field = qualities.find(rule); field != qualities.end()) *field->second = quality;
  }
  return result;
}

Result<std::optional<File>> Load(const std::optional<std::string>& explicitPath, const std::string& repository,
                                 Parser parse) {
  // Both an empty repository and "." give plain ".plix.yaml"; "repo" and "repo/" both give
  // "repo/.plix.yaml".
  std::string folder = repository.empty() || repository == "." ? "" : repository;
  if (!folder.empty() && !folder.ends_with('/')) folder += '/';
  std::string path = explicitPath ? *explicitPath : folder + kFileName;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // No file there, nor a folder to hold one: the caller reports a
    // repository that is missing or no folder.
    if (!explicitPath && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
    return Fail(fmt::format("cannot read the configuration file {}: {}", path, std::strerror(errno)));
  }
  if (S_ISDIR(info.st_mode)) return Fail(fmt::format("the configuration file {} is a folder", path));
  // Devices and pipes can be endless (/dev/zero).
  if (!S_ISREG(info.st_mode)) return Fail(fmt::format("the configuration file {} is not a regular file", path));
  // Spares reading a file already known to be too large; readAll checks again because the file may
  // grow in between.
  if (static_cast<size_t>(info.st_size) > kMaxFileSize) return Fail(tooLarge(path));
  PLIX_TRY(text, readAll(path));
  if (parse == nullptr) {
    PLIX_TRY(loaded, moduleParser());
    parse = loaded;
  }
  PLIX_TRY(file, parse(text, path));
  return std::optional<File>(std::move(file));
}

}  // namespace plix::config

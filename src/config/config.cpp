#include "config/config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/module.h"
#include "config/module.h"

namespace plix::config {
namespace {

Result<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("cannot read the configuration file {}: {}", path, std::strerror(errno)));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return Fail(fmt::format("cannot read the configuration file {}", path));
  return content.str();
}

Result<Parser> moduleParser() {
  auto module = LoadModule<Module>(kModuleName, kModuleEntry);
  if (!module) return Fail(module.error());
  return (*module)->Parse;
}

}  // namespace

conventions::CommitConventions ReleaseSettings::Conventions() const {
  conventions::CommitConventions result = conventions::options;
  if (Types) {
    if (Types->Features) result.FeatureTypes = *Types->Features;
    if (Types->Fixes) result.BugfixTypes = *Types->Fixes;
    if (Types->Hidden) result.HiddenTypes = *Types->Hidden;
  }
  if (!Branches) return result;
  if (Branches->Production) result.ProductionBranches = *Branches->Production;
  if (Branches->Develop) result.DevelopBranches = *Branches->Develop;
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
  std::string folder = repository.empty() || repository == "." ? "" : repository;
  if (!folder.empty() && !folder.ends_with('/')) folder += '/';
  std::string path = explicitPath ? *explicitPath : folder + kFileName;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (!explicitPath && errno == ENOENT) return std::nullopt;
    return Fail(fmt::format("cannot read the configuration file {}: {}", path, std::strerror(errno)));
  }
  if (S_ISDIR(info.st_mode)) return Fail(fmt::format("the configuration file {} is a folder", path));
  PLIX_TRY(text, readAll(path));
  if (parse == nullptr) {
    PLIX_TRY(loaded, moduleParser());
    parse = loaded;
  }
  PLIX_TRY(file, parse(text, path));
  return std::optional<File>(std::move(file));
}

}  // namespace plix::config

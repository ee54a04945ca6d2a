#include "config/config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/module.h"
#include "config/module.h"

namespace plix::config {
namespace {

Result<Parser> moduleParser() {
  auto module = LoadModule<Module>(kModuleName, kModuleEntry);
  if (!module) return Fail(module.error());
  return (*module)->Parse;
}

}  // namespace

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
  auto text = ReadFile(path);
  if (!text) return Fail(fmt::format("cannot read the configuration file {}: {}", path, std::strerror(errno)));
  if (parse == nullptr) {
    PLIX_TRY(loaded, moduleParser());
    parse = loaded;
  }
  PLIX_TRY(file, parse(*text, path));
  return std::optional<File>(std::move(file));
}

}  // namespace plix::config

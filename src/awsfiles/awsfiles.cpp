#include "awsfiles/awsfiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/filelock.h"
#include "base/files.h"
#include "base/oserror.h"

namespace plix::awsfiles {
namespace {

namespace fs = std::filesystem;

std::string homeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return {};
}

/// The AWS tools expand a leading "~" in the file variables; so do we.
std::string fromEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return (fs::path(homeDir()) / ".aws" / fallback).string();
  std::string path = value;
  if (path == "~" || path.starts_with("~/")) path = homeDir() + path.substr(1);
  return path;
}

/// Follows symbolic links from path to the file they finally name (which may
/// not exist yet), so that a rewrite replaces that file and keeps the links.
Result<std::string> resolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return SystemError("readlink", path);
    target.resize(static_cast<size_t>(length));
    path = fs::path(target).is_absolute() ? target : (fs::path(FolderOf(path)) / target).string();
  }
  return SystemError("open", path, ELOOP);
}

/// Creates folder with its missing parents (0777 reduced by the umask) when it
/// cannot be inspected; true when it was created.
Result<bool> ensureFolder(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) return false;
  PLIX_CHECK(CreateFolders(folder));
  return true;
}

/// A read-only file is refused as writing it in place would be (and, with no
/// write permission for anyone, even for root): the rename alone would replace
/// it. A missing file is created later; other failures show when opening it.
Status refuseReadOnly(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {};
  if ((info.st_mode & 0222) == 0) return SystemError("open", path, EACCES);
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return SystemError("open", path);
  return {};
}

/// How long a login waits for another one to finish writing a file.
constexpr std::chrono::seconds kLockTimeout{10};

}  // namespace

std::string DefaultConfigFile() { return fromEnvironment("AWS_CONFIG_FILE", "config"); }

std::string DefaultCredentialsFile() { return fromEnvironment("AWS_SHARED_CREDENTIALS_FILE", "credentials"); }

std::string ConfigSectionName(const std::string& profile) {
  return profile == "default" ? profile : "profile " + profile;
}

Result<std::string> File::ReadAll() { return plix::ReadAll(fd_.Get(), path_); }

Result<File> openOrCreateFile(const std::string& path, mode_t newFileMode) {
  auto created = ensureFolder(FolderOf(path));
  if (!created) return Fail(created.error());
  struct stat info;
  bool create = *created;
  if (!create && stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return SystemError("stat", path);
    create = true;
  }
  if (!create) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return SystemError("open", path);
    return File(std::move(fd), path);
  }
  // No O_TRUNC: a file that appeared meanwhile is read, not emptied.
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, newFileMode));
  if (!fd.Valid()) return SystemError("open", path);
  return File(std::move(fd), path);
}

Status saveConfigSection(const std::string& path, const std::string& section, const Values& values,
                         mode_t newFileMode) {
  auto target = resolveLinks(path);
  if (!target) return Fail(target.error());
  auto folder = ensureFolder(FolderOf(*target));
  if (!folder) return Fail(folder.error());
  // Held from reading to renaming, so that two logins at once lose nothing.
  auto lock = FileLock::Acquire(*target, kLockTimeout);
  if (!lock) return Fail(lock.error());
  auto writable = refuseReadOnly(*target);
  if (!writable) return writable;
  auto file = openOrCreateFile(*target, newFileMode);
  if (!file) return Fail(file.error());
  auto content = file->ReadAll();
  if (!content) return Fail(content.error());
  auto ini = IniFile::Parse(*content);
  if (!ini) return Fail(ini.error());

  auto& merged = ini->Section(section);
  for (const auto& [key, value] : values) merged.Set(key, value);

  struct stat info;
  if (fstat(file->Fd(), &info) != 0) return SystemError("stat", *target);
  return WriteFileAtomically(*target, ini->String(), info.st_mode, FileOwner{info.st_uid, info.st_gid});
}

Status saveConfigFile(const std::string& path, const std::string& profile, const ProfileSettings& settings) {
  Values values{
      {"region", settings.Region},
      {"output", settings.Output},
      {"azure_tenant_id", settings.TenantID},
      {"azure_application_id", settings.ApplicationID},
      {"azure_application_name", settings.ApplicationName},
      {"aws_role_arn", settings.RoleArn},
      {"aws_duration", settings.Duration},
  };
  return saveConfigSection(path, ConfigSectionName(profile), values, kConfigFileMode);
}

Status saveCredentialsFile(const std::string& path, const std::string& profile, const Credentials& credentials) {
  Values values{
      {"aws_access_key_id", credentials.AccessKeyId},
      {"aws_secret_access_key", credentials.SecretAccessKey},
      {"aws_session_token", credentials.SessionToken},
  };
  return saveConfigSection(path, profile, values, kCredentialsFileMode);
}

Result<IniSection> getConfigSection(const std::string& path, const std::string& section) {
  auto content = ReadFile(path);
  if (!content) return Fail(content.error());
  auto ini = IniFile::Parse(*content);
  if (!ini) return Fail(ini.error());
  if (const auto* found = ini->Find(section)) return *found;
  return IniSection{section, {}, {}, {}};
}

Result<IniSection> getProfileConfig(const std::string& profile) {
  return getConfigSection(DefaultConfigFile(), ConfigSectionName(profile));
}

Result<ProfileSettings> loadConfigFile(const std::string& profile) {
  PLIX_TRY(section, getProfileConfig(profile));
  return ProfileSettings{
      .TenantID = section.Get("azure_tenant_id"),
      .ApplicationID = section.Get("azure_application_id"),
      .ApplicationName = section.Get("azure_application_name"),
      .RoleArn = section.Get("aws_role_arn"),
      .Region = section.Get("region"),
      .Output = section.Get("output"),
      .Duration = section.Get("aws_duration"),
  };
}

}  // namespace plix::awsfiles

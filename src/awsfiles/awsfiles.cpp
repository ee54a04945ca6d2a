#include "awsfiles/awsfiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/filelock.h"
#include "base/files.h"
#include "base/oserror.h"
#include "base/text.h"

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

namespace {

/// text with a backslash before every character that a POSIX shell's word
/// splitting (which the AWS tools apply to credential_process) would change.
std::string shellWord(const std::string& text) {
  std::string word;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("@%+=:,./_-").find(c) == std::string::npos) {
      word += '\\';
    }
    word += c;
  }
  return word;
}

std::string credentialProcessTail(const std::string& profile) {
  return " login aws --profile " + shellWord(profile) + " --credential-process";
}

}  // namespace

std::string CredentialProcessCommand(const std::string& plixPath, const std::string& profile) {
  return shellWord(plixPath) + credentialProcessTail(profile);
}

Result<std::string> File::ReadAll() { return plix::ReadAll(fd_.Get(), path_); }

Result<File> openOrCreateFile(const std::string& path, mode_t newFileMode) {
  PLIX_TRY(create, ensureFolder(FolderOf(path)));
  struct stat info;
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

namespace {

/// An INI file read under its lock, written back once changed.
struct LockedIni {
  std::string Target;
  FileLock Lock;
  IniFile Ini;
  mode_t Mode;
  FileOwner Owner;

  Status Write() const { return WriteFileAtomically(Target, Ini.String(), Mode, Owner); }
};

/// Locks the file at path (the file its links name), creating it with
/// newFileMode when missing, and reads it. The lock is held from reading to
/// renaming, so that two logins at once lose nothing.
Result<LockedIni> openLocked(const std::string& path, mode_t newFileMode) {
  PLIX_TRY(target, resolveLinks(path));
  PLIX_CHECK(ensureFolder(FolderOf(target)));
  PLIX_TRY(lock, FileLock::Acquire(target, kLockTimeout));
  PLIX_CHECK(refuseReadOnly(target));
  PLIX_TRY(file, openOrCreateFile(target, newFileMode));
  PLIX_TRY(content, file.ReadAll());
  PLIX_TRY(ini, IniFile::Parse(content));
  struct stat info;
  if (fstat(file.Fd(), &info) != 0) return SystemError("stat", target);
  return LockedIni{target, std::move(lock), std::move(ini), info.st_mode, FileOwner{info.st_uid, info.st_gid}};
}

/// Whether a section holds anything a rewrite would change.
bool holdsKeys(const IniFile& ini, const std::string& section) {
  const auto* found = ini.Find(section);
  return found && !found->Keys.empty();
}

/// The first profile that exists in either file without having been saved
/// for the same role.
Status refuseForeignProfiles(const IniFile& config, const IniFile& credentials,
                             const std::vector<ProfileSave>& profiles) {
  for (const auto& save : profiles) {
    const auto* section = config.Find(ConfigSectionName(save.Profile));
    if (section && section->Find("aws_role_arn") && section->Get("aws_role_arn") == save.Settings.RoleArn) continue;
    if (holdsKeys(config, ConfigSectionName(save.Profile)) || holdsKeys(credentials, save.Profile)) {
      return Fail("profile " + Quote(save.Profile) + " exists and was not saved for the role " + save.Settings.RoleArn +
                  ": nothing was written; choose other names with --profile-template");
    }
  }
  return {};
}

/// The INI file at path as it stands; a missing file is empty.
Result<IniFile> readIfPresent(const std::string& path) {
  PLIX_TRY(content, ReadFileIfPresent(path));
  if (!content) return IniFile();
  return IniFile::Parse(*content);
}

ProfileSettings settingsOf(const IniSection& section) {
  return ProfileSettings{
      .TenantID = section.Get("azure_tenant_id"),
      .ApplicationID = section.Get("azure_application_id"),
      .ApplicationName = section.Get("azure_application_name"),
      .RoleArn = section.Get("aws_role_arn"),
      .Region = section.Get("region"),
      .Output = section.Get("output"),
      .Duration = section.Get("aws_duration"),
      .Store = section.Get("plix_store") == kStoreKeyring ? kStoreKeyring : "",
      .CredentialProcess = section.Get("credential_process"),
  };
}

Values configValues(const ProfileSettings& settings) {
  return {
      {"region", settings.Region},
      {"output", settings.Output},
      {"azure_tenant_id", settings.TenantID},
      {"azure_application_id", settings.ApplicationID},
      {"azure_application_name", settings.ApplicationName},
      {"aws_role_arn", settings.RoleArn},
      {"aws_duration", settings.Duration},
  };
}

const char* const kCredentialKeys[] = {"aws_access_key_id", "aws_secret_access_key", "aws_session_token"};

Values credentialValues(const Credentials& credentials) {
  return {
      {kCredentialKeys[0], credentials.AccessKeyId},
      {kCredentialKeys[1], credentials.SecretAccessKey},
      {kCredentialKeys[2], credentials.SessionToken},
  };
}

Status merge(IniFile& ini, const std::string& section, const Values& values) {
  auto& merged = ini.Section(section);
  for (const auto& [key, value] : values) PLIX_CHECK(merged.Set(key, value));
  return {};
}

/// The profile's config section gets its settings and where its credentials
/// are: plix_store and credential_process for the secret store; for the
/// file, a plix_store left by an earlier login goes with plix's own
/// credential_process (the AWS tools would prefer it to nothing).
Status mergeSettings(IniFile& ini, const std::string& profile, Values values, const ProfileSettings& settings) {
  if (settings.Store == kStoreKeyring) {
    values.push_back({"plix_store", kStoreKeyring});
    values.push_back({"credential_process", settings.CredentialProcess});
  }
  PLIX_CHECK(merge(ini, ConfigSectionName(profile), values));
  auto& section = ini.Section(ConfigSectionName(profile));
  if (settings.Store != kStoreKeyring && section.Find("plix_store")) {
    section.Remove("plix_store");
    if (section.Get("credential_process").ends_with(credentialProcessTail(profile))) {
      section.Remove("credential_process");
    }
  }
  return {};
}

/// Removes the profile's credential keys, and its section once empty; true
/// when there were any.
bool removeCredentialKeys(IniFile& ini, const std::string& profile) {
  const auto* found = ini.Find(profile);
  if (!found) return false;
  auto& section = ini.Section(profile);
  bool removed = false;
  for (const char* key : kCredentialKeys) removed = section.Remove(key) || removed;
  if (section.Keys.empty()) ini.Remove(profile);
  return removed;
}

/// Whether a file is at path (a missing one holds nothing to remove).
Result<bool> present(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return SystemError("stat", path);
}

/// saveProfiles and saveProfile: one locked rewrite of each file.
Status saveLocked(const std::string& configPath, const std::string& credentialsPath,
                  const std::vector<ProfileSave>& profiles, bool refuseForeign) {
  for (const auto& save : profiles) PLIX_CHECK(CheckProfileName(save.Profile));
  // Both files stay locked until both are written, so that nothing can slip
  // in between the check and the writes; the config file is always locked first.
  PLIX_TRY(config, openLocked(configPath, kConfigFileMode));
  PLIX_TRY(credentialsTarget, resolveLinks(credentialsPath));
  if (credentialsTarget == config.Target) {
    return Fail("the config and credentials files are the same file: " + config.Target);
  }
  PLIX_TRY(credentials, openLocked(credentialsPath, kCredentialsFileMode));
  if (refuseForeign) PLIX_CHECK(refuseForeignProfiles(config.Ini, credentials.Ini, profiles));
  for (const auto& save : profiles) {
    // A region or output format not given keeps the one the profile has.
    auto values = configValues(save.Settings);
    const auto* existing = config.Ini.Find(ConfigSectionName(save.Profile));
    std::erase_if(values, [&](const auto& entry) {
      return entry.second.empty() && (entry.first == "region" || entry.first == "output") && existing &&
             existing->Find(entry.first);
    });
    PLIX_CHECK(mergeSettings(config.Ini, save.Profile, std::move(values), save.Settings));
    if (save.Settings.Store == kStoreKeyring) {
      removeCredentialKeys(credentials.Ini, save.Profile);
    } else {
      PLIX_CHECK(merge(credentials.Ini, save.Profile, credentialValues(save.Credentials)));
    }
  }
  // The settings first, as a single login writes them.
  PLIX_CHECK(config.Write());
  return credentials.Write();
}

}  // namespace

Status saveConfigSection(const std::string& path, const std::string& section, const Values& values,
                         mode_t newFileMode) {
  PLIX_TRY(file, openLocked(path, newFileMode));
  PLIX_CHECK(merge(file.Ini, section, values));
  return file.Write();
}

Status CheckProfileName(const std::string& name) {
  auto refuse = [&](const char* why) { return Fail("invalid profile name " + Quote(name) + ": " + why); };
  if (name.empty()) return refuse("empty");
  if (name.find_first_of("[]") != std::string::npos) return refuse("it holds [ or ]");
  if (name.find_first_of("\r\n") != std::string::npos) return refuse("it holds a line break");
  if (std::isspace(static_cast<unsigned char>(name.front())) || std::isspace(static_cast<unsigned char>(name.back()))) {
    return refuse("it begins or ends with white space");
  }
  return {};
}

Status CheckProfilesFree(const std::string& configPath, const std::string& credentialsPath,
                         const std::vector<ProfileSave>& profiles) {
  PLIX_TRY(config, readIfPresent(configPath));
  PLIX_TRY(credentials, readIfPresent(credentialsPath));
  return refuseForeignProfiles(config, credentials, profiles);
}

Status saveProfiles(const std::string& configPath, const std::string& credentialsPath,
                    const std::vector<ProfileSave>& profiles) {
  return saveLocked(configPath, credentialsPath, profiles, true);
}

Status saveProfile(const std::string& configPath, const std::string& credentialsPath, const ProfileSave& profile) {
  return saveLocked(configPath, credentialsPath, {profile}, false);
}

Result<bool> removeCredentials(const std::string& path, const std::string& profile) {
  PLIX_TRY(exists, present(path));
  if (!exists) return false;
  PLIX_TRY(file, openLocked(path, kCredentialsFileMode));
  if (!removeCredentialKeys(file.Ini, profile)) return false;
  PLIX_CHECK(file.Write());
  return true;
}

Result<bool> removeSections(const std::string& path, const std::vector<std::string>& sections) {
  PLIX_TRY(exists, present(path));
  if (!exists) return false;
  PLIX_TRY(file, openLocked(path, kCredentialsFileMode));
  bool removed = false;
  for (const auto& section : sections) removed = file.Ini.Remove(section) || removed;
  if (removed) PLIX_CHECK(file.Write());
  return removed;
}

Result<std::vector<std::pair<std::string, ProfileSettings>>> SavedProfiles(const std::string& path) {
  std::vector<std::pair<std::string, ProfileSettings>> profiles;
  PLIX_TRY(exists, present(path));
  if (!exists) return profiles;
  PLIX_TRY(content, ReadFile(path));
  PLIX_TRY(ini, IniFile::Parse(content));
  for (const auto& name : ini.SectionNames()) {
    std::string profile = name == "default" ? name : name.starts_with("profile ") ? name.substr(8) : "";
    const auto* section = ini.Find(name);
    if (profile.empty() || !section->Find("aws_role_arn")) continue;
    profiles.emplace_back(profile, settingsOf(*section));
  }
  return profiles;
}

Status saveConfigFile(const std::string& path, const std::string& profile, const ProfileSettings& settings) {
  PLIX_TRY(file, openLocked(path, kConfigFileMode));
  PLIX_CHECK(mergeSettings(file.Ini, profile, configValues(settings), settings));
  return file.Write();
}

Status saveCredentialsFile(const std::string& path, const std::string& profile, const Credentials& credentials) {
  return saveConfigSection(path, profile, credentialValues(credentials), kCredentialsFileMode);
}

Result<IniSection> getConfigSection(const std::string& path, const std::string& section) {
  PLIX_TRY(content, ReadFile(path));
  PLIX_TRY(ini, IniFile::Parse(content));
  if (const auto* found = ini.Find(section)) return *found;
  return IniSection{section, {}, {}, {}};
}

Result<IniSection> getProfileConfig(const std::string& profile) {
  return getConfigSection(DefaultConfigFile(), ConfigSectionName(profile));
}

Result<ProfileSettings> loadConfigFile(const std::string& profile) {
  PLIX_TRY(section, getProfileConfig(profile));
  return settingsOf(section);
}

}  // namespace plix::awsfiles

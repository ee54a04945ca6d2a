#pragma once

// The AWS shared config and credentials files: reading a profile saved by an
// earlier login, and merging settings and credentials into both files without
// losing anything else in them (other profiles, other keys, comments).

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "awsfiles/ini.h"
#include "base/error.h"
#include "base/fd.h"

namespace plix::awsfiles {

/// The settings a login saves under a profile in the config file.
struct ProfileSettings {
  std::string TenantID;
  std::string ApplicationID;
  std::string ApplicationName;
  std::string RoleArn;
  std::string Region;
  std::string Output;
  std::string Duration;  // session duration in seconds, decimal text
  /// Where the credentials are kept: kStoreKeyring for the operating
  /// system's secret store, else (empty) the credentials file. Saved as
  /// plix_store only for the secret store.
  std::string Store;
  /// With the secret store: the command line the AWS tools run for the
  /// credentials, saved as credential_process (see CredentialProcessCommand).
  std::string CredentialProcess;
};

/// The plix_store value of a profile whose credentials are in the secret store.
inline constexpr const char* kStoreKeyring = "keyring";
/// The --store value of the credentials file (saved as no plix_store at all).
inline constexpr const char* kStoreFile = "file";

/// The credential_process line that has the AWS tools ask plix for the
/// profile's credentials: PLIX login aws --profile NAME --credential-process,
/// with characters the AWS tools' shell-like splitting would change escaped
/// by a backslash.
std::string CredentialProcessCommand(const std::string& plixPath, const std::string& profile);

/// Temporary credentials as STS returns them. Expiration is carried along but
/// not written to the credentials file.
struct Credentials {
  std::string AccessKeyId;
  std::string SecretAccessKey;
  std::string SessionToken;
  std::chrono::system_clock::time_point Expiration;
};

/// Keys and values to merge into a section, in the order in which missing
/// keys are appended.
using Values = std::vector<std::pair<std::string, std::string>>;

/// Mode of a newly created config file (reduced by the umask).
constexpr mode_t kConfigFileMode = 0666;
/// Mode of a newly created credentials file (reduced by the umask): owner only.
constexpr mode_t kCredentialsFileMode = 0600;

/// The AWS tools' config file: $AWS_CONFIG_FILE when set, else ~/.aws/config.
std::string DefaultConfigFile();
/// The AWS tools' credentials file: $AWS_SHARED_CREDENTIALS_FILE when set,
/// else ~/.aws/credentials.
std::string DefaultCredentialsFile();

/// The config file's section of a profile: "default", else "profile " + name.
std::string ConfigSectionName(const std::string& profile);

/// An open file, closed when the object goes away.
class File {
 public:
  File() = default;
  File(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  int Fd() const { return fd_.Get(); }
  /// Everything from the current position to the end.
  Result<std::string> ReadAll();

 private:
  UniqueFd fd_;
  std::string path_;
};

/// Opens the file at path for reading, positioned at its start. A missing file
/// is created empty with newFileMode (reduced by the umask), together with any
/// missing folders (0777 reduced by the umask).
Result<File> openOrCreateFile(const std::string& path, mode_t newFileMode);

/// Merges values into the section named section of the INI file at path
/// (created with newFileMode when missing) and writes the file back. Existing
/// keys change in place; missing keys and a missing section are appended. A
/// file that cannot be read or parsed is left as it was and its error returned.
///
/// The file is replaced atomically (a temporary file in the same folder,
/// renamed over it) with its mode kept; when path is a symbolic link, the file
/// it names is replaced and the link stays. A lock file beside it (".lock"
/// appended) is held from reading to renaming, so that logins at once lose
/// nothing; a read-only file is refused ("open PATH: Permission denied").
Status saveConfigSection(const std::string& path, const std::string& section, const Values& values, mode_t newFileMode);

/// Writes region, output and the login's own keys (azure_tenant_id,
/// azure_application_id, azure_application_name, aws_role_arn, aws_duration)
/// of profile into the config file at path; empty values are written too.
/// With the secret store, plix_store and credential_process as well; without
/// it, a plix_store left by an earlier login goes, with the credential_process
/// plix wrote then.
Status saveConfigFile(const std::string& path, const std::string& profile, const ProfileSettings& settings);

/// Writes aws_access_key_id, aws_secret_access_key and aws_session_token into
/// the section profile of the credentials file at path.
Status saveCredentialsFile(const std::string& path, const std::string& profile, const Credentials& credentials);

/// A profile name that cannot add or break a section of the AWS files: not
/// empty, no "[" or "]", no line break, no white space at either end. Error:
/// "invalid profile name "NAME": ..." with the reason.
Status CheckProfileName(const std::string& name);

/// One profile of a login that saves several at once.
struct ProfileSave {
  std::string Profile;
  ProfileSettings Settings;
  awsfiles::Credentials Credentials;
};

/// Refuses a profile that exists in either file (a section with keys) and
/// was not saved for the same role (its aws_role_arn is another), naming it;
/// missing files hold nothing. Reads without locking: saveProfiles checks
/// again under the locks.
Status CheckProfilesFree(const std::string& configPath, const std::string& credentialsPath,
                         const std::vector<ProfileSave>& profiles);

/// Saves the settings and credentials of every profile with one locked
/// rewrite of each file, the config file first. Names are checked with
/// CheckProfileName and clashes as CheckProfilesFree does, both files locked,
/// before anything is written. An empty region or output leaves the value the
/// profile has in place. A profile kept in the secret store gets no keys in
/// the credentials file, and those of an earlier login are removed.
Status saveProfiles(const std::string& configPath, const std::string& credentialsPath,
                    const std::vector<ProfileSave>& profiles);

/// Saves one profile as saveProfiles does, without refusing a profile that
/// exists: the login of a single profile, whose name the user chose.
Status saveProfile(const std::string& configPath, const std::string& credentialsPath, const ProfileSave& profile);

/// Removes the credential keys of profile from the credentials file at path
/// (the section too when nothing else is left in it), under its lock; true
/// when there were any. A missing file holds nothing.
Result<bool> removeCredentials(const std::string& path, const std::string& profile);

/// Removes the named sections from the INI file at path, under its lock;
/// true when any was there. A missing file holds nothing.
Result<bool> removeSections(const std::string& path, const std::vector<std::string>& sections);

/// The profiles of the config file at path that a login saved (those with
/// aws_role_arn), in file order, with their settings. A missing file holds none.
Result<std::vector<std::pair<std::string, ProfileSettings>>> SavedProfiles(const std::string& path);

/// The section of that name of the INI file at path; an empty section when
/// the file has none. A missing or unparsable file is an error.
Result<IniSection> getConfigSection(const std::string& path, const std::string& section);

/// The config section of profile in the config file at the AWS tools' default
/// location (DefaultConfigFile).
Result<IniSection> getProfileConfig(const std::string& profile);

/// The settings saved under profile, read from DefaultConfigFile (whatever
/// config file the login writes); a missing key is empty.
Result<ProfileSettings> loadConfigFile(const std::string& profile);

}  // namespace plix::awsfiles

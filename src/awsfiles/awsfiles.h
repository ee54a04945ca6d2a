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

namespace plix::awsfiles {

/// Every value of one login. An empty field is still open. Filled from the
/// login's flags, completed from the saved profile (loadConfigFile), from
/// Azure AD and AWS, and from prompts.
struct Options {
  std::string ApplicationID;    // Azure AD enterprise application identifier
  std::string ApplicationName;  // its display name
  std::string RoleArn;          // ARN of the AWS role
  std::string RoleName;         // text after the last "/" of RoleArn
  std::string TenantID;         // Azure AD tenant identifier
  std::string Profile;          // AWS profile name
  std::string Region;           // AWS region of the profile
  std::string Output;           // output format of the AWS tools
  std::string Duration;         // session duration in seconds, decimal text
  std::string ConfigFile;       // path of the AWS shared config file
  std::string CredentialsFile;  // path of the AWS shared credentials file
  std::string UserDataDir;      // browser profile folder
};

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
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  /// Everything from the current position to the end.
  Result<std::string> ReadAll();

 private:
  int fd_ = -1;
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
/// of options.Profile into options.ConfigFile (DefaultConfigFile() when
/// empty); empty values are written too.
Status saveConfigFile(const Options& options);

/// Writes aws_access_key_id, aws_secret_access_key and aws_session_token into
/// the section options.Profile of options.CredentialsFile
/// (DefaultCredentialsFile() when empty).
Status saveCredentialsFile(const Options& options, const Credentials& credentials);

/// The section of that name of the INI file at path; an empty section when
/// the file has none. A missing or unparsable file is an error.
Result<IniSection> getConfigSection(const std::string& path, const std::string& section);

/// The config section of profile in the config file at the AWS tools' default
/// location (DefaultConfigFile).
Result<IniSection> getProfileConfig(const std::string& profile);

/// A copy of options whose empty fields TenantID, ApplicationID,
/// ApplicationName, RoleArn, Region, Output and Duration are filled from the
/// saved profile options.Profile (read from DefaultConfigFile, whatever
/// options.ConfigFile holds). Without a profile nothing is read.
Result<Options> loadConfigFile(const Options& options);

}  // namespace plix::awsfiles

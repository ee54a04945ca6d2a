#pragma once

// The values of one AWS login and where each comes from.

#include <string>

namespace plix::login {

/// Every value of one login. An empty field is still open. Filled from the
/// login's flags, completed from the saved profile, from Azure AD and AWS,
/// and from prompts.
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

}  // namespace plix::login

#pragma once

// The values of one AWS login and where each comes from.

#include <string>
#include <vector>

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
  std::string Store;            // where the credentials go: "file", "keyring"; empty: as saved, else file
  std::string SavedStore;       // where the saved profile keeps them (its plix_store); empty: the file
};

/// What a login of several roles at once takes (--all-roles, --roles).
struct RolesOptions {
  /// Every role the SAML response offers.
  bool AllRoles = false;
  /// Else these: role ARNs, or simple names (a name takes every role of it).
  std::vector<std::string> Roles;
  /// Names each role's profile; {account}, {role} and {application} are
  /// replaced by the account id, the role's simple name and the application's
  /// display name.
  std::string ProfileTemplate = "{account}-{role}";
};

/// The default --profile-template.
inline constexpr const char* kDefaultProfileTemplate = "{account}-{role}";

/// What `login aws console` and `login aws exec` take besides the options.
struct SessionUseOptions {
  /// Credentials that expire within this (a duration such as "10m") are
  /// renewed by a login first.
  std::string MinValid = "10m";
  /// console: print the sign-in URL instead of opening it.
  bool Print = false;
  /// exec: the command and its arguments.
  std::vector<std::string> Command;
  /// console (hidden): remove this page of an earlier run once read; see consolepage.h.
  std::string WatchPage;
};

/// What `login aws logout` takes besides the options (whose Profile names
/// the profile).
struct LogoutOptions {
  /// Every profile a login saved, instead of one.
  bool All = false;
};

}  // namespace plix::login

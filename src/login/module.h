#pragma once

// The interface of the login module (libplix_login), which holds the whole
// cloud login: the browser, Azure AD, AWS STS and SSM, and the AWS files. The
// login command loads it on demand so that no other command pays for its
// libraries at start-up.

#include <optional>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "login/options.h"

namespace plix::login {

/// The module's table of operations.
struct Module {
  /// The whole AWS login (see login.h); the summary goes to out.
  Status (*AWS)(const Options& options, OutStream& out);
  /// The login unless recorded credentials hold for minValid (see login.h).
  Status (*AWSIfExpired)(const Options& options, std::optional<std::string> minValid, OutStream& out);
  /// Credentials for the AWS tools' credential_process (see login.h), written to out.
  Status (*CredentialProcess)(const Options& options, OutStream& out);
  /// A profile for each of several roles from one sign-in (see login.h); the
  /// summary goes to out, notes on roles to err.
  Status (*AWSRoles)(const Options& options, const RolesOptions& roles, OutStream& out, OutStream& err);
  /// The AWS console signed in as a profile's role (see login.h); --print writes to out.
  Status (*Console)(const Options& options, const SessionUseOptions& use, OutStream& out);
  /// A command run with a profile's credentials (see login.h).
  Status (*Exec)(const Options& options, const SessionUseOptions& use);
  /// A profile's credentials removed from every place (see login.h); the summary goes to out.
  Status (*Logout)(const Options& options, const LogoutOptions& logout, OutStream& out);
};

inline constexpr const char* kModuleName = "login";
inline constexpr const char* kModuleEntry = "plix_login_module";

}  // namespace plix::login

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
};

inline constexpr const char* kModuleName = "login";
inline constexpr const char* kModuleEntry = "plix_login_module";

}  // namespace plix::login

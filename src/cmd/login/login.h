#pragma once

// "plix login": AWS credentials through single sign-on, the AWS console, and commands run with a profile's credentials.

#include <memory>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"
#include "login/options.h"

namespace plix::cmd::login {

/// The record of `plix login aws`: the login's options, bound to its flags.
struct AWSLoginOptions {
  plix::login::Options Options;
  IOStreams Streams;
  /// Where the module comes from.
  std::shared_ptr<const Factory> Modules;
  /// Print credentials for the AWS tools' credential_process instead of saving them.
  bool CredentialProcess = false;
  /// Log in only when the recorded credentials expire within MinValid.
  bool IfExpired = false;
  std::string MinValid = "10m";
  /// A profile for each role of the application (--all-roles, --roles,
  /// --profile-template).
  plix::login::RolesOptions Roles;

  /// Runs the login in the on-demand login module.
  Status Execute() const;
};

/// The record of `plix login aws console` and `plix login aws exec`: the
/// profile (with the hidden file locations) and how its credentials are used.
struct AWSSessionUseOptions {
  plix::login::Options Options;
  plix::login::SessionUseOptions Use;
  IOStreams Streams;
  /// Where the module comes from.
  std::shared_ptr<const Factory> Modules;
};

struct AWSConsoleOptions : AWSSessionUseOptions {
  /// Opens or prints the console's sign-in address, in the login module.
  Status Execute() const;
};

struct AWSExecOptions : AWSSessionUseOptions {
  /// Replaces plix with the command, in the login module.
  Status Execute() const;
};

/// The record of `plix login aws logout`.
struct AWSLogoutOptions {
  plix::login::Options Options;
  plix::login::LogoutOptions Logout;
  IOStreams Streams;
  /// Where the module comes from.
  std::shared_ptr<const Factory> Modules;

  /// Removes the credentials, in the login module.
  Status Execute() const;
};

/// `plix login`: holds the sign-in commands; alone it shows its help.
std::unique_ptr<cli::Command> NewLoginCommand(std::shared_ptr<Factory> factory);

/// `plix login aws`. runF, when given, runs in place of AWSLoginOptions::Execute.
std::unique_ptr<cli::Command> NewAwsLoginCommand(std::shared_ptr<Factory> factory,
                                                 cli::RunF<AWSLoginOptions> runF = nullptr);

/// `plix login aws console`. runF, when given, runs in place of the console.
std::unique_ptr<cli::Command> NewAwsConsoleCommand(std::shared_ptr<Factory> factory,
                                                   cli::RunF<AWSConsoleOptions> runF = nullptr);

/// `plix login aws exec`. runF, when given, runs in place of the command.
std::unique_ptr<cli::Command> NewAwsExecCommand(std::shared_ptr<Factory> factory,
                                                cli::RunF<AWSExecOptions> runF = nullptr);

/// `plix login aws logout`. runF, when given, runs in place of the logout.
std::unique_ptr<cli::Command> NewAwsLogoutCommand(std::shared_ptr<Factory> factory,
                                                  cli::RunF<AWSLogoutOptions> runF = nullptr);

}  // namespace plix::cmd::login

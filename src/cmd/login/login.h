#pragma once

#include <memory>

#include "base/error.h"
#include "base/streams.h"
#include "cli/command.h"
#include "login/options.h"

namespace plix::cmd::login {

/// The record of `plix login aws`: the login's options, bound to its flags.
struct AWSLoginOptions {
  plix::login::Options Options;
  IOStreams Streams;
  /// Print credentials for the AWS tools' credential_process instead of saving them.
  bool CredentialProcess = false;
  /// Log in only when the recorded credentials expire within MinValid.
  bool IfExpired = false;
  std::string MinValid = "10m";
  /// A profile for each role of the application (--all-roles, --roles,
  /// --profile-template).
  plix::login::RolesOptions Roles;

  /// Runs the login in the on-demand login module.
  Status execute() const;
};

/// The record of `plix login aws console` and `plix login aws exec`: the
/// profile (with the hidden file locations) and how its credentials are used.
struct AWSSessionUseOptions {
  plix::login::Options Options;
  plix::login::SessionUseOptions Use;
  IOStreams Streams;
};

/// `plix login`: holds the sign-in commands; alone it shows its help.
std::unique_ptr<cli::Command> NewLoginCommand(const IOStreams& streams);

/// `plix login aws`. runF, when given, runs in place of AWSLoginOptions::execute.
std::unique_ptr<cli::Command> NewAwsLoginCommand(const IOStreams& streams, cli::RunF<AWSLoginOptions> runF = nullptr);

/// `plix login aws console`. runF, when given, runs in place of the console.
std::unique_ptr<cli::Command> NewAwsConsoleCommand(const IOStreams& streams,
                                                   cli::RunF<AWSSessionUseOptions> runF = nullptr);

/// `plix login aws exec`. runF, when given, runs in place of the command.
std::unique_ptr<cli::Command> NewAwsExecCommand(const IOStreams& streams,
                                                cli::RunF<AWSSessionUseOptions> runF = nullptr);

}  // namespace plix::cmd::login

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

  /// Runs the login in the on-demand login module.
  Status execute() const;
};

/// `plix login`: holds the sign-in commands; alone it shows its help.
std::unique_ptr<cli::Command> NewLoginCommand(const IOStreams& streams);

/// `plix login aws`. runF, when given, runs in place of AWSLoginOptions::execute.
std::unique_ptr<cli::Command> NewAwsLoginCommand(const IOStreams& streams, cli::RunF<AWSLoginOptions> runF = nullptr);

}  // namespace plix::cmd::login

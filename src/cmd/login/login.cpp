#include "cmd/login/login.h"

#include "base/text.h"
#include "cli/helpers.h"
#include "login/module.h"

namespace plix::cmd::login {

Status AWSLoginOptions::Execute() const {
  PLIX_TRY(module, Modules->Module<plix::login::Module>(plix::login::kModuleName, plix::login::kModuleEntry));
  OutStream& out = *Streams.Out;
  if (CredentialProcess) return module->CredentialProcess(Options, out);
  if (IfExpired) return module->AWSIfExpired(Options, MinValid, out);
  return module->AWS(Options, out);
}

std::unique_ptr<cli::Command> NewLoginCommand(std::shared_ptr<Factory> factory) {
  auto command = std::make_unique<cli::Command>();
  command->Use = "login";
  command->Short = "Allow authentication and authorization to providers and services used within the organization";
  command->Run = cli::NewSubCommandHelpFunc(factory->Streams.ErrOut);
  command->AddCommand(NewAwsLoginCommand(factory));
  return command;
}

std::unique_ptr<cli::Command> NewAwsLoginCommand(std::shared_ptr<Factory> factory, cli::RunF<AWSLoginOptions> runF) {
  auto options = std::make_shared<AWSLoginOptions>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  auto command = std::make_unique<cli::Command>();
  command->Use = "aws";
  command->Short = "Retrieve temporary credentials for an AWS account via SSO login through Azure Active Directory.";
  command->Example = R"(
        # sign in interactively with a browser
        plix login aws

        # sign in with the configuration saved for the default profile and save the credentials to it
        plix login aws --profile default)";
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) {
    return runF ? runF(*options) : options->Execute();
  };

  auto& flags = command->Flags();
  auto& o = options->Options;
  flags.String(&o.TenantID, "tenant-id", "", "", "The id assigned to the tenant within Azure Active Directory.");
  flags.String(&o.ApplicationID, "application-id", "", "",
               "The id assigned to the enterprise application within AAD that acts as the SSO entrypoint into an "
               "AWS account.");
  flags.String(&o.ApplicationName, "application-name", "", "",
               "The name of the enterprise application within AAD that acts as the SSO entrypoint into an AWS "
               "account.");
  flags.String(&o.RoleArn, "role-arn", "", "", "The fully-qualified ARN of the role for which to acquire a session.");
  flags.String(&o.RoleName, "role-name", "", "", "The simple name of the role for which to acquire a session.");
  flags.String(&o.Profile, "profile", "", "",
               "The name of the profile under which the temporary credentials should be stored.");
  flags.String(&o.Region, "region", "", "",
               "The name of the default region to send requests to for commands using the profile.");
  flags.String(&o.Output, "output", "", "", "The default output format for command results.");
  flags.String(&o.Duration, "duration", "", "", "The session duration in seconds.");
  flags.String(&o.ConfigFile, "config-file", "", "", "The config file path.");
  flags.String(&o.CredentialsFile, "credentials-file", "", "", "The credentials file path.");
  flags.String(&o.UserDataDir, "user-data-dir", "", "", "The user data directory.");
  flags.Bool(&options->CredentialProcess, "credential-process", "", false,
             "Print the credentials as JSON for the credential_process setting of the AWS tools, without saving "
             "them; reuse them while they stay valid.");
  flags.Bool(&options->IfExpired, "if-expired", "", false,
             "Log in only when the profile's credentials are no longer valid for the time given by --min-valid.");
  flags.String(&options->MinValid, "min-valid", "", "10m",
               "How long the credentials must stay valid for --if-expired to skip the login (such as 15m or 1h).");
  flags.MarkHidden("config-file");
  flags.MarkHidden("credentials-file");
  flags.MarkHidden("user-data-dir");
  return command;
}

}  // namespace plix::cmd::login

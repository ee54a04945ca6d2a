/*
 * Builds the login command tree and carries its commands out through a login module fetched when
 * one runs. For aws and its subcommands, a New function makes a shared options record, binds flags
 * to the addresses of its fields and captures the record in the Run closure. Parsing therefore
 * fills the very record that runF or Execute then reads. Execute looks up the module and passes
 * the record's parts to it; for the aws login it first refuses flags that do not combine.
 */
#include "cmd/login/login.h"

#include "base/text.h"
#include "cli/helpers.h"
#include "login/module.h"

namespace plix::cmd::login {

namespace {

// Called from the Execute methods only, so building the command tree, or running a command with
// runF in place, asks for no module. The result is a plain pointer that callers use and do not
// delete.
Result<const plix::login::Module*> loginModule(const Factory& factory) {
  return factory.Module<plix::login::Module>(plix::login::kModuleName, plix::login::kModuleEntry);
}

/// The hidden flags of the files and the browser profile a login uses.
void bindLocationFlags(cli::FlagSet& flags, plix::login::Options& o) {
  flags.String(&o.ConfigFile, "config-file", "", "", "The config file path.");
  flags.String(&o.CredentialsFile, "credentials-file", "", "", "The credentials file path.");
  flags.String(&o.UserDataDir, "user-data-dir", "", "", "The user data directory.");
}

// Finds the flags by name, so it runs after bindLocationFlags. A command that binds only some of
// the three cannot use it, which is why logout hides its two itself.
void hideLocationFlags(cli::FlagSet& flags) {
  for (const char* name : {"config-file", "credentials-file", "user-data-dir"}) flags.MarkHidden(name);
}

/// The flags of a command that uses a saved profile: the profile, how long
/// its credentials must still hold, and the hidden locations.
void bindSessionUseFlags(cli::Command& command, AWSSessionUseOptions& options) {
  // The flags keep writing to fields of options after this function returns, so the record has to
  // live as long as the command. The callers see to that by capturing its shared_ptr in Run.
  auto& flags = command.Flags();
  flags.String(&options.Options.Profile, "profile", "", "", "The name of the profile whose credentials to use.");
  flags.String(&options.Use.MinValid, "min-valid", "", "10m",
               "Credentials that expire within this time (such as 15m or 1h) are renewed by a login first.");
  bindLocationFlags(flags, options.Options);
  hideLocationFlags(flags);
}

/// The argument check of a command that takes flags only.
Status noArguments(cli::Command& self, const std::vector<std::string>& args) {
  // Only the first stray word is reported: after "console --profile dev extra more" the error
  // names extra.
  if (args.empty()) return {};
  return Fail("unknown argument " + Quote(args.front()) + " for " + Quote(self.CommandPath()));
}

}  // namespace

/// The values of --store: the AWS credentials file, or the system's secret store.
const std::vector<std::string> kStores = {"file", "keyring"};

Status AWSLoginOptions::Execute() const {
  // Empty means that no store was chosen on the command line, which is allowed, so only a given
  // value is checked against kStores.
  if (!Options.Store.empty()) PLIX_CHECK(cli::CheckChoice("store", Options.Store, kStores));
  // Either flag asks for several profiles from one sign-in, and the rules below depend on that.
  // They all come before the module lookup, so a refused combination costs no module.
  bool severalRoles = Roles.AllRoles || !Roles.Roles.empty();
  // Tested ahead of the next rule, so "--all-roles --roles A --if-expired" gets this message and
  // not the one about --if-expired.
  if (Roles.AllRoles && !Roles.Roles.empty()) return Fail("--all-roles and --roles cannot be combined");
  if (severalRoles && (CredentialProcess || IfExpired)) {
    return Fail("--all-roles and --roles cannot be combined with --credential-process or --if-expired");
  }
  // The value is compared with the default; whether the flag was typed is not known here. Typing
  // the default template without a role flag therefore passes.
  if (!severalRoles && Roles.ProfileTemplate != plix::login::kDefaultProfileTemplate) {
    return Fail("--profile-template names the profiles of --all-roles or --roles");
  }
  PLIX_TRY(module, loginModule(*Modules));
  OutStream& out = *Streams.Out;
  // The order of these branches decides between modes. Several roles exclude the two modes below
  // by the checks above, but CredentialProcess and IfExpired may both be set, and then
  // CredentialProcess wins and MinValid is not used.
  if (severalRoles) return module->AWSRoles(Options, Roles, out, *Streams.ErrOut);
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
  // Shared because two things need it after this function returns: the flags, which hold addresses
  // inside it, and the Run closure, whose captured pointer keeps it alive. The streams are copied
  // here, so replacing the factory's streams later does not reach this command.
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
    // A given runF sees the parsed record before any rule of Execute has run, so a caller that
    // wants those rules has to call Execute itself.
    return runF ? runF(*options) : options->Execute();
  };

  auto& flags = command->Flags();
  auto& o = options->Options;
  // The first twelve flags, up to the three location flags, are string flags with empty defaults,
  // and a test fixes the names and order of the whole list. A new flag belongs after them and in
  // that test.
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
  // Kept as text, such as 3600; nothing here checks that it is a number.
  flags.String(&o.Duration, "duration", "", "", "The session duration in seconds.");
  bindLocationFlags(flags, o);
  flags.Bool(&options->CredentialProcess, "credential-process", "", false,
             "Print the credentials as JSON for the credential_process setting of the AWS tools, without saving "
             "them; reuse them while they stay valid.");
  flags.Bool(&options->IfExpired, "if-expired", "", false,
             "Log in only when the profile's credentials are no longer valid for the time given by --min-valid.");
  // Reaches the module only through AWSIfExpired, so without --if-expired it has no effect. The
  // flag of the same name on console and exec is bound to another field and needs no companion
  // flag.
  flags.String(&options->MinValid, "min-valid", "", "10m",
               "How long the credentials must stay valid for --if-expired to skip the login (such as 15m or 1h).");
  flags.Bool(&options->Roles.AllRoles, "all-roles", "", false,
             "Save a profile for every role the application offers, from one sign-in.");
  // Each use adds one entry, in the order typed: "--roles Admin --roles Dev" gives Admin, Dev.
  flags.StringArray(&options->Roles.Roles, "roles", "", {},
                    "Save a profile for this role (a simple name or an ARN; repeatable), from one sign-in.");
  // The default has to be the same constant that Execute compares with. With any other default, a
  // plain "plix login aws" would be refused as if --profile-template had been given without a role
  // flag.
  flags.String(&options->Roles.ProfileTemplate, "profile-template", "", plix::login::kDefaultProfileTemplate,
               "The profile name of each role of --all-roles or --roles: {account}, {role} and {application} are "
               "replaced.");
  // The flag's Values come from the list that Execute checks against, so a store added to kStores
  // reaches both.
  flags
      .String(&o.Store, "store", "", "",
              "Where to keep the credentials: file (the AWS credentials file) or keyring (the system's secret store, "
              "read by the AWS tools through plix); the profile remembers the choice. Default: as saved, else file.")
      .Values = kStores;
  hideLocationFlags(flags);
  // Added without a runF, so these subcommands run their own Execute even when this command was
  // given a replacement.
  command->AddCommand(NewAwsConsoleCommand(factory));
  command->AddCommand(NewAwsExecCommand(factory));
  command->AddCommand(NewAwsLogoutCommand(factory));
  return command;
}

Status AWSConsoleOptions::Execute() const {
  PLIX_TRY(module, loginModule(*Modules));
  return module->Console(Options, Use, *Streams.Out);
}

Status AWSExecOptions::Execute() const {
  PLIX_TRY(module, loginModule(*Modules));
  // No stream is passed, unlike in the other calls, since the command takes the place of plix.
  return module->Exec(Options, Use);
}

std::unique_ptr<cli::Command> NewAwsConsoleCommand(std::shared_ptr<Factory> factory,
                                                   cli::RunF<AWSConsoleOptions> runF) {
  auto options = std::make_shared<AWSConsoleOptions>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  auto command = std::make_unique<cli::Command>();
  command->Use = "console";
  command->Short = "Open the AWS console signed in as a profile's role.";
  command->Long = R"(
        Open the AWS console in the default browser, signed in as the role of a profile saved by plix login aws.
        The address carries a sign-in token: whoever has it within 15 minutes is signed in as the role, for as
        long as the profile's credentials last. --print shows it for another browser or machine.)";
  command->Example = R"(
        # open the console as the role of the profile dev
        plix login aws console --profile dev

        # print the sign-in address instead
        plix login aws console --profile dev --print)";
  // Run ignores its arguments, so this check is what makes "console --profile dev extra" fail
  // instead of dropping the extra word.
  command->Args = noArguments;
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) {
    return runF ? runF(*options) : options->Execute();
  };
  bindSessionUseFlags(*command, *options);
  command->Flags().Bool(&options->Use.Print, "print", "", false, "Print the sign-in address instead of opening it.");
  command->Flags().String(&options->Use.WatchPage, "watch-page", "", "", "Remove this sign-in page once read.");
  command->Flags().MarkHidden("watch-page");
  return command;
}

std::unique_ptr<cli::Command> NewAwsExecCommand(std::shared_ptr<Factory> factory, cli::RunF<AWSExecOptions> runF) {
  auto options = std::make_shared<AWSExecOptions>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  auto command = std::make_unique<cli::Command>();
  command->Use = "exec --profile NAME -- COMMAND [ARGS...]";
  command->Short = "Run a command with the credentials of a profile in its environment.";
  command->Example = R"(
        # who am I as the profile dev
        plix login aws exec --profile dev -- aws sts get-caller-identity)";
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>& args) {
    // Filled in before the choice below, so that runF sees the command as well. Words after "--"
    // arrive untouched, even those that look like flags: "--profile dev -- sh --profile x" sets
    // the profile to dev and the command to sh, --profile, x. For this reason exec does not use
    // noArguments.
    options->Use.Command = args;
    return runF ? runF(*options) : options->Execute();
  };
  bindSessionUseFlags(*command, *options);
  return command;
}

Status AWSLogoutOptions::Execute() const {
  PLIX_TRY(module, loginModule(*Modules));
  return module->Logout(Options, Logout, *Streams.Out);
}

std::unique_ptr<cli::Command> NewAwsLogoutCommand(std::shared_ptr<Factory> factory, cli::RunF<AWSLogoutOptions> runF) {
  auto options = std::make_shared<AWSLogoutOptions>();
  options->Streams = factory->Streams;
  options->Modules = factory;
  auto command = std::make_unique<cli::Command>();
  command->Use = "logout";
  command->Short = "Remove a profile's credentials from the secret store, the credentials file and plix's records.";
  command->Long = R"(
        Remove the temporary credentials of a profile saved by plix login aws from wherever plix keeps them: the
        system's secret store, the AWS credentials file and plix's session record. The profile's settings stay,
        so a later plix login aws --profile NAME signs in again without questions.)";
  command->Example = R"(
        # forget the credentials of the profile dev
        plix login aws logout --profile dev

        # forget the credentials of every profile plix saved
        plix login aws logout --all)";
  command->Args = noArguments;
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) {
    return runF ? runF(*options) : options->Execute();
  };
  // Logout binds its flags by hand because it takes neither --min-valid nor --user-data-dir. The
  // shared helpers would add both.
  auto& flags = command->Flags();
  flags.String(&options->Options.Profile, "profile", "", "", "The name of the profile whose credentials to remove.");
  flags.Bool(&options->Logout.All, "all", "", false, "Remove the credentials of every profile plix saved.");
  flags.String(&options->Options.ConfigFile, "config-file", "", "", "The config file path.");
  flags.String(&options->Options.CredentialsFile, "credentials-file", "", "", "The credentials file path.");
  for (const char* name : {"config-file", "credentials-file"}) flags.MarkHidden(name);
  return command;
}

}  // namespace plix::cmd::login

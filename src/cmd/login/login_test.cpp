/*
 * Checks how the login commands parse their flags, without signing in to anything. Most tests pass
 * a runF that copies the parsed options into an optional, which stays empty if the command never
 * got as far as running. The refusal cases call the real Execute, whose checks come before the
 * module lookup, so they need no module either. The factories are built on empty IOStreams, so a
 * case added here must not get as far as writing output.
 */
#include "cmd/login/login.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::login {
namespace {

TEST(NewAwsLoginCommand, BindsTwelveFlagsThreeHiddenThenTheReuseFlags) {
  auto command = NewAwsLoginCommand(std::make_shared<Factory>(IOStreams{}));
  std::vector<std::string> names, hidden;
  for (const auto& flag : command->Flags().All()) {
    names.push_back(flag->Name);
    // Collected ahead of the continue below, so a hidden flag after the twelfth would be noticed
    // too.
    if (flag->Hidden) hidden.push_back(flag->Name);
    // The name is already in the list, so the size is this flag's position counted from one. The
    // checks below cover flags 1 to 12 and stop at the 13th, credential-process, which is a bool.
    if (names.size() > 12) continue;
    EXPECT_EQ(flag->DefValue, "") << flag->Name;
    EXPECT_FALSE(flag->IsBool) << flag->Name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tenant-id", "application-id", "application-name", "role-arn", "role-name",
                                             "profile", "region", "output", "duration", "config-file",
                                             "credentials-file", "user-data-dir", "credential-process", "if-expired",
                                             "min-valid", "all-roles", "roles", "profile-template", "store"}));
  EXPECT_EQ(hidden, (std::vector<std::string>{"config-file", "credentials-file", "user-data-dir"}));
}

TEST(NewAwsLoginCommand, ParsesTheReuseFlags) {
  // The first row gives no flags and so fixes the defaults.
  struct Case {
    std::vector<std::string> args;
    bool credentialProcess, ifExpired;
    std::string minValid;
  } cases[] = {
      {{}, false, false, "10m"},
      {{"--credential-process"}, true, false, "10m"},
      {{"--if-expired", "--min-valid", "15m"}, false, true, "15m"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so a result left from the case before cannot satisfy
    // ASSERT_TRUE(got).
    std::optional<AWSLoginOptions> got;
    auto command = NewAwsLoginCommand(std::make_shared<Factory>(IOStreams{}), [&](const AWSLoginOptions& options) {
      got = options;
      return Status{};
    });
    // The number of arguments identifies the failing row, as the rows have 0, 1 and 3 of them.
    ASSERT_TRUE(command->Execute(c.args)) << c.args.size();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->CredentialProcess, c.credentialProcess);
    EXPECT_EQ(got->IfExpired, c.ifExpired);
    EXPECT_EQ(got->MinValid, c.minValid);
  }
}

TEST(NewAwsLoginCommand, ParsesTheRolesFlagsAndRefusesWhatDoesNotCombine) {
  std::optional<AWSLoginOptions> got;
  auto command = NewAwsLoginCommand(std::make_shared<Factory>(IOStreams{}), [&](const AWSLoginOptions& options) {
    got = options;
    return Status{};
  });
  // The simple name and the ARN have to come through as typed and in this order; nothing at this
  // stage turns one form into the other.
  ASSERT_TRUE(
      command->Execute({"--roles", "Admin", "--roles", "arn:aws:iam::1:role/Dev", "--profile-template", "{role}"}));
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->Roles.AllRoles);
  EXPECT_EQ(got->Roles.Roles, (std::vector<std::string>{"Admin", "arn:aws:iam::1:role/Dev"}));
  EXPECT_EQ(got->Roles.ProfileTemplate, "{role}");

  // The expected texts are complete messages, so changing the wording in Execute means changing it
  // here.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--all-roles", "--roles", "A"}, "--all-roles and --roles cannot be combined"},
      {{"--all-roles", "--if-expired"},
       "--all-roles and --roles cannot be combined with --credential-process or --if-expired"},
      {{"--roles", "A", "--credential-process"},
       "--all-roles and --roles cannot be combined with --credential-process or --if-expired"},
      {{"--profile-template", "{role}"}, "--profile-template names the profiles of --all-roles or --roles"},
      {{"--store", "vault"}, "invalid value \"vault\" for --store: must be one of file, keyring"},
  };
  for (const auto& c : cases) {
    // A new command per row gives each a fresh options record. If AllRoles stayed set from the
    // first row, the third, "--roles A --credential-process", would meet the rule on --all-roles
    // with --roles first and report the wrong message.
    auto failing = NewAwsLoginCommand(std::make_shared<Factory>(IOStreams{}),
                                      [](const AWSLoginOptions& options) { return options.Execute(); });
    auto status = failing->Execute(c.args);
    ASSERT_FALSE(status) << c.error;
    EXPECT_EQ(status.error().Text(), c.error);
  }
}

TEST(NewAwsSessionUseCommands, ParseTheProfileAndTheCommand) {
  std::optional<AWSSessionUseOptions> got;
  // Taking the base type lets one callable serve both commands, since the console and exec options
  // derive from it. The copy keeps only the base part, which loses nothing because the derived
  // types add no fields.
  auto keep = [&](const AWSSessionUseOptions& options) {
    got = options;
    return Status{};
  };
  auto exec = NewAwsExecCommand(std::make_shared<Factory>(IOStreams{}), keep);
  // The second --profile comes after "--", so it must end up in the command and leave the profile
  // at dev.
  ASSERT_TRUE(exec->Execute({"--profile", "dev", "--min-valid", "1h", "--", "sh", "-c", "exit 3", "--profile", "x"}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Options.Profile, "dev");
  EXPECT_EQ(got->Use.MinValid, "1h");
  EXPECT_EQ(got->Use.Command, (std::vector<std::string>{"sh", "-c", "exit 3", "--profile", "x"}));

  // Without this, the exec result would satisfy the check on the console run.
  got.reset();
  auto console = NewAwsConsoleCommand(std::make_shared<Factory>(IOStreams{}), keep);
  // Also shows that a hidden flag, --credentials-file, is still parsed.
  ASSERT_TRUE(console->Execute({"--profile", "dev", "--print", "--credentials-file", "k"}));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->Use.Print);
  EXPECT_EQ(got->Use.MinValid, "10m");
  EXPECT_EQ(got->Options.CredentialsFile, "k");
  // A bare word is refused here, while exec takes such words as its command.
  EXPECT_FALSE(
      NewAwsConsoleCommand(std::make_shared<Factory>(IOStreams{}), keep)->Execute({"--profile", "dev", "extra"}));
}

TEST(NewAwsLogoutCommand, ParsesTheProfileOrAll) {
  std::optional<AWSLogoutOptions> got;
  auto keep = [&](const AWSLogoutOptions& options) {
    got = options;
    return Status{};
  };
  ASSERT_TRUE(NewAwsLogoutCommand(std::make_shared<Factory>(IOStreams{}), keep)->Execute({"--profile", "dev"}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Options.Profile, "dev");
  EXPECT_FALSE(got->Logout.All);
  ASSERT_TRUE(NewAwsLogoutCommand(std::make_shared<Factory>(IOStreams{}), keep)->Execute({"--all"}));
  // The result is not reset between the two runs, but All was false after the first, so true
  // proves that the second run stored its own options.
  EXPECT_TRUE(got->Logout.All);
  // The profile has to be named with --profile; a bare name is a stray argument.
  EXPECT_FALSE(NewAwsLogoutCommand(std::make_shared<Factory>(IOStreams{}), keep)->Execute({"dev"}));
}

TEST(NewLoginCommand, HoldsOnlyAws) {
  auto command = NewLoginCommand(std::make_shared<Factory>(IOStreams{}));
  // Commands() lists direct children only: console, exec and logout sit under aws and do not
  // count. The path below starts at login because that command has no parent in this test.
  ASSERT_EQ(command->Commands().size(), 1u);
  EXPECT_EQ(command->Commands()[0]->Name(), "aws");
  EXPECT_EQ(command->Commands()[0]->CommandPath(), "login aws");
}

TEST(NewAwsLoginCommand, ParsesFlagsIntoTheLoginOptions) {
  std::optional<AWSLoginOptions> got;
  auto command = NewAwsLoginCommand(std::make_shared<Factory>(IOStreams{}), [&](const AWSLoginOptions& options) {
    got = options;
    return Status{};
  });
  // The application id uses the "--name=value" form and the others pass the value as the next
  // argument, so both forms are covered.
  ASSERT_TRUE(command->Execute({"--tenant-id",
                                "t-1",
                                "--application-id=a-1",
                                "--application-name",
                                "My App",
                                "--role-arn",
                                "arn:aws:iam::1:role/Admin",
                                "--role-name",
                                "Admin",
                                "--profile",
                                "dev",
                                "--region",
                                "eu-west-1",
                                "--output",
                                "json",
                                "--duration",
                                "3600",
                                "--config-file",
                                "c",
                                "--credentials-file",
                                "k",
                                "--user-data-dir",
                                "u"}));
  ASSERT_TRUE(got.has_value());
  const auto& o = got->Options;
  // All twelve values differ, so a flag bound to the wrong field shows up as a mismatch at its
  // place in the list.
  EXPECT_EQ(std::vector<std::string>({o.TenantID, o.ApplicationID, o.ApplicationName, o.RoleArn, o.RoleName, o.Profile,
                                      o.Region, o.Output, o.Duration, o.ConfigFile, o.CredentialsFile, o.UserDataDir}),
            std::vector<std::string>({"t-1", "a-1", "My App", "arn:aws:iam::1:role/Admin", "Admin", "dev", "eu-west-1",
                                      "json", "3600", "c", "k", "u"}));
}

}  // namespace
}  // namespace plix::cmd::login

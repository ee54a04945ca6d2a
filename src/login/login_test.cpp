/*
 * Checks the parts of the login that need no browser or AWS account: role and profile names,
 * number parsing, the YAML summary, completion from a saved profile and the environment built for
 * a command. Each test builds its own input, so they share no state and run in any order. The
 * summary and the messages of ParseInt64 and askSelect are compared in full, so a change of
 * wording there must be made here too; for ProfileName only the fact of an error counts.
 */
#include "login/login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace plix::login {
namespace {

TEST(GetNameFromArn, TakesTheLastDashPartInLowerCase) {
  EXPECT_EQ(getNameFromArn("arn:aws:iam::123456789012:role/Dev-Admin"), "admin");
  EXPECT_EQ(getNameFromArn("arn:aws:iam::123456789012:role/Dev-Team-ReadOnly"), "readonly");
  // Without a dash the whole text comes back, lower-cased; a dash at the very end, as below,
  // leaves an empty name.
  EXPECT_EQ(getNameFromArn("arn:aws:iam::123456789012:role/Admin"), "arn:aws:iam::123456789012:role/admin");
  EXPECT_EQ(getNameFromArn("Role-"), "");
}

TEST(Summary, IsFiveLinesOfYaml) {
  Options options;
  options.Profile = "default";
  options.ApplicationName = "My App";
  options.RoleName = "Admin";
  options.Region = "us-east-1";
  EXPECT_EQ(Summary(options),
            "result: Credentials saved\nprofile: default\napplication: My App\nrole: Admin\nregion: us-east-1\n");
  // Values that YAML could read as a number, a boolean or null must come out quoted to stay text:
  // 123, yes and the empty region. Admin needs no quotes.
  options.Profile = "123";
  options.Region = "";
  options.ApplicationName = "yes";
  EXPECT_EQ(Summary(options),
            "result: Credentials saved\nprofile: \"123\"\napplication: \"yes\"\nrole: Admin\nregion: \"\"\n");
}

TEST(PrintMessage, WritesTheSummaryToTheGivenStream) {
  Options options;
  options.Profile = "dev";
  StringOutStream out;
  ASSERT_TRUE(printMessage(out, options));
  EXPECT_EQ(out.Text(), Summary(options));
}

TEST(ParseInt64, ReadsSignedDecimalIntegers) {
  EXPECT_EQ(*ParseInt64("3600"), 3600);
  EXPECT_EQ(*ParseInt64("+43200"), 43200);
  EXPECT_EQ(*ParseInt64("-1"), -1);
  // Both ends of the range must parse. The minimum has a magnitude one above the maximum, so
  // reading the digits as a positive int64_t and negating afterwards would overflow.
  EXPECT_EQ(*ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(*ParseInt64("-9223372036854775808"), INT64_MIN);
  // Two messages are kept apart: text that is no whole number, and a number that does not fit,
  // here INT64_MAX plus one. A unit is refused, unlike in ParseDuration, which requires one.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "invalid duration \"\": not a whole number of seconds"},
      {"1h", "invalid duration \"1h\": not a whole number of seconds"},
      {" 60", "invalid duration \" 60\": not a whole number of seconds"},
      {"-", "invalid duration \"-\": not a whole number of seconds"},
      {"9223372036854775808", "invalid duration \"9223372036854775808\": out of range"},
  };
  for (const auto& c : cases) {
    auto got = ParseInt64(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Text(), c.message);
  }
}

TEST(CompleteFromProfile, FillsOnlyOpenFields) {
  Options options;
  options.Region = "us-west-1";  // from a flag: wins
  options.RoleName = "Given";
  CompleteFromProfile(options, {.TenantID = "t",
                                .ApplicationID = "a",
                                .ApplicationName = "App",
                                .RoleArn = "arn:aws:iam::1:role/R",
                                .Region = "eu-west-2",
                                .Output = "table",
                                .Duration = "7200"});
  EXPECT_EQ(options.Region, "us-west-1");
  EXPECT_EQ(options.Output, "table");
  EXPECT_EQ(options.TenantID, "t");
  EXPECT_EQ(options.ApplicationID, "a");
  EXPECT_EQ(options.ApplicationName, "App");
  EXPECT_EQ(options.RoleArn, "arn:aws:iam::1:role/R");
  EXPECT_EQ(options.Duration, "7200");
  // The profile's ARN was filled in above, yet the given role name stays: each field is completed
  // on its own.
  EXPECT_EQ(options.RoleName, "Given");
}

TEST(AskSelect, RefusesAnEmptyChoice) {
  auto answer = askSelect("Role:", {}, "");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().Text(), "nothing to choose from for \"Role:\"");
}

}  // namespace
}  // namespace plix::login

namespace plix::login {
namespace {

// The finished name is what gets checked, after all placeholders are replaced. "team/ReadOnly"
// gives only "ReadOnly", the text after the last slash. An unclosed "{account" counts as an
// unknown placeholder, and "not-an-arn" has no account piece, so "{account}" yields an empty name,
// which is refused.
TEST(ProfileName, FillsThePlaceholdersAndRefusesWhatCannotNameAProfile) {
  struct Case {
    std::string profileTemplate, arn, want;  // want "" means an error
  } cases[] = {
      {"{account}-{role}", "arn:aws:iam::123456789012:role/Admin", "123456789012-Admin"},
      {"{application}/{role}", "arn:aws:iam::1:role/team/ReadOnly", "AWS Dev/ReadOnly"},
      {"fixed", "arn:aws:iam::1:role/A", "fixed"},
      {"{role}{role}", "arn:aws-cn:iam::2:role/A", "AA"},
      {"{account}-{region}", "arn:aws:iam::1:role/A", ""},
      {"{account", "arn:aws:iam::1:role/A", ""},
      // A role name from the identity provider must not open a section.
      {"{role}", "arn:aws:iam::1:role/x]\n[evil", ""},
      {" {role}", "arn:aws:iam::1:role/A", ""},
      {"{account}", "not-an-arn", ""},
  };
  for (const auto& c : cases) {
    auto name = ProfileName(c.profileTemplate, c.arn, "AWS Dev");
    if (c.want.empty()) {
      EXPECT_FALSE(name) << c.profileTemplate << " " << c.arn << " gave " << (name ? *name : "");
    } else {
      // ASSERT ends the test before the dereference below; its streamed text is evaluated only on
      // failure, so error() is never read from a success.
      ASSERT_TRUE(name) << c.profileTemplate << ": " << name.error().Text();
      EXPECT_EQ(*name, c.want);
    }
  }
}

TEST(ExecEnvironment, CarriesTheProfilesCredentialsAndNoOtherProfile) {
  awsfiles::Credentials credentials{"ASIAKEY", "secret", "token",
                                    std::chrono::system_clock::from_time_t(1767323045)};  // 2026-01-02T03:04:05Z
  // Variables are matched by their full name: both profile selectors go, while AWS_PROFILE_X
  // stays. The old key and region are replaced, not repeated.
  auto env = ExecEnvironment({"PATH=/bin", "AWS_PROFILE=other", "AWS_DEFAULT_PROFILE=other", "AWS_REGION=us-east-1",
                              "AWS_ACCESS_KEY_ID=AKIAOLD", "AWS_PROFILE_X=kept"},
                             credentials, "eu-west-1");
  // Sorted because the order of the variables is not part of what is checked.
  std::sort(env.begin(), env.end());
  EXPECT_EQ(env,
            (std::vector<std::string>{"AWS_ACCESS_KEY_ID=ASIAKEY", "AWS_CREDENTIAL_EXPIRATION=2026-01-02T03:04:05Z",
                                      "AWS_DEFAULT_REGION=eu-west-1", "AWS_PROFILE_X=kept", "AWS_REGION=eu-west-1",
                                      "AWS_SECRET_ACCESS_KEY=secret", "AWS_SESSION_TOKEN=token", "PATH=/bin"}));
}

}  // namespace
}  // namespace plix::login

#include "login/login.h"

#include <gtest/gtest.h>

namespace plix::login {
namespace {

TEST(GetNameFromArn, TakesTheLastDashPartInLowerCase) {
  EXPECT_EQ(getNameFromArn("arn:aws:iam::123456789012:role/Dev-Admin"), "admin");
  EXPECT_EQ(getNameFromArn("arn:aws:iam::123456789012:role/Dev-Team-ReadOnly"), "readonly");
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
  EXPECT_EQ(*ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(*ParseInt64("-9223372036854775808"), INT64_MIN);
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
  EXPECT_EQ(options.RoleName, "Given");
}

TEST(AskSelect, RefusesAnEmptyChoice) {
  auto answer = askSelect("Role:", {}, "");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().Text(), "nothing to choose from for \"Role:\"");
}

}  // namespace
}  // namespace plix::login

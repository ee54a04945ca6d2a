#include "cmd/login/login.h"

#include <gtest/gtest.h>

namespace plix::cmd::login {
namespace {

TEST(NewAwsLoginCommand, BindsTwelveFlagsThreeHidden) {
  auto command = NewAwsLoginCommand(IOStreams{});
  std::vector<std::string> names, hidden;
  for (const auto& flag : command->Flags().All()) {
    names.push_back(flag->Name);
    if (flag->Hidden) hidden.push_back(flag->Name);
    EXPECT_EQ(flag->DefValue, "") << flag->Name;
    EXPECT_FALSE(flag->IsBool) << flag->Name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tenant-id", "application-id", "application-name", "role-arn", "role-name",
                                             "profile", "region", "output", "duration", "config-file",
                                             "credentials-file", "user-data-dir"}));
  EXPECT_EQ(hidden, (std::vector<std::string>{"config-file", "credentials-file", "user-data-dir"}));
}

TEST(NewLoginCommand, HoldsOnlyAws) {
  auto command = NewLoginCommand(IOStreams{});
  ASSERT_EQ(command->Commands().size(), 1u);
  EXPECT_EQ(command->Commands()[0]->Name(), "aws");
  EXPECT_EQ(command->Commands()[0]->CommandPath(), "login aws");
}

}  // namespace
}  // namespace plix::cmd::login

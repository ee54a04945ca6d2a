/*
 * Checks that command-line flags reach the options and that a refused format stops the command
 * before its work starts. The injected callback records the options in place of printing, so empty
 * streams are enough.
 */
#include "cmd/version/version.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::version {
namespace {

TEST(NewVersionCommand, ParsesFlagsAndValidatesBeforeRunning) {
  struct Case {
    std::vector<std::string> args;
    bool ran;
    bool isShort;
    std::string output;
  } cases[] = {
      {{}, true, false, ""},
      {{"--short", "-o", "json"}, true, true, "json"},
      {{"--output=yaml"}, true, false, "yaml"},
      {{"-o", "xml"}, false, false, ""},  // refused by Validate: the work never starts
  };
  for (const Case& c : cases) {
    // Stays empty unless the callback runs, which tells a refused run from one with default
    // options.
    std::optional<Options> got;
    auto command = NewVersionCommand(std::make_shared<Factory>(IOStreams{}), [&](const Options& options) {
      got = options;
      return Status{};
    });
    auto status = command->Execute(c.args);
    EXPECT_EQ(status.has_value(), c.ran);
    ASSERT_EQ(got.has_value(), c.ran);
    if (!c.ran) continue;
    EXPECT_EQ(got->Short, c.isShort);
    EXPECT_EQ(got->Output, c.output);
  }
}

}  // namespace
}  // namespace plix::cmd::version

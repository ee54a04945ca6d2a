/*
 * Runs the complete command below a small root and checks which argument lists reach its run
 * function, and with what options. The function passed in only copies the options, so no script is
 * generated.
 */
#include "cmd/complete/complete.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::complete {
namespace {

TEST(NewCompleteCommand, TakesOneShellAndTheWholeTree) {
  struct Case {
    std::vector<std::string> args;
    bool ran;
    std::string shell;
  } cases[] = {
      {{"bash"}, true, "bash"}, {{"zsh"}, true, "zsh"},       {{"fish"}, false, ""},
      {{}, false, ""},          {{"bash", "zsh"}, false, ""},
  };
  for (const Case& c : cases) {
    std::optional<Options> got;
    auto root = std::make_unique<cli::Command>();
    root->Use = "plix";
    root->AddCommand(NewCompleteCommand(std::make_shared<Factory>(IOStreams{}), [&](const Options& options) {
      got = options;
      return Status{};
    }));
    std::vector<std::string> args{"complete"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto status = root->Execute(args);
    EXPECT_EQ(status.has_value(), c.ran) << args.size();
    // Stops the test on a mismatch, because got is dereferenced below.
    ASSERT_EQ(got.has_value(), c.ran) << args.size();
    if (!c.ran) continue;
    EXPECT_EQ(got->Shell, c.shell);
    // The root is the top of the tree, not the complete command itself.
    EXPECT_EQ(got->Root, root.get());
  }
}

}  // namespace
}  // namespace plix::cmd::complete

/*
 * Runs the analyze command below a root with the global flags and checks the options that reach
 * runF, so no repository is analyzed.
 */
#include "cmd/analyze/analyze.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::analyze {
namespace {

// The repository is the root's global flag; the command reads it through the factory.
TEST(NewAnalyzeCommand, ParsesItsFlagsAndTheGlobalRepository) {
  struct Case {
    std::vector<std::string> args;
    bool ran;
    std::string repository, format, failOn;
    bool fix;
  } cases[] = {
      {{"analyze"}, true, ".", "text", "none", false},
      {{"-r", "/nowhere", "analyze", "--format", "json", "--fail-on=warning", "--fix"},
       true,
       "/nowhere",
       "json",
       "warning",
       true},
      {{"analyze", "--repository", "/nowhere", "--format", "xml"}, false, "", "", "", false},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so it stays empty when Validate refuses the options, as with "xml",
    // and runF is not called.
    std::optional<Options> got;
    auto factory = std::make_shared<Factory>(IOStreams{});
    auto root = std::make_unique<cli::Command>();
    root->Use = "plix";
    factory->AddGlobalFlags(root->PersistentFlags());
    root->AddCommand(NewAnalyzeCommand(factory, [&](const Options& options) {
      got = options;
      return Status{};
    }));
    auto status = root->Execute(c.args);
    // The number of arguments tells the cases apart in a failure message: 1, 7 and 5.
    EXPECT_EQ(status.has_value(), c.ran) << c.args.size();
    // Fatal on a mismatch, as the lines below read through got.
    ASSERT_EQ(got.has_value(), c.ran) << c.args.size();
    if (!c.ran) continue;
    EXPECT_EQ(got->Repository, c.repository);
    EXPECT_EQ(got->Format, c.format);
    EXPECT_EQ(got->FailOn, c.failOn);
    EXPECT_EQ(got->Fix, c.fix);
  }
}

}  // namespace
}  // namespace plix::cmd::analyze

#include <gtest/gtest.h>

#include "support/run.h"

namespace plix::test {
namespace {

TEST(Root, NoArgumentsShowsHelp) {
  RunResult result = RunPlix({});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Err, "");
  EXPECT_TRUE(result.Out.starts_with("The plix CLI tool enables developers")) << result.Out;
}

}  // namespace
}  // namespace plix::test

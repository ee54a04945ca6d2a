#include "base/process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"

namespace plix {
namespace {

TEST(RunExecCommand, CapturesStreamsAndRunsInDir) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  auto out = std::make_shared<StringOutStream>();
  auto err = std::make_shared<StringOutStream>();
  IOStreams streams{std::make_shared<StringInStream>("typed"), out, err};
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  for (const std::string& where : {std::string("."), std::string("")}) {
    ASSERT_TRUE(RunExecCommand(streams, "sh", where, {"-c", "pwd; cat; echo oops >&2"}));
  }
  ASSERT_TRUE(RunExecCommand(streams, "pwd", "sub", {}));
  std::filesystem::current_path(cwd);
  std::string here = dir.Path().string();
  EXPECT_EQ(out->Text(), here + "\ntyped" + here + "\n" + here + "/sub\n");
  EXPECT_EQ(err->Text(), "oops\noops\n");
}

TEST(RunExecCommand, ReportsFailures) {
  IOStreams streams{nullptr, std::make_shared<StringOutStream>(), std::make_shared<StringOutStream>()};
  auto failed = RunExecCommand(streams, "sh", "", {"-c", "exit 3"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "exit status 3");
  auto missing = RunExecCommand(streams, "plix-no-such-program", "", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "exec: \"plix-no-such-program\": executable file not found in $PATH");
  auto noDir = RunExecCommand(streams, "true", "/no/such/dir", {});
  ASSERT_FALSE(noDir);
  EXPECT_EQ(noDir.error().Text(), "chdir /no/such/dir: No such file or directory");
}

}  // namespace
}  // namespace plix

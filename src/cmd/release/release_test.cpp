#include "cmd/release/release.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::release {
namespace {

TEST(NewReleaseChangelogCommand, ParsesFlagsIntoTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string repository, version, commitURL;
    bool all;
  } cases[] = {
      {{}, ".", "", "", false},
      {{"-r", "repo", "-v", "v1.2.0", "-a"}, "repo", "v1.2.0", "", true},
      {{"--repository=repo", "--version", "v2.0.0", "--commit-url", "https://x/commit", "--all"},
       "repo",
       "v2.0.0",
       "https://x/commit",
       true},
  };
  for (const Case& c : cases) {
    std::optional<ChangelogOptions> got;
    auto command = NewReleaseChangelogCommand(IOStreams{}, [&](const ChangelogOptions& options) {
      got = options;
      return Status{};
    });
    ASSERT_TRUE(command->Execute(c.args));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->RepositoryPath, c.repository);
    EXPECT_EQ(got->Version, c.version);
    EXPECT_EQ(got->CommitURL, c.commitURL);
    EXPECT_EQ(got->All, c.all);
  }
}

}  // namespace
}  // namespace plix::cmd::release

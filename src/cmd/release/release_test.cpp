/*
 * Turns argument lists into the options of the version, changelog and tag commands and compares
 * the fields, without doing any release work. A helper builds a new factory and root for each
 * parse, hands the command's constructor a run function that copies the options it receives, and
 * returns that copy. The tests are tables: the case without arguments holds the defaults, the
 * others the short, long and repeated forms of flags.
 */
#include "cmd/release/release.h"

#include <gtest/gtest.h>

#include <optional>

namespace plix::cmd::release {
namespace {

// The options that the run function of the command newCommand builds receives
// for args, under a root with the global flags (--repository/-r) as it runs.
template <class Options, class Constructor>
std::optional<Options> parse(Constructor newCommand, const std::vector<std::string>& args) {
  // Stays empty unless the run function is called, so a command line that fails to parse can't
  // pass for one that gave the defaults.
  std::optional<Options> got;
  // Made before root and so destroyed after it: the global flags added below point into the
  // factory.
  auto factory = std::make_shared<Factory>(IOStreams{});
  cli::Command root;
  root.Use = "plix";
  factory->AddGlobalFlags(root.PersistentFlags());
  cli::Command& command = root.AddCommand(newCommand(factory, [&](const Options& options) {
    got = options;
    return Status{};
  }));
  // The command hangs directly under the root, so its own name is the only word needed before
  // args.
  std::vector<std::string> words{command.Name()};
  words.insert(words.end(), args.begin(), args.end());
  // EXPECT, not ASSERT: GoogleTest's fatal assertions return without a value, which this
  // function's result type doesn't allow.
  EXPECT_TRUE(root.Execute(words));
  return got;
}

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
    std::optional<ChangelogOptions> got = parse<ChangelogOptions>(NewReleaseChangelogCommand, c.args);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->RepositoryPath, c.repository);
    EXPECT_EQ(got->Version, c.version);
    EXPECT_EQ(got->CommitURL, c.commitURL);
    EXPECT_EQ(got->All, c.all);
  }
}

// Each --path adds to the list in the order given.
TEST(NewReleaseVersionCommand, ParsesFlagsIntoTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string repository, tagPrefix;
    std::vector<std::string> paths;
    std::string format;
  } cases[] = {
      {{}, ".", "", {}, "text"},
      {{"-r", "repo", "--format", "json"}, "repo", "", {}, "json"},
      {{"--tag-prefix=api/", "--path", "api", "--path", "libs/common"}, ".", "api/", {"api", "libs/common"}, "text"},
  };
  for (const Case& c : cases) {
    std::optional<VersionOptions> got = parse<VersionOptions>(NewReleaseVersionCommand, c.args);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->RepositoryPath, c.repository);
    EXPECT_EQ(got->TagPrefix, c.tagPrefix);
    EXPECT_EQ(got->Paths, c.paths);
    EXPECT_EQ(got->Format, c.format);
  }
}

// Flags must not affect each other: the second case sets push and expects sign to stay false, the
// third the reverse.
TEST(NewReleaseTagCommand, ParsesFlagsIntoTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string repository, tagPrefix;
    std::vector<std::string> paths;
    bool dryRun, push;
    std::string remote;
    bool sign;
  } cases[] = {
      {{}, ".", "", {}, false, false, "origin", false},
      {{"--dry-run", "--push", "--remote", "upstream"}, ".", "", {}, true, true, "upstream", false},
      {{"-r", "repo", "-s", "--tag-prefix", "api/", "--path=api"},
       "repo",
       "api/",
       {"api"},
       false,
       false,
       "origin",
       true},
  };
  for (const Case& c : cases) {
    std::optional<TagOptions> got = parse<TagOptions>(NewReleaseTagCommand, c.args);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->RepositoryPath, c.repository);
    EXPECT_EQ(got->TagPrefix, c.tagPrefix);
    EXPECT_EQ(got->Paths, c.paths);
    EXPECT_EQ(got->DryRun, c.dryRun);
    EXPECT_EQ(got->Push, c.push);
    EXPECT_EQ(got->Remote, c.remote);
    EXPECT_EQ(got->Sign, c.sign);
  }
}

TEST(ReleaseCommands, HistoryReadingIsVersionsUnlessGiven) {
  // The same words go through all three commands, so that they can't differ in the default or the
  // flag's name.
  for (const auto& [args, history] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "versions"}, {{"--history", "ancestry"}, "ancestry"}, {{"--history=versions"}, "versions"}}) {
    EXPECT_EQ(parse<VersionOptions>(NewReleaseVersionCommand, args)->History, history);
    EXPECT_EQ(parse<ChangelogOptions>(NewReleaseChangelogCommand, args)->History, history);
    EXPECT_EQ(parse<TagOptions>(NewReleaseTagCommand, args)->History, history);
  }
}

}  // namespace
}  // namespace plix::cmd::release

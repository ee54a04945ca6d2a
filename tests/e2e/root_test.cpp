/*
 * Runs plix with root-level arguments and checks the exit status and the text on both output
 * streams. Help ends with status 0 on standard output. Mistyped commands and flags end with status
 * 1 and repeat their message as the last thing on the error stream. The tests share only the
 * constant help text, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "support/run.h"

namespace plix::test {
namespace {

// Compared with starts_with, so the command list that follows in the real page can grow without a
// change here.
const char* const rootHelpStart =
    "The plix CLI tool enables developers with discovery and validation of best practices\n"
    "and guidelines, and acts as an extensible common entry point for shared tooling within Corvane.\n"
    "\n"
    "Find more information at:\n"
    "    https://plix.corvane.dev/docs\n"
    "\n"
    "Usage:\n"
    "  plix [flags]\n"
    "  plix [command]\n";

TEST(Root, HelpOnStandardOutputWithStatusZero) {
  // The empty list is plix called with no arguments; a global flag with its value but no command
  // must give the same page.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"-r", "somewhere"}, {"--config", "nowhere.yaml"}, {"--help"}, {"-h"}, {"help"}}) {
    RunResult result = RunPlix(args);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_TRUE(result.Out.starts_with(rootHelpStart)) << result.Out;
    // The leading line break pins "Flags:" to the start of a line, and the text after it makes
    // --config the first flag listed.
    EXPECT_NE(result.Out.find("\nFlags:\n  -c, --config string       Path to the configuration file to use for plix "
                              "commands. (default \".plix.yaml in repository path\")\n"),
              std::string::npos);
    EXPECT_TRUE(result.Out.ends_with("\nUse \"plix [command] --help\" for more information about a command.\n"));
  }
}

TEST(Root, SubCommandHelpShowsGlobalFlags) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"help", "version"}, {"version", "--help"}}) {
    RunResult result = RunPlix(args);
    EXPECT_EQ(result.Status, 0);
    EXPECT_TRUE(
        result.Out.starts_with("Get the version and build metadata of the CLI.\n\nUsage:\n  plix version "
                               "[flags]\n\nExamples:\n  # get the version metadata for the CLI\n"));
    EXPECT_NE(result.Out.find("\nGlobal Flags:\n  -c, --config string"), std::string::npos);
  }
}

TEST(Root, VersionFlagPrintsTheShortVersion) {
  // Taking the expected text from a run keeps this test free of the version number. The ASSERT
  // stops here on failure, as the comparisons below would then prove nothing.
  RunResult shortVersion = RunPlix({"version", "--short"});
  ASSERT_EQ(shortVersion.Status, 0);
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"-r", "somewhere", "--version"}}) {
    RunResult result = RunPlix(args);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.Out, shortVersion.Out);
  }
  // Only the root takes it, and it has no shorthand.
  RunResult shorthand = RunPlix({"-v"});
  EXPECT_EQ(shorthand.Status, 1);
  EXPECT_TRUE(shorthand.Err.ends_with("\nunknown shorthand flag: \"v\" in -v\n")) << shorthand.Err;
  EXPECT_TRUE(RunPlix({"version", "--version"}).Err.ends_with("\nunknown flag: --version\n"));
  // The six blanks stand where "  -c, " stands for --config, which shows that no shorthand is
  // listed.
  EXPECT_NE(RunPlix({"--help"}).Out.find("\n      --version             version for plix\n"), std::string::npos);
}

TEST(Root, UnknownCommandIsReportedTwiceWithSuggestions) {
  RunResult result = RunPlix({"cmplete"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Out, "");
  // The whole stream is compared: first the message with "Error: " and the usage hint, then the
  // bare message again.
  EXPECT_EQ(result.Err,
            "Error: unknown command \"cmplete\" for \"plix\"\n\nDid you mean this?\n\tcomplete\n\n"
            "Run 'plix --help' for usage.\n"
            "unknown command \"cmplete\" for \"plix\"\n\nDid you mean this?\n\tcomplete\n\n");

  // Prefix matches count as close; far names get no suggestion part.
  EXPECT_NE(RunPlix({"ver"}).Err.find("Did you mean this?\n\tversion\n"), std::string::npos);
  // Kept as the reference for the same word with "-r ." before it.
  RunResult far = RunPlix({"zzzzzz"});
  EXPECT_EQ(far.Err,
            "Error: unknown command \"zzzzzz\" for \"plix\"\nRun 'plix --help' for usage.\n"
            "unknown command \"zzzzzz\" for \"plix\"\n");
  // A global flag before the word changes nothing.
  EXPECT_EQ(RunPlix({"-r", ".", "zzzzzz"}).Err, far.Err);
}

TEST(Root, UnknownFlagShowsUsageAndRepeatsTheMessage) {
  RunResult result = RunPlix({"version", "--bogus"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Out, "");
  EXPECT_TRUE(result.Err.starts_with("Error: unknown flag: --bogus\nUsage:\n  plix version [flags]\n"));
  // The (default ".") closes the flag list, so only the flags between the two checked ends are
  // left open.
  EXPECT_TRUE(result.Err.ends_with("(default \".\")\n\nunknown flag: --bogus\n")) << result.Err;

  RunResult shorthand = RunPlix({"version", "-x"});
  EXPECT_EQ(shorthand.Status, 1);
  EXPECT_TRUE(shorthand.Err.ends_with("\nunknown shorthand flag: \"x\" in -x\n"));
  // --output is the last argument, so no word is left to be its value.
  RunResult missing = RunPlix({"version", "--output"});
  EXPECT_TRUE(missing.Err.ends_with("\nflag needs an argument: --output\n"));
}

TEST(Root, CommandsIgnoreExtraWordsAndAnyConfigValue) {
  // --config comes after an extra word and is still read as a flag; the empty error stream shows
  // that its path goes unreported.
  RunResult result = RunPlix({"version", "--short", "foo", "--config", "/no/such/file"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_FALSE(result.Out.empty());
  EXPECT_EQ(result.Err, "");
}

TEST(Root, UnknownHelpTopic) {
  RunResult result = RunPlix({"help", "nothing"});
  EXPECT_EQ(result.Status, 0);
  // An unknown topic is reported on the error stream with the root usage, yet the status stays 0.
  EXPECT_TRUE(result.Err.starts_with("Unknown help topic [`nothing`]\nUsage:\n  plix [flags]\n")) << result.Err;
}

}  // namespace
}  // namespace plix::test

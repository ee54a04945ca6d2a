/*
 * Checks the shared run function of parent commands and the text of usage errors on a small
 * command tree. The first two tests run the whole path from Execute to ReportFailure in a child
 * process, since they end in std::exit.
 */
#include "cli/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/check.h"

namespace plix::cli {
namespace {

// A parent "app group" whose help goes to the given stream.
std::unique_ptr<Command> parent(std::shared_ptr<OutStream> out) {
  // Builds app, group and leaf, moving each child into its parent; the caller owns the root and
  // through it the tree.
  auto root = std::make_unique<Command>();
  root->Use = "app";
  auto group = std::make_unique<Command>();
  group->Use = "group";
  group->Short = "Holds things";
  group->Run = NewSubCommandHelpFunc(out);
  auto leaf = std::make_unique<Command>();
  leaf->Use = "leaf";
  leaf->Short = "A leaf";
  leaf->Run = [](Command&, const std::vector<std::string>&) { return Status{}; };
  group->AddCommand(std::move(leaf));
  root->AddCommand(std::move(group));
  return root;
}

TEST(SubCommandHelpFunc, BareParentShowsHelpOnItsStreamAndFails) {
  // EXPECT_EXIT matches its pattern against the child's stderr, so the help has to be sent there
  // to be seen.
  auto out = std::make_shared<FileOutStream>(stderr);
  EXPECT_EXIT(std::exit(ReportFailure(parent(out)->Execute({"group"}))), ::testing::ExitedWithCode(1),
              "^Holds things\n\nUsage:\n  app group \\[flags\\]\n  app group \\[command\\]\n");
}

TEST(SubCommandHelpFunc, UnknownWordsAreAUsageError) {
  // Help would go into this string, so the pattern sees just the reported error, and its final $
  // rules out further output.
  auto out = std::make_shared<StringOutStream>();
  EXPECT_EXIT(std::exit(ReportFailure(parent(out)->Execute({"group", "foo", "bar"}))), ::testing::ExitedWithCode(1),
              "^error: unknown command \"foo bar\"\nUse 'app group --help' to get help and examples on the "
              "command\n$");
}

TEST(UsageErrorf, NamesTheCommandPath) {
  auto root = parent(std::make_shared<StringOutStream>());
  // The reference points into the tree, so root must stay alive while group is used.
  Command& group = *root->Commands().front();
  EXPECT_EQ(UsageErrorf(group, "bad").Text(), "bad\nUse 'app group --help' to get help and examples on the command");
}

}  // namespace
}  // namespace plix::cli

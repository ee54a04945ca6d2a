/*
 * Renders the manual pages of a small command tree and compares their roff text. Tree builds the
 * commands, and each test makes a fresh one, calls GenManTree on the root and looks at the
 * returned pages by position. The first test covers which pages exist and how the root's page
 * begins; the second goes through the sections of the page for "app tool".
 */
#include <gtest/gtest.h>

#include "cli/command.h"

namespace plix::cli {
namespace {

// app > tool (alias t, a hidden flag, roff-special texts) > leaf; and a
// command with neither run function nor sub-commands, which gets no page.
struct Tree {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::string repository, output, secret;
  bool quiet = false;

  Tree() {
    root->Use = "app";
    root->Short = "The app";
    // A persistent flag of the root is inherited by "tool", whose page must list it under GLOBAL
    // OPTIONS and not under OPTIONS.
    root->PersistentFlags().String(&repository, "repository", "r", ".", "Repository path");
    auto tool = std::make_unique<Command>();
    tool->Use = "tool";
    tool->Aliases = {"t"};
    tool->Short = "Does things";
    // Covers the cases of writeProse in one text: a backslash, a line starting with a dot, a
    // paragraph break, and an indented line directly below prose.
    tool->Long = "First line with a \\ backslash.\n.starts with a dot\n\nFor more:\n    https://example.com/x-y";
    tool->Example = "  # run it\n  app tool --quiet";
    tool->Run = [](Command&, const std::vector<std::string>&) { return Status{}; };
    tool->Flags().String(&output, "output", "o", "", "The `format` to write");
    tool->Flags().Bool(&quiet, "quiet", "", false, "Say less");
    tool->Flags().String(&secret, "secret", "", "", "Not for users");
    tool->Flags().MarkHidden("secret");
    auto leaf = std::make_unique<Command>();
    leaf->Use = "leaf";
    leaf->Short = "A leaf";
    leaf->Run = [](Command&, const std::vector<std::string>&) { return Status{}; };
    // AddCommand returns the command just added, so the leaf goes below "tool" and not below the
    // root.
    root->AddCommand(std::move(tool)).AddCommand(std::move(leaf));
    auto empty = std::make_unique<Command>();
    empty->Use = "empty";
    root->AddCommand(std::move(empty));
  }
};

TEST(GenManTree, OnePagePerAvailableCommand) {
  Tree tree;
  auto pages = tree.root->GenManTree({.Source = "app 1.0", .Manual = "app manual"});
  // Four commands exist but "empty" gets no page. The check is fatal because the lines below index
  // into the pages.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].FileName, "app.1");
  EXPECT_EQ(pages[1].FileName, "app-tool.1");
  EXPECT_EQ(pages[2].FileName, "app-tool-leaf.1");
  EXPECT_TRUE(pages[0].Text.starts_with(
      ".TH \"APP\" \"1\" \"\" \"app 1.0\" \"app manual\"\n.nh\n.ad l\n.SH NAME\napp \\- The app\n"));
  EXPECT_NE(pages[0].Text.find(".SH COMMANDS\n.TP\n\\fBapp\\-tool\\fR(1)\nDoes things\n"), std::string::npos);
}

TEST(GenManTree, CommandPageShowsHelpTextsEscapedForRoff) {
  Tree tree;
  // Index 1 is "tool", as a parent's page comes before those of its children.
  std::string page = tree.root->GenManTree({.Source = "app 1.0", .Manual = "app manual"})[1].Text;
  for (const char* part : {
           ".SH NAME\napp\\-tool \\- Does things\n",
           ".SH SYNOPSIS\n.B app tool [flags]\n.br\n.B app tool [command]\n",
           // Filled prose, a request-like line defused, an indented line kept as written.
           ".SH DESCRIPTION\nFirst line with a \\e backslash.\n\\&.starts with a dot\n.PP\nFor more:\n.PP\n"
           ".RS 4\n.nf\nhttps://example.com/x\\-y\n.fi\n.RE\n",
           ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for tool\n"
           ".TP\n\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIformat\\fR\nThe format to write\n"
           ".TP\n\\fB\\-\\-quiet\\fR\nSay less\n",
           ".SH GLOBAL OPTIONS\n.TP\n\\fB\\-r\\fR, \\fB\\-\\-repository\\fR \\fIstring\\fR\n"
           "Repository path (default \".\")\n",
           ".SH ALIASES\ntool, t\n",
           ".SH EXAMPLES\n.RS 4\n.nf\n# run it\napp tool \\-\\-quiet\n.fi\n.RE\n",
           ".SH SEE ALSO\n\\fBapp\\fR(1),\n\\fBapp\\-tool\\-leaf\\fR(1)\n",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part << "\nin:\n" << page;
  // The hidden flag must leave no trace, neither in OPTIONS nor elsewhere on the page.
  EXPECT_EQ(page.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace plix::cli

/*
 * Checks how the command tree resolves words, builds lazy commands, parses flags, reports errors
 * and lays out help. Tree supplies a three-level tree whose Run functions record the command and
 * the arguments they got, with output and error text captured in strings. LazyTree logs each call
 * of a builder, so a test can tell which commands were made. The tables of cases take a new Tree
 * for each entry, because flag values, recorded runs and captured text stay in it.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

namespace plix::cli {
namespace {

// A small tree: root (persistent -r) > tool (alias t; local -o, --quiet, own --repository) > leaf.
struct Tree {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  // The flags write into these members and the Run functions capture this, so a Tree has to stay
  // where it was constructed.
  std::string repository, output, toolRepository;
  bool quiet = false, all = false, patch = false;
  Command* tool = nullptr;
  // Stays null when no Run was called, which is how the error tests show that a refused command
  // line did no work.
  Command* ran = nullptr;
  std::vector<std::string> ranArgs;
  std::shared_ptr<StringOutStream> out = std::make_shared<StringOutStream>();
  std::shared_ptr<StringOutStream> err = std::make_shared<StringOutStream>();

  Tree() {
    root->Use = "app";
    root->Run = [this](Command& c, const std::vector<std::string>& a) { return record(c, a); };
    root->PersistentFlags().String(&repository, "repository", "r", ".", "Repository path.");
    auto child = std::make_unique<Command>();
    child->Use = "tool";
    child->Aliases = {"t"};
    child->Short = "Does things";
    child->Run = [this](Command& c, const std::vector<std::string>& a) { return record(c, a); };
    child->Flags().String(&output, "output", "o", "", "Output format");
    child->Flags().Bool(&quiet, "quiet", "q", false, "Say less");
    child->Flags().Bool(&all, "all", "a", false, "All");
    child->Flags().Bool(&patch, "patch", "p", false, "Patch");
    // The reference stays good after further additions, since the parent owns its children through
    // pointers.
    tool = &root->AddCommand(std::move(child));
    auto leaf = std::make_unique<Command>();
    leaf->Use = "leaf";
    leaf->Short = "A leaf";
    leaf->Run = [this](Command& c, const std::vector<std::string>& a) { return record(c, a); };
    tool->AddCommand(std::move(leaf));
    // Set on the root alone: the sub-commands find both streams by walking up through their
    // parents.
    root->SetOut(out);
    root->SetErr(err);
  }
  Status record(Command& c, const std::vector<std::string>& a) {
    ran = &c;
    ranArgs = a;
    return {};
  }
};

// Calls Find without Execute, so no help command or help flag exists here. In {"-r", "x"} the only
// other word is the flag's value, which leaves the root. In {"tool", "-q", "leaf"} the word "leaf"
// is found because "tool" knows "-q" as a boolean.
TEST(Find, ResolvesNamesAliasesAndSkipsFlagValues) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {{}, "app"},
      {{"tool"}, "app tool"},
      {{"t", "leaf"}, "app tool leaf"},
      {{"-r", "tool", "tool"}, "app tool"},  // "tool" after -r is its value
      {{"--repository=x", "tool", "x"}, "app tool"},
      {{"-r", "x"}, "app"},
      {{"tool", "-q", "leaf"}, "app tool leaf"},
  };
  for (const auto& c : cases) {
    Tree tree;
    auto found = tree.root->Find(c.args);
    ASSERT_TRUE(found) << c.path;
    EXPECT_EQ(found->Cmd->CommandPath(), c.path);
  }
  Tree tree;
  EXPECT_TRUE(tree.root->Find({"tool", "unknown"}));  // only the root refuses words
  // "tol" is close enough to "tool" to bring a suggestion, while "zzzzz" below is close to nothing
  // and gets the bare message.
  auto unknown = tree.root->Find({"tol"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "unknown command \"tol\" for \"app\"\n\nDid you mean this?\n\ttool\n");
  EXPECT_EQ(tree.root->Find({"zzzzz"}).error().Text(), "unknown command \"zzzzz\" for \"app\"");
}

// Root "app" with a lazy "tool" (alias t), an eager "zeta", and a lazy "odd"
// whose builder makes a command without the alias "o" it was added with.
struct LazyTree {
  // Names in the order their builders ran; the eager "zeta" never appears here.
  std::vector<std::string> builds;
  std::unique_ptr<Command> root = std::make_unique<Command>();

  LazyTree() {
    root->Use = "app";
    root->AddLazyCommand("tool", {"t"}, builder("tool", {"t"}));
    root->AddCommand(make("zeta", {}));
    root->AddLazyCommand("odd", {"o"}, builder("odd", {}));
  }
  static std::unique_ptr<Command> make(const std::string& name, const std::vector<std::string>& aliases) {
    auto command = std::make_unique<Command>();
    command->Use = name;
    command->Aliases = aliases;
    // A Run is needed even though it does nothing: without one the command would not count as
    // available and could not be suggested.
    command->Run = [](Command&, const std::vector<std::string>&) { return Status{}; };
    return command;
  }
  Command::Builder builder(const std::string& name, const std::vector<std::string>& aliases) {
    // Copies the name and the aliases, because the builder runs long after the references passed
    // in are gone.
    return [this, name, aliases] {
      builds.push_back(name);
      return make(name, aliases);
    };
  }
};

TEST(AddLazyCommand, FindBuildsOnlyTheCommandsOnThePath) {
  LazyTree tree;
  // Matches by the alias on the placeholder, before anything is built. "x" names no child of
  // "tool" and remains as its argument.
  auto found = tree.root->Find({"t", "x"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Cmd->CommandPath(), "app tool");
  EXPECT_EQ(found->Args, std::vector<std::string>{"x"});
  // The same address shows that the second search returned the command already in the slot and did
  // not build another.
  EXPECT_EQ(tree.root->Find({"tool"})->Cmd, found->Cmd);  // built once
  EXPECT_EQ(tree.root->Find({"zeta"})->Cmd->CommandPath(), "app zeta");
  // The searches so far passed the "odd" placeholder without building it.
  EXPECT_EQ(tree.builds, std::vector<std::string>{"tool"});

  // Only words the built command carries name it.
  EXPECT_EQ(tree.root->Find({"o"}).error().Text(), "unknown command \"o\" for \"app\"\n\nDid you mean this?\n\todd\n");
  // The search for "o" above matched the placeholder and built the command, which lacks that alias
  // and was refused. Its real name still finds it.
  EXPECT_EQ(tree.root->Find({"odd"})->Cmd->CommandPath(), "app odd");
}

TEST(AddLazyCommand, ListingBuildsEveryCommandInTheOrderAdded) {
  LazyTree tree;
  std::vector<std::string> names;
  // The paths begin with "app" only if each built command was given the parent of the placeholder
  // it replaced.
  for (const auto& child : tree.root->Commands()) names.push_back(child->CommandPath());
  EXPECT_EQ(names, (std::vector<std::string>{"app tool", "app zeta", "app odd"}));
  EXPECT_EQ(tree.builds, (std::vector<std::string>{"tool", "odd"}));
}

// Covers the ways to write a value: after "=", attached to the letter, or as the next word, even
// one like "-q". It also covers several letters in one word, the last of two settings winning, a
// lone "-" as an argument, and words after "--" left unparsed.
TEST(Execute, ParsesFlagSyntax) {
  struct Case {
    std::vector<std::string> args;
    std::string output, repository;
    bool quiet, all, patch;
    std::vector<std::string> rest;
  } cases[] = {
      {{"tool", "--output=json"}, "json", ".", false, false, false, {}},
      {{"tool", "--output", "json", "x"}, "json", ".", false, false, false, {"x"}},
      {{"tool", "-ojson"}, "json", ".", false, false, false, {}},
      {{"tool", "-o", "-q"}, "-q", ".", false, false, false, {}},
      {{"tool", "-o=json"}, "json", ".", false, false, false, {}},
      {{"tool", "-ap", "-r", "dir"}, "", "dir", false, true, true, {}},
      {{"tool", "-apq"}, "", ".", true, true, true, {}},
      {{"tool", "--quiet=false", "-q=true"}, "", ".", true, false, false, {}},
      {{"tool", "--", "-q", "--output"}, "", ".", false, false, false, {"-q", "--output"}},
      {{"tool", "a", "-", "b"}, "", ".", false, false, false, {"a", "-", "b"}},
  };
  for (const auto& c : cases) {
    Tree tree;
    ASSERT_TRUE(tree.root->Execute(c.args)) << c.args.back() << tree.err->Text();
    // Each case names "tool", so a flag value or argument mistaken for a command would show up
    // here.
    EXPECT_EQ(tree.ran, tree.tool);
    EXPECT_EQ(tree.output, c.output);
    // "." is the default, so it also shows that the root's flag was left alone. Only the case with
    // "-r dir" changes it, from behind the sub-command's word.
    EXPECT_EQ(tree.repository, c.repository);
    EXPECT_EQ(tree.quiet, c.quiet);
    EXPECT_EQ(tree.all, c.all);
    EXPECT_EQ(tree.patch, c.patch);
    EXPECT_EQ(tree.ranArgs, c.rest);
  }
}

// Covers an unknown name, an unknown letter alone and behind a valid one, a missing value in both
// forms, and a value the flag itself refuses.
TEST(Execute, ReportsFlagErrorsWithUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"tool", "--nope"}, "unknown flag: --nope"},
      {{"tool", "-x"}, "unknown shorthand flag: \"x\" in -x"},
      {{"tool", "-qx"}, "unknown shorthand flag: \"x\" in -qx"},
      {{"tool", "--output"}, "flag needs an argument: --output"},
      {{"tool", "-o"}, "flag needs an argument: \"o\" in -o"},
      {{"tool", "--quiet=maybe"}, "invalid argument \"maybe\" for \"-q, --quiet\" flag: not a boolean value"},
  };
  for (const auto& c : cases) {
    Tree tree;
    auto status = tree.root->Execute(c.args);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), c.message);
    // The returned error carries the plain message, without the "Error: " prefix that is printed,
    // and is marked as already reported.
    EXPECT_TRUE(IsUsageError(status.error()));
    EXPECT_EQ(tree.ran, nullptr);
    EXPECT_TRUE(tree.err->Text().starts_with("Error: " + c.message + "\n")) << tree.err->Text();
    // The usage lands in the output text, not the error text, because OutOrStderr prefers an
    // output stream that has been set.
    EXPECT_NE(tree.out->Text().find("Usage:\n  app tool [flags]"), std::string::npos);
  }
}

TEST(Execute, LocalFlagShadowsInheritedOne) {
  Tree tree;
  // Same name as the root's flag but no shorthand, so the test can tell hiding by name from hiding
  // by letter.
  tree.tool->Flags().String(&tree.toolRepository, "repository", "", "", "Own repository.");
  ASSERT_TRUE(tree.root->Execute({"tool", "--repository", "mine"}));
  EXPECT_EQ(tree.toolRepository, "mine");
  EXPECT_EQ(tree.repository, ".");
  // The inherited flag is gone in that command, shorthand included.
  EXPECT_EQ(tree.root->Execute({"tool", "-r", "theirs"}).error().Text(), "unknown shorthand flag: \"r\" in -r");
  // The refused "-r" must not have reached the root's flag behind the command's back.
  EXPECT_EQ(tree.repository, ".");
}

// With "-r" meaning "repository" on the root and "remote" on "tool", the position decides. In
// {"-r", "x", "tool", "-r", "y"} the first belongs to the root and the second to "tool". "-rtool"
// carries its value, so the next "tool" is still the command.
TEST(Execute, GlobalFlagsBeforeASubCommandsWordKeepTheirMeaning) {
  struct Case {
    std::vector<std::string> args;
    std::string repository, remote;
  } cases[] = {
      {{"-r", "x", "tool"}, "x", ""},
      {{"tool", "-r", "y"}, ".", "y"},
      {{"-r", "x", "tool", "-r", "y"}, "x", "y"},
      {{"--repository", "x", "t", "--remote=y"}, "x", "y"},
      {{"-r", "x", "tool", "leaf"}, "x", ""},
      {{"tool", "leaf", "-r", "z"}, "z", ""},  // the leaf does not have the tool's own flags
      {{"-rtool", "tool"}, "tool", ""},
  };
  for (const Case& c : cases) {
    Tree tree;
    std::string remote;
    // Takes the letter of the root's flag but not its name, so the root's flag stays usable as
    // "--repository" after "tool".
    tree.tool->Flags().String(&remote, "remote", "r", "", "Remote.");
    ASSERT_TRUE(tree.root->Execute(c.args)) << testing::PrintToString(c.args);
    EXPECT_EQ(tree.repository, c.repository) << testing::PrintToString(c.args);
    EXPECT_EQ(remote, c.remote) << testing::PrintToString(c.args);
  }
  // The help shows the global flag without the shorthand that means the tool's own flag there.
  Tree tree;
  std::string remote;
  tree.tool->Flags().String(&remote, "remote", "r", "", "Remote.");
  ASSERT_TRUE(tree.root->Execute({"tool", "--help"}));
  // The gap before "--repository" is where "-r, " would stand, so the column stays aligned
  // although the letter is left out.
  EXPECT_NE(tree.out->Text().find("Global Flags:\n      --repository string   Repository path."), std::string::npos)
      << tree.out->Text();
  EXPECT_NE(tree.out->Text().find("  -r, --remote string"), std::string::npos) << tree.out->Text();
}

TEST(Help, LayoutOfParentAndLeaf) {
  Tree tree;
  tree.root->Long = "The app.";
  tree.tool->Example = "  app tool";
  // Hides a flag that still parses, to show that help leaves it out of the list.
  tree.tool->Flags().MarkHidden("patch");
  ASSERT_TRUE(tree.root->Execute({"--help"}));
  // "help" is listed although it does not count as an available command, and both names are padded
  // to 11 characters plus a space. The "-h" line comes from the flag that Execute adds.
  EXPECT_EQ(tree.out->Text(),
            "The app.\n\n"
            "Usage:\n  app [flags]\n  app [command]\n\n"
            "Available Commands:\n"
            "  help        Help about any command\n"
            "  tool        Does things\n\n"
            "Flags:\n"
            "  -h, --help                help for app\n"
            "  -r, --repository string   Repository path. (default \".\")\n\n"
            "Use \"app [command] --help\" for more information about a command.\n");
  // A second tree, because the captured output of the first already holds the root's help.
  Tree leaf;
  leaf.tool->Example = "  app tool";
  leaf.tool->Flags().MarkHidden("patch");
  ASSERT_TRUE(leaf.root->Execute({"help", "t"}));
  // With no Long text the Short one opens the page. The name leads the alias list although the
  // topic was asked for as "t". No "help" entry appears, since that command is added only where
  // Execute starts.
  EXPECT_EQ(leaf.out->Text(),
            "Does things\n\n"
            "Usage:\n  app tool [flags]\n  app tool [command]\n\n"
            "Aliases:\n  tool, t\n\n"
            "Examples:\n  app tool\n\n"
            "Available Commands:\n  leaf        A leaf\n\n"
            "Flags:\n"
            "  -a, --all             All\n"
            "  -h, --help            help for tool\n"
            "  -o, --output string   Output format\n"
            "  -q, --quiet           Say less\n\n"
            "Global Flags:\n"
            "  -r, --repository string   Repository path. (default \".\")\n\n"
            "Use \"app tool [command] --help\" for more information about a command.\n");
}

TEST(ExactValidArgs, CountAndMembership) {
  Tree tree;
  // One tree serves all the calls below. Repeated runs do not add the help command or the help
  // flag again.
  tree.tool->ValidArgs = {"bash", "zsh"};
  tree.tool->Args = ExactValidArgs(1);
  EXPECT_EQ(tree.root->Execute({"tool"}).error().Text(), "accepts 1 arg(s), received 0");
  // Both words are valid, so only the count can be what is refused.
  EXPECT_EQ(tree.root->Execute({"tool", "bash", "zsh"}).error().Text(), "accepts 1 arg(s), received 2");
  // "fish" names no child of "tool", so it stays an argument and the rule rejects it. No
  // suggestion follows, as "leaf" is not close to it.
  EXPECT_EQ(tree.root->Execute({"tool", "fish"}).error().Text(), "invalid argument \"fish\" for \"app tool\"");
  EXPECT_TRUE(tree.root->Execute({"tool", "zsh"}));
  // Reads what the last successful run recorded; the refused ones before it never reached Run.
  EXPECT_EQ(tree.ranArgs, std::vector<std::string>{"zsh"});
}

}  // namespace
}  // namespace plix::cli

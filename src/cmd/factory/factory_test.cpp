/*
 * Checks how the factory's global flags and its configuration lookup behave inside a real command
 * run. Both groups of tests build a small command tree whose child runs a function supplied by the
 * test; that function records what it sees, and the expectations are checked after Execute
 * returns.
 */
#include "cmd/factory/factory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plix::cmd {
namespace {

// A root with the global flags and one child "run" with a flag of its own,
// whose run function is body.
struct tree {
  // The type is written with cmd:: because the member takes over the plain name Factory inside
  // this struct.
  std::shared_ptr<cmd::Factory> Factory = std::make_shared<cmd::Factory>(IOStreams{});
  std::unique_ptr<cli::Command> Root = std::make_unique<cli::Command>();
  std::string Own;

  explicit tree(cli::Command::RunFunc body) {
    Root->Use = "plix";
    // Bound to the root's persistent flags, so the child inherits them and accepts them after its
    // own name too.
    Factory->AddGlobalFlags(Root->PersistentFlags());
    auto child = std::make_unique<cli::Command>();
    child->Use = "run";
    child->Run = std::move(body);
    // The flag writes into this object's Own, so a tree has to stay in place while its command
    // runs.
    child->Flags().String(&Own, "own", "", "", "a flag of the child's own");
    Root->AddCommand(std::move(child));
  }
};

TEST(FlagGiven, SeesTheCommandsOwnAndInheritedFlagsGivenOnTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool config, repository, own;
  } cases[] = {
      {{"run"}, false, false, false},
      {{"--config", "c.yaml", "run"}, true, false, false},
      {{"run", "-r", "repo", "--own=x"}, false, true, true},
      {{"-c", "c.yaml", "run", "--repository", "."}, true, true, false},  // the default value, but given
  };
  for (const Case& c : cases) {
    // Empty until the body runs, which tells a body that never ran from one that saw no flags.
    std::optional<std::array<bool, 4>> got;
    tree t([&](cli::Command& self, const std::vector<std::string>&) {
      got = {FlagGiven(self, "config"), FlagGiven(self, "repository"), FlagGiven(self, "own"),
             FlagGiven(self, "unknown")};
      return Status{};
    });
    ASSERT_TRUE(t.Root->Execute(c.args)) << c.args.size();
    ASSERT_TRUE(got) << c.args.size();
    // The parentheses keep the commas within the braces from splitting the macro's arguments.
    EXPECT_EQ(*got, (std::array<bool, 4>{c.config, c.repository, c.own, false})) << c.args.size();
  }
}

class FactoryConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "factory.XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer it is given, so templ holds the real folder
    // name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// The file is looked up once per run: what the first command to ask found
// stands, even when the folder changes afterwards.
TEST_F(FactoryConfigTest, LoadsTheFileOnceOnFirstUse) {
  const std::string given = (dir_ / "given.yaml").string();
  std::vector<Result<std::optional<config::File>>> got;
  // The body needs the factory that the tree itself creates, so it captures this pointer by
  // reference; it is set after the tree is built and before Execute.
  std::shared_ptr<Factory> factory;
  tree t([&](cli::Command& self, const std::vector<std::string>&) {
    got.push_back(factory->Config(self, dir_.string()));
    // The file appears between the two calls, and the temporary stream closes it at the end of
    // this statement. A second lookup would therefore find it; the same error twice shows that the
    // first result was kept.
    std::ofstream(given) << "commit:\n  scopes: [api]\n";
    got.push_back(factory->Config(self, dir_.string()));
    return Status{};
  });
  factory = t.Factory;
  ASSERT_TRUE(t.Root->Execute({"--config", given, "run"}));
  ASSERT_EQ(got.size(), 2u);
  for (const auto& file : got) {
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().Text(), "cannot read the configuration file " + given + ": No such file or directory");
  }
}

TEST_F(FactoryConfigTest, WithoutTheFlagLooksInTheRepositoryAndFindsNothing) {
  // The outer optional tells whether the body ran, the Result whether the lookup succeeded, and
  // the inner optional whether there was a file.
  std::optional<Result<std::optional<config::File>>> got;
  std::shared_ptr<Factory> factory;
  // --config keeps its default text, which names no file: it is not used.
  tree t([&](cli::Command& self, const std::vector<std::string>&) {
    got = factory->Config(self, dir_.string());
    return Status{};
  });
  factory = t.Factory;
  ASSERT_TRUE(t.Root->Execute({"run"}));
  ASSERT_TRUE(got && *got) << got->error().Text();
  // Finding no file is a success with an empty value, not an error.
  EXPECT_FALSE(got->value().has_value());
  EXPECT_EQ(factory->ConfigPath, ".plix.yaml in repository path");
  EXPECT_EQ(factory->Repository, ".");
}

}  // namespace
}  // namespace plix::cmd

/*
 * Checks how a command line is matched to an extension program and how that program is found on
 * PATH. The first two tests drive HandleExtensionCommand through a fake that only records its
 * calls, so nothing is started. The last one runs the real PrefixExtensionHandler on scripts in a
 * temporary folder.
 */
#include "cmd/handlers/extension.h"

#include <gtest/gtest.h>

#include <set>

#include "support/run.h"

namespace plix::cmd {
namespace {

// Knows a fixed set of executables and records what would have been started.
class FakeHandler : public ExtensionHandler {
 public:
  explicit FakeHandler(std::set<std::string> known) : known_(std::move(known)) {}
  std::pair<std::string, bool> Lookup(const std::string& name) override {
    // Recorded before the check, so misses appear in looked too.
    looked.push_back(name);
    if (known_.count(name)) return {"/bin/plix-" + name, true};
    return {"", false};
  }
  Status Execute(const std::string& path, const std::vector<std::string>& argv,
                 const std::vector<std::string>&) override {
    executed = path;
    this->argv = argv;
    return {};
  }
  std::vector<std::string> looked;
  std::string executed;
  std::vector<std::string> argv;

 private:
  std::set<std::string> known_;
};

TEST(HandleExtensionCommand, LongestNameFirstWithUnderscoredWords) {
  FakeHandler handler({"foo"});
  // The words before --x are joined for the first try, with the dash inside bar-baz made an
  // underscore; foo alone is tried after that misses. The argv keeps bar-baz as typed.
  ASSERT_TRUE(HandleExtensionCommand(handler, {"foo", "bar-baz", "--x", "1", "qux"}));
  EXPECT_EQ(handler.looked, (std::vector<std::string>{"foo-bar_baz", "foo"}));
  EXPECT_EQ(handler.argv, (std::vector<std::string>{"/bin/plix-foo", "bar-baz", "--x", "1", "qux"}));
}

TEST(HandleExtensionCommand, LeadingFlagStopsTheLookup) {
  FakeHandler handler({"foo"});
  ASSERT_TRUE(HandleExtensionCommand(handler, {"-r", ".", "foo"}));
  EXPECT_TRUE(handler.looked.empty());
  EXPECT_TRUE(handler.executed.empty());
}

TEST(PrefixExtensionHandler, EarlierPrefixWinsAndNonExecutablesAreSkipped) {
  test::TempDir dir;
  test::WriteScript(dir / "b-tool", "#!/bin/sh\n");
  test::WriteScript(dir / "a-tool", "#!/bin/sh\n");
  dir.Write("a-plain", "not executable");
  test::WriteScript(dir / "b-plain", "#!/bin/sh\n");
  std::string saved = getenv("PATH");
  // PATH belongs to the whole process, so it is put back before the expectations run.
  setenv("PATH", dir.Path().c_str(), 1);
  PrefixExtensionHandler handler({"a", "b"});
  auto tool = handler.Lookup("tool");
  auto plain = handler.Lookup("plain");
  auto none = handler.Lookup("none");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(tool, std::make_pair((dir / "a-tool").string(), true));
  EXPECT_EQ(plain, std::make_pair((dir / "b-plain").string(), true));
  EXPECT_EQ(none, std::make_pair(std::string(), false));
}

}  // namespace
}  // namespace plix::cmd

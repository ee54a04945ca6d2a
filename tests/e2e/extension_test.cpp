/*
 * Checks how plix hands an unknown command to a program named plix-<words> on the PATH. The
 * Extensions fixture writes small shell scripts that print how they were called, and its run
 * method puts their folder first on the PATH and gives a known variable and standard input. One
 * output line thus shows which program was chosen, with which arguments, and that environment and
 * input passed through. The last test builds its own PATH values, to show that the working folder
 * is not searched.
 */
#include <gtest/gtest.h>

#include "support/run.h"

namespace plix::test {
namespace {

// A PATH with recording extensions: each prints its name, arguments, a
// variable from the environment and what it reads on standard input.
class Extensions : public ::testing::Test {
 protected:
  void add(const std::string& name) {
    // The name is written into the script as text and $0 is printed beside it, so the output gives
    // both the extension chosen and the path it was started by. Status 7 is unlikely to come from
    // plix itself.
    WriteScript(dir / name, "#!/bin/sh\nprintf '%s|' \"" + name +
                                "\" \"$0\" \"$@\"\necho \"env=$PLIX_TEST_VALUE\"\n"
                                "cat\necho to-stderr >&2\nexit 7\n");
  }
  RunResult run(const std::vector<std::string>& args) {
    RunOptions options;
    // The system folders stay on the PATH because the scripts call cat.
    options.Env["PATH"] = dir.Path().string() + ":/usr/bin:/bin";
    options.Env["PLIX_TEST_VALUE"] = "inherited";
    options.Stdin = "from-stdin\n";
    return RunPlix(args, options);
  }
  TempDir dir;
};

TEST_F(Extensions, LongestNameWinsAndGetsTheRest) {
  add("plix-foo");
  add("plix-foo-bar");
  std::string foo = (dir / "plix-foo").string(), fooBar = (dir / "plix-foo-bar").string();

  // Both scripts match here; "foo bar" takes the longer name, and no argument is left to pass on.
  RunResult both = run({"foo", "bar"});
  EXPECT_EQ(both.Status, 7);  // the process became the extension
  EXPECT_EQ(both.Out, "plix-foo-bar|" + fooBar + "|env=inherited\nfrom-stdin\n");
  EXPECT_EQ(both.Err, "to-stderr\n");

  RunResult rest = run({"foo", "baz", "--x", "1", "qux"});
  EXPECT_EQ(rest.Out, "plix-foo|" + foo + "|baz|--x|1|qux|env=inherited\nfrom-stdin\n");
  RunResult flag = run({"foo", "--bar"});
  EXPECT_EQ(flag.Out, "plix-foo|" + foo + "|--bar|env=inherited\nfrom-stdin\n");
}

TEST_F(Extensions, DashesInsideWordsBecomeUnderscores) {
  add("plix-foo-bar");
  // The program plix-foo-bar belongs to the two words "foo bar", so the single word "foo-bar" must
  // not find it.
  RunResult dashed = run({"foo-bar"});
  EXPECT_EQ(dashed.Status, 1);
  EXPECT_NE(dashed.Err.find("unknown command \"foo-bar\" for \"plix\""), std::string::npos);
  add("plix-foo_bar");
  // Only the command word is rewritten; the argument x-y keeps its dash.
  EXPECT_EQ(run({"foo-bar", "x-y"}).Out,
            "plix-foo_bar|" + (dir / "plix-foo_bar").string() + "|x-y|env=inherited\nfrom-stdin\n");
}

TEST_F(Extensions, LeadingFlagStopsTheLookupAndBuiltInsWin) {
  add("plix-foo");
  add("plix-version");
  add("plix-cm");
  // The lookup needs the command as the first argument. With -r in front, plix-foo is not tried
  // although it exists.
  RunResult flagged = run({"-r", ".", "foo"});
  EXPECT_EQ(flagged.Status, 1);
  EXPECT_EQ(flagged.Out, "");
  EXPECT_NE(flagged.Err.find("unknown command \"foo\" for \"plix\""), std::string::npos);
  RunResult builtIn = run({"version", "--short"});
  EXPECT_EQ(builtIn.Status, 0);
  EXPECT_EQ(builtIn.Out.find("plix-version"), std::string::npos);
}

TEST_F(Extensions, HelpGoesToAnExtensionWhenOneExists) {
  // Run before plix-help exists, to show that the built-in help answers until then.
  RunResult builtIn = run({"help"});
  EXPECT_EQ(builtIn.Status, 0);
  add("plix-help");
  EXPECT_TRUE(run({"help"}).Out.starts_with("plix-help|"));
}

TEST_F(Extensions, UnstartableExtensionFailsWithTheSystemError) {
  // The file may be executed but has no #! line and is no binary, so the system refuses it with
  // "Exec format error". The expected text shows that it is not passed to a shell instead.
  dir.Write("plix-broken", "not a program\n", std::filesystem::perms(0755));
  RunResult result = run({"broken"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "cannot start " + (dir / "plix-broken").string() + ": Exec format error\n");
}

// Programs in the working folder are reachable only through an empty or
// relative PATH entry, or through a command name holding a path: none is run.
TEST(ExtensionLookup, NeverRunsProgramsFromTheWorkingFolder) {
  TempDir work;
  // The last two names hold a slash: joining "plix-" with the command "sub/tool" gives a path into
  // the folder plix-sub, and "../x" one into a folder named "plix-..".
  for (const char* name : {"plix-deploy", "plix-sub/tool", "plix-../x"}) {
    WriteScript(work / name, "#!/bin/sh\necho ran " + std::string(name) + "\n");
  }
  // An empty PATH entry, before the first colon or after the last, means the working folder, just
  // as "." does. The last two cases have an ordinary PATH and put the path into the command name.
  struct Case {
    std::string path;
    std::vector<std::string> args;
  } cases[] = {
      {"/usr/bin:/bin:", {"deploy"}},  {":/usr/bin:/bin", {"deploy"}}, {".:/usr/bin:/bin", {"deploy"}},
      {"/usr/bin:/bin", {"sub/tool"}}, {"/usr/bin:/bin", {"../x"}},
  };
  for (const auto& c : cases) {
    RunOptions options{.Dir = work.Path(), .Env = {{"PATH", c.path}}};
    RunResult result = RunPlix(c.args, options);
    EXPECT_EQ(result.Status, 1) << c.path << " " << c.args[0];
    // A program that ran would have printed "ran" and its name.
    EXPECT_EQ(result.Out, "") << c.path << " " << c.args[0];
    EXPECT_NE(result.Err.find("unknown command \"" + c.args[0] + "\" for \"plix\""), std::string::npos) << result.Err;
  }
}

}  // namespace
}  // namespace plix::test

// scripts/package builds the Debian package of this build folder; its control
// fields and contents are checked with dpkg-deb and its policy with lintian.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// The build runs once for the whole suite. SetUpTestSuite leaves the package path in the static
// deb_, which the tests only read, so they can run in any order.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The script gets no arguments and learns the build folder from PLIX_BUILD_DIR. Packing may
    // take up to 600 seconds.
    RunResult result = test::Run(PLIX_SOURCE_DIR "/scripts/package", {},
                                 {.Env = {{"PLIX_BUILD_DIR", PLIX_BUILD_DIR}}, .Timeout = std::chrono::seconds(600)});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The path is the first line of the script's output. Without a newline, find gives npos and
    // substr keeps the whole output.
    deb_ = result.Out.substr(0, result.Out.find('\n'));
  }
  // The output keeps its final newline, which is why the expected values below end in "\n".
  static std::string field(const std::string& name) { return Sh("dpkg-deb --field '" + deb_ + "' " + name); }

  static std::string deb_;
};

std::string PackageTest::deb_;

TEST_F(PackageTest, ControlFields) {
  // MatchesRegex has to match the whole path, so only one lower-case word such as amd64 may stand
  // between the version and ".deb".
  EXPECT_THAT(deb_, MatchesRegex(PLIX_BUILD_DIR "/plix_" PLIX_PROJECT_VERSION "_[a-z0-9]+\\.deb"));
  EXPECT_EQ(field("Package"), "plix\n");
  EXPECT_EQ(field("Version"), PLIX_PROJECT_VERSION "\n");
  EXPECT_EQ(field("Maintainer"), "Corvane engineering team <engineering@corvane.com>\n");
  EXPECT_EQ(field("Recommends"), "git, chromium\n");
  // Dependencies come from the libraries the program and its modules link
  // (libgit2, with its HTTP parser, is linked in).
  std::string depends = field("Depends");
  // "libre2-" stops before the number in the package name, so a different library version still
  // matches.
  for (const char* library : {"libc6", "libstdc++6", "zlib1g", "libcurl4", "libre2-", "libpugixml1v5", "libyaml-cpp"})
    EXPECT_THAT(depends, HasSubstr(library));
  EXPECT_THAT(depends, Not(HasSubstr("libhttp-parser")));
  // A control file's description is a synopsis line followed by continuation lines that start with
  // a space. At least one of those is required.
  EXPECT_THAT(field("Description"), MatchesRegex("[^\n]+\n( [^\n]+\n)+"));
}

TEST_F(PackageTest, Contents) {
  std::string contents = Sh("dpkg-deb --contents '" + deb_ + "'");
  // The leading space and the closing newline pin the whole path, so "./usr/bin/plix-old" would
  // not count as "./usr/bin/plix".
  for (const char* file : {" ./usr/bin/plix\n", " ./usr/lib/plix/libplix_release.so\n",
                           " ./usr/lib/plix/libplix_login.so\n", " ./usr/lib/plix/libplix_config.so\n",
                           " ./usr/lib/plix/libplix_publish.so\n", " ./usr/share/bash-completion/completions/plix\n",
                           " ./usr/share/zsh/vendor-completions/_plix\n", " ./usr/share/man/man1/plix.1.gz\n",
                           " ./usr/share/man/man1/plix-release-changelog.1.gz\n", " ./usr/share/doc/plix/README.md\n",
                           " ./usr/share/doc/plix/copyright\n", " ./usr/share/doc/plix/changelog.gz\n"})
    EXPECT_THAT(contents, HasSubstr(file));
  EXPECT_THAT(contents, Not(HasSubstr("./usr/bin/libplix")));
  EXPECT_THAT(contents, Not(HasSubstr("site-functions")));
}

// Installed by dpkg into a folder of its own (with its own package database,
// so the machine's stays untouched) and run from usr/ there, then removed.
TEST_F(PackageTest, InstallsRunsFromUsrAndRemoves) {
  TempDir root;
  const std::string admin = (root / "var/lib/dpkg").string();
  // dpkg expects these folders and the status file in its admin directory. An empty status file
  // means that no package is installed yet.
  std::filesystem::create_directories(admin + "/updates");
  std::filesystem::create_directories(admin + "/info");
  root.Write("var/lib/dpkg/status", "");
  // The empty database knows none of the dependencies, so --force-depends is needed for the
  // install to go through. --force-script-chrootless runs maintainer scripts without a chroot into
  // the folder.
  const std::vector<std::string> dpkg = {"--instdir=" + root.Path().string(), "--admindir=" + admin, "--force-depends",
                                         "--force-script-chrootless", "--log=/dev/null"};
  auto withDpkg = [&](std::vector<std::string> args) {
    args.insert(args.begin(), dpkg.begin(), dpkg.end());
    return test::Run("dpkg", args, {.Timeout = std::chrono::seconds(120)});
  };
  RunResult installed = withDpkg({"--install", deb_});
  ASSERT_EQ(installed.Status, 0) << installed.Out << installed.Err;
  // This format has no newline at its end, so the expected text has none either.
  EXPECT_EQ(Sh("dpkg-query --admindir=" + admin + " --show --showformat='${Status} ${Version}' plix"),
            "install ok installed " PLIX_PROJECT_VERSION);

  const std::string plix = (root / "usr/bin/plix").string();
  RunResult version = test::Run(plix, {"version"});
  EXPECT_EQ(version.Status, 0) << version.Err;
  EXPECT_THAT(version.Out, HasSubstr(PLIX_PROJECT_VERSION));
  // A command of a module: it loads from usr/lib/plix of the installed tree.
  TempDir repo;
  Sh("git init -q -b master && git commit -q --allow-empty -m 'feat: start'", {.Dir = repo.Path(), .Env = GitEnv()});
  RunResult next = test::Run(plix, {"release", "version"}, {.Dir = repo.Path(), .Env = GitEnv()});
  EXPECT_EQ(next.Status, 0) << next.Err;
  EXPECT_EQ(next.Out, "v0.1.0\n");

  RunResult removed = withDpkg({"--remove", "plix"});
  ASSERT_EQ(removed.Status, 0) << removed.Out << removed.Err;
  EXPECT_FALSE(std::filesystem::exists(plix));
  // dpkg leaves a folder in place while it still holds files, so this also shows that no module
  // stayed behind.
  EXPECT_FALSE(std::filesystem::exists(root / "usr/lib/plix"));
}

TEST_F(PackageTest, LintianFindsNoErrors) {
  // With --fail-on error, warnings alone leave the exit status at 0.
  RunResult lintian = test::Run("lintian", {"--fail-on", "error", deb_}, {.Timeout = std::chrono::seconds(300)});
  EXPECT_EQ(lintian.Status, 0) << lintian.Out << lintian.Err;
  EXPECT_THAT(lintian.Out, Not(HasSubstr("E: ")));
}

}  // namespace
}  // namespace plix::test

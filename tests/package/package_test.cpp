// scripts/package builds the Debian package of this build folder; its control
// fields and contents are checked with dpkg-deb and its policy with lintian.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"

namespace plix::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunResult result = test::Run(PLIX_SOURCE_DIR "/scripts/package", {},
                                 {.Env = {{"PLIX_BUILD_DIR", PLIX_BUILD_DIR}}, .Timeout = std::chrono::seconds(600)});
    ASSERT_EQ(result.Status, 0) << result.Err;
    deb_ = result.Out.substr(0, result.Out.find('\n'));
  }
  static std::string field(const std::string& name) { return Sh("dpkg-deb --field '" + deb_ + "' " + name); }

  static std::string deb_;
};

std::string PackageTest::deb_;

TEST_F(PackageTest, ControlFields) {
  EXPECT_THAT(deb_, MatchesRegex(PLIX_BUILD_DIR "/plix_" PLIX_PROJECT_VERSION "_[a-z0-9]+\\.deb"));
  EXPECT_EQ(field("Package"), "plix\n");
  EXPECT_EQ(field("Version"), PLIX_PROJECT_VERSION "\n");
  EXPECT_EQ(field("Maintainer"), "Corvane engineering team <engineering@corvane.com>\n");
  EXPECT_EQ(field("Recommends"), "git, chromium\n");
  // Dependencies come from the libraries the program and its modules link.
  std::string depends = field("Depends");
  for (const char* library : {"libc6", "libstdc++6", "libgit2-", "libcurl4", "libre2-", "libpugixml1v5", "libyaml-cpp"})
    EXPECT_THAT(depends, HasSubstr(library));
  EXPECT_THAT(field("Description"), MatchesRegex("[^\n]+\n( [^\n]+\n)+"));
}

TEST_F(PackageTest, Contents) {
  std::string contents = Sh("dpkg-deb --contents '" + deb_ + "'");
  for (const char* file :
       {" ./usr/bin/plix\n", " ./usr/lib/plix/libplix_release.so\n", " ./usr/lib/plix/libplix_login.so\n",
        " ./usr/lib/plix/libplix_config.so\n", " ./usr/share/bash-completion/completions/plix\n",
        " ./usr/share/zsh/vendor-completions/_plix\n", " ./usr/share/man/man1/plix.1.gz\n",
        " ./usr/share/man/man1/plix-release-changelog.1.gz\n", " ./usr/share/doc/plix/README.md\n",
        " ./usr/share/doc/plix/copyright\n", " ./usr/share/doc/plix/changelog.gz\n"})
    EXPECT_THAT(contents, HasSubstr(file));
  EXPECT_THAT(contents, Not(HasSubstr("./usr/bin/libplix")));
  EXPECT_THAT(contents, Not(HasSubstr("site-functions")));
}

TEST_F(PackageTest, LintianFindsNoErrors) {
  RunResult lintian = test::Run("lintian", {"--fail-on", "error", deb_}, {.Timeout = std::chrono::seconds(300)});
  EXPECT_EQ(lintian.Status, 0) << lintian.Out << lintian.Err;
  EXPECT_THAT(lintian.Out, Not(HasSubstr("E: ")));
}

}  // namespace
}  // namespace plix::test

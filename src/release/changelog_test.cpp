#include "release/changelog.h"

#include <gtest/gtest.h>

namespace plix::release {
namespace {

conventions::Commit commit(const std::string& scope, const std::string& description, const std::string& hash,
                           const std::string& footer = "") {
  conventions::Commit result;
  result.Scope = scope;
  result.Description = description;
  result.Hash = hash + std::string(40 - hash.size(), '0');
  result.ShortHash = result.Hash.substr(0, 8);
  result.Footer = footer;
  return result;
}

TEST(ChangelogTest, ReleaseSection) {
  conventions::Release release;
  static_cast<conventions::Version&>(release.Version) = *conventions::ParseTolerant("v1.2");
  release.Date = {1704238200, 60};  // 2024-01-03 00:30 at +01:00
  release.CommitURL = "https://example.com/c/";
  release.Breaking = {commit("api", "drop v1", "aa", "Use v2 *now*"), commit("", "no footer", "bb")};
  release.Fixes = {commit("", "typo", "cc")};
  release.Patches = {commit("ci", "faster", "dd")};

  StringOutStream out;
  ASSERT_TRUE(writeRelease(out, release));
  EXPECT_EQ(out.Text(),
            "## v1.2.0 [2024-01-03]\n"
            "\n"
            "### BREAKING CHANGES\n"
            "\n"
            "* **api:** drop v1 [aa000000](https://example.com/c/aa00000000000000000000000000000000000000)\n"
            "\n"
            "Use v2 *now*\n"
            "* no footer [bb000000](https://example.com/c/bb00000000000000000000000000000000000000)\n"
            "\n"
            "\n"
            "\n"
            "### Bug Fixes\n"
            "\n"
            "* typo [cc000000](https://example.com/c/cc00000000000000000000000000000000000000)\n"
            "\n"
            "### Patches\n"
            "\n"
            "* **ci:** faster [dd000000](https://example.com/c/dd00000000000000000000000000000000000000)\n");
}

TEST(ChangelogTest, FeaturesWithoutCommitURLLinkTheBareHash) {
  conventions::Release release;
  release.Date = {0, 0};
  release.Features = {commit("ui", "add", "ee")};
  StringOutStream out;
  ASSERT_TRUE(writeRelease(out, release));
  EXPECT_EQ(out.Text(),
            "## v0.0.0 [1970-01-01]\n\n### Features\n\n"
            "* **ui:** add [ee000000](ee00000000000000000000000000000000000000)\n");
}

TEST(ChangelogTest, ReleaseWithoutEntriesWritesNothing) {
  conventions::Release release;
  StringOutStream out;
  ASSERT_TRUE(writeRelease(out, release));
  EXPECT_EQ(out.Text(), "");
}

TEST(ChangelogTest, Header) {
  StringOutStream out;
  ASSERT_TRUE(writeHeader(out));
  EXPECT_EQ(out.Text(),
            "# CHANGE LOG\n\n> All notable changes to this project will be documented in this file. See\n"
            "> [Conventional Commits](https://www.conventionalcommits.org) for commit guidelines.");
}

}  // namespace
}  // namespace plix::release

/*
 * Pins down parsing, printing and ranking of versions, including the exact error texts. Two tables
 * of strings are run through Parse, one for acceptance and a round trip through String, the other
 * for refusal. Further tables pair an input with its expected message or its tolerant result, and
 * the ranking test compares every pair from an ascending list. mustParse serves the tests that
 * need a valid version to work with.
 */
#include "conventions/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plix::conventions {
namespace {

Version mustParse(std::string_view text) {
  auto version = Parse(text);
  // An ASSERT macro can't be used in a function that returns a value, so a failure is recorded
  // here and the caller goes on with 0.0.0. The streamed message is evaluated only on failure,
  // when there is an error to read.
  EXPECT_TRUE(version) << text << ": " << version.error().Text();
  return version ? *version : Version{};
}

// The test strings published with Semantic Versioning 2.0.0 for its regular expressions.
const std::vector<std::string> validVersions = {
    "0.0.4",
    "1.2.3",
    "10.20.30",
    "1.1.2-prerelease+meta",
    "1.1.2+meta",
    "1.1.2+meta-valid",
    "1.0.0-alpha",
    "1.0.0-beta",
    "1.0.0-alpha.beta",
    "1.0.0-alpha.beta.1",
    "1.0.0-alpha.1",
    "1.0.0-alpha0.valid",
    "1.0.0-alpha.0valid",
    "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
    "1.0.0-rc.1+build.1",
    "2.0.0-rc.1+build.123",
    "1.2.3-beta",
    "10.2.3-DEV-SNAPSHOT",
    "1.2.3-SNAPSHOT-123",
    "1.0.0",
    "2.0.0",
    "1.1.7",
    "2.0.0+build.1848",
    "2.0.1-alpha.1227",
    "1.0.0-alpha+beta",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
    "1.2.3----R-S.12.9.1--.12+meta",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12",
    "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
    "1.0.0-0A.is.legal",
};

// The entries fail at different stages. "alpha_beta" has no two dots, "-1.0.3-gamma+b7718" has the
// major number "-1", and "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788" keeps "31.2.3" as its patch
// number. The last entry already stops at its major number, which is beyond 64 bits, before its
// empty identifier is reached.
const std::vector<std::string> invalidVersions = {
    "1",
    "1.2",
    "1.2.3-0123",
    "1.2.3-0123.0123",
    "1.1.2+.123",
    "+invalid",
    "-invalid",
    "-invalid+invalid",
    "-invalid.01",
    "alpha",
    "alpha.beta",
    "alpha.beta.1",
    "alpha.1",
    "alpha+beta",
    "alpha_beta",
    "alpha.",
    "alpha..",
    "beta",
    "1.0.0-alpha_beta",
    "-alpha.",
    "1.0.0-alpha..",
    "1.0.0-alpha..1",
    "1.0.0-alpha...1",
    "1.0.0-alpha....1",
    "1.0.0-alpha.....1",
    "1.0.0-alpha......1",
    "1.0.0-alpha.......1",
    "01.1.1",
    "1.01.1",
    "1.1.01",
    "1.2.3.DEV",
    "1.2-SNAPSHOT",
    "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
    "1.2-RC-SNAPSHOT",
    "-1.0.3-gamma+b7718",
    "+justmeta",
    "9.8.7+meta+meta",
    "9.8.7-whatever+meta+meta",
    "99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1-------------------------------"
    "-..12",
};

TEST(SemverTest, PublishedValidVersionsParseAndRoundTrip) {
  for (const auto& text : validVersions) {
    // The round trip also proves that no part is lost or reordered. A text that doesn't parse
    // comes back as "0.0.0", which is not in the list, so it fails here too.
    EXPECT_EQ(mustParse(text).String(), text);
  }
}

TEST(SemverTest, PublishedInvalidVersionsFail) {
  for (const auto& text : invalidVersions) {
    EXPECT_FALSE(Parse(text)) << text;
  }
}

TEST(SemverTest, NumbersBeyond64BitsFail) {
  // Valid by the published grammar, but no field holds it.
  auto huge = Parse("99999999999999999999999.999999999999999999.99999999999999999");
  // ASSERT rather than EXPECT, because the next line reads the error, which only a failed result
  // has.
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().Text(), R"(parsing "99999999999999999999999": value out of range)");
  // This is 2 to the power of 64, one more than a uint64_t can hold. The last check of this test
  // parses the greatest value that fits, so both sides of the limit are covered.
  EXPECT_FALSE(Parse("1.2.18446744073709551616"));
  EXPECT_FALSE(Parse("1.2.3-18446744073709551616"));
  EXPECT_EQ(mustParse("18446744073709551615.0.0").Major, 18446744073709551615u);
}

TEST(SemverTest, ParseErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "Version string empty"},
      {"1.2", "No Major.Minor.Patch elements found"},
      {"a.2.3", R"(Invalid character(s) found in major number "a")"},
      {"1.b.3", R"(Invalid character(s) found in minor number "b")"},
      {"1.2.c", R"(Invalid character(s) found in patch number "c")"},
      {"01.2.3", R"(Major number must not contain leading zeroes "01")"},
      {"1.02.3", R"(Minor number must not contain leading zeroes "02")"},
      {"1.2.03", R"(Patch number must not contain leading zeroes "03")"},
      {"1.2.3-", "Prerelease is empty"},
      {"1.2.3-a..b", "Prerelease is empty"},
      {"1.2.3-a_b", R"(Invalid character(s) found in prerelease "a_b")"},
      {"1.2.3-01", R"(Numeric PreRelease version must not contain leading zeroes "01")"},
      {"1.2.3+", "Build meta data is empty"},
      {"1.2.3+a_b", R"(Invalid character(s) found in build meta data "a_b")"},
      {"1.2.3.4", R"(Invalid character(s) found in patch number "3.4")"},
  };
  for (const auto& c : cases) {
    auto version = Parse(c.text);
    ASSERT_FALSE(version) << c.text;
    EXPECT_EQ(version.error().Text(), c.error) << c.text;
  }
}

TEST(SemverTest, ParseTolerant) {
  struct Case {
    std::string text;
    std::string version;  // empty: fails with error
    std::string error;
  };
  // Only one lower-case "v" is dropped, so "vv1.2.3" is left with "v1" as its major number.
  // "release-5" has a single part containing "-", which is why it is reported as a short version
  // with metadata.
  const std::vector<Case> cases = {
      {"v1.2", "1.2.0", ""},
      {" 3 ", "3.0.0", ""},
      {"\t v1.2.3 \n", "1.2.3", ""},
      {"v1.2.3-rc.1+b.7", "1.2.3-rc.1+b.7", ""},
      {"1.0.0", "1.0.0", ""},
      {"V1.2.3", "", R"(Invalid character(s) found in major number "V1")"},
      {"vv1.2.3", "", R"(Invalid character(s) found in major number "v1")"},
      {"v1.2-rc", "", "Short version cannot contain PreRelease/Build meta data"},
      {"v1+b", "", "Short version cannot contain PreRelease/Build meta data"},
      {"1.2.3.4", "", R"(Invalid character(s) found in patch number "3.4")"},
      {"latest", "", R"(Invalid character(s) found in major number "latest")"},
      {"release-5", "", "Short version cannot contain PreRelease/Build meta data"},
  };
  for (const auto& c : cases) {
    auto version = ParseTolerant(c.text);
    // An empty version column selects the failure branch; the error column is compared only there.
    if (c.version.empty()) {
      ASSERT_FALSE(version) << c.text;
      EXPECT_EQ(version.error().Text(), c.error) << c.text;
    } else {
      ASSERT_TRUE(version) << c.text << ": " << version.error().Text();
      EXPECT_EQ(version->String(), c.version);
    }
  }
  // Looks at the fields themselves, since the printed text can't show whether "1" was stored as a
  // number or as a text.
  auto full = ParseTolerant("v1.2.3-rc.1+b.7");
  ASSERT_TRUE(full);
  ASSERT_EQ(full->Pre.size(), 2u);
  EXPECT_EQ(full->Pre[0].VersionStr, "rc");
  EXPECT_TRUE(full->Pre[1].IsNum);
  EXPECT_EQ(full->Pre[1].VersionNum, 1u);
  EXPECT_EQ(full->Build, (std::vector<std::string>{"b", "7"}));
}

TEST(SemverTest, PrecedenceFollowsSemanticVersioning) {
  // Must stay in strictly ascending order, as the expected results come from the positions alone.
  // "beta.2" before "beta.11" proves numeric comparison; as texts, "11" would come first.
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                              "1.1.0",       "2.0.0",         "10.0.0"};
  for (size_t i = 0; i < ascending.size(); ++i) {
    // Starts at 0, not at i, so each pair is compared both ways round and each version with
    // itself.
    for (size_t j = 0; j < ascending.size(); ++j) {
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(mustParse(ascending[i]).Compare(mustParse(ascending[j])), expected)
          << ascending[i] << " vs " << ascending[j];
    }
  }
  EXPECT_EQ(mustParse("1.0.0+a").Compare(mustParse("1.0.0+b")), 0);
  // A numeric identifier ranks below an alphanumeric one, whatever the digits.
  EXPECT_TRUE(mustParse("1.0.0-999").LT(mustParse("1.0.0-a")));
  // Texts compare by byte value, and "B" (66) comes before "a" (97).
  EXPECT_TRUE(mustParse("1.0.0-B").LT(mustParse("1.0.0-a")));

  // Compare gives -1 for a against b, and every relation is checked against that; the last line
  // repeats some of them for a result of 0.
  auto a = mustParse("1.2.3"), b = mustParse("1.2.4");
  EXPECT_TRUE(a.LT(b) && a.LTE(b) && a.LE(b) && a.NE(b) && !a.EQ(b) && !a.Equals(b) && !a.GT(b) && !a.GTE(b) &&
              !a.GE(b));
  EXPECT_TRUE(a.EQ(a) && a.GTE(a) && a.LTE(a) && !a.GT(a) && !a.LT(a));
}

TEST(SemverTest, EmptyMeansPrecedenceOfZero) {
  EXPECT_TRUE(Version{}.Empty());
  EXPECT_TRUE(mustParse("0.0.0").Empty());
  EXPECT_TRUE(mustParse("0.0.0+x").Empty());
  // A pre-release ranks below its release, so 0.0.0-alpha is less than zero's precedence and not
  // equal to it.
  EXPECT_FALSE(mustParse("0.0.0-alpha").Empty());
  EXPECT_FALSE(mustParse("0.0.1").Empty());
}

TEST(SemverTest, NewPRVersion) {
  EXPECT_EQ(NewPRVersion("").error().Text(), "Prerelease is empty");
  EXPECT_EQ(NewPRVersion("007").error().Text(), R"(Numeric PreRelease version must not contain leading zeroes "007")");
  // A dot is not part of an identifier. Parse splits at the dots before it calls NewPRVersion.
  EXPECT_EQ(NewPRVersion("a.b").error().Text(), R"(Invalid character(s) found in prerelease "a.b")");
  // A single zero has no leading zero, because that check needs at least two characters.
  EXPECT_TRUE(NewPRVersion("0")->IsNum);
  EXPECT_EQ(NewPRVersion("beta")->VersionStr, "beta");
}

}  // namespace
}  // namespace plix::conventions

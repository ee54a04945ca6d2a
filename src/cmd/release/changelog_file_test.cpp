/*
 * Checks MergeChangelog on strings in memory; no file is read or written. A table of changelogs is
 * run through one helper and compared byte for byte with the whole expected text, then merged a
 * second time to show that the result is stable. Further tests look at the reported cuts and
 * offset, and at the error texts for changelogs that the merge refuses. The tests share one sample
 * section and one fixed answer to which labels are untagged, so the versions in the sample
 * changelogs must be chosen to fit both.
 */
#include "cmd/release/changelog_file.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace plix::cmd::release {
namespace {

// The label splits into the tag prefix "v" and the version 1.1.0, and that pair decides which
// existing headings count as the same release. The text ends in a single line feed, so expected
// texts add one more "\n" wherever something follows the section.
const std::string section = "## v1.1.0 [2024-02-01]\n\n### Features\n\n* new [abc](abc)\n";

// v1.1.0 (this release) and v1.0.2 were never tagged; every other version was.
bool untagged(std::string_view label) { return label == "v1.1.0" || label == "v1.0.2" || label == "api/v0.1.1"; }

// A failed merge is recorded with its error text and yields an empty string, so the remaining
// cases of a loop still run. The error is read only when the expectation fails, since a successful
// result holds none.
std::string merged(std::string_view existing, std::string_view added = section) {
  auto merge = MergeChangelog("CHANGELOG.md", existing, added, untagged);
  EXPECT_TRUE(merge.has_value()) << merge.error().Text();
  return merge ? merge->Text : "";
}

// Changelogs as teams keep them: the new section goes after the opening and a
// top Unreleased section, above the first release in whatever form; nothing
// else changes, and merging the same section again changes nothing.
TEST(MergeChangelog, EveryHeadingFormKeptAndTheSectionAboveTheFirstRelease) {
  // The merge sees only the three parts joined; the split matters for cases without an entry in
  // want, where the section must land exactly between before and release. Such a case needs LF
  // line ends, a before that is empty or ends in an empty line, a release that is not empty, and
  // nothing that gets cut. Rows that leave out added merge the shared v1.1.0 section.
  struct Case {
    std::string name, before, release, after;  // the file is before + release
    std::string added = section;
  } cases[] = {
      {"missing file", "", "", ""},
      {"title without a line feed", "# Changelog", "", ""},
      {"title and introduction", "# Changelog\n\nIntro.\n\n", "## v1.0.0 [2024-01-01]\n\n* old  \n\n\n", ""},
      {"no title", "", "## v1.0.0 [2024-01-01]\n* old", ""},
      {"a version that only begins alike", "", "## v1.1.0-rc.1 [2024-01-20]\n* rc\n", ""},
      {"keep a changelog",
       "# Changelog\n\nAll notable changes to this project are documented here.\n\n## [Unreleased]\n\n### Added\n\n"
       "- a note\n\n",
       "## [1.0.0] - 2024-01-01\n\n### Added\n\n- first\n\n"
       "[unreleased]: https://example.com/compare/v1.0.0...HEAD\n[1.0.0]: https://example.com/tag/v1.0.0\n",
       ""},
      {"patch releases at level 3 with links", "# Changelog\n\nSee [the guidelines](https://example.com/guide).\n\n",
       "### [1.0.1](https://example.com/compare/v1.0.0...v1.0.1) (2024-01-05)\n\n### Bug Fixes\n\n* fix\n\n"
       "## [1.0.0](https://example.com/compare/v0.9.0...v1.0.0) (2024-01-01)\n\n### Features\n\n* feat\n",
       ""},
      {"anchor lines over level-1 releases", "",
       "<a name=\"1.0.0\"></a>\n# [1.0.0](https://example.com/compare/v0.9.0...v1.0.0) (2024-01-01)\n\n"
       "### Features\n\n* a\n\n<a name=\"0.9.0\"></a>\n# 0.9.0 (2023-12-01)\n\n* b\n",
       ""},
      {"small releases", "# Changelog\n\n", "## <small>1.0.1 (2024-01-05)</small>\n\n* fix\n\n## 1.0.0 (2024-01-01)\n",
       ""},
      {"setext releases", "", "1.0.0 / 2024-01-01\n==================\n\n  * first\n\n0.9.0 / 2023-12-01\n---\n", ""},
      {"unreleased notes above a release without v", "# Changelog\n\n## Unreleased\n\n- note\n\n",
       "## 1.0.0 (2020-01-01)\n\n* a\n", ""},
      {"headings in a code block and a comment are no releases",
       "# Release notes\n\n```md\n## 2.0.0\n```\n\n<!-- new entries below\n## x.y.z\n-->\n\n",
       "## Version v1.0.0 - 2024-01-01\n\n- a\n", ""},
      {"a non-release section stays above", "# Project\n\n## Installation\n\nmake\n\n## History\n\n",
       "### 1.0.0\n\n- a\n", ""},
      {"only an unreleased section", "# Changelog\n\n## [Unreleased]\n\n- soon", "", ""},
      {"byte order mark and CRLF", "\xEF\xBB\xBF# Changelog\r\n\r\n", "## [1.0.0] - 2024-01-01\r\n\r\n- a\r\n", ""},
      {"one line ending in CR", "# C\r", "", ""},
      {"the kept lines' ends, not a cut preview's", "## v1.0.2 [2024-01-10]\r\n\r\n* p\r\n\r\n## Unreleased\n\n- n\n",
       "", ""},
      {"a preview goes, the released own section stays", "# Changelog\n\n## Unreleased\n\n- note\n\n",
       "## v1.0.2 [2024-01-20]\n\n* preview\n\n## v1.0.1 [2024-01-10]\n\n* released\n", ""},
      {"this release's own earlier section is replaced", "# C\n\n", "## v1.1.0 [2024-01-31]\n\n* stale\n\n## 1.0.0\n",
       ""},
      {"a preview above an unreleased section goes, the section lands below it",
       "# C\n\n## v1.0.2 [2024-01-10]\n\n* preview\n\n## Unreleased\n\n- n\n\n", "## 1.0.0\n", ""},
      {"a hand-edited preview stays", "", "## v1.0.2 [2024-01-10]\n\n```\ncode\n```\n\n## v0.9.9 [2023-01-01]\n", ""},
      {"an untagged own section below the releases stays", "", "## 1.0.0\n\n## v1.0.2 [2023-01-01]\n", ""},
      {"an older release is rewritten where it stands", "# C\n\n## v1.0.5 [2024-02-01]\n\n* new\n\n",
       "## v1.0.0 [2024-01-01]\n\n* stale\n\n## v0.9.0 [2023-01-01]\n", "", "## v1.0.0 [2024-01-01]\n\n* fresh\n"},
      {"a monorepo package: its preview goes, another package's release stays", "# api\n\n",
       "## api/v0.1.1 [2024-01-10]\n\n* preview\n\n## web/v0.2.0 [2024-01-09]\n\n## 0.1.0\n", "",
       "## api/v0.2.0 [2024-02-01]\n\n* new\n"},
  };
  // What each case must give: the file's bytes kept but the cut sections, the
  // section in place (with the file's line ends), an empty line on each side.
  std::map<std::string, std::string> want = {
      {"missing file", section},
      {"title without a line feed", "# Changelog\n\n" + section},
      {"title and introduction", "# Changelog\n\nIntro.\n\n" + section + "\n## v1.0.0 [2024-01-01]\n\n* old  \n\n\n"},
      {"no title", section + "\n## v1.0.0 [2024-01-01]\n* old"},
      {"a version that only begins alike", section + "\n## v1.1.0-rc.1 [2024-01-20]\n* rc\n"},
      {"setext releases",
       section + "\n1.0.0 / 2024-01-01\n==================\n\n  * first\n\n0.9.0 / 2023-12-01\n---\n"},
      {"only an unreleased section", "# Changelog\n\n## [Unreleased]\n\n- soon\n\n" + section},
      {"byte order mark and CRLF",
       "\xEF\xBB\xBF# Changelog\r\n\r\n## v1.1.0 [2024-02-01]\r\n\r\n### Features\r\n\r\n* new [abc](abc)\r\n\r\n"
       "## [1.0.0] - 2024-01-01\r\n\r\n- a\r\n"},
      {"one line ending in CR", "# C\r\r\n\r\n## v1.1.0 [2024-02-01]\r\n\r\n### Features\r\n\r\n* new [abc](abc)\r\n"},
      {"the kept lines' ends, not a cut preview's", "## Unreleased\n\n- n\n\n" + section},
      {"a preview goes, the released own section stays",
       "# Changelog\n\n## Unreleased\n\n- note\n\n" + section + "\n## v1.0.1 [2024-01-10]\n\n* released\n"},
      {"this release's own earlier section is replaced", "# C\n\n" + section + "\n## 1.0.0\n"},
      {"a preview above an unreleased section goes, the section lands below it",
       "# C\n\n## Unreleased\n\n- n\n\n" + section + "\n## 1.0.0\n"},
      {"an older release is rewritten where it stands",
       "# C\n\n## v1.0.5 [2024-02-01]\n\n* new\n\n## v1.0.0 [2024-01-01]\n\n* fresh\n\n## v0.9.0 [2023-01-01]\n"},
      {"a monorepo package: its preview goes, another package's release stays",
       "# api\n\n## api/v0.2.0 [2024-02-01]\n\n* new\n\n## web/v0.2.0 [2024-01-09]\n\n## 0.1.0\n"},
  };
  // Line ends are decided after the cuts. In the case with a CRLF preview of v1.0.2, that section
  // is removed first, the first kept line is "## Unreleased\n", and so the new section is written
  // with LF. In "# C\r" there is no line feed to judge by, so the final CR selects CRLF and the
  // text continues as "# C\r\r\n\r\n".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the case where a preview goes, v1.0.2 is in plix's form and untagged, so it is cut;
    // v1.0.1 is tagged and becomes the first release that stays. The section goes right above it,
    // and the Unreleased notes remain on top. The heading v1.1.0-rc.1 in another case normalises
    // to a different version than 1.1.0 and is not in the untagged list, so it stays as well.
    std::string once = merged(c.before + c.release + c.after, c.added);
    // An entry in want applies only under the exact name of its case; without a match the case is
    // held to the default layout below.
    auto expected = want.find(c.name);
    // Unlisted cases: the section between the opening and the releases, all kept.
    EXPECT_EQ(once, expected != want.end() ? expected->second : c.before + c.added + "\n" + c.release + c.after);
    // The second merge finds the section under its own label, cuts it and puts it back at the same
    // offset. The cut runs to the next section and takes the separating empty line along, which
    // the merge then adds again, so empty lines do not pile up.
    EXPECT_EQ(merged(once, c.added), once);
  }
  // Nothing to release leaves the file as it was.
  EXPECT_EQ(merged("# Changelog\n\n## [1.0.0]\n", ""), "# Changelog\n\n## [1.0.0]\n");
}

TEST(MergeChangelog, ReportsWhatItCutAndWhereTheSectionWent) {
  const std::string existing = "# C\n\n## v1.0.2 [2024-01-10]\n\n* preview\n\n## v1.0.1 [2024-01-01]\n";
  auto merge = MergeChangelog("CHANGELOG.md", existing, section, untagged);
  // A fatal check, because the lines below dereference the result.
  ASSERT_TRUE(merge.has_value());
  size_t preview = existing.find("## v1.0.2"), released = existing.find("## v1.0.1");
  // The opening "# C\n\n" takes 5 bytes and the preview 35, so the cut is [5, 40): it includes the
  // empty line before the next heading and stops at that heading's first byte.
  EXPECT_EQ(merge->Removed, (std::vector<std::pair<size_t, size_t>>{{preview, released}}));
  // The offset counts in the existing text, cuts included: it is 40 here, although the section
  // starts at byte 5 of the merged text.
  EXPECT_EQ(merge->At, released);
  // Equal to the input only because the file uses LF and the section already ends in a line feed;
  // a CRLF file would get a converted copy.
  EXPECT_EQ(merge->Section, section);
}

// A section of this version that plix did not write is neither replaced nor
// repeated: the merge stops and names its line.
TEST(MergeChangelog, RefusalsNameTheLine) {
  for (std::string heading : {"## [1.1.0] - 2024-02-01", "## 1.1.0 (2024-02-01)", "# v1.1.0", "## <small>1.1.0</small>",
                              "### [1.1.0](https://example.com/compare/v1.0.0...v1.1.0) (2024-02-01)",
                              "## 1.1.0 [2024-02-01]", "## Version 1.1.0", "## app@1.1.0"}) {
    SCOPED_TRACE(heading);
    // The heading under test is the fifth line, after the title, the Unreleased heading and two
    // empty lines.
    auto merge =
        MergeChangelog("docs/CHANGES.md", "# C\n\n## Unreleased\n\n" + heading + "\n\n* a\n", section, untagged);
    ASSERT_FALSE(merge.has_value());
    // Only the start is compared, since the message goes on to quote the heading, which differs in
    // each round.
    EXPECT_TRUE(merge.error().Text().starts_with("docs/CHANGES.md:5: the changelog has a section for v1.1.0 already"))
        << merge.error().Text();
  }
  // A file that ends inside a code block would swallow the section.
  auto open = MergeChangelog("CL.md", "# C\n\n~~~\n## 1.0.0\n", section, untagged);
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error().Text(),
            "CL.md:3: a code block or HTML comment begins here and is never closed; close it, and plix adds its "
            "section");
  // A release heading is not taken for the file's title, even as its first level-1 heading, so
  // this section is found. The error gives the line of the text, not that of the underline.
  auto setext = MergeChangelog("CL.md", "1.1.0 / 2024-02-01\n===\n", section, untagged);
  ASSERT_FALSE(setext.has_value());
  EXPECT_EQ(setext.error().Text(),
            "CL.md:1: the changelog has a section for v1.1.0 already, not in the form plix writes: "
            "\"1.1.0 / 2024-02-01\"; remove or rename it, and plix writes its own");
}

}  // namespace
}  // namespace plix::cmd::release

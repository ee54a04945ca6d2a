#include "cmd/release/changelog_file.h"

#include <gtest/gtest.h>

namespace plix::cmd::release {
namespace {

TEST(PrependSections, KeepsTheTitleOnTopAndTheRestByteForByte) {
  const std::string section = "## v1.1.0 [2024-02-01]\n\n### Features\n\n* new [abc](abc)\n";
  struct Case {
    std::string name, existing, want;
  } cases[] = {
      {"missing file", "", section},
      {"title only", "# Changelog\n", "# Changelog\n\n" + section},
      {"title without a line feed", "# Changelog", "# Changelog\n\n" + section},
      {"title and an older release", "# Changelog\n\nIntro.\n\n## v1.0.0 [2024-01-01]\n\n* old  \n\n\n",
       "# Changelog\n\nIntro.\n\n" + section + "\n## v1.0.0 [2024-01-01]\n\n* old  \n\n\n"},
      {"no title", "## v1.0.0 [2024-01-01]\n* old", section + "\n## v1.0.0 [2024-01-01]\n* old"},
      {"rerun replaces the same version",
       "# Changelog\n\n## v1.1.0 [2024-01-31]\n\n* stale\n\n## v1.0.0 [2024-01-01]\n* old\n",
       "# Changelog\n\n" + section + "\n## v1.0.0 [2024-01-01]\n* old\n"},
      {"a version that only begins alike stays", "## v1.1.0-rc.1 [2024-01-20]\n* rc\n",
       section + "\n## v1.1.0-rc.1 [2024-01-20]\n* rc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrependSections(c.existing, section), c.want);
  }
  // No new section (nothing to release) leaves the file as it was.
  EXPECT_EQ(PrependSections("# Changelog\n\n## v1.0.0 [x]\n", ""), "# Changelog\n\n## v1.0.0 [x]\n");
}

TEST(PrependSections, ReplacesPreviewsAtTheTopAndKeepsCRLF) {
  const std::string section = "## v1.1.0 [2024-02-01]\n\n* new\n";
  auto untagged = [](std::string_view version) { return version != "v1.0.0"; };
  // Previews of v1.0.1 and an alpha go; the released v1.0.0 and all below it stay.
  EXPECT_EQ(PrependSections("# C\n\n## v1.1.0-alpha.2 [x]\n* a\n\n## v1.0.1 [x]\n* a\n\n## v1.0.0 [x]\n* old\n\n"
                            "## v0.9.0 [x]\n* older\n",
                            section, untagged),
            "# C\n\n" + section + "\n## v1.0.0 [x]\n* old\n\n## v0.9.0 [x]\n* older\n");
  EXPECT_EQ(PrependSections("# C\r\n\r\n## v1.0.1 [x]\r\n* a\r\n\r\n## v1.0.0 [x]\r\n* old\r\n", section, untagged),
            "# C\r\n\r\n## v1.1.0 [2024-02-01]\r\n\r\n* new\r\n\r\n## v1.0.0 [x]\r\n* old\r\n");
  EXPECT_EQ(PrependSections("# C", section, untagged), "# C\n\n" + section);
}

}  // namespace
}  // namespace plix::cmd::release

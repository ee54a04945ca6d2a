#include "release/git.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plix::release::git {
namespace {

TEST(ParseSignatureTest, ReadsCommitHeaderSignatures) {
  struct Case {
    std::string line;
    std::string name, email;
    int64_t seconds;
    int offset;
  };
  const std::vector<Case> cases = {
      {"Ada Tester <ada@example.com> 1704164645 +0000", "Ada Tester", "ada@example.com", 1704164645, 0},
      {"Ada <ada@example.com> 1704164645 +0130", "Ada", "ada@example.com", 1704164645, 90},
      {"Ada <ada@example.com> 1704164645 -0500", "Ada", "ada@example.com", 1704164645, -300},
      {"  Ada  <  ada@example.com  >  12  +0100", "Ada", "ada@example.com", 12, 60},
      {"<b> Ada <ada@example.com> 5 +0000", "<b> Ada", "ada@example.com", 5, 0},
      {"Ada <ada@example.com> 5 +9999", "Ada", "ada@example.com", 5, 0},
      {"Ada <ada@example.com>", "Ada", "ada@example.com", 0, 0},
      {"Ada without address", "Ada without address", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Signature signature = ParseSignature(c.line);
    EXPECT_EQ(signature.Name, c.name);
    EXPECT_EQ(signature.Email, c.email);
    EXPECT_EQ(signature.When.Seconds, c.seconds);
    EXPECT_EQ(signature.When.OffsetMinutes, c.offset);
  }
}

}  // namespace
}  // namespace plix::release::git

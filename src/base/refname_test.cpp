#include "base/refname.h"

#include <gtest/gtest.h>

#include "base/process.h"

namespace plix {
namespace {

// The rules agree with git's own check on names of every kind it refuses.
TEST(CheckTagPrefix, AgreesWithGitCheckRefFormat) {
  const char* prefixes[] = {
      "",    "v",       "api/",  "api/v", "a b",          "x~",         "x^",         "x:", "x?",
      "x*",  "x[",      "x\\",   "x..",   ".x",           "a/.b",       "x.lock/",    "/x", "x//",
      "x@{", "\x1b[2J", "x\x7f", "@",     "caf\xC3\xA9/", ":(exclude)", "--message=", "-v", "a.lock"};
  for (const char* prefix : prefixes) {
    SCOPED_TRACE(prefix);
    std::string name = "refs/tags/" + std::string(prefix) + "v1.0.0";
    auto out = std::make_shared<StringOutStream>();
    bool gitAccepts = RunExecCommand({.Out = out, .ErrOut = out}, "git", "", {"check-ref-format", name}).has_value();
    EXPECT_EQ(CheckRefName(name).has_value(), gitAccepts);
    // A prefix that begins with "-" is refused even where git would take the name.
    EXPECT_EQ(CheckTagPrefix(prefix).has_value(), gitAccepts && prefix[0] != '-');
  }
  EXPECT_EQ(CheckTagPrefix("--message=").error().Text(),
            "invalid tag prefix \"--message=\": it begins with \"-\", which git would take for an option");
  EXPECT_EQ(CheckTagPrefix("a b").error().Text(),
            "invalid tag prefix \"a b\": it holds \" \" (git's rules for tag names)");
}

}  // namespace
}  // namespace plix

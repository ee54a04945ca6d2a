/*
 * Runs checkErr with a handler that records what it receives, then compares the message, the code
 * and whether a call came at all.
 */
#include "base/check.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

struct Reported {
  std::string message;
  // Neither 0 nor 1, so a handler that never ran can't pass for a reported status.
  int code = -1;
  bool called = false;
};

Reported check(const std::optional<Error>& err) {
  Reported reported;
  checkErr(err, [&](const std::string& message, int code) { reported = {message, code, true}; });
  return reported;
}

TEST(CheckErr, PrefixesOnceAndExitsWithOne) {
  struct Case {
    std::string text;
    // The prefix counts only with its trailing space, so "error:" gets a second one.
    std::string expected;
  } cases[] = {
      {"boom", "error: boom"},
      {"error: boom", "error: boom"},
      {"error:", "error: error:"},
      {"", "error: "},
  };
  for (const auto& c : cases) {
    Reported reported = check(Error(c.text));
    EXPECT_TRUE(reported.called);
    EXPECT_EQ(reported.message, c.expected) << c.text;
    EXPECT_EQ(reported.code, 1);
  }
}

TEST(CheckErr, ExitErrorPrintsNothing) {
  Reported reported = check(ErrExit);
  EXPECT_TRUE(reported.called);
  EXPECT_EQ(reported.message, "");
  EXPECT_EQ(reported.code, 1);
  // Recognised by identity, not by its text.
  EXPECT_EQ(check(Error("exit")).message, "error: exit");
}

TEST(CheckErr, SuccessDoesNothing) {
  EXPECT_FALSE(check(std::nullopt).called);
  Reported reported;
  // A default Status holds success, so this covers the early return of the Status overload.
  checkErr(Status{}, [&](const std::string&, int) { reported.called = true; });
  EXPECT_FALSE(reported.called);
}

}  // namespace
}  // namespace plix

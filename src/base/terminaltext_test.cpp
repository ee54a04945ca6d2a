#include "base/terminaltext.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

TEST(EscapeForTerminal, KeepsTheLayoutOfLinesOnly) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"* fix: one\tdone\r\n\n", "* fix: one\tdone\r\n\n"},
      // A lone carriage return would let the rest of a line cover its start.
      {"shown\rhidden\n", "shown\\rhidden\n"},
      {"\x1b]0;title\x07\x1b[2J\xC2\x9B", "\\x1b]0;title\\a\\x1b[2J\\u009b"},
      {"caf\xC3\xA9\n\xC3", "caf\xC3\xA9\n\\xc3"},
      {"\r", "\\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace plix

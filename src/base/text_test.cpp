/*
 * Checks the text helpers on literal inputs against results written out in full. Non-ASCII text is
 * spelled in hex escapes, which also allows malformed bytes; some literals are split after such an
 * escape because a hex digit right behind it would be read as part of it.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

TEST(LongText, RemovesCommonIndentationAndKeepsRelativeIndentation) {
  // The least indented lines have 12 spaces, so 12 are cut and the line with 16 keeps 4; the
  // closing 8 spaces vanish.
  std::string text = "\n            first line\n                indented\n\n            last\n        ";
  EXPECT_EQ(LongText(text), "first line\n    indented\n\nlast");
}

TEST(LongText, FirstLineStaysOutWithoutLeadingLineBreak) {
  // The head is not measured, otherwise its zero indentation would leave the other lines uncut.
  EXPECT_EQ(LongText("head\n    one\n      two"), "head\none\n  two");
}

TEST(LongText, EmptyAndWhiteSpaceOnly) {
  EXPECT_EQ(LongText(""), "");
  EXPECT_EQ(LongText("\n   \n \t \n"), "");
}

TEST(LongText, UnicodeWhiteSpaceCountsAsIndentation) {
  // U+00A0 no-break space and U+3000 ideographic space are one column each.
  EXPECT_EQ(LongText("\n\xC2\xA0\xC2\xA0"
                     "a\n\xE3\x80\x80\xE3\x80\x80"
                     "b"),
            "a\nb");
}

TEST(Examples, IndentsEveryLineByTwoSpaces) {
  std::string text = "\n            # comment\n                plix version\n\n            plix x\n        ";
  // The blank line comes out as two spaces, since a line gets the indentation even when nothing is
  // left of it.
  EXPECT_EQ(Examples(text), "  # comment\n  plix version\n  \n  plix x");
  EXPECT_EQ(Examples(""), "");
}

TEST(Quote, EscapesLikeTheQuotedForm) {
  EXPECT_EQ(Quote("foo bar"), "\"foo bar\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(Quote("\x01"), "\"\\x01\"");
  EXPECT_EQ(Quote("\xff"), "\"\\xff\"");
  EXPECT_EQ(Quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

TEST(PercentEncode, KeepsUnreservedAndWhatIsAskedFor) {
  struct Case {
    std::string_view Text;
    PercentEncoding Encoding;
    std::string_view Want;
  };
  // The entry with a NUL states its length of 3, as the literal alone would end at the NUL.
  const Case cases[] = {
      {"Az09-._~", {}, "Az09-._~"},
      {"a b/c?d=e&f+g%", {}, "a%20b%2Fc%3Fd%3De%26f%2Bg%25"},
      {"a b+c", {.SpaceAsPlus = true}, "a+b%2Bc"},
      {"/src/my file#1.go", {.Keep = "/"}, "/src/my%20file%231.go"},
      // Bytes above ASCII are encoded one by one, with upper-case digits.
      {"caf\xC3\xA9 \x7f\n", {}, "caf%C3%A9%20%7F%0A"},
      {std::string_view("a\0b", 3), {}, "a%00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.Text, c.Encoding), c.Want) << c.Text;
}

TEST(EscapeControls, EscapesOnlyWhatCouldDriveTheTerminal) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"plain \"name\" with \\ and caf\xC3\xA9", "plain \"name\" with \\ and caf\xC3\xA9"},
      {"a\nb\x1b[2J\x07", "a\\nb\\x1b[2J\\a"},
      {"\xC2\x9B"
       "31m",
       "\\u009b31m"},  // the one-character CSI
      {"\x9b"
       "31m",
       "\\x9b31m"},  // a lone byte that is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text), c.want) << c.text;
}

TEST(TrimSpace, TrimsUnicodeSpace) { EXPECT_EQ(TrimSpace("\xC2\xA0 x y \n"), "x y"); }

TEST(Split, KeepsEmptyParts) {
  // A separator at the end yields a trailing empty part, so three commas give four parts.
  EXPECT_EQ(Split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(Split("", ","), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace plix

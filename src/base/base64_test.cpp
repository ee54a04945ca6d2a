#include "base/base64.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

TEST(Base64Decode, DecodesPaddedTextAndSkipsLineBreaks) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QU\nJD", "ABC"},
      {"QUJD\r\n", "ABC"},
      {"QQ=\n=", "A"},
      {"QR==", "A"},  // unused low bits are ignored
      {"PHNhbWxwOlJlc3BvbnNlLz4=", "<samlp:Response/>"},
  };
  for (const auto& c : cases) {
    auto got = Base64Decode(c.in);
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Base64Decode, ReportsTheByteOfTheFault) {
  struct Case {
    std::string in;
    int at;
  } cases[] = {
      {"QQ", 0},                      // missing padding: the start of the short quantum
      {"QUJDQQ", 4},   {"QU*D", 2},   // a character outside the alphabet
      {"Q===", 1},                    // padding after one symbol
      {"=", 0},        {"QQ=", 3},    // "==" expected, input ends
      {"QQ=A", 2},                    // "==" expected, other character
      {"QUI=x", 4},                   // data after the padding
      {"QUJD====", 4}, {"QU JD", 2},  // spaces are not skipped
  };
  for (const auto& c : cases) {
    auto got = Base64Decode(c.in);
    ASSERT_FALSE(got.has_value()) << c.in;
    EXPECT_EQ(got.error().Text(), "illegal base64 data at input byte " + std::to_string(c.at)) << c.in;
  }
}

}  // namespace
}  // namespace plix

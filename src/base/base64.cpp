/*
 * Decodes Base64 in rounds of four symbols, packing their 6-bit values into 24 bits and emitting
 * up to three bytes per round. A table built at compile time classifies each input byte. Line
 * breaks may stand between symbols, but padding may come only at the end. The first fault stops
 * the decoding and its offset goes into the error, so no partial output is returned.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace plix {
namespace {

// 0xFF marks a byte outside the alphabet; it cannot clash with a symbol, whose values end at 63.
constexpr std::array<std::uint8_t, 256> kDecodeMap = [] {
  std::array<std::uint8_t, 256> map{};
  map.fill(0xFF);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) map[static_cast<unsigned char>(kAlphabet[i])] = i;
  return map;
}();

std::unexpected<Error> corrupt(size_t offset) {
  return Fail("illegal base64 data at input byte " + std::to_string(offset));
}

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

Result<std::string> Base64Decode(std::string_view src) {
  std::string out;
  out.reserve(src.size() / 4 * 3);
  size_t si = 0;
  // One quantum of up to four symbols per round; padding ends the input.
  while (si < src.size()) {
    std::uint8_t symbols[4] = {0, 0, 0, 0};
    size_t count = 0;
    bool end = false;
    while (count < 4) {
      if (si == src.size()) {
        // Input that ends between quanta is complete, also when only line breaks followed the last
        // one.
        if (count == 0) return out;
        // Padding is required: a short final quantum is an error at its start.
        return corrupt(si - count);
      }
      char in = src[si++];
      std::uint8_t value = kDecodeMap[static_cast<unsigned char>(in)];
      if (value != 0xFF) {
        symbols[count++] = value;
        continue;
      }
      if (isLineBreak(in)) continue;
      if (in != '=') return corrupt(si - 1);
      // Padding: "=" may follow two or three symbols, "==" only two.
      if (count < 2) return corrupt(si - 1);
      if (count == 2) {
        while (si < src.size() && isLineBreak(src[si])) ++si;
        if (si == src.size()) return corrupt(src.size());
        if (src[si] != '=') return corrupt(si - 1);
        ++si;
      }
      while (si < src.size() && isLineBreak(src[si])) ++si;
      if (si < src.size()) return corrupt(si);
      end = true;
      break;
    }
    // "QUJD" gives 16, 20, 9 and 3, which pack to 0x414243, the bytes of "ABC".
    std::uint32_t bits = std::uint32_t(symbols[0]) << 18 | std::uint32_t(symbols[1]) << 12 |
                         std::uint32_t(symbols[2]) << 6 | std::uint32_t(symbols[3]);
    out.push_back(static_cast<char>(bits >> 16));
    // Two symbols hold one whole byte and three hold two; the bits left over are dropped.
    if (count > 2) out.push_back(static_cast<char>(bits >> 8 & 0xFF));
    if (count > 3) out.push_back(static_cast<char>(bits & 0xFF));
    if (end) break;
  }
  return out;
}

}  // namespace plix

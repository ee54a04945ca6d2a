// Property: any input decodes or fails at an offset inside it; whatever is encoded decodes back.
#include "base/base64.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "property.h"

using plix::fuzz::Require;

namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with = for digits that have
// no input byte. For "M" the chunk is 0x4D0000, whose first two digits are 19 and 16, giving
// "TQ==".
std::string encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t matters where char is signed: a byte from 0x80 up would otherwise spread
    // its sign bits over the chunk.
    uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += alphabet[(chunk >> 18) & 63];
    out += alphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
  }
  return out;
}

}  // namespace

// Uses the input twice: as Base64 text that may be refused, then as plain bytes to encode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto decoded = plix::Base64Decode(input);
  if (!decoded) {
    const std::string prefix = "illegal base64 data at input byte ";
    const std::string& text = decoded.error().Text();
    Require(text.starts_with(prefix), "a decoding error names the byte");
    // An offset equal to size is accepted, since it names the end of the input.
    Require(std::stoull(text.substr(prefix.size())) <= size, "the byte named lies within the input");
  }
  auto back = plix::Base64Decode(encode(input));
  Require(back.has_value() && *back == input, "encoded bytes decode back to themselves");
  return 0;
}

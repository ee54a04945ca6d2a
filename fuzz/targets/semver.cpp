// Property: parses agree, the text form reads back, and precedence is a total order.
// The input is two versions on two lines.
#include "conventions/semver.h"

#include <cstdint>
#include <string_view>

#include "property.h"

using plix::conventions::Version;
using plix::fuzz::Require;

namespace {

// Called for versions from both parsers, so whatever the tolerant one accepts must also print as
// text that the strict Parse reads.
void roundTrip(const Version& version) {
  auto again = plix::conventions::Parse(version.String());
  Require(again.has_value(), "a version's text parses");
  Require(again->String() == version.String(), "a version's text reads back as the same text");
  Require(again->Compare(version) == 0, "a version's text reads back with the same precedence");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view first = input.substr(0, newline);
  // Without a line break the first version is the whole input and the second is empty;
  // "1.2.3\n1.2" gives "1.2.3" and "1.2".
  std::string_view second = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto a = plix::conventions::Parse(first);
  auto b = plix::conventions::ParseTolerant(second);
  if (a) roundTrip(*a);
  if (b) roundTrip(*b);
  if (auto strict = plix::conventions::Parse(second); strict && b) {
    Require(strict->String() == b->String(), "the tolerant parse accepts a strict version unchanged");
  }
  if (a && b) {
    // Negating the result demands more than opposite signs: both orders must give the same
    // magnitude, as with -1 and 1, and 0 must be met by 0.
    Require(a->Compare(*b) == -b->Compare(*a), "precedence is antisymmetric");
    Require(a->Compare(*a) == 0, "a version has its own precedence");
  }
  // Tried on the raw first line whether or not it parsed as a version above.
  if (auto identifier = plix::conventions::NewPRVersion(first)) {
    Require(identifier->String() == first, "an identifier's text is the text it was made from");
  }
  return 0;
}

// Property: a parsed duration ("15m", "1h30m") prints back to the same number of seconds.
#include <chrono>
#include <cstdint>
#include <string>

#include "login/session.h"
#include "property.h"

using plix::fuzz::Require;

// Text that does not parse is skipped; the property is about accepted durations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = plix::login::ParseDuration(text);
  if (!parsed) return 0;
  int64_t seconds = parsed->count();
  Require(seconds >= 0, "a duration is not negative");
  // Prints all three units, even zeros, and lets hours grow without a day unit: "90m" is 5400
  // seconds and prints as "1h30m0s".
  std::string printed = std::to_string(seconds / 3600) + "h" + std::to_string(seconds / 60 % 60) + "m" +
                        std::to_string(seconds % 60) + "s";
  auto again = plix::login::ParseDuration(printed);
  Require(again && *again == *parsed, "a parsed duration prints back to the same number of seconds");
  return 0;
}

// Property: whatever reads reads back the same after a rewrite, and every name and value can be set afresh.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "awsfiles/ini_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mismatch = plix::awsfiles::RoundTripMismatch(text);
  if (!mismatch.empty()) {
    std::fprintf(stderr, "round trip: %s\n", mismatch.c_str());
    std::abort();
  }
  return 0;
}

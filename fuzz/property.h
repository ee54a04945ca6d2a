#pragma once

// What a fuzz target asserts about the code under test. A broken property
// aborts, which libFuzzer and the corpus replay both report as a failure.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace plix::fuzz {

inline void Require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()), property.data());
  std::abort();
}

}  // namespace plix::fuzz

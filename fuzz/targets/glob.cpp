// Property: compiling and matching any pattern against any path takes bounded time and memory.
// The input is a pattern, a line break and a path.
#include "analysis/glob.h"

#include <cstdint>
#include <string_view>

#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view pattern = input.substr(0, newline);
  std::string_view path = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto compiled = plix::analysis::Pattern::Compile(pattern);
  if (!compiled) return 0;
  bool matched = compiled->Match(path);
  // Every alternative of a brace group is a pattern of its own (a pattern
  // with braces or commas of its own would read differently inside one).
  if (pattern.find_first_of("{},") != std::string_view::npos) return 0;
  auto grouped = plix::analysis::Pattern::Compile("{" + std::string(pattern) + ",}");
  Require(grouped.has_value(), "a pattern without braces compiles as a brace group's alternative");
  Require(grouped->Match(path) == matched || (matched == false && path.empty()),
          "a pattern matches as an alternative of a brace group what it matches alone");
  return 0;
}

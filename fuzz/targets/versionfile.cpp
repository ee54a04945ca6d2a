// Property: a written version file holds the version, and rewriting it is exact and reversible byte for byte.
// Writing the same version again changes nothing; another version and then the first gives back the same bytes, so
// an editor never touches a byte beside the version. The first input byte picks the kind of file.
#include "release/versionfile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<const char*, 5> names = {"package.json", "package-lock.json", "Cargo.toml",
                                                       "pyproject.toml", "CMakeLists.txt"};
  if (size == 0) return 0;
  const char* name = names[data[0] % names.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto first = plix::release::SetFileVersion(name, text, {.Version = "9.8.7"});
  if (!first) return 0;
  Require(first->find("9.8.7") != std::string::npos, "the written file holds the version");
  auto again = plix::release::SetFileVersion(name, *first, {.Version = "9.8.7"});
  Require(again && *again == *first, "writing the same version again changes nothing");
  auto other = plix::release::SetFileVersion(name, *first, {.Version = "10.0.0-rc.1"});
  Require(other.has_value(), "a file written once can be written again");
  auto back = plix::release::SetFileVersion(name, *other, {.Version = "9.8.7"});
  Require(back && *back == *first, "writing another version and back gives the same bytes");
  return 0;
}

// Version-file editors: writing a version is exact. Writing it again changes
// nothing, writing another version and then the first one gives back the
// same bytes, so an editor never touches a byte beside the version; the
// version read back is the one written, and a byte order mark in front
// changes nothing but stays in front.
#include "release/versionfile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "property.h"

using plix::fuzz::Require;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

plix::release::VersionEdit edit(const char* version) {
  // Cargo.lock changes the entries of the packages named here.
  return {.Version = version, .Packages = {"app", "core"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<const char*, 6> names = {"package.json",   "package-lock.json", "Cargo.toml",
                                                       "pyproject.toml", "CMakeLists.txt",    "Cargo.lock"};
  if (size == 0) return 0;
  const char* name = names[data[0] % names.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto first = plix::release::SetFileVersion(name, text, edit("9.8.7"));
  if (!first) return 0;
  auto again = plix::release::SetFileVersion(name, *first, edit("9.8.7"));
  Require(again && *again == *first, "writing the same version again changes nothing");
  auto other = plix::release::SetFileVersion(name, *first, edit("10.0.0-rc.1"));
  Require(other.has_value(), "a file written once can be written again");
  auto back = plix::release::SetFileVersion(name, *other, edit("9.8.7"));
  Require(back && *back == *first, "writing another version and back gives the same bytes");

  if (std::string_view(name) != "Cargo.lock") {
    auto read = plix::release::ReadFileVersion(name, *first, {});
    Require(read && read->Version == "9.8.7", "the version read back is the one written");
  }
  if (!text.starts_with(kByteOrderMark)) {
    std::string marked = std::string(kByteOrderMark) + std::string(text);
    auto withMark = plix::release::SetFileVersion(name, marked, edit("9.8.7"));
    Require(withMark && *withMark == std::string(kByteOrderMark) + *first,
            "a byte order mark is read past and kept in front");
  }
  return 0;
}

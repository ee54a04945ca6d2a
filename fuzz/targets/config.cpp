// Configuration files: any input is read without a crash, and a refusal
// always names the file (and a place when it has one) before the reason.
#include <cstdint>
#include <string>

#include "config/parse.h"
#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto file = plix::config::Parse(text, "f.yaml");
  if (!file) {
    Require(file.error().Text().starts_with("f.yaml:"), "an error names the file first");
    return 0;
  }
  Require(file->Path == "f.yaml", "the file keeps its name");
  for (const std::string& scope : file->Commit.Scopes) {
    Require(!scope.empty() && scope.find_first_of("()\n") == std::string::npos, "a scope fits in a header");
  }
  return 0;
}

// Property: every STS AssumeRoleWithSAML answer reads or is refused as "unreadable answer", never a crash or leak.
#include <cstdint>
#include <string_view>

#include "awsclient/awsclient.h"
#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto output = plix::awsclient::ReadAssumeRoleWithSAMLAnswer(body);
  Require(output || output.error().Text() == "unreadable answer", "a refused answer is unreadable");
  return 0;
}

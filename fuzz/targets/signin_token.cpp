// Property: any getSigninToken answer gives a non-empty token or an error that shows nothing of the body.
#include <cstdint>
#include <string>

#include "awsclient/awsclient.h"
#include "property.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto token = plix::awsclient::ParseSigninToken(input);
  Require(!token || !token->empty(), "a token read is not empty");
  Require(token || token.error().Text() == "federation getSigninToken: unreadable answer",
          "a refusal shows nothing of the answer");
  return 0;
}

// Property: any getSigninToken answer gives a non-empty token or an error that shows nothing of the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "awsclient/awsclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto token = plix::awsclient::ParseSigninToken(input);
  if (token && token->empty()) std::abort();
  if (!token && token.error().Text() != "federation getSigninToken: unreadable answer") std::abort();
  return 0;
}

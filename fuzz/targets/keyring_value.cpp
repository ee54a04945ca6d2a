// Property: any stored value is read as credentials that write back to a value reading the same, or refused
// with one of the fixed messages, which show nothing of the value (it may hold a secret).
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "keyring/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<std::string> kMessages = {"not a JSON object",
                                                  "not version 1 of plix's credentials",
                                                  "not the fields of plix's credentials",
                                                  "no access_key_id",
                                                  "no secret_access_key",
                                                  "no session_token",
                                                  "no expiration",
                                                  "an unreadable expiration"};
  std::string input(reinterpret_cast<const char*>(data), size);
  auto read = plix::keyring::DecodeCredentials(input);
  if (!read) {
    if (!kMessages.contains(read.error().Text())) std::abort();
    return 0;
  }
  if (read->AccessKeyId.empty() || read->SecretAccessKey.empty() || read->SessionToken.empty()) std::abort();
  auto again = plix::keyring::DecodeCredentials(plix::keyring::EncodeCredentials(*read));
  if (!again || again->AccessKeyId != read->AccessKeyId || again->SecretAccessKey != read->SecretAccessKey ||
      again->SessionToken != read->SessionToken || again->Expiration != read->Expiration) {
    std::abort();
  }
  return 0;
}

// The sign-in form and the SAML response it carries: the form's query text,
// and the roles offered by any XML document, well formed or not.
#include <cstdint>
#include <string>

#include "sso/sso.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  plix::sso::getSamlResponseBase64(input);
  auto roles = plix::sso::getAssumeRoleWithSAMLInputs("assertion", input);
  auto arns = plix::sso::getRoleArns(roles);
  for (const std::string& arn : arns) plix::sso::roleNameOf(arn);
  return 0;
}

// Property: every role read carries the assertion it came with, bare ARNs, and is found by its ARN.
#include <cstdint>
#include <string>

#include "base/text.h"
#include "property.h"
#include "sso/sso.h"

using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // The result is dropped: the call only has to return for any input.
  plix::sso::getSamlResponseBase64(input);
  // Fixed for every run, so the fuzzed bytes reach the roles only through the second argument.
  const std::string assertion = "PHNhbWw+YXNzZXJ0aW9uPC9zYW1sPg==";
  auto roles = plix::sso::getAssumeRoleWithSAMLInputs(assertion, input);
  for (const auto& role : roles) {
    Require(role.SAMLAssertion == assertion, "every role carries the assertion");
    Require(plix::TrimSpace(role.RoleArn) == role.RoleArn, "a role ARN has no surrounding space");
    Require(plix::TrimSpace(role.PrincipalArn) == role.PrincipalArn, "a provider ARN has no surrounding space");
    Require(role.RoleArn.find(',') == std::string::npos, "a role ARN holds no comma");
    // Only the ARN is compared, because two roles in the list may share a RoleArn and the lookup
    // may return either of them.
    auto found = plix::sso::getRoleByArn(roles, role.RoleArn);
    Require(found.has_value() && found->RoleArn == role.RoleArn, "a role is found by its ARN");
  }
  auto arns = plix::sso::getRoleArns(roles);
  Require(arns.size() == roles.size(), "one ARN per role");
  // Run on each ARN read, however odd its form, just to see that it returns.
  for (const std::string& arn : arns) plix::sso::roleNameOf(arn);
  return 0;
}

/*
 * Sends AWS requests through the shared HTTP client and picks service endpoints from environment
 * variables, read anew on each call.
 */
#include "awsclient/http.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/ascii.h"
#include "base/text.h"

namespace plix::awsclient {
namespace {

// An unset variable and an empty one both give "", so callers treat them alike.
std::string getenvOr(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Result<HttpResponse> Post(HttpRequest request) {
  // A bundle the caller already set wins over the variable.
  if (request.CABundle.empty()) request.CABundle = getenvOr("AWS_CA_BUNDLE");
  return http::Send(request);
}

namespace {

std::string endpointUrl(const std::string& serviceId, const std::string& fallback, bool general) {
  // Any casing of "true" counts, but "1" does not.
  if (ToLowerASCII(getenvOr("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS")) == "true") return fallback;
  std::string name = "AWS_ENDPOINT_URL_" + serviceId;
  // Only letters change: "sso_oidc" gives AWS_ENDPOINT_URL_SSO_OIDC, while a space or hyphen would
  // stay. The unsigned char parameter keeps negative values out of toupper, where they are
  // undefined.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  if (auto url = getenvOr(name.c_str()); !url.empty()) return url;
  if (auto url = getenvOr("AWS_ENDPOINT_URL"); general && !url.empty()) return url;
  return fallback;
}

}  // namespace

std::string EndpointUrl(const std::string& serviceId, const std::string& fallback) {
  return endpointUrl(serviceId, fallback, true);
}

std::string ServiceEndpointUrl(const std::string& serviceId, const std::string& fallback) {
  return endpointUrl(serviceId, fallback, false);
}

std::string FormEscape(const std::string& text) { return PercentEncode(text); }

}  // namespace plix::awsclient

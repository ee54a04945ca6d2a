#pragma once

// The AWS side of the shared HTTP client (http/http.h): requests checked
// against AWS_CA_BUNDLE, and the endpoints the AWS tools' variables choose.

#include <string>

#include "base/error.h"
#include "http/http.h"

namespace plix::awsclient {

using HttpRequest = http::Request;
using HttpResponse = http::Response;

/// Sends the request once (a POST unless it says otherwise). Certificates are
/// checked, against AWS_CA_BUNDLE when it is set.
Result<HttpResponse> Post(HttpRequest request);

/// The endpoint for a service: AWS_ENDPOINT_URL_<SERVICE> (service id in upper
/// case), else AWS_ENDPOINT_URL, else fallback; the variables are skipped when
/// AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is "true".
std::string EndpointUrl(const std::string& serviceId, const std::string& fallback);

/// As EndpointUrl, without AWS_ENDPOINT_URL: for endpoints that are not APIs
/// of the AWS tools, which a general override must not move.
std::string ServiceEndpointUrl(const std::string& serviceId, const std::string& fallback);

/// Form encoding of one value (RFC 3986 unreserved characters kept).
std::string FormEscape(const std::string& text);

}  // namespace plix::awsclient

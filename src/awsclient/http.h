#pragma once

// A small HTTPS client over libcurl for the AWS calls of this library.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace plix::awsclient {

struct HttpRequest {
  std::string Url;
  /// "Name: value" lines.
  std::vector<std::string> Headers;
  std::string Body;
  /// When set, libcurl signs the request with Signature Version 4 for this
  /// provider, "aws:amz:<region>:<service>", with the access key and secret.
  std::string SigV4;
  std::string AccessKeyId;
  std::string SecretAccessKey;
  /// The whole exchange, connecting included, ends with an error after this.
  std::chrono::seconds Timeout{60};
};

struct HttpResponse {
  long Status = 0;
  /// Header names in lower case.
  std::map<std::string, std::string> Headers;
  std::string Body;
};

/// POSTs the request. Certificates are checked, against AWS_CA_BUNDLE when it
/// is set. Only a failure to get any answer is an error; its text names the
/// URL and the transport's reason, never the body or the keys.
Result<HttpResponse> Post(const HttpRequest& request);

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

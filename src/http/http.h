#pragma once

// One HTTPS client over libcurl for every call plix makes to a web API (AWS
// STS and SSM, the code hosts' release APIs): certificates checked, proxies
// taken from the usual environment variables, a deadline on every exchange,
// retries as the server asks, and error texts that never carry a secret.
// Static and position independent: only the on-demand modules link it, never
// the plix binary.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace plix::http {

struct Request {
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
  /// "GET", "POST", "PATCH", "PUT"; a body is sent with all but GET.
  std::string Method = "POST";
  /// A file of CA certificates to check the server against instead of the
  /// system's store; empty for the system's.
  std::string CABundle;
};

struct Response {
  long Status = 0;
  /// Header names in lower case.
  std::map<std::string, std::string> Headers;
  std::string Body;
};

/// Sends the request once. Only a failure to get any answer is an error; its
/// text names the method, the URL and the transport's reason, never the body
/// or the keys. Proxies come from libcurl's usual variables (https_proxy,
/// HTTPS_PROXY, no_proxy, ...).
Result<Response> Send(const Request& request);

/// How SendWithRetries repeats a request.
struct RetryPolicy {
  /// Tries in all, the first included.
  int Attempts = 3;
  /// The pause after the first failed try; it doubles after each further one.
  std::chrono::milliseconds FirstPause{100};
  /// No try starts, and no exchange lasts, past this point.
  std::optional<std::chrono::steady_clock::time_point> Deadline;
  /// For an answer: how long to wait before trying again, or nullopt when the
  /// answer is final (a success or an error that a retry would not mend).
  /// backoff is the policy's own pause for this try. Unset: every answer is final.
  std::function<std::optional<std::chrono::milliseconds>(const Response&, std::chrono::milliseconds backoff)> Retry;
};

/// The outcome of SendWithRetries: the last answer and how it ended.
struct Outcome {
  Response Last;
  int Attempts = 0;
  /// The last answer asked for another try, but the tries or the time ran out.
  bool GaveUp = false;
};

/// Sends the request, again after transport failures (with the policy's
/// pause) and after answers that policy.Retry wants repeated. Fails when no
/// answer came at all, or when the deadline passed before one did; the
/// error then says so.
Result<Outcome> SendWithRetries(Request request, const RetryPolicy& policy);

/// The wait a Retry-After header asks for (seconds or an HTTP date), if any.
std::optional<std::chrono::milliseconds> RetryAfter(const Response& response);

/// text with every secret (of 4 characters or more) replaced by "***": a
/// message from a server could echo one.
std::string Redact(std::string text, const std::vector<std::string>& secrets);

/// The value of the first of these environment variables that is set and not empty.
std::string FirstEnvironmentValue(const std::vector<std::string>& names);

}  // namespace plix::http

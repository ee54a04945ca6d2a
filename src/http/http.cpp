/*
 * Carries out HTTP requests through libcurl, singly or repeated under a policy. Send sets up a new
 * handle for each request, and libcurl calls writeBody and writeHeader to fill the Response while
 * the transfer runs. SendWithRetries calls Send in a loop and lets the policy judge each answer.
 * RetryAfter reads the header map in the lower-case form that writeHeader stores. The only state
 * kept between calls is libcurl's global setup.
 */
#include "http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "base/ascii.h"

namespace plix::http {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// These deleters tie libcurl's C objects to unique_ptr, so each early return in Send frees them.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Called once per piece of the body, hence the append. libcurl treats a returned count other than
// the one it passed as an error and aborts the transfer.
size_t writeBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

size_t writeHeader(char* data, size_t size, size_t count, void* target) {
  std::string_view line(data, size * count);
  auto* headers = static_cast<std::map<std::string, std::string>*>(target);
  // A new status line (after a redirect or an interim answer) starts a new set.
  if (line.starts_with("HTTP/")) headers->clear();
  // Only the first colon separates, so a value such as a URL keeps its own. "Retry-After: 120" is
  // stored as "retry-after" with "120"; a repeated name keeps its last value.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = ToLowerASCII(line.substr(0, colon));
    auto value = line.substr(colon + 1);
    auto start = value.find_first_not_of(" \t");
    auto end = value.find_last_not_of(" \t\r\n");
    (*headers)[name] =
        start == std::string_view::npos ? std::string() : std::string(value.substr(start, end - start + 1));
  }
  return size * count;
}

/// "Post", "Get", "Patch": the method as Go's HTTP client names it in its errors.
std::string methodWord(const std::string& method) {
  std::string word = ToLowerASCII(method);
  if (!word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

Error transportError(const Request& request, const std::string& reason) {
  return Error(methodWord(request.Method) + " \"" + request.Url + "\": " + reason);
}

}  // namespace

Result<Response> Send(const Request& request) {
  static std::once_flag once;
  // The global setup must come before other libcurl use, and call_once makes threads that send at
  // the same time wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Fail("cannot start an HTTP client");
  CURL* handle = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& header : request.Headers) {
    // Returns the head of the list, or null on failure with the old list untouched and still owned
    // by headers. On success the old pointer is released before the reset, which would otherwise
    // free the list just extended.
    auto* list = curl_slist_append(headers.get(), header.c_str());
    if (!list) return Fail("out of memory");
    (void)headers.release();
    headers.reset(list);
  }

  Response response;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, request.Url.c_str());
  if (request.Method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the body must stay unchanged until the
    // transfer ends. The explicit size lets a body contain zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.Body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    // PATCH and PUT are sent like a POST with only the method word replaced.
    if (request.Method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "plix");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Connecting gets at most 15 seconds and no more than the whole exchange: a Timeout of 60 gives
  // 15, one of 5 gives 5.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, std::min(15L, static_cast<long>(request.Timeout.count())));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.Timeout.count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.Body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, writeHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.Headers);
  if (!request.CABundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.CABundle.c_str());
  if (!request.SigV4.empty()) {
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, request.SigV4.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, request.AccessKeyId.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, request.SecretAccessKey.c_str());
  }

  CURLcode code = curl_easy_perform(handle);
  // An HTTP error status such as 404 is not a failure here and goes into Status. The error buffer
  // may stay empty, in which case the general text for the code is used.
  if (code != CURLE_OK) return Fail(transportError(request, error[0] ? error : curl_easy_strerror(code)));
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}

Result<Outcome> SendWithRetries(Request request, const RetryPolicy& policy) {
  const std::chrono::seconds timeout = request.Timeout;
  milliseconds pause = policy.FirstPause;
  Outcome outcome;
  for (int attempt = 1;; ++attempt) {
    if (policy.Deadline) {
      auto left = std::chrono::duration_cast<std::chrono::seconds>(*policy.Deadline - Clock::now());
      // The cast drops fractions, so 900 ms left counts as 0. libcurl takes a timeout of 0 as no
      // limit, so a try must not start with it.
      if (left.count() < 1) return Fail(transportError(request, "no answer before the deadline"));
      request.Timeout = std::min(timeout, left);
    }
    auto response = Send(request);
    outcome.Attempts = attempt;
    // The test comes after sending, so the request goes out once even when Attempts is 0 or less.
    bool last = attempt >= policy.Attempts;
    std::optional<milliseconds> wait = pause;
    if (!response) {
      // The transport error wins here, even if an earlier try did get an answer.
      if (last) return Fail(response.error());
    } else {
      outcome.Last = std::move(*response);
      wait = policy.Retry ? policy.Retry(outcome.Last, pause) : std::nullopt;
      // Checked before the try count, so a final answer on the last try doesn't set GaveUp.
      if (!wait) return outcome;
      if (last) {
        outcome.GaveUp = true;
        return outcome;
      }
    }
    // If the pause would reach the deadline, it gives up at once instead of sleeping in vain.
    if (policy.Deadline && Clock::now() + *wait >= *policy.Deadline) {
      if (!response) return Fail(response.error());
      outcome.GaveUp = true;
      return outcome;
    }
    std::this_thread::sleep_for(*wait);
    // Doubles after each wait, even one chosen by Retry. With the defaults and transport failures,
    // the waits are 100 and 200 ms.
    pause *= 2;
  }
}

std::optional<milliseconds> RetryAfter(const Response& response) {
  auto header = response.Headers.find("retry-after");
  if (header == response.Headers.end() || header->second.empty()) return std::nullopt;
  const std::string& value = header->second;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Nine digits fit even a 32-bit long, so stol can't throw for range; the empty value was
    // turned away above.
    if (value.size() > 9) return std::nullopt;
    return std::chrono::seconds(std::stol(value));
  }
  time_t when = curl_getdate(value.c_str(), nullptr);
  if (when < 0) return std::nullopt;
  time_t now = std::time(nullptr);
  // A date already past means no wait, not a negative one.
  return std::chrono::seconds(when > now ? when - now : 0);
}

std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    // An empty secret would match at every position and keep the loop below running without end.
    if (secret.size() < 4) continue;
    // The search resumes at the replacement itself. It still ends, because each round swaps at
    // least 4 characters for 3.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

std::string FirstEnvironmentValue(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const char* value = std::getenv(name.c_str());
    // The result is a copy, so later changes to the environment don't affect it.
    if (value && *value) return value;
  }
  return {};
}

}  // namespace plix::http

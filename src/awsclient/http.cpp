#include "awsclient/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/text.h"

namespace plix::awsclient {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t writeBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

size_t writeHeader(char* data, size_t size, size_t count, void* target) {
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto value = line.substr(colon + 1);
    auto start = value.find_first_not_of(" \t");
    auto end = value.find_last_not_of(" \t\r\n");
    (*static_cast<std::map<std::string, std::string>*>(target))[name] =
        start == std::string_view::npos ? std::string() : std::string(value.substr(start, end - start + 1));
  }
  return size * count;
}

std::string getenvOr(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Result<HttpResponse> Post(const HttpRequest& request) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Fail("cannot start an HTTP client");
  CURL* handle = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& header : request.Headers) {
    auto* list = curl_slist_append(headers.get(), header.c_str());
    if (!list) return Fail("out of memory");
    (void)headers.release();
    headers.reset(list);
  }

  HttpResponse response;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.Body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "plix");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.Timeout.count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.Body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, writeHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.Headers);
  if (auto bundle = getenvOr("AWS_CA_BUNDLE"); !bundle.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
  }
  if (!request.SigV4.empty()) {
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, request.SigV4.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, request.AccessKeyId.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, request.SecretAccessKey.c_str());
  }

  CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    std::string reason = error[0] ? error : curl_easy_strerror(code);
    return Fail("Post \"" + request.Url + "\": " + reason);
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}

namespace {

std::string endpointUrl(const std::string& serviceId, const std::string& fallback, bool general) {
  auto ignore = getenvOr("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS");
  std::transform(ignore.begin(), ignore.end(), ignore.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ignore == "true") return fallback;
  std::string name = "AWS_ENDPOINT_URL_" + serviceId;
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

// The release APIs of GitHub, GitLab and Gitea: finding the release of a tag
// (drafts included), then creating or updating it, with the hosts' headers,
// their error texts and their rate limits.
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "http/http.h"
#include "publish/publish.h"

namespace plix::publish {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kAttempts = 4;
/// The longest one exchange may take, within the overall deadline.
constexpr std::chrono::seconds kExchange{30};
/// How many pages of the release list are searched for a draft.
constexpr int kListPages = 10;
constexpr const char* kGitHubAPIVersion = "2022-11-28";

/// A release the host has for the tag.
struct Existing {
  json Id;
  std::string URL;
  std::string Author;
  bool Ours = false;
};

std::string segment(std::string_view text) { return PercentEncode(text); }

/// A request's JSON as the host reads it, bytes that are not UTF-8 (a commit
/// message can hold them) replaced.
std::string jsonText(const ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string header(const http::Response& response, const std::string& name) {
  auto found = response.Headers.find(name);
  return found == response.Headers.end() ? "" : found->second;
}

/// How long the host asks to wait before the request is tried again, if it does.
std::optional<milliseconds> retryWait(const http::Response& response, milliseconds backoff, bool idempotent) {
  // GitHub's primary rate limit: refused until the reset time (epoch seconds).
  if ((response.Status == 403 || response.Status == 429) && header(response, "x-ratelimit-remaining") == "0") {
    if (auto after = http::RetryAfter(response)) return after;
    std::string reset = header(response, "x-ratelimit-reset");
    if (!reset.empty() && reset.size() < 12 &&
        std::all_of(reset.begin(), reset.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      long wait = std::stol(reset) - static_cast<long>(std::time(nullptr));
      return std::chrono::seconds(std::max(1L, wait));
    }
    return backoff;
  }
  if (response.Status == 429) return http::RetryAfter(response).value_or(backoff);
  // GitHub's secondary rate limit comes as a 403 with Retry-After.
  if (response.Status == 403) return http::RetryAfter(response);
  if (response.Status >= 500) {
    if (auto after = http::RetryAfter(response)) return after;
    // A create that failed on the server may have been made: only reads and
    // updates are repeated without the server's word.
    if (idempotent) return backoff;
  }
  return std::nullopt;
}

/// The host's own words from an error answer.
std::string hostMessage(const http::Response& response) {
  json body = json::parse(response.Body, nullptr, false);
  std::vector<std::string> parts;
  auto add = [&](const json& value) {
    if (value.is_string() && !value.get<std::string>().empty()) parts.push_back(value.get<std::string>());
  };
  if (body.is_object()) {
    if (auto message = body.find("message"); message != body.end()) {
      if (message->is_object()) {
        // GitLab's validation errors: {"message": {"field": ["is invalid"]}}.
        for (auto& [field, texts] : message->items()) {
          std::vector<std::string> said;
          for (const json& text : texts.is_array() ? texts : json::array({texts})) {
            if (text.is_string()) said.push_back(text.get<std::string>());
          }
          parts.push_back(field + " " + Join(said, ", "));
        }
      } else if (message->is_array()) {
        for (const json& text : *message) add(text);
      } else {
        add(*message);
      }
    }
    add(body.value("error", json()));
    add(body.value("error_description", json()));
    if (auto errors = body.find("errors"); errors != body.end() && errors->is_array()) {
      for (const json& error : *errors) {
        if (error.is_string()) {
          add(error);
        } else if (error.is_object()) {
          if (error.contains("message")) {
            add(error["message"]);
          } else {
            std::vector<std::string> words;
            for (const char* key : {"resource", "field", "code"}) {
              if (error.contains(key) && error[key].is_string()) words.push_back(error[key].get<std::string>());
            }
            if (!words.empty()) parts.push_back(Join(words, " "));
          }
        }
      }
    }
  }
  if (parts.empty()) {
    // Not the API's JSON (a proxy's page): its first line, short.
    std::string first(TrimSpace(response.Body.substr(0, response.Body.find('\n'))));
    if (first.size() > 200) first = first.substr(0, 200) + "...";
    if (!first.empty()) parts.push_back(first);
  }
  return parts.empty() ? "no message" : Join(parts, "; ");
}

class HostClient {
 public:
  HostClient(const Request& request, Token token)
      : request_(request),
        token_(std::move(token)),
        deadline_(Clock::now() + request.Timeout),
        host_(HostName(request.Where.Kind)) {}

  Status Publish(OutStream& out) {
    const Release& release = request_.What;
    if (kind() == HostKind::GitLab && release.Draft) {
      return Fail("GitLab releases have no draft state; publish without --draft");
    }
    PLIX_TRY(existing, find());
    if (existing && !existing->Ours && !request_.Force) {
      return Fail(fmt::format("{} has a release for {} that plix did not publish ({}{}); update it anyway with --force",
                              host_, release.Tag, existing->URL.empty() ? "id " + existing->Id.dump() : existing->URL,
                              existing->Author.empty() ? "" : ", made by " + existing->Author));
    }
    std::string method = !existing ? "POST" : kind() == HostKind::GitLab ? "PUT" : "PATCH";
    std::string path = !existing                    ? releasesPath()
                       : kind() == HostKind::GitLab ? releasesPath() + "/" + segment(release.Tag)
                                                    : releasesPath() + "/" + idText(existing->Id);
    std::string body = jsonText(writeBody(!existing), -1);
    if (request_.DryRun) {
      std::string text = fmt::format("Would {} {}\n", method, request_.Where.API + path);
      for (const std::string& line : headers(true)) text += line + "\n";
      text += "\n" + jsonText(writeBody(!existing), 2) + "\n";
      out.Write(text);
      return {};
    }
    std::string what =
        fmt::format("{} the release {} of {}", existing ? "updating" : "creating", release.Tag, request_.Where.Project);
    PLIX_TRY(response, call(method, path, body, what, method != "POST"));
    if (response.Status != 200 && response.Status != 201) return Fail(failure(what, response, false));
    json answer = json::parse(response.Body, nullptr, false);
    if (!answer.is_object()) return Fail(fmt::format("{} {}: the answer is not a release", host_, what));
    Existing made = read(answer);
    if (request_.Format == "json") {
      ordered_json report{{"url", made.URL}, {"id", made.Id}, {"created", !existing}};
      out.Write(DumpJSON(report) + "\n");
    } else {
      out.Write(
          fmt::format("{} the release {} on {}: {}\n", existing ? "Updated" : "Created", release.Tag, host_, made.URL));
    }
    return {};
  }

 private:
  HostKind kind() const { return request_.Where.Kind; }

  std::string releasesPath() const {
    if (kind() == HostKind::GitLab) return "/projects/" + segment(request_.Where.Project) + "/releases";
    auto parts = Split(request_.Where.Project, "/");
    return "/repos/" + segment(parts[0]) + "/" + segment(parts[1]) + "/releases";
  }

  static std::string idText(const json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

  std::vector<std::string> headers(bool masked) const {
    std::vector<std::string> lines;
    if (kind() == HostKind::GitHub) {
      lines = {"Accept: application/vnd.github+json", std::string("X-GitHub-Api-Version: ") + kGitHubAPIVersion};
    } else {
      lines = {"Accept: application/json"};
    }
    lines.push_back(token_.Header + (masked ? std::string("***") : token_.Value));
    lines.push_back("Content-Type: application/json");
    lines.push_back("User-Agent: plix");
    return lines;
  }

  ordered_json writeBody(bool create) const {
    const Release& release = request_.What;
    std::string notes(release.Notes);
    while (notes.ends_with('\n')) notes.pop_back();
    notes += (notes.empty() ? "" : "\n\n") + std::string(kMarker) + "\n";
    ordered_json body;
    if (kind() == HostKind::GitLab) {
      if (create) body["tag_name"] = release.Tag;
      body["name"] = release.Title;
      body["description"] = notes;
      return body;
    }
    body["tag_name"] = release.Tag;
    body["name"] = release.Title;
    body["body"] = notes;
    body["draft"] = release.Draft;
    body["prerelease"] = release.Prerelease;
    return body;
  }

  /// Sends one request with the host's headers, waiting out rate limits;
  /// any answer comes back, only a missing one is an error.
  Result<http::Response> call(const std::string& method, const std::string& path, const std::string& body,
                              const std::string& what, bool idempotent) {
    http::Request http{.Url = request_.Where.API + path,
                       .Headers = headers(false),
                       .Body = method == "GET" ? "" : body,
                       .Timeout = kExchange,
                       .Method = method,
                       .CABundle = http::FirstEnvironmentValue({"CURL_CA_BUNDLE", "SSL_CERT_FILE"})};
    http::RetryPolicy policy{.Attempts = kAttempts,
                             .FirstPause = milliseconds(500),
                             .Deadline = deadline_,
                             .Retry = [idempotent](const http::Response& response, milliseconds backoff) {
                               return retryWait(response, backoff, idempotent);
                             }};
    auto outcome = http::SendWithRetries(http, policy);
    if (!outcome) {
      return Fail(Error(http::Redact(fmt::format("{} {}: {}", host_, what, outcome.error().Text()), {token_.Value})));
    }
    if (outcome->GaveUp) return Fail(failure(what, outcome->Last, true));
    return std::move(outcome->Last);
  }

  Error failure(const std::string& what, const http::Response& response, bool gaveUp) const {
    std::string text = fmt::format("{} refused {}: {} (HTTP {})", host_, what, hostMessage(response), response.Status);
    const std::string& variable = token_.Variable;
    if (gaveUp) {
      text += "; still refused after waiting as the host asked, within the deadline";
    } else if (response.Status == 401) {
      text += fmt::format("; check the token in {}: it is not valid or has expired", variable);
    } else if (response.Status == 403) {
      std::string needs = kind() == HostKind::GitHub ? "the contents: write permission (classic tokens: the repo scope)"
                          : kind() == HostKind::GitLab ? "the api scope and at least the Developer role"
                                                       : "the write:repository scope";
      text += fmt::format("; the token in {} needs {}", variable, needs);
    } else if (response.Status == 404) {
      text += fmt::format("; {} has no project {} at {} that the token in {} can see", host_, request_.Where.Project,
                          request_.Where.API, variable);
    }
    return Error(http::Redact(text, {token_.Value}));
  }

  Existing read(const json& release) const {
    Existing found;
    found.Id = kind() == HostKind::GitLab ? release.value("tag_name", json()) : release.value("id", json());
    std::string notes;
    if (kind() == HostKind::GitLab) {
      if (auto links = release.find("_links"); links != release.end() && links->is_object()) {
        if (auto self = links->find("self"); self != links->end() && self->is_string()) found.URL = *self;
      }
      if (auto text = release.find("description"); text != release.end() && text->is_string()) notes = *text;
    } else {
      if (auto url = release.find("html_url"); url != release.end() && url->is_string()) found.URL = *url;
      if (auto text = release.find("body"); text != release.end() && text->is_string()) notes = *text;
    }
    if (auto author = release.find("author"); author != release.end() && author->is_object()) {
      for (const char* key : {"login", "username"}) {
        if (auto name = author->find(key); name != author->end() && name->is_string()) found.Author = *name;
      }
    }
    found.Ours = notes.find(kMarker) != std::string::npos;
    return found;
  }

  /// The release for the tag, drafts included, or none.
  Result<std::optional<Existing>> find() {
    const std::string& tag = request_.What.Tag;
    std::string what = fmt::format("looking up the release {} of {}", tag, request_.Where.Project);
    std::string byTag =
        kind() == HostKind::GitLab ? releasesPath() + "/" + segment(tag) : releasesPath() + "/tags/" + segment(tag);
    PLIX_TRY(response, call("GET", byTag, "", what, true));
    if (response.Status == 200) {
      json release = json::parse(response.Body, nullptr, false);
      if (!release.is_object()) return Fail(fmt::format("{} {}: the answer is not a release", host_, what));
      return read(release);
    }
    if (response.Status != 404) return Fail(failure(what, response, false));
    // GitLab has no drafts; its 404 for a missing project says so.
    if (kind() == HostKind::GitLab) {
      if (hostMessage(response).find("Project") != std::string::npos) return Fail(failure(what, response, false));
      return std::optional<Existing>();
    }
    // GitHub's look-up by tag leaves drafts out; its list has them.
    int size = kind() == HostKind::GitHub ? 100 : 50;
    std::string sizeName = kind() == HostKind::GitHub ? "per_page" : "limit";
    for (int page = 1; page <= kListPages; ++page) {
      PLIX_TRY(listed,
               call("GET", fmt::format("{}?{}={}&page={}", releasesPath(), sizeName, size, page), "", what, true));
      if (listed.Status != 200) return Fail(failure(what, listed, false));
      json releases = json::parse(listed.Body, nullptr, false);
      if (!releases.is_array()) return Fail(fmt::format("{} {}: the answer is not a list of releases", host_, what));
      for (const json& release : releases) {
        if (release.is_object() && release.value("tag_name", json()) == tag) return read(release);
      }
      if (static_cast<int>(releases.size()) < size) break;
    }
    return std::optional<Existing>();
  }

  const Request& request_;
  Token token_;
  Clock::time_point deadline_;
  std::string host_;
};

}  // namespace

Status Publish(const Request& request, OutStream& out) {
  PLIX_TRY(token, TokenFor(request.Where.Kind));
  HostClient client(request, std::move(token));
  return client.Publish(out);
}

}  // namespace plix::publish

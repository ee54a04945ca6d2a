/*
 * Imitates the release API of GitHub, GitLab or Gitea on a local HTTPS server, backed by a list of
 * releases in memory. Each request is recorded first, then held while the server is stalled, then
 * given the next queued reply if there is one. Otherwise answer() checks the credentials, matches
 * the path and reads or changes the list. Tests add releases and replies from their own thread
 * while handlers run on the server's, so the lists and settings that both use are guarded by
 * mutex_.
 */
#include "support/fake_codehost.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/ascii.h"

namespace plix::test {
namespace {

using nlohmann::json;

void reply(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

}  // namespace

FakeCodeHost::FakeCodeHost(FakeHost kind, const std::string& certFile, const std::string& keyFile, std::string base,
                           std::string project, std::string token)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      kind_(kind),
      base_(std::move(base)),
      project_(std::move(project)),
      token_(std::move(token)) {
  // One handler serves the four methods registered here, and the method is told apart later in
  // answer().
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Patch(".*", handler);
  server_->Put(".*", handler);
  // Both limits are longer than the 30 seconds for which a stalled request can be held.
  server_->set_read_timeout(40, 0);
  server_->set_write_timeout(40, 0);
  // Bound before the thread starts, so API() can name the port as soon as the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FakeCodeHost::~FakeCodeHost() {
  // Lets held requests go on. Otherwise shutting down could wait until their 30 seconds were over.
  SetStalled(false);
  server_->stop();
  thread_.join();
}

std::string FakeCodeHost::API() const { return "https://127.0.0.1:" + std::to_string(port_) + base_; }

std::vector<FakeHostRequest> FakeCodeHost::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FakeRelease> FakeCodeHost::Releases() const {
  std::lock_guard lock(mutex_);
  return releases_;
}

void FakeCodeHost::AddRelease(FakeRelease release) {
  std::lock_guard lock(mutex_);
  // An id of 0 means that none was chosen. A release that brings its own id keeps it, and nextId_
  // does not move.
  if (release.Id == 0) release.Id = nextId_++;
  releases_.push_back(std::move(release));
}

void FakeCodeHost::QueueReplies(std::vector<FakeHostReply> replies) {
  std::lock_guard lock(mutex_);
  // New replies go behind those still waiting, so they are used in the order they were queued.
  replies_.insert(replies_.end(), replies.begin(), replies.end());
}

void FakeCodeHost::SetStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
}

void FakeCodeHost::SetJobToken(std::string token) {
  std::lock_guard lock(mutex_);
  jobToken_ = std::move(token);
}

void FakeCodeHost::handle(const httplib::Request& request, httplib::Response& response) {
  FakeHostRequest seen{.Method = request.method, .Path = request.path, .Body = request.body};
  std::string query;
  // The query is rebuilt from the parsed parameters, so the recorded text holds decoded values and
  // may differ from what was sent.
  for (const auto& [name, value] : request.params) query += (query.empty() ? "?" : "&") + name + "=" + value;
  seen.Path += query;
  for (const auto& [name, value] : request.headers) seen.Headers[ToLowerASCII(name)] = value;
  {
    // Recorded before the stall, so a test can see that a request has arrived while it is still
    // being held.
    std::lock_guard lock(mutex_);
    requests_.push_back(seen);
  }
  // Checks at most 600 times, 50 ms apart, which is 30 seconds. The lock is dropped for each
  // sleep, or SetStalled could not get in to end the stall.
  for (int waited = 0; waited < 600; ++waited) {
    {
      std::lock_guard lock(mutex_);
      if (!stalled_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  {
    std::lock_guard lock(mutex_);
    // A queued reply is used once and comes before any check, so it is sent even for a wrong token
    // or an unknown path.
    if (!replies_.empty()) {
      FakeHostReply next = replies_.front();
      replies_.erase(replies_.begin());
      response.status = next.Status;
      for (const auto& [name, value] : next.Headers) response.set_header(name, value);
      response.set_content(next.Body, "application/json");
      return;
    }
  }
  // answer() locks mutex_ itself, so it is called after the block above has released it.
  answer(seen, response);
}

void FakeCodeHost::answer(const FakeHostRequest& request, httplib::Response& response) {
  // Held to the end, so looking up a release and changing it are one step, and pointers into
  // releases_ stay valid meanwhile.
  std::lock_guard lock(mutex_);
  auto header = [&](const std::string& name) {
    auto found = request.Headers.find(name);
    return found == request.Headers.end() ? std::string() : found->second;
  };
  const std::string web = "https://127.0.0.1:" + std::to_string(port_);

  // Authentication, each host in its own header and words.
  if (kind_ == FakeHost::GitHub) {
    // Checked before the token, so a request lacking both gets 403 and not 401.
    if (header("user-agent").empty()) {
      reply(response, 403,
            {{"message",
              "Request forbidden by administrative rules. Please make sure your request has a "
              "User-Agent header"}});
      return;
    }
    if (header("authorization") != "Bearer " + token_) {
      reply(response, 401, {{"message", "Bad credentials"}, {"documentation_url", "https://docs.github.com/rest"}});
      return;
    }
  } else if (kind_ == FakeHost::GitLab) {
    // A missing header reads as an empty string. Without the first test it would equal an unset
    // job token and let the request in.
    bool job = !jobToken_.empty() && header("job-token") == jobToken_;
    if (header("private-token") != token_ && !job) {
      reply(response, 401, {{"message", "401 Unauthorized"}});
      return;
    }
  } else if (header("authorization") != "token " + token_) {
    reply(response, 401, {{"message", "user does not exist [uid: 0, name: ]"}, {"url", web + "/api/swagger"}});
    return;
  }

  std::string path = request.Path;
  std::string query;
  // handle() appended the query to the path. It is split off again here, with its '?' kept.
  if (auto mark = path.find('?'); mark != std::string::npos) {
    query = path.substr(mark);
    path.resize(mark);
  }
  auto notFound = [&](const std::string& gitlabMessage) {
    if (kind_ == FakeHost::GitLab) {
      reply(response, 404, {{"message", gitlabMessage}});
    } else if (kind_ == FakeHost::GitHub) {
      reply(response, 404,
            {{"message", "Not Found"},
             {"documentation_url", "https://docs.github.com/rest/releases/releases"},
             {"status", "404"}});
    } else {
      reply(response, 404, {{"errors", json::array()}, {"message", "The target couldn't be found."}, {"url", web}});
    }
  };
  // With base_ "/api/v4" and project_ "team/app", GitLab's prefix is
  // "/api/v4/projects/team/app/releases". What follows it, such as "/v1.0.0", selects the release.
  std::string prefix = base_ + (kind_ == FakeHost::GitLab ? "/projects/" : "/repos/") + project_ + "/releases";
  if (!path.starts_with(prefix)) return notFound("404 Project Not Found");
  std::string rest = path.substr(prefix.size());

  auto render = [&](const FakeRelease& release) {
    if (kind_ == FakeHost::GitLab) {
      return json{
          {"tag_name", release.Tag},     {"name", release.Name},
          {"description", release.Body}, {"author", {{"username", release.Author}}},
          {"upcoming_release", false},   {"_links", {{"self", web + "/" + project_ + "/-/releases/" + release.Tag}}}};
    }
    return json{{"id", release.Id},
                {"url", web + base_ + "/repos/" + project_ + "/releases/" + std::to_string(release.Id)},
                {"html_url", web + "/" + project_ + "/releases/tag/" + release.Tag},
                {"tag_name", release.Tag},
                {"name", release.Name},
                {"body", release.Body},
                {"draft", release.Draft},
                {"prerelease", release.Prerelease},
                {"author", {{"login", release.Author}}}};
  };
  // The pointer leads into releases_, so changes through it are stored, but adding a release may
  // invalidate it. With drafts false, a draft counts as not found.
  auto byTag = [&](const std::string& tag, bool drafts) -> FakeRelease* {
    for (auto& release : releases_) {
      if (release.Tag == tag && (drafts || !release.Draft)) return &release;
    }
    return nullptr;
  };
  // An empty body counts as an empty object, so it passes the check below and fails later only
  // where a field is required. Broken JSON is refused, except for GET, which does not use the
  // body.
  json body = json::parse(request.Body.empty() ? "{}" : request.Body, nullptr, false);
  if (request.Method != "GET" && !body.is_object()) {
    reply(response, 400, {{"message", "Problems parsing JSON"}});
    return;
  }
  // A field that is missing or of another type leaves the old value alone. An update that sends
  // only a name therefore keeps the body.
  auto text = [&](const char* key, std::string& field) {
    if (body.contains(key) && body[key].is_string()) field = body[key];
  };
  auto flag = [&](const char* key, bool& field) {
    if (body.contains(key) && body[key].is_boolean()) field = body[key];
  };

  if (kind_ == FakeHost::GitLab) {
    // /releases, /releases/:tag_name
    if (rest.empty() && request.Method == "POST") {
      std::string tag = body.value("tag_name", "");
      if (tag.empty()) return reply(response, 400, {{"error", "tag_name is missing"}});
      // Drafts count here too, so a tag can be created only once.
      if (byTag(tag, true)) return reply(response, 409, {{"message", "Release already exists"}});
      FakeRelease made{.Id = nextId_++, .Tag = tag, .Author = "plix-bot"};
      text("name", made.Name);
      text("description", made.Body);
      releases_.push_back(made);
      return reply(response, 201, render(made));
    }
    if (!rest.starts_with("/")) return notFound("404 Not Found");
    // All of the rest after the first slash is the tag, so a tag that contains slashes still
    // works.
    FakeRelease* release = byTag(rest.substr(1), true);
    if (!release) return notFound("404 Not Found");
    if (request.Method == "GET") return reply(response, 200, render(*release));
    if (request.Method == "PUT") {
      text("name", release->Name);
      text("description", release->Body);
      return reply(response, 200, render(*release));
    }
    return reply(response, 405, {{"message", "405 Method Not Allowed"}});
  }

  // GitHub and Gitea: /releases, /releases/tags/:tag, /releases/:id
  if (rest.empty() && request.Method == "GET") {
    size_t size = 30, page = 1;
    std::string sizeName = kind_ == FakeHost::GitHub ? "per_page=" : "limit=";
    if (auto at = query.find(sizeName); at != std::string::npos) size = std::stoul(query.substr(at + sizeName.size()));
    // "page=" is also the end of "per_page=", so a hit after '_' is not taken as the page number.
    // "?per_page=50" alone therefore stays on page 1.
    if (auto at = query.find("page="); at != std::string::npos && query[at - 1] != '_') {
      page = std::stoul(query.substr(at + 5));
    }
    json list = json::array();
    // Pages count from 1: page 2 of size 30 covers indexes 30 to 59. A page past the end gives an
    // empty list, and drafts are listed as well.
    for (size_t i = (page - 1) * size; i < releases_.size() && i < page * size; ++i)
      list.push_back(render(releases_[i]));
    return reply(response, 200, list);
  }
  if (rest.empty() && request.Method == "POST") {
    std::string tag = body.value("tag_name", "");
    if (byTag(tag, true) || tag.empty()) {
      // Gitea has one answer for both a missing and a taken tag, while GitHub's error code tells
      // them apart.
      if (kind_ == FakeHost::Gitea) return reply(response, 409, {{"message", "Release is has no Tag"}, {"url", web}});
      return reply(response, 422,
                   {{"message", "Validation Failed"},
                    {"errors",
                     {{{"resource", "Release"},
                       {"code", tag.empty() ? "missing_field" : "already_exists"},
                       {"field", "tag_name"}}}},
                    {"documentation_url", "https://docs.github.com/rest/releases/releases#create-a-release"}});
    }
    FakeRelease made{.Id = nextId_++, .Tag = tag, .Author = "plix-bot"};
    text("name", made.Name);
    text("body", made.Body);
    flag("draft", made.Draft);
    flag("prerelease", made.Prerelease);
    releases_.push_back(made);
    return reply(response, 201, render(made));
  }
  if (rest.starts_with("/tags/") && request.Method == "GET") {
    // GitHub's look-up by tag leaves drafts out.
    FakeRelease* release = byTag(rest.substr(6), kind_ == FakeHost::Gitea);
    if (!release) return notFound("");
    return reply(response, 200, render(*release));
  }
  if (rest.starts_with("/") && request.Method == "PATCH") {
    for (auto& release : releases_) {
      // Ids are compared as text, "/7" with "/7", so a path that is not a number simply matches
      // nothing.
      if ("/" + std::to_string(release.Id) != rest) continue;
      text("tag_name", release.Tag);
      text("name", release.Name);
      text("body", release.Body);
      flag("draft", release.Draft);
      flag("prerelease", release.Prerelease);
      return reply(response, 200, render(release));
    }
  }
  // Reached by unknown ids and by paths or methods that no branch above took.
  notFound("");
}

}  // namespace plix::test

#pragma once

// A local stand-in for the release APIs of GitHub, GitLab and Gitea over
// HTTPS, written from the hosts' published API documents: their paths,
// authentication headers, fields, answers and error bodies. It records every
// request, so tests see exactly what a client sent.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace plix::test {

enum class FakeHost { GitHub, GitLab, Gitea };

/// One release as the host keeps it.
struct FakeRelease {
  int64_t Id = 0;
  std::string Tag;
  std::string Name;
  std::string Body;  // GitLab's description
  bool Draft = false;
  bool Prerelease = false;
  std::string Author = "someone";
};

/// One request as the server saw it.
struct FakeHostRequest {
  std::string Method;
  /// The path (decoded) with the query.
  std::string Path;
  /// Header names in lower case.
  std::map<std::string, std::string> Headers;
  std::string Body;
};

/// An answer given instead of the API's own, for the next request.
struct FakeHostReply {
  int Status = 200;
  std::map<std::string, std::string> Headers;
  std::string Body;
};

class FakeCodeHost {
 public:
  /// Serves kind's API below base (e.g. "/api/v3") for project with token,
  /// over HTTPS with the certificate and key.
  FakeCodeHost(FakeHost kind, const std::string& certFile, const std::string& keyFile, std::string base,
               std::string project, std::string token);
  ~FakeCodeHost();
  FakeCodeHost(const FakeCodeHost&) = delete;
  FakeCodeHost& operator=(const FakeCodeHost&) = delete;

  /// "https://127.0.0.1:<port><base>".
  std::string API() const;
  std::vector<FakeHostRequest> Requests() const;
  std::vector<FakeRelease> Releases() const;
  void AddRelease(FakeRelease release);
  /// Answers the next requests with these, one each, before the API's own.
  void QueueReplies(std::vector<FakeHostReply> replies);
  /// While set, every request waits (up to 30 s) before it is answered.
  void SetStalled(bool stalled);
  /// GitLab's job token, accepted in JOB-TOKEN.
  void SetJobToken(std::string token);

 private:
  void handle(const httplib::Request& request, httplib::Response& response);
  void answer(const FakeHostRequest& request, httplib::Response& response);
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  FakeHost kind_;
  std::string base_, project_, token_, jobToken_;
  mutable std::mutex mutex_;
  std::vector<FakeHostRequest> requests_;
  std::vector<FakeRelease> releases_;
  std::vector<FakeHostReply> replies_;
  bool stalled_ = false;
  int64_t nextId_ = 1000;
};

}  // namespace plix::test

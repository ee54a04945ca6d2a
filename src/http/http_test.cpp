#include "http/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

namespace plix::http {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;

/// A loopback server whose handler the test gives.
class LocalServer {
 public:
  explicit LocalServer(httplib::Server::Handler handler) {
    server_.Get("/", handler);
    server_.Post("/", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(milliseconds(10));
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(RetryAfter, SecondsOrADate) {
  Response response;
  EXPECT_EQ(RetryAfter(response), std::nullopt);
  response.Headers["retry-after"] = "7";
  EXPECT_EQ(RetryAfter(response), milliseconds(7000));
  response.Headers["retry-after"] = "Wed, 21 Oct 2015 07:28:00 GMT";  // passed: no wait
  EXPECT_EQ(RetryAfter(response), milliseconds(0));
  response.Headers["retry-after"] = "soon";
  EXPECT_EQ(RetryAfter(response), std::nullopt);
}

TEST(SendWithRetries, RepeatsWhatThePolicyAsksForThenGivesUp) {
  std::atomic<int> calls = 0;
  LocalServer server([&](const httplib::Request&, httplib::Response& response) {
    response.status = ++calls < 3 ? 429 : 200;
    response.set_content("ok", "text/plain");
  });
  RetryPolicy policy{.Attempts = 4, .FirstPause = milliseconds(1), .Retry = [](const Response& r, milliseconds pause) {
                       return r.Status == 429 ? std::optional(pause) : std::nullopt;
                     }};
  auto outcome = SendWithRetries({.Url = server.Url(), .Method = "GET"}, policy);
  ASSERT_TRUE(outcome) << outcome.error().Text();
  EXPECT_EQ(outcome->Last.Status, 200);
  EXPECT_EQ(outcome->Attempts, 3);
  EXPECT_FALSE(outcome->GaveUp);

  calls = -100;
  policy.Attempts = 2;
  outcome = SendWithRetries({.Url = server.Url(), .Method = "GET"}, policy);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->Last.Status, 429);
  EXPECT_TRUE(outcome->GaveUp);
}

TEST(SendWithRetries, TheDeadlineEndsAStalledExchangeAndAWaitBeyondIt) {
  std::atomic<bool> stall = true;
  LocalServer server([&](const httplib::Request&, httplib::Response& response) {
    for (int i = 0; i < 100 && stall; ++i) std::this_thread::sleep_for(milliseconds(50));
    response.status = 503;
    response.set_header("Retry-After", "3600");
  });
  auto started = std::chrono::steady_clock::now();
  RetryPolicy policy{.Deadline = started + std::chrono::seconds(2)};
  auto outcome = SendWithRetries({.Url = server.Url(), .Method = "GET"}, policy);
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error().Text(), HasSubstr("Get \"" + server.Url() + "\": "));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  stall = false;

  // The server asks for an hour: the policy gives up at once instead of sleeping past the deadline.
  started = std::chrono::steady_clock::now();
  policy = {.Deadline = started + std::chrono::seconds(10),
            .Retry = [](const Response& r, milliseconds) { return RetryAfter(r); }};
  outcome = SendWithRetries({.Url = server.Url(), .Method = "GET"}, policy);
  ASSERT_TRUE(outcome) << outcome.error().Text();
  EXPECT_TRUE(outcome->GaveUp);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Redact, ReplacesEverySecretOfFourCharactersOrMore) {
  // Shorter ones would mask ordinary words.
  EXPECT_EQ(Redact("a ghp_123 b ghp_123 abc", {"ghp_123", "abc"}), "a *** b *** abc");
}

}  // namespace
}  // namespace plix::http

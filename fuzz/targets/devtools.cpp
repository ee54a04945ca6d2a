// Property: events up to the first unreadable message reach their listener in order; then it closes.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/cdp.h"
#include "property.h"

using plix::browser::Json;
using plix::fuzz::Require;

namespace {

using Event = std::pair<std::string, std::string>;  // session and method, then params as text

// What the protocol makes of the messages: the events for sessions "" and
// "S", and whether a message could not be read.
std::pair<std::vector<std::pair<Event, Json>>, bool> expected(std::string_view input) {
  // A second, simple reading of the stream to compare the client with. Messages end at a NUL, so
  // bytes after the last NUL are an unfinished message and are ignored. The first unreadable
  // message stops the reading, and the events before it are kept.
  std::vector<std::pair<Event, Json>> events;
  for (size_t end; (end = input.find('\0')) != std::string_view::npos; input.remove_prefix(end + 1)) {
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // fails the next check.
    Json message = Json::parse(input.substr(0, end), nullptr, false);
    if (!message.is_object()) return {events, true};
    // A message with an id is a reply and makes no event, but its shape still counts: an error is
    // looked at before a result, and a missing result passes as an empty object.
    if (message.contains("id")) {
      if (!message["id"].is_number_integer()) return {events, true};
      if (message.contains("error")) {
        if (!message["error"].is_object()) return {events, true};
      } else if (!message.value("result", Json::object()).is_object()) {
        return {events, true};
      }
      continue;
    }
    if (!message.contains("method") || !message["method"].is_string()) return {events, true};
    // Missing params become an empty object, while params given as null or a list make the message
    // unreadable.
    Json params = message.value("params", Json::object());
    if (!params.is_object()) return {events, true};
    std::string session;
    if (message.contains("sessionId") && message["sessionId"].is_string())
      session = message["sessionId"].get<std::string>();
    // A missing or non-string sessionId counts as the session "". Events of other sessions are
    // dropped, but only after the checks above, so they can still be unreadable.
    if (session.empty() || session == "S") events.push_back({{session, message["method"].get<std::string>()}, params});
  }
  return {events, false};
}

}  // namespace

// Plays the browser on one end of a socket pair while the client reads from the other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int ends[2];
  Require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "a socket pair is made");
  auto client = plix::browser::Client::Open(plix::UniqueFd(ends[0]), std::chrono::seconds(10));
  Require(client.has_value(), "the client starts");

  // Guards got and closed, which the callbacks write and this function reads.
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::pair<Event, Json>> got;
  std::optional<plix::Error> closed;
  // Both listeners append to the same list, so the order between the sessions is checked too. The
  // session is captured by value because the loop variable ends with each round.
  for (const std::string session : {"", "S"}) {
    (*client)->Listen(session, [&, session](const std::string& method, const Json& params) {
      std::lock_guard lock(mu);
      got.push_back({{session, method}, params});
    });
  }
  (*client)->OnClose([&](const plix::Error& reason) {
    std::lock_guard lock(mu);
    closed = reason;
    changed.notify_all();
  });

  for (size_t done = 0; done < input.size();) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error return instead of a SIGPIPE that
    // would kill the process. A send may also take just part of the data, hence the loop.
    ssize_t n = send(ends[1], input.data() + done, input.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;  // the client stopped reading after an unreadable message
    done += static_cast<size_t>(n);
  }
  // Ends the stream, so that a client that read everything without trouble closes as well.
  close(ends[1]);
  {
    std::unique_lock lock(mu);
    // The predicate also covers a close that was reported before the wait began.
    Require(changed.wait_for(lock, std::chrono::seconds(30), [&] { return closed.has_value(); }),
            "the connection closes when the browser's end does");
  }
  auto [events, unreadable] = expected(input);
  Require(got == events, "the events reach their listeners in order");
  Require(closed->Is(unreadable ? plix::browser::ErrProtocol : plix::browser::ErrConnectionClosed),
          "the connection ends as a protocol error exactly when a message was unreadable");
  (*client)->Close();
  // The callbacks refer to locals that are destroyed before the client, which was declared
  // earlier, so it is closed while they still exist.
  return 0;
}

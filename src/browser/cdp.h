#pragma once

// A client of the Chrome DevTools protocol over a pipe: commands with deadlines, events per session.

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/fd.h"

namespace plix::browser {

using Json = nlohmann::json;

/// Receives the events of one session (method name and params, always an
/// object). Called on the client's own thread, one event at a time: it must
/// not wait for a reply.
using EventListener = std::function<void(const std::string& method, const Json& params)>;

/// Called once, on the client's thread, when the connection ends, with the reason.
using CloseListener = std::function<void(const Error& reason)>;

/// How long a command waits for its reply unless told otherwise.
inline constexpr std::chrono::seconds kCallTimeout{30};

/// A deadline in words: "30s", "250ms".
std::string DurationText(std::chrono::milliseconds duration);

/// The identities of the errors a call or a closed connection can carry.
extern const Error ErrConnectionClosed;  // the browser closed its end
extern const Error ErrNoAnswer;          // no reply within the call's deadline
extern const Error ErrProtocol;          // a message this client cannot read

/// A thin Chrome DevTools protocol client over a stream socket that carries
/// JSON messages, each ended by a NUL byte (Chrome's --remote-debugging-pipe).
/// Commands carry increasing ids and wait, with a deadline, for the reply of
/// the same id; events go to the listener of their session (flattened
/// sessions: "sessionId" on the message; browser-level events have none and
/// use the session "").
class Client {
 public:
  /// Starts reading the connection. callTimeout is the default deadline of calls.
  static Result<std::unique_ptr<Client>> Open(UniqueFd connection,
                                              std::chrono::milliseconds callTimeout = kCallTimeout);

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// Runs a command on a session ("" for the browser) and waits for its reply:
  /// the "result" object, or an error for an error reply, a lost connection,
  /// a malformed reply or no reply within timeout (the client's default when not given).
  Result<Json> Call(const std::string& method, Json params = Json::object(), const std::string& sessionId = "",
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  /// Sets (or, with nullptr, removes) the listener of a session's events.
  void Listen(const std::string& sessionId, EventListener listener);

  /// Sets the listener told when the connection ends; called at once when it has ended already.
  void OnClose(CloseListener listener);

  /// Closes the connection (idempotent); pending calls fail.
  void Close();

  class Impl;

 private:
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace plix::browser

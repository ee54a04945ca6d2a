#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"

namespace plix::browser {

using Json = nlohmann::json;

/// Receives the events of one session (method name and params). Called on the
/// client's own thread, one event at a time: it must not wait for a reply.
using EventListener = std::function<void(const std::string& method, const Json& params)>;

/// Called once, on the client's thread, when the connection ends (reason).
using CloseListener = std::function<void(const std::string& reason)>;

/// A thin Chrome DevTools protocol client over one WebSocket connection.
/// Commands carry increasing ids and wait for the reply of the same id; events
/// go to the listener of their session (flattened sessions: "sessionId" on the
/// message; browser-level events have none and use the session "").
class Client {
 public:
  /// Connects to a browser's WebSocket endpoint ("ws://host:port/devtools/browser/...").
  static Result<std::unique_ptr<Client>> Connect(const std::string& endpoint);

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// Runs a command on a session ("" for the browser) and waits for its reply:
  /// the "result" object, or an error for an error reply or a lost connection.
  Result<Json> Call(const std::string& method, Json params = Json::object(), const std::string& sessionId = "");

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

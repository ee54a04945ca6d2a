#pragma once

// Driving Chrome through a sign-in: one tab, its network requests and the responses awaited.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "browser/cdp.h"
#include "browser/chrome.h"

namespace plix::browser {

/// The message of a capture whose tab or browser went away before the awaited
/// request or response happened.
extern const char* const ErrBrowserClosed;

/// How long each step with the browser may take. The user's part of a
/// capture (signing in) has no deadline.
struct Timeouts {
  std::chrono::milliseconds Start = kStartTimeout;   // until Chrome answers on the pipe
  std::chrono::milliseconds Call = kCallTimeout;     // until a command is answered
  std::chrono::milliseconds StopGrace = kStopGrace;  // from SIGTERM to SIGKILL
};

/// A browsing context: one tab of a browser, attached over a flattened session.
class Context {
 public:
  /// Attaches to the browser's first page (a new one when it has none).
  static Result<std::unique_ptr<Context>> Attach(Client& client);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  /// Runs a command on the tab's session.
  Result<Json> Call(const std::string& method, Json params = Json::object());
  /// Sets (or removes, with nullptr) the listener of the tab's events.
  void Listen(EventListener listener);
  /// Sets (or removes) the function told, once, that the tab was closed,
  /// crashed or lost its connection, with the reason (ErrBrowserClosed, or
  /// what broke the connection); called at once when that happened already.
  void OnClosed(std::function<void(const Error& reason)> closed);
  /// Closes the tab; a tab that is gone already is not an error.
  void Close();

 private:
  Context(Client& client, std::string targetId, std::string sessionId);
  void markClosed(const Error& reason);

  Client& client_;
  std::string targetId_;
  std::string sessionId_;
  std::mutex mu_;  // held while the closed function runs
  std::optional<Error> closed_;
  std::function<void(const Error&)> onClosed_;
};

/// A started Chrome with one tab attached. The cancel operation closes the
/// tab, the connection, and ends the process; it runs at the latest when the
/// handle is destroyed, so every way out of a caller ends the browser.
class Browser {
 public:
  Browser(ChromeProcess process, std::unique_ptr<Client> client, std::unique_ptr<Context> context,
          std::chrono::milliseconds stopGrace);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  Context& Tab() { return *context_; }
  /// Ends it all (idempotent). Only a Chrome that could not be ended is an
  /// error (shown as a log line); how it exits once asked to end is not.
  Status Cancel();

 private:
  ChromeProcess process_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Context> context_;
  std::chrono::milliseconds stopGrace_;
  bool cancelled_ = false;
};

/// Starts Chrome with the profile folder, connects and attaches to a tab.
/// Failures are errors shown as log lines; no browser is left running. A
/// Chrome that ends or stays silent before it answers on the pipe fails with
/// "chrome failed to start:" and what it wrote to its error stream.
Result<std::unique_ptr<Browser>> getContext(const std::string& userDataDir, const Timeouts& timeouts = {});

/// Navigates the tab to url and returns the body of the response whose URL is
/// exactly url. A request for url that fails to load ends the capture with
/// the URL and Chrome's reason.
Result<std::string> getResponseBody(Context& context, const std::string& url);

/// Navigates the tab to pageURL and returns the body of the first request the
/// browser sends to exactly postURL.
Result<std::string> getPostData(Context& context, const std::string& pageURL, const std::string& postURL);

}  // namespace plix::browser

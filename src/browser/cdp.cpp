/*
 * Matches replies to blocked callers and hands events to listeners, both from one reader thread
 * per connection. A call stores a promise under its id, writes its message and waits on the
 * future, while the reader parses the reply, takes the promise out and fulfils it. Whoever removes
 * the entry from pending_ under mu_ decides the outcome, so a reply, a deadline and a closing
 * connection cannot settle one call twice. Listeners run under dispatchMu_, and where both locks
 * are held it is taken before mu_. The first closing reason is kept and given to later calls.
 */
#include "browser/cdp.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "base/platform.h"

namespace plix::browser {

// The second argument is the kind. Errors built below with a text of their own take it over
// through Kind(), so callers can still recognise them.
const Error ErrConnectionClosed("connection closed", "cdp-closed");
const Error ErrNoAnswer("the browser did not answer in time", "cdp-no-answer");
const Error ErrProtocol("DevTools protocol error", "cdp-protocol");

// Whole seconds are shortened and the rest stays in milliseconds: 2000 gives "2s", 1500 gives
// "1500ms".
std::string DurationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + "s";
  return std::to_string(duration.count()) + "ms";
}

namespace {

Error protocolError(const std::string& detail) { return Error(ErrProtocol.Text() + ": " + detail, ErrProtocol.Kind()); }

}  // namespace

class Client::Impl {
 public:
  Impl(UniqueFd connection, std::chrono::milliseconds callTimeout)
      : fd_(std::move(connection)), callTimeout_(callTimeout) {
    // Started in the body and not in the initializer list, because the thread uses mutexes and
    // maps that are declared after reader_ and would not exist yet.
    reader_ = std::thread([this] { readLoop(); });
  }

  Result<Json> call(const std::string& method, Json params, const std::string& sessionId,
                    std::optional<std::chrono::milliseconds> timeout) {
    auto limit = timeout.value_or(callTimeout_);
    // One deadline covers both writing the command and waiting for its reply.
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::promise<Result<Json>> promise;
    auto reply = promise.get_future();
    std::int64_t id = 0;
    {
      // Registers the call before sending, as the reply may arrive before send returns. With
      // closed_ checked under the same lock, a connection that ends either refuses the call here
      // or finds its promise in shutdownWith.
      std::lock_guard lock(mu_);
      if (closed_) return Fail(closeReason_.Wrap(method));
      id = ++nextId_;
      pending_.emplace(id, std::move(promise));
    }
    Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    std::string text = message.dump();
    text.push_back('\0');
    if (auto sent = send(text, deadline); !sent) {
      forget(id);
      return Fail(sent.error().Wrap(method));
    }
    if (reply.wait_until(deadline) == std::future_status::ready) return reply.get();
    // The reply may have come in the meantime; then it wins.
    if (!forget(id)) return reply.get();
    return Fail(Error(method + ": the browser did not answer within " + DurationText(limit), ErrNoAnswer.Kind()));
  }

  // Must not be called from inside a listener, whose thread already holds this non-recursive lock.
  void listen(const std::string& sessionId, EventListener listener) {
    // Taking the dispatch lock means no call of the old listener is running
    // once this returns, so callers may free what it captured.
    std::lock_guard lock(dispatchMu_);
    if (listener) {
      listeners_[sessionId] = std::move(listener);
    } else {
      listeners_.erase(sessionId);
    }
  }

  // Runs the listener once, whichever side comes first: stored before closed_ is set, it is called
  // by shutdownWith; otherwise it is called here, on the caller's thread, and not stored.
  void onClose(CloseListener listener) {
    std::lock_guard lock(dispatchMu_);
    Error reason;
    {
      std::lock_guard state(mu_);
      if (!closed_) {
        closeListener_ = std::move(listener);
        return;
      }
      reason = closeReason_;
    }
    if (listener) listener(reason);
  }

  // Must not run on the reader thread, so not from an event listener, since a thread cannot join
  // itself.
  void close() {
    if (!reader_.joinable()) return;
    // Ends the reader's wait at once: it reads the end of the stream next.
    ::shutdown(fd_.Get(), SHUT_RDWR);
    reader_.join();
    // Each way out of readLoop has already gone through shutdownWith, so the reason recorded there
    // stands and this finds closed_ set.
    shutdownWith(ErrConnectionClosed);
  }

  ~Impl() { close(); }

 private:
  // Removes a pending call; false when its reply was taken already.
  bool forget(std::int64_t id) {
    std::lock_guard lock(mu_);
    return pending_.erase(id) > 0;
  }

  Status send(const std::string& text, std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(writeMu_);
    size_t done = 0;
    while (done < text.size()) {
      // May take just part of the text: if 60 of 100 bytes go out, the next round starts at offset
      // 60 with 40 left.
      ssize_t n = SendNoSignal(fd_.Get(), text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Fails this call without marking the connection closed; that is left to the reader, which
      // learns of the end from its own read.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(ErrConnectionClosed);
      // The browser is not reading: wait for room, but not past the deadline.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The cast drops fractions, so less than a millisecond left already counts as too late.
      if (left.count() <= 0) return Fail(Error("the browser did not read its commands in time", ErrNoAnswer.Kind()));
      pollfd writable{fd_.Get(), POLLOUT, 0};
      // A timeout or an interrupted poll just goes round again, where the send is retried and the
      // time left is worked out anew.
      if (poll(&writable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return Fail(ErrConnectionClosed);
    }
    return {};
  }

  void readLoop() {
    std::string buffer;
    size_t scanned = 0;  // bytes of buffer known to hold no message end
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd_.Get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // A browser that ends with commands unread resets the connection: closed all the same.
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return shutdownWith(ErrConnectionClosed);
      if (n < 0) {
        return shutdownWith(Error(std::string("connection lost: ") + std::strerror(errno), ErrConnectionClosed.Kind()));
      }
      buffer.append(chunk, static_cast<size_t>(n));
      size_t start = 0;
      // One read may hold several messages or part of one. With {"a":1}, a NUL and {"b" in the
      // buffer, the NUL is at 7, so bytes 0 to 6 are dispatched and start becomes 8. The erase
      // then leaves 4 bytes, and the next search begins at 4 instead of going over them again.
      for (size_t end; (end = buffer.find('\0', scanned)) != std::string::npos; scanned = start = end + 1) {
        if (auto status = dispatch(std::string_view(buffer).substr(start, end - start)); !status) {
          // Nothing after a message that cannot be read can be trusted.
          ::shutdown(fd_.Get(), SHUT_RDWR);
          return shutdownWith(status.error());
        }
      }
      buffer.erase(0, start);
      scanned = buffer.size();
    }
  }

  Status dispatch(std::string_view text) {
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the same check as an array or a number.
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return Fail(protocolError("a message is not a JSON object"));
    try {
      // An id marks a reply; a message without one is taken as an event.
      if (message.contains("id")) return settle(message);
      auto method = message.find("method");
      if (method == message.end() || !method->is_string()) return Fail(protocolError("a message has no method"));
      Json params = message.value("params", Json::object());
      if (!params.is_object())
        return Fail(protocolError("params of " + method->get<std::string>() + " is not an object"));
      auto session = message.find("sessionId");
      std::string sessionId = session != message.end() && session->is_string() ? session->get<std::string>() : "";
      std::lock_guard lock(dispatchMu_);
      auto it = listeners_.find(sessionId);
      // Events of a session without a listener are dropped. A listener must not let exceptions
      // other than JSON ones out, as they would leave the thread and end the process.
      if (it != listeners_.end()) it->second(method->get<std::string>(), params);
      return {};
    } catch (const Json::exception& error) {
      // A listener read a field of an unexpected type.
      return Fail(protocolError(error.what()));
    }
  }

  // Hands a reply to the call waiting for it.
  Status settle(const Json& message) {
    auto id = message.find("id");
    if (!id->is_number_integer()) return Fail(protocolError("a reply has an id that is not an integer"));
    Result<Json> outcome;
    if (auto error = message.find("error"); error != message.end()) {
      if (!error->is_object()) return Fail(protocolError("an error reply is not an object"));
      auto text = error->find("message");
      std::string reason = text != error->end() && text->is_string() ? text->get<std::string>() : "unknown error";
      if (auto data = error->find("data"); data != error->end() && data->is_string()) {
        // A message "Failed" with the data "no frame" becomes "Failed (no frame)".
        reason += " (" + data->get<std::string>() + ")";
      }
      // Fails this one call and keeps the connection, whereas the errors returned from this method
      // end it.
      outcome = Fail(reason);
    } else {
      Json result = message.value("result", Json::object());
      if (!result.is_object()) return Fail(protocolError("a result is not an object"));
      outcome = std::move(result);
    }
    std::promise<Result<Json>> promise;
    {
      std::lock_guard lock(mu_);
      auto it = pending_.find(id->get<std::int64_t>());
      if (it == pending_.end()) return {};  // a call that gave up waiting
      promise = std::move(it->second);
      pending_.erase(it);
    }
    // Set after mu_ is released, so the woken caller does not run into a lock still held here.
    promise.set_value(std::move(outcome));
    return {};
  }

  void shutdownWith(const Error& reason) {
    std::map<std::int64_t, std::promise<Result<Json>>> pending;
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      closed_ = true;
      closeReason_ = reason;
      pending.swap(pending_);
    }
    // Waiting calls are released before the close listener runs, so a caller may see its error
    // first.
    for (auto& [id, promise] : pending) promise.set_value(Fail(reason));
    std::lock_guard lock(dispatchMu_);
    if (closeListener_) closeListener_(reason);
    // Frees what the listener captured and keeps it from being called again.
    closeListener_ = nullptr;
  }

  UniqueFd fd_;
  const std::chrono::milliseconds callTimeout_;
  std::thread reader_;
  std::mutex writeMu_;  // one message at a time on the connection

  std::mutex mu_;  // guards the fields below
  std::map<std::int64_t, std::promise<Result<Json>>> pending_;
  std::int64_t nextId_ = 0;
  bool closed_ = false;
  Error closeReason_;

  std::mutex dispatchMu_;  // held while a listener runs
  std::map<std::string, EventListener> listeners_;
  CloseListener closeListener_;
};

Result<std::unique_ptr<Client>> Client::Open(UniqueFd connection, std::chrono::milliseconds callTimeout) {
  if (!connection.Valid()) return Fail("no connection to the browser");
  // The constructor is private, out of reach of make_unique, hence the plain new.
  return std::unique_ptr<Client>(new Client(std::make_unique<Impl>(std::move(connection), callTimeout)));
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting the Impl needs its complete type, which the header does not have.
Client::~Client() = default;

Result<Json> Client::Call(const std::string& method, Json params, const std::string& sessionId,
                          std::optional<std::chrono::milliseconds> timeout) {
  return impl_->call(method, std::move(params), sessionId, timeout);
}

void Client::Listen(const std::string& sessionId, EventListener listener) {
  impl_->listen(sessionId, std::move(listener));
}

void Client::OnClose(CloseListener listener) { impl_->onClose(std::move(listener)); }

void Client::Close() { impl_->close(); }

}  // namespace plix::browser

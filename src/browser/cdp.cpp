#include "browser/cdp.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace plix::browser {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

struct Endpoint {
  std::string Host;
  std::string Port;
  std::string Path;
};

Result<Endpoint> parseEndpoint(const std::string& endpoint) {
  const std::string scheme = "ws://";
  if (!endpoint.starts_with(scheme)) return Fail("invalid DevTools endpoint " + endpoint);
  std::string rest = endpoint.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  Endpoint parsed;
  parsed.Path = slash == std::string::npos ? "/" : rest.substr(slash);
  size_t colon = authority.rfind(':');
  if (colon == std::string::npos || authority.ends_with(']')) {
    parsed.Host = authority;
    parsed.Port = "80";
  } else {
    parsed.Host = authority.substr(0, colon);
    parsed.Port = authority.substr(colon + 1);
  }
  if (parsed.Host.starts_with('[') && parsed.Host.ends_with(']'))
    parsed.Host = parsed.Host.substr(1, parsed.Host.size() - 2);
  if (parsed.Host.empty()) return Fail("invalid DevTools endpoint " + endpoint);
  return parsed;
}

}  // namespace

class Client::Impl {
 public:
  Impl() : ws_(ioc_), closeTimer_(ioc_) {}

  Status connect(const Endpoint& endpoint) {
    boost::system::error_code ec;
    tcp::resolver resolver(ioc_);
    auto results = resolver.resolve(endpoint.Host, endpoint.Port, ec);
    if (!ec) net::connect(beast::get_lowest_layer(ws_), results, ec);
    if (!ec) {
      // Bodies of responses can be large; the default 16 MB cap would cut them.
      ws_.read_message_max(std::uint64_t(1) << 30);
      std::string host = endpoint.Host.find(':') != std::string::npos ? "[" + endpoint.Host + "]" : endpoint.Host;
      ws_.handshake(host + ":" + endpoint.Port, endpoint.Path, ec);
    }
    if (ec) return Fail("could not connect to the browser: " + ec.message());
    read();
    thread_ = std::thread([this] { ioc_.run(); });
    return {};
  }

  Result<Json> call(const std::string& method, Json params, const std::string& sessionId) {
    std::promise<Result<Json>> promise;
    auto reply = promise.get_future();
    std::int64_t id = 0;
    {
      std::lock_guard lock(mu_);
      if (closed_) return Fail(method + ": " + closeReason_);
      id = ++nextId_;
      pending_.emplace(id, std::move(promise));
    }
    Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    net::post(ioc_, [this, text = message.dump()]() mutable {
      writes_.push_back(std::move(text));
      if (writes_.size() == 1) write();
    });
    return reply.get();
  }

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

  void onClose(CloseListener listener) {
    std::lock_guard lock(dispatchMu_);
    std::string reason;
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

  void close() {
    if (!thread_.joinable()) return;
    net::post(ioc_, [this] {
      if (!ws_.is_open()) return;
      // A browser that does not answer the closing handshake must not keep us waiting.
      closeTimer_.expires_after(std::chrono::seconds(2));
      closeTimer_.async_wait([this](boost::system::error_code ec) {
        if (!ec) beast::get_lowest_layer(ws_).close(ec);
      });
      ws_.async_close(websocket::close_code::normal, [this](boost::system::error_code) { closeTimer_.cancel(); });
    });
    thread_.join();
    shutdown("connection closed");
  }

  ~Impl() { close(); }

 private:
  void read() {
    ws_.async_read(buffer_, [this](boost::system::error_code ec, std::size_t) {
      if (ec) {
        closeTimer_.cancel();
        if (ws_.is_open() || beast::get_lowest_layer(ws_).is_open()) {
          boost::system::error_code ignored;
          beast::get_lowest_layer(ws_).close(ignored);
        }
        shutdown(ec == websocket::error::closed ? "connection closed" : "connection lost: " + ec.message());
        return;
      }
      std::string text = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      dispatch(text);
      read();
    });
  }

  void write() {
    ws_.text(true);
    ws_.async_write(net::buffer(writes_.front()), [this](boost::system::error_code ec, std::size_t) {
      if (ec) {
        writes_.clear();
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
        return;  // the pending read fails next and ends the connection
      }
      writes_.pop_front();
      if (!writes_.empty()) write();
    });
  }

  void dispatch(const std::string& text) {
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return;
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
      std::promise<Result<Json>> promise;
      {
        std::lock_guard lock(mu_);
        auto it = pending_.find(id->get<std::int64_t>());
        if (it == pending_.end()) return;
        promise = std::move(it->second);
        pending_.erase(it);
      }
      if (auto error = message.find("error"); error != message.end()) {
        std::string text = error->value("message", std::string("unknown error"));
        if (auto data = error->find("data"); data != error->end() && data->is_string())
          text += " (" + data->get<std::string>() + ")";
        promise.set_value(Fail(text));
      } else {
        promise.set_value(message.value("result", Json::object()));
      }
      return;
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return;
    std::string sessionId = message.value("sessionId", std::string());
    std::lock_guard lock(dispatchMu_);
    auto it = listeners_.find(sessionId);
    if (it != listeners_.end()) it->second(method->get<std::string>(), message.value("params", Json::object()));
  }

  void shutdown(const std::string& reason) {
    std::map<std::int64_t, std::promise<Result<Json>>> pending;
    CloseListener listener;
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      closed_ = true;
      closeReason_ = reason;
      pending.swap(pending_);
    }
    for (auto& [id, promise] : pending) promise.set_value(Fail(reason));
    std::lock_guard lock(dispatchMu_);
    if (closeListener_) closeListener_(reason);
    closeListener_ = nullptr;
  }

  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  net::steady_timer closeTimer_;
  beast::flat_buffer buffer_;
  std::deque<std::string> writes_;  // touched only on the client's thread
  std::thread thread_;

  std::mutex mu_;  // guards the fields below
  std::map<std::int64_t, std::promise<Result<Json>>> pending_;
  std::int64_t nextId_ = 0;
  bool closed_ = false;
  std::string closeReason_;

  std::mutex dispatchMu_;  // held while a listener runs
  std::map<std::string, EventListener> listeners_;
  CloseListener closeListener_;
};

Result<std::unique_ptr<Client>> Client::Connect(const std::string& endpoint) {
  auto parsed = parseEndpoint(endpoint);
  if (!parsed) return Fail(parsed.error());
  auto impl = std::make_unique<Impl>();
  if (auto status = impl->connect(*parsed); !status) return Fail(status.error());
  return std::unique_ptr<Client>(new Client(std::move(impl)));
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

Result<Json> Client::Call(const std::string& method, Json params, const std::string& sessionId) {
  return impl_->call(method, std::move(params), sessionId);
}

void Client::Listen(const std::string& sessionId, EventListener listener) {
  impl_->listen(sessionId, std::move(listener));
}

void Client::OnClose(CloseListener listener) { impl_->onClose(std::move(listener)); }

void Client::Close() { impl_->close(); }

}  // namespace plix::browser

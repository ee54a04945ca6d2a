#include "browser/browser.h"

#include <chrono>
#include <condition_variable>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/check.h"

namespace plix::browser {

const char* const ErrBrowserClosed = "the browser was closed before sign-in completed";

namespace {

// How long closing the tab may take before Chrome is ended anyway.
constexpr std::chrono::seconds kCloseTimeout{2};
// How long a Chrome that closed the pipe may take to finish its error output.
constexpr std::chrono::seconds kErrorDrainWait{5};

// A hand-off of one result from the client's thread or a fetch task to the
// waiting caller. The first result wins; later ones are dropped, as nobody
// takes a second.
template <class T>
class Slot {
 public:
  void Set(T value) {
    std::lock_guard lock(mu_);
    if (value_) return;
    value_.emplace(std::move(value));
    ready_.notify_all();
  }
  /// Puts value in place of one set before (for the waiting thread itself,
  /// before it waits: a reason that explains more than a listener's).
  void Replace(T value) {
    std::lock_guard lock(mu_);
    value_.emplace(std::move(value));
    ready_.notify_all();
  }
  T Wait() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return value_.has_value(); });
    return std::move(*value_);
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::optional<T> value_;
};

// Commands that must not run on the client's thread (it would wait for its
// own reply) run here; all are joined before the capture returns.
class Tasks {
 public:
  void Start(std::function<void()> task) {
    std::lock_guard lock(mu_);
    threads_.emplace_back(std::move(task));
  }
  ~Tasks() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

// Fields read leniently: a missing field or one of another type reads as empty.
std::string stringField(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolField(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json& objectField(const Json& object, const char* key) {
  static const Json kEmpty = Json::object();
  auto it = object.find(key);
  return it != object.end() && it->is_object() ? *it : kEmpty;
}

// Runs Network.enable and the navigation; a navigation that fails to load is an error.
Status navigate(Context& context, const std::string& url) {
  PLIX_CHECK(context.Call("Network.enable"));
  PLIX_TRY(navigated, context.Call("Page.navigate", {{"url", url}}));
  if (std::string text = stringField(navigated, "errorText"); !text.empty()) return Fail("page load error " + text);
  return {};
}

// Runs a capture: listener and closed function are in place before the first
// command, and are removed (waiting for a running call to end) before the
// capture's state goes away.
template <class Listener>
Result<std::string> capture(Context& context, const std::string& url, Slot<Result<std::string>>& slot,
                            Listener listener) {
  context.OnClosed([&slot](const Error& reason) { slot.Set(Fail(reason)); });
  context.Listen(std::move(listener));
  // The navigation's own failure explains more than the failed load the
  // listener may have seen first.
  if (auto status = navigate(context, url); !status) slot.Replace(Fail(status.error()));
  auto result = slot.Wait();
  context.Listen(nullptr);
  context.OnClosed(nullptr);
  return result;
}

}  // namespace

Context::Context(Client& client, std::string targetId, std::string sessionId)
    : client_(client), targetId_(std::move(targetId)), sessionId_(std::move(sessionId)) {}

Result<std::unique_ptr<Context>> Context::Attach(Client& client) {
  // The window Chrome opens at start is the one to use; it may appear a moment
  // after the endpoint was announced, so page targets are also taken as
  // they are reported.
  std::mutex mu;
  std::condition_variable reported;
  std::string targetId;
  auto takePage = [&](const Json& info) {
    std::lock_guard lock(mu);
    if (targetId.empty() && stringField(info, "type") == "page") {
      targetId = stringField(info, "targetId");
      reported.notify_all();
    }
  };
  client.Listen("", [&](const std::string& method, const Json& params) {
    if (method == "Target.targetCreated") takePage(objectField(params, "targetInfo"));
  });
  // Discovery also makes the browser report destroyed and crashed targets.
  auto discover = client.Call("Target.setDiscoverTargets", {{"discover", true}});
  auto targets = discover ? client.Call("Target.getTargets") : Result<Json>(Fail(discover.error()));
  if (targets) {
    if (auto infos = targets->find("targetInfos"); infos != targets->end() && infos->is_array()) {
      for (const auto& info : *infos) takePage(info);
    }
    std::unique_lock lock(mu);
    reported.wait_for(lock, std::chrono::seconds(3), [&] { return !targetId.empty(); });
  }
  client.Listen("", nullptr);
  if (!targets) return Fail(targets.error());
  if (targetId.empty()) {
    PLIX_TRY(created, client.Call("Target.createTarget", {{"url", "about:blank"}}));
    targetId = stringField(created, "targetId");
  }
  PLIX_TRY(attached, client.Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}));
  std::unique_ptr<Context> context(new Context(client, targetId, stringField(attached, "sessionId")));
  Context* self = context.get();
  client.Listen("", [self](const std::string& method, const Json& params) {
    if ((method == "Target.detachedFromTarget" && stringField(params, "sessionId") == self->sessionId_) ||
        ((method == "Target.targetDestroyed" || method == "Target.targetCrashed") &&
         stringField(params, "targetId") == self->targetId_)) {
      self->markClosed(Error(ErrBrowserClosed));
    }
  });
  // A connection that ends is a closed browser; one that broke says why.
  client.OnClose(
      [self](const Error& reason) { self->markClosed(reason.Is(ErrProtocol) ? reason : Error(ErrBrowserClosed)); });
  return context;
}

Context::~Context() {
  client_.Listen("", nullptr);
  client_.OnClose(nullptr);
}

Result<Json> Context::Call(const std::string& method, Json params) {
  return client_.Call(method, std::move(params), sessionId_);
}

void Context::Listen(EventListener listener) { client_.Listen(sessionId_, std::move(listener)); }

void Context::OnClosed(std::function<void(const Error&)> closed) {
  std::lock_guard lock(mu_);
  onClosed_ = std::move(closed);
  if (closed_ && onClosed_) onClosed_(*closed_);
}

void Context::markClosed(const Error& reason) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  closed_ = reason;
  if (onClosed_) onClosed_(reason);
}

void Context::Close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
  }
  // Closing is a courtesy before Chrome is ended: not worth a long wait.
  (void)client_.Call("Target.closeTarget", {{"targetId", targetId_}}, "", kCloseTimeout);
}

Browser::Browser(ChromeProcess process, std::unique_ptr<Client> client, std::unique_ptr<Context> context,
                 std::chrono::milliseconds stopGrace)
    : process_(std::move(process)), client_(std::move(client)), context_(std::move(context)), stopGrace_(stopGrace) {}

Browser::~Browser() { (void)Cancel(); }

Status Browser::Cancel() {
  if (cancelled_) return {};
  cancelled_ = true;
  if (context_) context_->Close();
  context_.reset();
  if (client_) client_->Close();
  client_.reset();
  if (auto status = process_.Stop(stopGrace_); !status) return Fail(LogError(status.error().Text()));
  return {};
}

Result<std::unique_ptr<Browser>> getContext(const std::string& userDataDir, const Timeouts& timeouts) {
  // On every failure below, the process handle's destructor ends Chrome.
  auto process = ChromeProcess::Start(findExecPath(), chromeArgs(userDataDir));
  if (!process) return Fail(LogError(process.error().Text()));
  auto client = Client::Open(process->TakeConnection(), timeouts.Call);
  if (!client) return Fail(LogError(client.error().Text()));
  // The first answer shows that Chrome is up; a Chrome that ends or stays
  // silent before it is explained by what it wrote.
  auto version = (*client)->Call("Browser.getVersion", Json::object(), "", timeouts.Start);
  if (!version && (version.error().Is(ErrConnectionClosed) || version.error().Is(ErrNoAnswer))) {
    bool silent = version.error().Is(ErrNoAnswer);
    (*client)->Close();
    std::string written = process->ErrorText(silent ? std::chrono::milliseconds(0) : kErrorDrainWait);
    if (!written.empty() && !written.ends_with('\n')) written += '\n';
    if (silent) written += "(no answer on the DevTools pipe within " + DurationText(timeouts.Start) + ")";
    return Fail(LogError("chrome failed to start:\n" + written));
  }
  if (!version) return Fail(LogError(version.error().Text()));
  auto context = Context::Attach(**client);
  if (!context) {
    (*client)->Close();
    return Fail(LogError(context.error().Text()));
  }
  return std::make_unique<Browser>(std::move(*process), std::move(*client), std::move(*context), timeouts.StopGrace);
}

Result<std::string> getResponseBody(Context& context, const std::string& url) {
  Slot<Result<std::string>> slot;
  Tasks fetches;
  // Requests now heading for url (a redirect elsewhere drops one), and the one
  // whose response came from it; only touched by the listener, one event at a time.
  std::set<std::string> awaited;
  std::string savedId;
  return capture(context, url, slot, [&](const std::string& method, const Json& params) {
    std::string requestId = stringField(params, "requestId");
    if (method == "Network.requestWillBeSent") {
      if (stringField(objectField(params, "request"), "url") == url) {
        awaited.insert(requestId);
      } else {
        awaited.erase(requestId);
      }
    } else if (method == "Network.responseReceived") {
      if (stringField(objectField(params, "response"), "url") == url) savedId = requestId;
    } else if (method == "Network.loadingFailed") {
      if (requestId != savedId && !awaited.contains(requestId)) return;
      slot.Set(Fail("failed to load " + url + ": " + stringField(params, "errorText")));
    } else if (method == "Network.loadingFinished") {
      if (savedId.empty() || requestId != savedId) return;
      fetches.Start([&context, &slot, requestId] {
        auto reply = context.Call("Network.getResponseBody", {{"requestId", requestId}});
        if (!reply) return slot.Set(Fail(reply.error()));
        std::string body = stringField(*reply, "body");
        if (boolField(*reply, "base64Encoded")) {
          auto decoded = Base64Decode(body);
          if (!decoded) return slot.Set(Fail(decoded.error()));
          body = std::move(*decoded);
        }
        slot.Set(std::move(body));
      });
    }
  });
}

Result<std::string> getPostData(Context& context, const std::string& pageURL, const std::string& postURL) {
  Slot<Result<std::string>> slot;
  Tasks fetches;
  bool matched = false;  // only touched by the listener
  return capture(context, pageURL, slot, [&](const std::string& method, const Json& params) {
    if (matched || method != "Network.requestWillBeSent") return;
    const Json& request = objectField(params, "request");
    if (stringField(request, "url") != postURL) return;
    matched = true;
    if (auto data = request.find("postData"); data != request.end() && data->is_string()) {
      return slot.Set(data->get<std::string>());
    }
    // Chrome leaves the body out of the event when it is large or not yet
    // read; then it is in the entries, or must be asked for.
    if (auto entries = request.find("postDataEntries"); entries != request.end() && entries->is_array()) {
      std::string body;
      for (const auto& entry : *entries) {
        auto bytes = Base64Decode(stringField(entry, "bytes"));
        if (!bytes) return slot.Set(Fail(bytes.error()));
        body += *bytes;
      }
      return slot.Set(std::move(body));
    }
    if (!boolField(request, "hasPostData")) return slot.Set(std::string());
    std::string requestId = stringField(params, "requestId");
    fetches.Start([&context, &slot, requestId] {
      auto reply = context.Call("Network.getRequestPostData", {{"requestId", requestId}});
      if (!reply) return slot.Set(Fail(reply.error()));
      slot.Set(stringField(*reply, "postData"));
    });
  });
}

}  // namespace plix::browser

/*
 * Runs an HTTPS server on a loopback port that plays an application portal and a sign-in endpoint,
 * and gives tests a view of the Chrome that visits it. A browser loads the application list, opens
 * a tile's link, and receives a page whose script posts a SAML form to /saml. The server's threads
 * append to the request and post records while the test reads copies, so both sides take the same
 * mutex. The browser helpers work from a profile folder: they find the debugging port in it and
 * ask Chrome over HTTP.
 */
#include "support/fake_idp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/text.h"
#include "support/fake_aws.h"
#include "support/run.h"

namespace plix::test {
namespace {

const char* const portalHost = "account.activedirectory.windowsazure.com";
const char* const signInHost = "signin.aws.amazon.com";

// Works character by character, so the & of an entity it has just written is not escaped again:
// a&b becomes a&amp;b. Single quotes pass through unchanged, so the result fits double-quoted
// attributes only.
std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The tile's address sits inside a javascript: link, so a client has to take it out of the
// window.open call. An app with ApplicationID 42 and TenantID t1 gets the query
// applicationId=42&tenantId=t1. The ids go in without percent-encoding.
std::string listBody(const std::vector<FakeApp>& apps, bool prefix) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& app : apps) {
    std::string query = "applicationId=" + app.ApplicationID;
    if (!app.TenantID.empty()) query += "&tenantId=" + app.TenantID;
    list.push_back({
        {"ApplicationKey", app.Key},
        {"DisplayName", app.DisplayName},
        {"ApplicationIdentifier", app.ApplicationID},
        {"Description", "test app"},
        {"TileNavigationUrl", "javascript:window.open('https://" + std::string(portalHost) +
                                  "/applications/redirecttofederatedapplication.aspx?Operation=LinkedSignIn&" + query +
                                  "', '_blank')"},
    });
  }
  // With the prefix the body is not valid JSON until the reader drops those five characters.
  return (prefix ? ")]}'," : "") + list.dump();
}

}  // namespace

class FakeIdentityProvider::Impl {
 public:
  // Each initializer needs the one before it: the certificate is written into certDir, and the
  // server loads its files. The routes are set before the listening thread starts, so no request
  // can meet a half-configured server.
  explicit Impl(Config config)
      : config(std::move(config)),
        certDir(),
        cert(MakeTestCertificate(certDir.Path().string(), {portalHost, signInHost})),
        server(cert.CertFile.c_str(), cert.KeyFile.c_str()) {
    // target is the request line's path with its query, which the sign-in steps differ in.
    server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mu);
      requests.push_back(request.target);
    });
    server.Get("/responsiveapplications/list", [this](const httplib::Request& request, httplib::Response& response) {
      bool signedIn = request.get_header_value("Cookie").find("signed=1") != std::string::npos;
      // Plain config would mean the constructor's parameter here, which is moved from and gone by
      // the time a request arrives. Without a cookie, the first visit is redirected to step=2,
      // that page sets the cookie and reloads the list without a query, and the third request
      // passes this check.
      if (this->config.RequireSignIn && !signedIn) {
        if (!request.has_param("step")) {
          response.set_redirect("/responsiveapplications/list?step=2");
          return;
        }
        // A sign-in page under the same path with a query: its response must
        // not be taken for the list.
        response.set_content(
            "<html><body>signing in<script>document.cookie='signed=1; path=/';"
            "setTimeout(function(){location.replace('/responsiveapplications/list')}, 100);</script></body></html>",
            "text/html");
        return;
      }
      response.set_content(listBody(this->config.Apps, this->config.ListPrefix), "application/json");
    });
    server.Get("/applications/redirecttofederatedapplication.aspx",
               [this](const httplib::Request&, httplib::Response& response) {
                 // This page has no form, so the browser posts nothing to /saml from it.
                 if (this->config.NeverSignIn) {
                   response.set_content("<html><body>Sign in to continue</body></html>", "text/html");
                   return;
                 }
                 std::string saml = SamlResponse();
                 // The browser decodes the RelayState attribute to a&b=c and posts it as
                 // a%26b%3Dc, so a reader of the body must undo the form encoding to get the value
                 // back. The action names no port; the wrapper's host mapping brings it to this
                 // server.
                 response.set_content("<html><body><form method=\"POST\" action=\"https://" + std::string(signInHost) +
                                          "/saml\"><input type=\"hidden\" name=\"RelayState\" value=\"a&amp;b=c\">"
                                          "<input type=\"hidden\" name=\"SAMLResponse\" value=\"" +
                                          htmlEscape(saml) +
                                          "\"></form><script>document.forms[0].submit();</script></body></html>",
                                      "text/html");
               });
    server.Post("/saml", [this](const httplib::Request& request, httplib::Response& response) {
      {
        // Recorded before the answer is sent, so a client that has its answer can count on Posts()
        // holding the body.
        std::lock_guard lock(mu);
        posts.push_back(request.body);
      }
      response.set_content("<html><body>Signed in to AWS</body></html>", "text/html");
    });
    // Binding here rather than in the thread makes the port known when the constructor returns. On
    // failure no thread is started, which the destructor allows for.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      ADD_FAILURE() << "the fake identity provider found no loopback port to listen on";
      return;
    }
    thread = std::thread([this] { server.listen_after_bind(); });
    // The socket listens already; waiting for the loop keeps stop() from
    // running before it and being missed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server.is_running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the fake identity provider did not start serving within 30 s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The thread has to end before the members are destroyed, because the handlers use them and a
  // std::thread destroyed while joinable terminates the program.
  ~Impl() {
    server.stop();
    if (thread.joinable()) thread.join();
  }

  // Built again from the configuration on each call; nothing is cached.
  std::string SamlResponse() const { return Base64Encode(SamlResponseXml(config.Roles, config.SessionName)); }

  // The order of these fields is the order of construction, so config, certDir, cert and server
  // must stay in this sequence.
  Config config;
  TempDir certDir;
  TestCertificate cert;
  httplib::SSLServer server;
  int port = -1;
  std::thread thread;
  // Guards requests and posts. config needs no lock because it is only read once the server runs.
  mutable std::mutex mu;
  std::vector<std::string> requests;
  std::vector<std::string> posts;
};

FakeIdentityProvider::FakeIdentityProvider(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}
FakeIdentityProvider::~FakeIdentityProvider() = default;

int FakeIdentityProvider::Port() const { return impl_->port; }

void FakeIdentityProvider::WriteChromiumWrapper(const std::filesystem::path& dir,
                                                const std::optional<std::filesystem::path>& sigtermNote) const {
  // The path found here is written into the script, so the wrapper does not look up its own name
  // on the PATH and start itself.
  auto real = Run("bash", {"-c", "command -v chromium"});
  std::string chromium = std::string(TrimSpace(real.Out));
  ASSERT_FALSE(chromium.empty()) << "chromium is not installed";
  std::string port = std::to_string(Port());
  // The single quotes keep the mapping rules, which contain spaces, one shell argument. Each rule
  // includes the port, so addresses without one still reach this server. With debugging port 0
  // Chrome picks a free port and writes it to the file that DevToolsPort reads.
  std::string command = chromium +
                        " --headless=new --no-sandbox --ignore-certificate-errors"
                        " --host-resolver-rules='MAP " +
                        portalHost + " 127.0.0.1:" + port + ", MAP " + signInHost + " 127.0.0.1:" + port +
                        "'"
                        " --disable-background-networking --disable-component-update --disable-sync"
                        " --disable-default-apps --no-service-autorun --password-store=basic --disable-gpu"
                        // plix talks over the pipe; this port is only the tests' own view of the tabs.
                        " --remote-debugging-port=0 \"$@\"";
  if (sigtermNote) {
    // Chrome runs in the background so that the trap runs as the signal
    // comes; `wait` returns early for it.
    WriteScript(dir / "chromium", "#!/bin/sh\ntrap \"echo SIGTERM >> '" + sigtermNote->string() + "'\" TERM\n" +
                                      command + " &\nwhile :; do sleep 1 & wait $!; done\n");
  } else {
    // exec replaces the shell, so signals sent to the started process reach Chrome itself.
    WriteScript(dir / "chromium", "#!/bin/sh\nexec " + command + "\n");
  }
}

std::vector<std::string> FakeIdentityProvider::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::string FakeIdentityProvider::SamlResponse() const { return impl_->SamlResponse(); }

std::vector<std::string> FakeIdentityProvider::Posts() const {
  std::lock_guard lock(impl_->mu);
  return impl_->posts;
}

// Only the leading number is read; whatever follows it in the file is ignored. A missing, empty or
// non-numeric file fails the extraction and gives nullopt, so callers can poll while Chrome
// starts.
std::optional<int> DevToolsPort(const std::filesystem::path& userDataDir) {
  std::ifstream file(userDataDir / "DevToolsActivePort");
  int port = 0;
  if (file >> port && port > 0) return port;
  return std::nullopt;
}

// An empty result can mean no tabs, no port file, no answer or an unreadable one; callers cannot
// tell these apart.
std::vector<std::pair<std::string, std::string>> BrowserTabs(const std::filesystem::path& userDataDir) {
  std::vector<std::pair<std::string, std::string>> tabs;
  auto port = DevToolsPort(userDataDir);
  if (!port) return tabs;
  httplib::Client client("127.0.0.1", *port);
  auto response = client.Get("/json/list");
  if (!response || response->status != 200) return tabs;
  // With exceptions off, malformed JSON gives a discarded value, which fails the array check
  // below.
  auto list = nlohmann::json::parse(response->body, nullptr, false);
  if (!list.is_array()) return tabs;
  for (const auto& target : list) {
    if (target.value("type", "") == "page") tabs.emplace_back(target.value("id", ""), target.value("url", ""));
  }
  return tabs;
}

// The tab list is fetched once before the first close. Results are ignored, so a tab that has gone
// meanwhile does not stop the rest.
void CloseBrowserTabs(const std::filesystem::path& userDataDir) {
  auto port = DevToolsPort(userDataDir);
  if (!port) return;
  httplib::Client client("127.0.0.1", *port);
  for (const auto& [id, url] : BrowserTabs(userDataDir)) client.Get("/json/close/" + id);
}

// The kernel separates arguments with NUL bytes, so text has to lie within one argument: "sleep 1"
// does not match a process started as sleep with the argument 1. The calling process is listed too
// if its own command line contains the text.
std::vector<int> ProcessesMentioning(const std::string& text) {
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read plainly: a process that ends meanwhile makes the read fail, which
    // a stream would throw for.
    std::string cmdline;
    int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) cmdline.append(chunk, static_cast<size_t>(n));
    close(fd);
    if (cmdline.find(text) != std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

}  // namespace plix::test

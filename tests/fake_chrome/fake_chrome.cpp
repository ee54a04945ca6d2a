// A stand-in for Chrome that speaks the DevTools protocol on descriptors 3
// (commands in) and 4 (replies and events out), NUL after each message, and
// misbehaves as its first argument says:
//
//   exit       writes to its error stream and exits 1 without answering
//   silent     writes to its error stream and never answers
//   stall      answers until the navigation, which it never answers
//   loadfail   the navigated page fails to load
//   malformed  sends an event whose params are not an object
//   deaf       ignores SIGTERM, noting each in "<marker>.sigterm"; the page never
//              finishes (a user who never signs in)
//   crash      serves the page, then dies by SIGABRT when asked to end
//
// The second argument is a file created once the navigation was asked for;
// Chrome's own arguments follow and are ignored.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

void send(const Json& message) {
  std::string text = message.dump();
  text.push_back('\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(4, text.data() + done, text.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<size_t>(n);
  }
}

void event(const std::string& method, Json params, const std::string& sessionId) {
  send({{"method", method}, {"params", std::move(params)}, {"sessionId", sessionId}});
}

Json resultOf(const std::string& method) {
  if (method == "Browser.getVersion") return {{"product", "FakeChrome/1.0"}};
  if (method == "Target.getTargets") {
    return {{"targetInfos", Json::array({{{"targetId", "T1"}, {"type", "page"}, {"url", "about:blank"}}})}};
  }
  if (method == "Target.attachToTarget") return {{"sessionId", "S1"}};
  if (method == "Page.navigate") return {{"frameId", "F1"}};
  if (method == "Network.getResponseBody") return {{"body", "served"}, {"base64Encoded", false}};
  return Json::object();
}

void afterNavigate(const std::string& mode, const std::string& url) {
  const std::string session = "S1";
  if (mode == "loadfail") {
    event("Network.requestWillBeSent", {{"requestId", "R1"}, {"request", {{"url", url}}}}, session);
    event("Network.loadingFailed", {{"requestId", "R1"}, {"errorText", "net::ERR_CONNECTION_RESET"}}, session);
  } else if (mode == "malformed") {
    event("Network.responseReceived", "not an object", session);
  } else if (mode == "crash") {
    event("Network.requestWillBeSent", {{"requestId", "R1"}, {"request", {{"url", url}}}}, session);
    event("Network.responseReceived", {{"requestId", "R1"}, {"response", {{"url", url}}}}, session);
    event("Network.loadingFinished", {{"requestId", "R1"}}, session);
  }
}

// Where a deaf browser notes the SIGTERMs it ignores.
char sigtermNote[4096];

void noteTerm(int) {
  int fd = open(sigtermNote, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, "SIGTERM\n", 8);
    close(fd);
  }
}

void abortOnTerm(int) {
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  std::string marker = argv[2];
  std::fputs("fake chrome: starting\n", stderr);
  if (mode == "exit") {
    std::fputs("fake chrome: no display\n", stderr);
    return 1;
  }
  if (mode == "deaf") {
    std::snprintf(sigtermNote, sizeof sigtermNote, "%s.sigterm", marker.c_str());
    signal(SIGTERM, noteTerm);
  }
  if (mode == "crash") signal(SIGTERM, abortOnTerm);

  std::string pending;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(3, chunk, sizeof chunk);
    if (n <= 0) {
      // The client went away; a deaf browser lingers regardless.
      if (mode == "deaf")
        for (;;) pause();
      return 0;
    }
    pending.append(chunk, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
      Json command = Json::parse(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (mode == "silent") continue;
      std::string method = command["method"];
      if (method == "Page.navigate") {
        std::ofstream(marker) << "navigating\n";
        if (mode == "stall") continue;
      }
      Json reply = {{"id", command["id"]}, {"result", resultOf(method)}};
      if (command.contains("sessionId")) reply["sessionId"] = command["sessionId"];
      send(reply);
      if (method == "Page.navigate") afterNavigate(mode, command["params"]["url"]);
    }
  }
}

#include "browser/chrome.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/check.h"
#include "base/process.h"
#include "base/text.h"

namespace plix::browser {
namespace {

const char* const chromeCandidates[] = {
    "headless_shell",
    "headless-shell",
    "chromium",
    "chromium-browser",
    "google-chrome",
    "google-chrome-stable",
    "google-chrome-beta",
    "google-chrome-unstable",
    "/usr/bin/google-chrome",
    "chrome",
    "chrome.exe",
    R"(C:\Program Files (x86)\Google\Chrome\Application\chrome.exe)",
    R"(C:\Program Files\Google\Chrome\Application\chrome.exe)",
    "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
};

const std::string endpointPrefix = "DevTools listening on";

// How long Chrome may take to end after SIGTERM before it is killed.
constexpr std::chrono::milliseconds kStopGrace{5000};

// The running Chrome, for the signal handler: a user's Ctrl-C (or a
// termination) must not leave a browser behind.
std::atomic<pid_t> runningChrome{0};
struct sigaction previousActions[3];
const int forwardedSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Kills what is left of the browser's process group (renderers, zygotes that
// outlived it) and waits, for at most a few seconds, until it is gone. Safe in
// a signal handler.
void sweepGroup(pid_t group) {
  if (kill(-group, SIGKILL) != 0) return;
  struct timespec pause {
    0, 10 * 1000 * 1000
  };
  for (int i = 0; i < 500 && kill(-group, 0) == 0; ++i) nanosleep(&pause, nullptr);
}

void endChromeAndDie(int sig) {
  pid_t pid = runningChrome.exchange(0);
  if (pid > 0) {
    TerminateAndReap(-pid, pid, kStopGrace);
    sweepGroup(pid);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = endChromeAndDie;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(forwardedSignals[i], &action, &previousActions[i]);
}

void restoreHandlers() {
  for (int i = 0; i < 3; ++i) sigaction(forwardedSignals[i], &previousActions[i], nullptr);
}

}  // namespace

Result<std::string> UserCacheDir() {
#ifdef __APPLE__
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home) + "/Library/Caches";
#else
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
    if (cache[0] != '/') return Fail("path in $XDG_CACHE_HOME is relative");
    return std::string(cache);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("neither $XDG_CACHE_HOME nor $HOME are defined");
  return std::string(home) + "/.cache";
#endif
}

Result<std::string> getUserDataDir() {
  auto cache = UserCacheDir();
  if (!cache) return Fail(LogError("[ERROR] UserCacheDir: " + cache.error().Text()));
  return *cache + "/plix-cli/Chrome";
}

std::string findExecPath() {
  for (const char* candidate : chromeCandidates) {
    if (auto path = LookPath(candidate)) return *path;
  }
  return "google-chrome";
}

std::vector<std::string> chromeArgs(const std::string& userDataDir) {
  // Port 0 lets Chrome pick a free port, which it announces in the endpoint
  // line read below: a fixed port fails whenever another browser holds it and
  // exposes the signed-in profile at a well-known address.
  return {"--no-first-run", "--no-default-browser-check", "--user-data-dir=" + userDataDir, "--remote-debugging-port=0",
          "about:blank"};
}

Result<std::string> readOutput(int fd, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string collected;
  std::string pending;  // bytes read but not yet split into lines
  char buffer[4096];
  for (;;) {
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end + 1);
      pending.erase(0, end + 1);
      if (line.size() >= endpointPrefix.size() && line.starts_with(endpointPrefix)) {
        return std::string(TrimSpace(std::string_view(line).substr(endpointPrefix.size())));
      }
      collected += line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      return Fail("chrome failed to start:\n" + collected + "(no DevTools endpoint in time)");
    }
    ssize_t n = ready > 0 ? read(fd, buffer, sizeof buffer) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
  }
  return Fail("chrome failed to start:\n" + collected);
}

Result<ChromeProcess> ChromeProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  auto path = LookPath(program);
  if (!path) return Fail(path.error());

  SpawnOptions options;
  options.Path = *path;
  options.Argv = {*path};
  options.Argv.insert(options.Argv.end(), args.begin(), args.end());
  options.Env = Environ();
  options.In = ChildStdio::Null();
  options.Out = ChildStdio::Null();
  options.Err = ChildStdio::Pipe();
  options.NewProcessGroup = true;
  // If this process dies without a chance to clean up, the browser follows.
  options.ParentDeathSignal = SIGTERM;

  // The handlers must be in place before the child exists, so that no
  // interrupt can slip between the start and the registration.
  installHandlers();
  auto child = Spawn(options);
  if (!child) {
    restoreHandlers();
    return Fail(child.error());
  }
  runningChrome.store(child->Pid());
  return ChromeProcess(std::move(*child));
}

ChromeProcess::~ChromeProcess() {
  if (child_.Pid() > 0) (void)Stop();
}

Status ChromeProcess::Stop() {
  pid_t pid = child_.Pid();
  if (pid <= 0) return {};
  runningChrome.store(0);
  CloseErrorFd();
  auto status = child_.Terminate(kStopGrace);
  sweepGroup(pid);
  restoreHandlers();
  if (!status) return Fail(status.error());
  // Ending on the very signal sent here counts as a normal end.
  bool normal =
      (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) || (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  if (!normal) return Fail(WaitStatusText(*status));
  return {};
}

}  // namespace plix::browser

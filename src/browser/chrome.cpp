#include "browser/chrome.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/check.h"
#include "base/clock.h"
#include "base/platform.h"
#include "base/process.h"
#include "base/signals.h"

namespace plix::browser {
namespace {

const char* const kChromeCandidates[] = {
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

// Keeps memory bounded when Chrome is chatty; the end of the text says why it stopped.
constexpr size_t kErrorOutputLimit = 64 * 1024;

// The running Chrome, for the signal hook: a user's Ctrl-C (or a
// termination) must not leave a browser behind.
std::atomic<pid_t> runningChrome{0};

void pause10ms() {
  timespec pause{0, 10 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Kills what is left of the browser's process group (renderers, zygotes that
// outlived it), reaping the leader if still ours, and waits a bounded time
// until the group is gone. Never blocks: safe in a signal handler.
void sweepGroup(pid_t group) {
  if (kill(-group, SIGKILL) != 0) return;
  int status;
  for (int i = 0; i < 500; ++i) {
    while (waitpid(group, &status, WNOHANG) < 0 && errno == EINTR) {
    }
    if (kill(-group, 0) != 0) return;
    pause10ms();
  }
}

// Ends Chrome before a signal ends this process. Chrome gets SIGTERM and the
// grace period to save its profile; a further signal (a second Ctrl-C) ends
// the wait at once. Every wait polls and is bounded.
void endChrome(int) {
  pid_t pid = runningChrome.load();
  if (pid <= 0) return;
  TerminateAndReap(-pid, pid, kStopGrace, [] { return SignalHook::SignalsSeen() > 1; });
  sweepGroup(pid);
}

}  // namespace

Result<std::string> getUserDataDir() {
  auto cache = UserCacheDir();
  if (!cache) return Fail(LogError("[ERROR] UserCacheDir: " + cache.error().Text()));
  return *cache + "/plix-cli/Chrome";
}

std::string findExecPath() {
  for (const char* candidate : kChromeCandidates) {
    if (auto path = LookPath(candidate)) return *path;
  }
  return "google-chrome";
}

std::vector<std::string> chromeArgs(const std::string& userDataDir) {
  return {"--no-first-run", "--no-default-browser-check", "--user-data-dir=" + userDataDir, "--remote-debugging-pipe",
          "about:blank"};
}

class ErrorOutput::Impl {
 public:
  explicit Impl(UniqueFd fd) : fd_(std::move(fd)) {
    thread_ = std::thread([this] { collect(); });
  }
  ~Impl() {
    stop_.store(true);
    thread_.join();
  }

  std::string Text(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    ended_.wait_for(lock, wait, [&] { return done_; });
    return text_;
  }

 private:
  void collect() {
    char chunk[4096];
    // Checks now and then whether it is still wanted: a process that escaped
    // Chrome's group may hold the stream open for ever.
    while (!stop_.load()) {
      pollfd readable{fd_.Get(), POLLIN, 0};
      int ready = poll(&readable, 1, 100);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      ssize_t n = read(fd_.Get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mu_);
      if (text_.size() < kErrorOutputLimit) text_.append(chunk, static_cast<size_t>(n));
    }
    std::lock_guard lock(mu_);
    done_ = true;
    ended_.notify_all();
  }

  UniqueFd fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable ended_;
  std::string text_;
  bool done_ = false;
};

ErrorOutput::ErrorOutput(UniqueFd fd) : impl_(std::make_unique<Impl>(std::move(fd))) {}
ErrorOutput::~ErrorOutput() = default;
std::string ErrorOutput::Text(std::chrono::milliseconds wait) { return impl_->Text(wait); }

Result<ChromeProcess> ChromeProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  PLIX_TRY(path, LookPath(program));

  // One stream socket serves both directions: Chrome reads descriptor 3 and
  // writes 4. A socket, unlike a pipe, lets writes to a gone browser fail
  // without raising SIGPIPE.
  int ends[2];
  if (MakeSocketPair(ends) != 0) {
    return Fail(std::string("socketpair: ") + std::strerror(errno));
  }
  UniqueFd ours(ends[0]), chromes(ends[1]);

  SpawnOptions options;
  options.Path = path;
  options.Argv = {path};
  options.Argv.insert(options.Argv.end(), args.begin(), args.end());
  options.Env = Environ();
  options.In = ChildStdio::Null();
  options.Out = ChildStdio::Null();
  options.Err = ChildStdio::Pipe();
  options.ExtraFds = {chromes.Get(), chromes.Get()};
  options.NewProcessGroup = true;
  // If this process dies without a chance to clean up, the browser follows.
  options.ParentDeathSignal = SIGTERM;

  // The hook must be in place before the child exists, so that no interrupt
  // can slip between the start and the registration.
  auto ender = std::make_unique<SignalHook>(endChrome);
  PLIX_TRY(child, Spawn(options));
  runningChrome.store(child.Pid());
  return ChromeProcess(std::move(child), std::move(ours), std::move(ender));
}

ChromeProcess::ChromeProcess(Child child, UniqueFd connection, std::unique_ptr<SignalHook> ender)
    : child_(std::move(child)),
      connection_(std::move(connection)),
      errors_(std::make_unique<ErrorOutput>(std::move(child_.Err()))),
      ender_(std::move(ender)) {}

ChromeProcess::~ChromeProcess() {
  if (child_.Pid() > 0) (void)Stop();
}

Status ChromeProcess::Stop(std::chrono::milliseconds grace) {
  pid_t pid = child_.Pid();
  if (pid <= 0) return {};
  connection_.Reset();
  // The hook stays in place until Chrome is gone: an interrupt meanwhile
  // still ends it rather than leaving it behind.
  auto status = child_.Terminate(grace);
  sweepGroup(pid);
  runningChrome.store(0);
  ender_.reset();
  errors_.reset();
  if (!status) return Fail("chrome did not end: " + status.error().Text());
  return {};
}

}  // namespace plix::browser

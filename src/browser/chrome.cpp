#include "browser/chrome.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/process.h"
#include "base/text.h"

extern char** environ;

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
    kill(-pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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

std::string waitStatusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string name = strsignal(WTERMSIG(status));
    if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return "signal: " + name;
  }
  return "unknown wait status " + std::to_string(status);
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

std::string getUserDataDir() {
  auto cache = UserCacheDir();
  if (!cache) logFatal("[ERROR] UserCacheDir: " + cache.error().Text());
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

Result<std::string> readOutput(int fd) {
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
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
  }
  return Fail("chrome failed to start:\n" + collected);
}

void logFatal(const std::string& message) {
  std::fflush(stdout);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " " + message;
  if (!line.ends_with('\n')) line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

Result<ChromeProcess> ChromeProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  auto path = LookPath(program);
  if (!path) return Fail(path.error());

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  // Reports a failed exec from the child: closed unread on success.
  int execPipe[2];
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    int saved = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    return Fail(std::string("pipe: ") + std::strerror(saved));
  }

  std::vector<std::string> argvText;
  argvText.push_back(*path);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The handlers must be in place before the child exists, so that no
  // interrupt can slip between the start and the registration.
  installHandlers();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
#ifdef __linux__
    // If this process dies without a chance to clean up, the browser follows.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
#else
    (void)parent;
#endif
    int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
    }
    dup2(errPipe[1], 2);
    execve(argv[0], argv.data(), environ);
    int err = errno;
    ssize_t ignored = write(execPipe[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  int forkErr = errno;
  close(errPipe[1]);
  close(execPipe[1]);
  if (pid < 0) {
    restoreHandlers();
    close(errPipe[0]);
    close(execPipe[0]);
    return Fail("fork/exec " + *path + ": " + std::strerror(forkErr));
  }
  // Parent side of setpgid as well: whichever runs first, the group exists
  // before anyone signals it.
  setpgid(pid, pid);
  runningChrome.store(pid);

  int execErr = 0;
  ssize_t n;
  while ((n = read(execPipe[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  close(execPipe[0]);
  if (n == sizeof execErr) {
    runningChrome.store(0);
    int status = 0;
    waitpid(pid, &status, 0);
    restoreHandlers();
    close(errPipe[0]);
    return Fail("fork/exec " + *path + ": " + std::strerror(execErr));
  }
  return ChromeProcess(pid, errPipe[0]);
}

ChromeProcess::ChromeProcess(ChromeProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), errorFd_(std::exchange(other.errorFd_, -1)) {}

ChromeProcess::~ChromeProcess() {
  CloseErrorFd();
  if (pid_ > 0) (void)Stop();
}

void ChromeProcess::CloseErrorFd() {
  if (errorFd_ >= 0) close(errorFd_);
  errorFd_ = -1;
}

Status ChromeProcess::Stop() {
  if (pid_ <= 0) return {};
  pid_t pid = std::exchange(pid_, -1);
  runningChrome.store(0);
  CloseErrorFd();
  Status result;
  if (kill(pid, SIGTERM) != 0) {
    result = Fail(std::string("os: process signal: ") + std::strerror(errno));
  }
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) {
    if (result) result = Fail(std::string("wait: ") + std::strerror(errno));
  } else if (result) {
    // Ending on the very signal sent here counts as a normal end.
    bool normal =
        (WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    if (!normal) result = Fail(waitStatusText(status));
  }
  sweepGroup(pid);
  restoreHandlers();
  return result;
}

}  // namespace plix::browser

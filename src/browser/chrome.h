#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/spawn.h"

namespace plix::browser {

/// The browser profile folder used when none is given: the per-user cache
/// folder followed by "/plix-cli/Chrome". Without a cache folder, the error is
/// a log line.
Result<std::string> getUserDataDir();

/// The per-user cache folder, as the operating system defines it.
Result<std::string> UserCacheDir();

/// The Chrome program to start: the first known name or path that exists and
/// is executable, else "google-chrome".
std::string findExecPath();

/// Chrome's command line after the program name.
std::vector<std::string> chromeArgs(const std::string& userDataDir);

/// How long a starting Chrome may take to announce its DevTools endpoint.
inline constexpr std::chrono::seconds kEndpointTimeout{60};

/// Reads Chrome's error stream until the line that announces the DevTools
/// endpoint and returns the endpoint; fails with what Chrome wrote when the
/// stream ends first or no endpoint came within timeout.
Result<std::string> readOutput(int fd, std::chrono::milliseconds timeout = kEndpointTimeout);

/// A started Chrome: its own process group, standard input and output on
/// /dev/null, its error stream on a pipe. While one runs, an interrupt or
/// termination of this process ends it first.
class ChromeProcess {
 public:
  /// Looks program up and starts it with args.
  static Result<ChromeProcess> Start(const std::string& program, const std::vector<std::string>& args);

  ChromeProcess(ChromeProcess&& other) noexcept = default;
  ChromeProcess& operator=(ChromeProcess&&) = delete;
  /// Ends a process that was not stopped (without reporting).
  ~ChromeProcess();

  pid_t Pid() const { return child_.Pid(); }
  /// The read end of the error pipe; -1 once closed.
  int ErrorFd() { return child_.Err().Get(); }
  void CloseErrorFd() { child_.Err().Reset(); }

  /// Sends SIGTERM and waits for the process, with SIGKILL after a grace
  /// period; an error when it did not end normally. Whatever Chrome left
  /// behind in its process group is killed as well.
  Status Stop();

 private:
  explicit ChromeProcess(Child child) : child_(std::move(child)) {}
  Child child_;
};

}  // namespace plix::browser

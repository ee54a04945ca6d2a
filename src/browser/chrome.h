#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace plix::browser {

/// The browser profile folder used when none is given: the per-user cache
/// folder followed by "/plix-cli/Chrome". Ends the process when there is no
/// cache folder.
std::string getUserDataDir();

/// The per-user cache folder, as the operating system defines it.
Result<std::string> UserCacheDir();

/// The Chrome program to start: the first known name or path that exists and
/// is executable, else "google-chrome".
std::string findExecPath();

/// Chrome's command line after the program name.
std::vector<std::string> chromeArgs(const std::string& userDataDir);

/// Reads Chrome's error stream until the line that announces the DevTools
/// endpoint and returns the endpoint; fails with what Chrome wrote when the
/// stream ends first.
Result<std::string> readOutput(int fd);

/// Writes a log line (local date and time, a space, the message) to standard
/// error and ends the process with status 1.
[[noreturn]] void logFatal(const std::string& message);

/// A started Chrome: its own process group, standard input and output on
/// /dev/null, its error stream on a pipe. While one runs, an interrupt or
/// termination of this process ends it first.
class ChromeProcess {
 public:
  /// Looks program up and starts it with args.
  static Result<ChromeProcess> Start(const std::string& program, const std::vector<std::string>& args);

  ChromeProcess(ChromeProcess&& other) noexcept;
  ChromeProcess& operator=(ChromeProcess&&) = delete;
  /// Ends a process that was not stopped (without reporting).
  ~ChromeProcess();

  pid_t Pid() const { return pid_; }
  /// The read end of the error pipe; -1 once closed.
  int ErrorFd() const { return errorFd_; }
  void CloseErrorFd();

  /// Sends SIGTERM and waits for the process; an error when the signal cannot
  /// be sent or the process did not end normally. Whatever Chrome left behind
  /// in its process group is killed as well.
  Status Stop();

 private:
  ChromeProcess(pid_t pid, int errorFd) : pid_(pid), errorFd_(errorFd) {}
  pid_t pid_ = -1;
  int errorFd_ = -1;
};

}  // namespace plix::browser

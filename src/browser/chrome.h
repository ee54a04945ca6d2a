#pragma once

// Finding, starting and ending Chrome, with the DevTools protocol on a pipe.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fd.h"
#include "base/signals.h"
#include "base/spawn.h"

namespace plix::browser {

/// The browser profile folder used when none is given: the per-user cache
/// folder followed by "/plix-cli/Chrome". Without a cache folder, the error is
/// a log line.
Result<std::string> getUserDataDir();

/// The Chrome program to start: the first known name or path that exists and
/// is executable, else "google-chrome".
std::string findExecPath();

/// Chrome's command line after the program name: the DevTools protocol runs
/// over descriptors 3 and 4, so no port is opened that other users could reach.
std::vector<std::string> chromeArgs(const std::string& userDataDir);

/// How long a starting Chrome may take to answer on the DevTools pipe.
inline constexpr std::chrono::seconds kStartTimeout{60};

/// How long Chrome may take to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{5000};

/// What Chrome writes to its error stream, collected on a thread of its own
/// (a full pipe would stall the browser). Keeps the last part of a long text.
class ErrorOutput {
 public:
  explicit ErrorOutput(UniqueFd fd);
  ~ErrorOutput();
  ErrorOutput(const ErrorOutput&) = delete;
  ErrorOutput& operator=(const ErrorOutput&) = delete;

  /// The text so far, after waiting up to wait for the stream to end.
  std::string Text(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

/// A started Chrome: its own process group, standard input and output on
/// /dev/null, its error stream collected, the DevTools pipe (descriptors 3
/// and 4 in Chrome) on one socket. While one runs, an interrupt or termination
/// of this process ends it first.
class ChromeProcess {
 public:
  /// Looks program up and starts it with args.
  static Result<ChromeProcess> Start(const std::string& program, const std::vector<std::string>& args);

  ChromeProcess(ChromeProcess&& other) noexcept = default;
  ChromeProcess& operator=(ChromeProcess&&) = delete;
  /// Ends a process that was not stopped.
  ~ChromeProcess();

  pid_t Pid() const { return child_.Pid(); }
  /// This end of the DevTools pipe; invalid once taken.
  UniqueFd TakeConnection() { return std::move(connection_); }
  /// What Chrome wrote to its error stream, waiting up to wait for its end.
  std::string ErrorText(std::chrono::milliseconds wait) { return errors_->Text(wait); }

  /// Sends SIGTERM and waits for the process, with SIGKILL after grace; what
  /// Chrome left behind in its process group is killed as well. How Chrome
  /// ended does not matter once it was asked to: an error only when it could
  /// not be ended at all.
  Status Stop(std::chrono::milliseconds grace = kStopGrace);

 private:
  ChromeProcess(Child child, UniqueFd connection, std::unique_ptr<SignalHook> ender);
  Child child_;
  UniqueFd connection_;
  std::unique_ptr<ErrorOutput> errors_;
  std::unique_ptr<SignalHook> ender_;  // ends Chrome when a signal ends this process
};

}  // namespace plix::browser

#pragma once

// Cleaning up when a signal ends the process: removing a half-written file,
// restoring the terminal, ending a started browser.

#include <sys/types.h>

#include <csignal>
#include <initializer_list>
#include <string>

#include "base/error.h"

namespace plix {

/// While alive, runs an action when one of its signals (SIGHUP, SIGINT and
/// SIGTERM unless others are given) reaches the process, then lets the signal
/// end the process as it would have without any hook. Hooks may be alive at
/// the same time: each one's action runs, the latest first. A signal the
/// process ignores stays ignored. A further signal that arrives while the
/// actions run does not start them again; it only counts (SignalsSeen).
class SignalHook {
 public:
  /// Runs in the signal handler: async-signal-safe calls only.
  using Action = void (*)(int signal);

  explicit SignalHook(Action action, std::initializer_list<int> signals = {SIGHUP, SIGINT, SIGTERM});
  ~SignalHook();
  SignalHook(const SignalHook&) = delete;
  SignalHook& operator=(const SignalHook&) = delete;

  /// Signals received since the actions started running: 1 during the first
  /// one's actions, more once another came (a second Ctrl-C), so that an
  /// action that waits can stop waiting. Async-signal-safe.
  static int SignalsSeen() noexcept;

 private:
  int slot_ = -1;
};

/// While alive, SIGHUP, SIGINT and SIGTERM do not end the process at once:
/// the first one is kept for the owner, who undoes the work in progress and
/// then returns InterruptedError, with which main ends the process. The child
/// this process waits for meanwhile (ExecCommand) gets that first signal too,
/// so that the step in progress ends on its own terms; a signal that arrives
/// between two children goes to the next one started, unless the owner saw it
/// first (Caught). Hooks' actions do not run for a signal held here. One at a
/// time.
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;

  /// The signal that arrived while alive, 0 for none. Once seen here it is
  /// no longer passed to a child started later (the owner's clean-up).
  int Caught() noexcept;

 private:
  SignalHook installed_;
};

/// While alive, the signal a SignalDeferral holds is passed on to pid, the
/// child process being waited for. Without a deferral it does nothing.
class SignalForward {
 public:
  explicit SignalForward(pid_t pid) noexcept;
  ~SignalForward();
  SignalForward(const SignalForward&) = delete;
  SignalForward& operator=(const SignalForward&) = delete;
};

/// The error of a run that signal interrupted; main reports text and then
/// ends the process with the signal.
Error InterruptedError(int signal, const std::string& text);
/// The signal of an InterruptedError; 0 for any other error.
int InterruptingSignal(const Error& error);
/// Ends the process as signal would have (its default action); the status
/// is 128 + signal where the default action leaves the process alive.
[[noreturn]] void EndBySignal(int signal);

}  // namespace plix

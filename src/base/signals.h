#pragma once

// Cleaning up when a signal ends the process: removing a half-written file,
// restoring the terminal, ending a started browser.

#include <csignal>
#include <initializer_list>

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

}  // namespace plix

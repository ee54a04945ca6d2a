#include "base/signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <mutex>
#include <string_view>

namespace plix {
namespace {

constexpr int kSlots = 8;
constexpr int kMaxSignal = 65;

// The hooks alive, for the handler: an action and the signals it wants. A slot
// is filled before it is marked active, and marked inactive before it is
// emptied.
struct Slot {
  std::atomic<SignalHook::Action> action{nullptr};
  std::atomic<bool> wants[kMaxSignal] = {};
  std::atomic<bool> active{false};
};
std::array<Slot, kSlots> slots;
// Installation order, so that the latest hook runs first.
std::atomic<unsigned long> order[kSlots] = {};
unsigned long nextOrder = 0;

// Per signal: how many hooks want it, and the action that was there before.
int users[kMaxSignal] = {};
struct sigaction previous[kMaxSignal];

std::atomic<int> seen{0};
std::mutex changing;

// The deferral: whether one is alive, the first signal it held, the child to
// pass that signal to, and whether it still waits for a child to reach.
std::atomic<bool> deferring{false};
std::atomic<int> deferred{0};
std::atomic<pid_t> forwardTo{0};
std::atomic<bool> forwardPending{false};

constexpr std::string_view kInterruptedKind = "interrupted by signal ";

void handle(int signal) {
  if (deferring.load()) {
    int none = 0;
    // Only the first signal goes on to the child: a later one (a second
    // Ctrl-C) must not cut short the owner's clean-up.
    if (deferred.compare_exchange_strong(none, signal)) {
      pid_t child = forwardTo.load();
      if (child > 0) {
        kill(child, signal);
      } else {
        forwardPending.store(true);
      }
    }
    seen.fetch_add(1);
    return;
  }
  // A signal during the actions only counts: the first one is ending the process.
  if (seen.fetch_add(1) > 0) return;
  bool ran[kSlots] = {};
  for (;;) {
    int latest = -1;
    for (int i = 0; i < kSlots; ++i) {
      if (ran[i] || !slots[i].active.load() || !slots[i].wants[signal].load()) continue;
      if (latest < 0 || order[i].load() > order[latest].load()) latest = i;
    }
    if (latest < 0) break;
    ran[latest] = true;
    if (auto action = slots[latest].action.load()) action(signal);
  }
  // Ends the process as the signal would have (or runs the action that was
  // in place before), once this handler returns.
  sigaction(signal, &previous[signal], nullptr);
  raise(signal);
  // Still here: the earlier action let the process live on.
  seen.store(0);
}

}  // namespace

SignalHook::SignalHook(Action action, std::initializer_list<int> signals) {
  std::lock_guard lock(changing);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].action.load() == nullptr) {
      slot_ = i;
      break;
    }
  }
  if (slot_ < 0) return;  // more hooks than any run of plix needs
  Slot& slot = slots[slot_];
  slot.action.store(action);
  for (int signal : signals) {
    if (signal <= 0 || signal >= kMaxSignal) continue;
    if (users[signal]++ == 0) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      previous[signal] = current;
      // An ignored signal stays ignored: it ends nothing.
      if (current.sa_handler != SIG_IGN) {
        struct sigaction ours {};
        ours.sa_handler = handle;
        // Nested delivery lets a second signal reach the count while an action waits.
        ours.sa_flags = SA_NODEFER;
        sigemptyset(&ours.sa_mask);
        sigaction(signal, &ours, nullptr);
      }
    }
    slot.wants[signal].store(true);
  }
  order[slot_].store(++nextOrder);
  slot.active.store(true);
}

SignalHook::~SignalHook() {
  if (slot_ < 0) return;
  std::lock_guard lock(changing);
  Slot& slot = slots[slot_];
  slot.active.store(false);
  for (int signal = 1; signal < kMaxSignal; ++signal) {
    if (!slot.wants[signal].load()) continue;
    slot.wants[signal].store(false);
    if (--users[signal] == 0 && previous[signal].sa_handler != SIG_IGN) sigaction(signal, &previous[signal], nullptr);
  }
  slot.action.store(nullptr);
}

int SignalHook::SignalsSeen() noexcept { return seen.load(); }

SignalDeferral::SignalDeferral() : installed_([](int) {}) {
  deferred.store(0);
  forwardPending.store(false);
  seen.store(0);
  deferring.store(true);
}

SignalDeferral::~SignalDeferral() {
  deferring.store(false);
  forwardPending.store(false);
}

int SignalDeferral::Caught() noexcept {
  forwardPending.store(false);
  return deferred.load();
}

SignalForward::SignalForward(pid_t pid) noexcept {
  forwardTo.store(pid);
  // A signal that came while no child ran is meant for this step too.
  if (deferring.load() && forwardPending.exchange(false)) kill(pid, deferred.load());
}

SignalForward::~SignalForward() { forwardTo.store(0); }

Error InterruptedError(int signal, const std::string& text) {
  return Error(text, std::string(kInterruptedKind) + std::to_string(signal));
}

int InterruptingSignal(const Error& error) {
  std::string_view kind = error.Kind();
  if (!kind.starts_with(kInterruptedKind)) return 0;
  kind.remove_prefix(kInterruptedKind.size());
  int signal = 0;
  std::from_chars(kind.data(), kind.data() + kind.size(), signal);
  return signal;
}

void EndBySignal(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace plix

#include "base/signals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>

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

void handle(int signal) {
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

}  // namespace plix

#pragma once

// Clean-ups that run on every way out of a scope.

#include <utility>

namespace plix {

/// Runs a clean-up when it goes out of scope, on every path out (returns,
/// PLIX_TRY's early returns, exceptions), unless dismissed first:
///
///   ScopeGuard removeTemp([&] { unlink(temp.c_str()); });
///   ...                      // every failure from here on removes it
///   removeTemp.Dismiss();    // the file is kept
///
/// For a handle that has an owner type (UniqueFd, a libgit2 wrapper), use
/// that type; a guard is for the one-off steps in between.
template <class F>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(F cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ScopeGuard(ScopeGuard&& other) noexcept : cleanUp_(std::move(other.cleanUp_)), active_(other.active_) {
    other.active_ = false;
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ScopeGuard& operator=(ScopeGuard&&) = delete;
  ~ScopeGuard() {
    if (active_) cleanUp_();
  }

  /// The clean-up will not run.
  void Dismiss() { active_ = false; }

 private:
  F cleanUp_;
  bool active_ = true;
};

}  // namespace plix

#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace plix {

/// Where one of a child's standard descriptors goes.
struct ChildStdio {
  enum class Mode { Inherit, Null, Pipe, Use };
  Mode How = Mode::Inherit;
  int Fd = -1;  // for Use: a descriptor of this process, shared with the child

  static ChildStdio Inherit() { return {}; }
  static ChildStdio Null() { return {Mode::Null, -1}; }
  /// A pipe whose other end this process gets from the started Child.
  static ChildStdio Pipe() { return {Mode::Pipe, -1}; }
  static ChildStdio Use(int fd) { return {Mode::Use, fd}; }
};

/// A program to start: the file to execute (already looked up), its complete
/// argument vector and environment, and how its process is set up.
struct SpawnOptions {
  std::string Path;
  std::vector<std::string> Argv;  // the first entry included
  std::vector<std::string> Env;   // "NAME=value" entries
  /// Working directory; "" means this process's current directory.
  std::string Dir;
  ChildStdio In, Out, Err;
  /// Descriptors of this process the child gets as 3, 4, and so on.
  std::vector<int> ExtraFds;
  /// Puts the child at the head of a new process group (its id is the child's).
  bool NewProcessGroup = false;
  /// On Linux, a signal the child gets when this process ends; 0 for none.
  int ParentDeathSignal = 0;
};

/// A started child process. A child still running when its handle goes is
/// terminated (SIGTERM, then SIGKILL after a grace period) and reaped.
class Child {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  pid_t Pid() const { return pid_; }
  /// This process's ends of the pipes asked for; invalid for other modes.
  UniqueFd& In() { return in_; }
  UniqueFd& Out() { return out_; }
  UniqueFd& Err() { return err_; }

  /// Waits for the child to end and returns its wait status. Without a
  /// deadline it waits as long as the child runs; past the deadline it fails
  /// and leaves the child running.
  Result<int> Wait(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  /// Sends SIGTERM, waits up to grace, then sends SIGKILL; returns the wait
  /// status. A child that ended already is only reaped.
  Result<int> Terminate(std::chrono::milliseconds grace);
  /// Lets the child run on after the handle goes (a program that hands work
  /// to a longer-lived one, such as a browser opener); nobody waits for it.
  void Detach() { pid_ = -1; }

 private:
  friend Result<Child> Spawn(const SpawnOptions& options);
  explicit Child(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;  // -1 once reaped
  UniqueFd in_, out_, err_;
};

/// Starts a child process. Fails, with nothing left open or running, when a
/// pipe cannot be made, the working directory cannot be entered or the
/// program cannot be executed.
Result<Child> Spawn(const SpawnOptions& options);

/// Replaces this process with the program at path; returns only the reason it
/// could not.
Error ReplaceProcess(const std::string& path, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env);

/// The inherited environment with entries set (or replaced) by extra
/// "NAME=value" entries.
std::vector<std::string> MergeEnvironment(std::vector<std::string> inherited, const std::vector<std::string>& extra);

/// A wait status in words: "exit status 3", "signal: killed".
std::string WaitStatusText(int status);

/// Signals target (a process id, or a negated group id) with SIGTERM and waits
/// up to grace for pid to end, then sends SIGKILL to target and waits a
/// moment more. Returns the wait status, or -1 when pid could not be reaped.
/// Safe to call from a signal handler.
int TerminateAndReap(pid_t target, pid_t pid, std::chrono::milliseconds grace) noexcept;

}  // namespace plix

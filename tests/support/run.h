#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plix::test {

/// What a finished program left behind.
struct RunResult {
  int Status = -1;  // exit status, or 128 + signal
  std::string Out;
  std::string Err;
};

struct RunOptions {
  std::filesystem::path Dir;                              // working directory; empty: current
  std::map<std::string, std::optional<std::string>> Env;  // set (value) or unset (nullopt) on top of ours
  std::string Stdin;                                      // fed to standard input, then closed
  std::chrono::seconds Timeout{120};                      // killed after this; Status becomes -1
};

/// Runs program (looked up on the PATH in Env when it has no slash) with args,
/// in a session of its own: on timeout every process of that session goes,
/// browsers the program started among them.
RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

/// This process's environment with options.Env applied on top, as "NAME=value" entries.
std::vector<std::string> ChildEnvironment(const RunOptions& options,
                                          const std::map<std::string, std::string>& defaults = {});

/// In a forked child: enters options.Dir and replaces the process with
/// program (searched on the PATH) and args under environment. Never returns.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                            std::vector<std::string> environment);

/// Kills every process of the session led by leader (SIGKILL) and waits up to
/// 10 s until only zombies are left; reaping the leader stays the caller's.
void KillSession(int leader);

/// Runs the built plix binary.
RunResult RunPlix(const std::vector<std::string>& args, const RunOptions& options = {});

/// Runs a shell command line with bash -c; fails the test when it exits non-zero.
std::string Sh(const std::string& script, const RunOptions& options = {});

/// The path of the built plix binary.
std::string PlixBinary();

/// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  /// Writes a file (creating folders); mode as given.
  void Write(const std::string& name, const std::string& content,
             std::filesystem::perms mode = std::filesystem::perms(0644)) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// Writes an executable shell script.
void WriteScript(const std::filesystem::path& path, const std::string& body);

/// Environment for git with a fixed identity and dates, and no user config.
std::map<std::string, std::optional<std::string>> GitEnv(const std::string& date = "2024-01-02T03:04:05Z");

}  // namespace plix::test

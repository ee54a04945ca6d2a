#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {

/// A program running on a pseudo-terminal, driven like a user at a keyboard.
class PtySession {
 public:
  /// Starts program with args on a new terminal of the given size.
  PtySession(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {},
             int rows = 40, int cols = 120);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types text (use "\r" for Enter, "\x1b[B" for the down arrow, "\x03" for Ctrl-C)
  /// at once: wait first for what shows the program is ready for it.
  void Send(const std::string& keys);
  /// Waits until the program reads keys one by one rather than in lines (a
  /// shell's line editor or a prompt is waiting); false on timeout.
  bool WaitForKeyByKeyInput(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  /// Waits until the output since the last Expect contains text; false on timeout or exit.
  bool Expect(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  /// Waits for the program to end and returns its exit status (-1 on timeout).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// Everything the program wrote to the terminal so far.
  const std::string& Output() const { return output_; }

 private:
  bool readSome(std::chrono::milliseconds timeout);
  int master_ = -1;
  int pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
  size_t consumed_ = 0;
};

}  // namespace plix::test

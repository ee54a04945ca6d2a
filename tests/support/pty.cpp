/*
 * Runs a program in a pseudo-terminal so that tests can type into it and check what it prints.
 * Output is read only while one of the waiting methods runs; it collects in one buffer, which
 * Expect searches from where its last match ended. Wait reaps the program and remembers its
 * status, which tells the destructor whether there is still something to kill.
 */
#include "support/pty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace plix::test {

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                       int rows, int cols) {
  // Built before the fork, so the child only has to pass it on.
  std::vector<std::string> entries = ChildEnvironment(options, {{"TERM", "xterm-256color"}});

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    ExecChild(program, args, options, std::move(entries));
  }
}

// After Wait has reaped the program its pid may belong to another process, so exited_ guards the
// kill.
PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    // forkpty made the program a session leader: its browsers go with it.
    KillSession(pid_);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// The terminal may accept only part of the keys at once, so the loop sends the remainder.
void PtySession::Send(const std::string& keys) {
  std::string_view left = keys;
  while (!left.empty()) {
    ssize_t n = write(master_, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot type into the terminal: " << std::strerror(errno);
      return;
    }
    left.remove_prefix(static_cast<size_t>(n));
  }
}

bool PtySession::WaitForKeyByKeyInput(std::chrono::milliseconds timeout) {
  // On Linux the master reports the terminal's own settings.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    termios mode{};
    if (tcgetattr(master_, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Reading paces the loop and keeps the program from blocking on a full terminal buffer; the
    // text stays available to Expect.
    readSome(std::chrono::milliseconds(10));
  }
}

// False means a timeout, end of output or a read error; on Linux the read fails once the program's
// side is closed.
bool PtySession::readSome(std::chrono::milliseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, n);
  return true;
}

// For the output "a> b> ", expecting "> " twice matches at 1 and then at 4, leaving consumed_ at 3
// and then 6. A failed call leaves consumed_ alone, so the same output can be searched again.
bool PtySession::Expect(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto found = output_.find(text, consumed_);
    if (found != std::string::npos) {
      consumed_ = found + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!readSome(left)) {
      // EOF or timeout: a last check happens on the next loop turn only if time is left.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A hangup with nothing left to read ends the wait early; with POLLIN set there is still
      // output to collect.
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) return false;
    }
  }
}

// Returns -1 on timeout and leaves the program running, so it can be called again.
int PtySession::Wait(std::chrono::milliseconds timeout) {
  if (exited_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    readSome(std::chrono::milliseconds(50));
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Collects output still buffered when the program ended, until 50 ms pass without any.
      while (readSome(std::chrono::milliseconds(50))) {
      }
      exited_ = true;
      // Follows the shell's convention: death by signal 9 gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
  }
  return -1;
}

}  // namespace plix::test

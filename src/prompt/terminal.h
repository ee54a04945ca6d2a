#pragma once

// The terminal a prompt session draws on: raw mode, keys and redrawing a block of lines.

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fd.h"
#include "base/signals.h"

namespace plix::prompt {

/// A key press, decoded from the terminal's byte stream.
struct Key {
  enum Code {
    Char,
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    KillStart,
    KillEnd,
    KillWord,
    Interrupt,
    EndOfInput,
    Ignored
  };
  Code Is = Ignored;
  /// The UTF-8 text of a Char key.
  std::string Text;
};

/// Where the cursor goes after drawing: a line of the block and a column (in cells).
struct Cursor {
  size_t Line = 0;
  size_t Column = 0;
};

/// A terminal in raw mode for the duration of a prompt session. Restores the
/// saved mode (and shows the cursor) when destroyed, and also when the process
/// is ended by a signal meanwhile.
class Terminal {
 public:
  /// The process's controlling terminal. Fails at once when standard input is
  /// not a terminal or there is no controlling terminal.
  static Result<std::unique_ptr<Terminal>> Open();
  /// A terminal already open at fd; the descriptor is not closed.
  static Result<std::unique_ptr<Terminal>> Attach(int fd);

  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Result<Key> ReadKey();

  /// Replaces the block drawn since the last Commit with lines (which may hold
  /// colour sequences). With a cursor it is shown there, else hidden.
  void Draw(const std::vector<std::string>& lines, std::optional<Cursor> cursor);
  /// Draws lines for good and starts the next block below them.
  void Commit(const std::vector<std::string>& lines);

  /// Rows of the terminal window (24 when unknown).
  int Rows() const;

 private:
  Terminal(int fd, UniqueFd owned) : fd_(fd), owned_(std::move(owned)) {}
  Status enterRaw();
  void write(std::string_view text);
  int columns() const;
  /// The next byte, or -1 when none arrives within timeoutMs (negative: wait for ever).
  Result<int> readByte(int timeoutMs);

  int fd_;
  UniqueFd owned_;                        // fd_, when this terminal opened it
  std::unique_ptr<SignalHook> restorer_;  // restores the mode when a signal ends the process
  bool raw_ = false;
  termios saved_{};
  std::string pending_;
  size_t cursorRow_ = 0;  // the cursor's row, counted from the top of the current block
  size_t blockRows_ = 0;  // rows the current block takes; 0 when nothing is drawn
};

/// Cells a text takes on screen: colour sequences take none, every code point one.
size_t DisplayWidth(std::string_view text);

}  // namespace plix::prompt

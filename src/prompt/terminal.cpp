/*
 * Holds a terminal in raw mode, turns its bytes into keys and redraws a block of lines in place.
 * Open and Attach both go through enterRaw, which saves the old mode in the object for the
 * destructor and in globals for the signal handler, so one Terminal may be raw at a time. ReadKey
 * assembles keys from the bytes that readByte buffers. Draw remembers where it left the cursor so
 * that the next Draw can climb back to the top of the block, and Commit ends the block and leaves
 * it on screen.
 */
#include "prompt/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/signals.h"

namespace plix::prompt {
namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";

// The mode to restore when a signal ends the process while a terminal is raw.
// Only one terminal is raw at a time.
volatile sig_atomic_t rawFd = -1;
termios rawSaved{};

// Runs inside a signal handler, so it keeps to async-signal-safe calls such as tcsetattr and
// write.
void restoreOnSignal(int) {
  int fd = rawFd;
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &rawSaved);
    (void)!::write(fd, kShowCursor.data(), kShowCursor.size());
  }
}

// Keys sent as one control byte (Ctrl-A is 0x01 and so on).
constexpr std::pair<int, Key::Code> kControlKeys[] = {
    {0x01, Key::Home},  {0x02, Key::Left},      {0x03, Key::Interrupt}, {0x04, Key::EndOfInput}, {0x05, Key::End},
    {0x06, Key::Right}, {0x08, Key::Backspace}, {0x7f, Key::Backspace}, {0x0b, Key::KillEnd},    {'\n', Key::Enter},
    {'\r', Key::Enter}, {0x0e, Key::Down},      {0x10, Key::Up},        {0x15, Key::KillStart},  {0x17, Key::KillWord},
};

// Keys sent as ESC [ or ESC O and one final byte.
constexpr std::pair<int, Key::Code> kSequenceKeys[] = {
    {'A', Key::Up}, {'B', Key::Down}, {'C', Key::Right}, {'D', Key::Left}, {'H', Key::Home}, {'F', Key::End},
};

// Callers leave out a zero count, because terminals read it as one.
std::string csi(size_t count, char command) { return "\x1b[" + std::to_string(count) + command; }

// Rounds up: with 80 columns, a width of 80 takes one row and 81 takes two. An empty line still
// takes one.
size_t rowsOf(size_t width, size_t columns) { return width == 0 ? 1 : (width + columns - 1) / columns; }

}  // namespace

// Counts a UTF-8 character as one column by skipping its continuation bytes, and a control
// sequence as none: ESC [36m followed by a two-byte letter gives 1.
size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      // A control sequence ends at its final byte (0x40 to 0x7E).
      for (i += 2; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x40 && c <= 0x7e) break;
      }
      continue;
    }
    if ((byte & 0xC0) != 0x80) ++width;
  }
  return width;
}

Result<std::unique_ptr<Terminal>> Terminal::Open() {
  if (!isatty(STDIN_FILENO)) return Fail("cannot ask questions: standard input is not a terminal");
  UniqueFd fd(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) return Fail(std::string("cannot ask questions: no terminal: /dev/tty: ") + std::strerror(errno));
  // Read before the move below, because the order in which arguments are evaluated is not fixed.
  int raw = fd.Get();
  std::unique_ptr<Terminal> terminal(new Terminal(raw, std::move(fd)));
  PLIX_CHECK(terminal->enterRaw());
  return terminal;
}

Result<std::unique_ptr<Terminal>> Terminal::Attach(int fd) {
  if (!isatty(fd)) return Fail("cannot ask questions: not a terminal");
  std::unique_ptr<Terminal> terminal(new Terminal(fd, UniqueFd()));
  PLIX_CHECK(terminal->enterRaw());
  return terminal;
}

Status Terminal::enterRaw() {
  if (tcgetattr(fd_, &saved_) != 0) return Fail(std::string("cannot ask questions: ") + std::strerror(errno));
  termios raw = saved_;
  // Keys arrive one by one and unechoed; Ctrl-C and Ctrl-D arrive as bytes
  // rather than as a signal or an end of file.
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  // The saved mode, rawFd and the handler are in place before the mode changes, so a signal right
  // after the change can already undo it.
  rawSaved = saved_;
  rawFd = fd_;
  restorer_ =
      std::make_unique<SignalHook>(restoreOnSignal, std::initializer_list<int>{SIGHUP, SIGINT, SIGQUIT, SIGTERM});

  if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
    int code = errno;
    rawFd = -1;
    restorer_.reset();
    return Fail(std::string("cannot ask questions: ") + std::strerror(code));
  }
  raw_ = true;
  return {};
}

Terminal::~Terminal() {
  if (raw_) {
    // Leave the cursor below whatever an unfinished prompt left on screen.
    std::string out;
    // With five rows and the cursor on row 1, this moves down 5 - 1 - 1 = 3 rows to the last one,
    // then starts a new line.
    if (blockRows_ > 0) {
      if (blockRows_ - 1 > cursorRow_) out += csi(blockRows_ - 1 - cursorRow_, 'B');
      out += "\r\n";
    }
    out += kShowCursor;
    write(out);
    // Waits until the output above is sent. rawFd is cleared only afterwards, so a signal in
    // between still restores the mode.
    tcsetattr(fd_, TCSADRAIN, &saved_);
    rawFd = -1;
    restorer_.reset();
  }
}

void Terminal::write(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a vanished terminal shows up as a read error next
    text.remove_prefix(static_cast<size_t>(n));
  }
}

int Terminal::Rows() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 24;
}

// The result is above zero even when the size is unknown, so Draw can divide by it.
int Terminal::columns() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Returns a byte from 0 to 255, or -1 when timeoutMs passes without input; a negative timeoutMs
// waits without limit. One read may bring many keys, which stay in pending_ and are served first.
Result<int> Terminal::readByte(int timeoutMs) {
  if (pending_.empty()) {
    if (timeoutMs >= 0) {
      pollfd ready{fd_, POLLIN, 0};
      int n = 0;
      while ((n = poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
      }
      if (n == 0) return -1;
    }
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n == 0) return Fail("cannot ask questions: the terminal was closed");
    if (n < 0) return Fail(std::string("cannot ask questions: reading the terminal: ") + std::strerror(errno));
    pending_.assign(buffer, static_cast<size_t>(n));
  }
  auto byte = static_cast<unsigned char>(pending_.front());
  pending_.erase(0, 1);
  return byte;
}

Result<Key> Terminal::ReadKey() {
  PLIX_TRY(first, readByte(-1));
  int byte = first;
  for (const auto& [control, code] : kControlKeys) {
    if (byte == control) return Key{code};
  }
  if (byte == 0x1b) {
    // A lone Escape is told from the start of a sequence by a short wait.
    PLIX_TRY(next, readByte(50));
    if (next != '[' && next != 'O') return Key{Key::Ignored};
    // Collects what stands before the final byte: ESC [ 3 ~ leaves 3 and gives Delete, while ESC [
    // 1 ; 5 C ends in C and gives Right whatever its parameters.
    std::string params;
    for (;;) {
      PLIX_TRY(c, readByte(50));
      if (c < 0) return Key{Key::Ignored};
      if (c >= 0x40 && c <= 0x7e) {
        if (c == '~') {
          if (params == "1" || params == "7") return Key{Key::Home};
          if (params == "4" || params == "8") return Key{Key::End};
          if (params == "3") return Key{Key::Delete};
          return Key{Key::Ignored};
        }
        for (const auto& [last, code] : kSequenceKeys) {
          if (c == last) return Key{code};
        }
        return Key{Key::Ignored};
      }
      params += static_cast<char>(c);
    }
  }
  if (byte < 0x20) return Key{Key::Ignored};
  std::string text(1, static_cast<char>(byte));
  // The high bits of the first byte tell how many follow: 0xC3 >> 5 is 6, so one. A stray
  // continuation byte gives -1 and is ignored.
  int extra = byte < 0x80 ? 0 : (byte >> 5) == 0x6 ? 1 : (byte >> 4) == 0xE ? 2 : (byte >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) return Key{Key::Ignored};
  for (int i = 0; i < extra; ++i) {
    PLIX_TRY(c, readByte(100));
    if (c < 0 || (c & 0xC0) != 0x80) return Key{Key::Ignored};
    text += static_cast<char>(c);
  }
  return Key{Key::Char, text};
}

void Terminal::Draw(const std::vector<std::string>& lines, std::optional<Cursor> cursor) {
  size_t columns = static_cast<size_t>(this->columns());
  std::string out = "\r";
  if (cursorRow_ > 0) out += csi(cursorRow_, 'A');
  out += "\x1b[J";
  std::vector<size_t> firstRow;
  size_t rows = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    firstRow.push_back(rows);
    rows += rowsOf(DisplayWidth(lines[i]), columns);
    out += lines[i];
    if (i + 1 < lines.size()) out += "\r\n";
  }
  size_t endRow = rows == 0 ? 0 : rows - 1;
  size_t targetRow = endRow;
  size_t targetColumn = 0;
  if (cursor && cursor->Line < lines.size()) {
    // At 80 columns, lines of width 100 and 10 start at rows 0 and 2. A cursor at column 85 of the
    // first line goes to row 0 + 1, column 5.
    targetRow = firstRow[cursor->Line] + cursor->Column / columns;
    targetColumn = cursor->Column % columns;
    if (targetRow < endRow) out += csi(endRow - targetRow, 'A');
    // A cursor just past a line that fills the last row exactly starts a new row.
    for (size_t row = endRow; row < targetRow; ++row) out += "\r\n";
    out += '\r';
    if (targetColumn > 0) out += csi(targetColumn, 'C');
    out += kShowCursor;
  } else {
    out += kHideCursor;
  }
  write(out);
  cursorRow_ = targetRow;
  blockRows_ = std::max(endRow, targetRow) + 1;
}

// Zeroing both counts gives up the block: the next Draw starts below these lines, and the
// destructor adds no extra line.
void Terminal::Commit(const std::vector<std::string>& lines) {
  Draw(lines, std::nullopt);
  write("\r\n");
  write(kShowCursor);
  cursorRow_ = 0;
  blockRows_ = 0;
}

}  // namespace plix::prompt

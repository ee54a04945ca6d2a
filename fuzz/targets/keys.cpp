// Property: keys typed as a terminal sends them decode as those keys; any bytes decode without failing.
// Each input byte picks a key to type; then the raw input is decoded as typed bytes.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "prompt/terminal.h"
#include "property.h"

using plix::fuzz::Require;
using plix::prompt::Key;

namespace {

struct Typed {
  std::string_view Bytes;
  Key::Code Is;
};

constexpr Typed kKeys[] = {
    {"\x01", Key::Home},       {"\x02", Key::Left},         {"\x03", Key::Interrupt},
    {"\x04", Key::EndOfInput}, {"\x05", Key::End},          {"\x06", Key::Right},
    {"\x08", Key::Backspace},  {"\x7f", Key::Backspace},    {"\x0b", Key::KillEnd},
    {"\r", Key::Enter},        {"\n", Key::Enter},          {"\x0e", Key::Down},
    {"\x10", Key::Up},         {"\x15", Key::KillStart},    {"\x17", Key::KillWord},
    {"\x1b[A", Key::Up},       {"\x1b[B", Key::Down},       {"\x1b[C", Key::Right},
    {"\x1b[D", Key::Left},     {"\x1bOA", Key::Up},         {"\x1bOH", Key::Home},
    {"\x1bOF", Key::End},      {"\x1b[1~", Key::Home},      {"\x1b[7~", Key::Home},
    {"\x1b[4~", Key::End},     {"\x1b[8~", Key::End},       {"\x1b[3~", Key::Delete},
    {"\x1b[5~", Key::Ignored}, {"\x1b[1;5C", Key::Right},   {"\x1b[200~", Key::Ignored},
    {"\xc3\xa9", Key::Char},   {"\xe2\x82\xac", Key::Char}, {"\xf0\x9f\x98\x80", Key::Char},
    {"\x00", Key::Ignored},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A terminal in raw mode holding bytes, all of them readable before decoding starts.
struct TypedTerminal {
  int master = -1, slave = -1;
  std::unique_ptr<plix::prompt::Terminal> terminal;

  explicit TypedTerminal(const std::string& bytes) {
    Require(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "a terminal is opened");
    auto attached = plix::prompt::Terminal::Attach(slave);
    Require(attached.has_value(), "the terminal goes raw");
    terminal = std::move(*attached);
    Require(write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "the keys are typed");
    // Escape sequences are told apart by timing: wait until every byte has arrived.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int ready = 0; ioctl(slave, FIONREAD, &ready) == 0 && static_cast<size_t>(ready) < bytes.size();) {
      Require(std::chrono::steady_clock::now() < deadline, "the typed bytes arrive");
      std::this_thread::yield();
    }
  }
  ~TypedTerminal() {
    terminal.reset();
    close(slave);
    close(master);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600) return 0;  // within what a terminal buffers unread
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // Each byte picks a key or, past the table, a printable character.
  std::string typed;
  std::vector<Key> expected;
  for (unsigned char choice : input) {
    if (choice < kKeyCount) {
      typed += kKeys[choice].Bytes.empty() ? std::string(1, '\0') : std::string(kKeys[choice].Bytes);
      Key key{kKeys[choice].Is};
      if (key.Is == Key::Char) key.Text = kKeys[choice].Bytes;
      expected.push_back(key);
    } else {
      char c = static_cast<char>(0x20 + (choice - kKeyCount) % 0x5f);
      typed += c;
      expected.push_back({Key::Char, std::string(1, c)});
    }
  }
  {
    TypedTerminal keys(typed);
    for (const Key& want : expected) {
      auto got = keys.terminal->ReadKey();
      Require(got.has_value(), "a typed key is read");
      Require(got->Is == want.Is && got->Text == want.Text, "a typed key decodes as itself");
    }
  }

  // Any bytes but Ctrl-C, then "~" (which ends any sequence left open) and Ctrl-C.
  std::string raw;
  for (char c : input)
    if (c != '\x03') raw += c;
  TypedTerminal bytes(raw + "~\x03");
  for (size_t keys = 0;; ++keys) {
    Require(keys <= raw.size() + 2, "every key takes at least one byte");
    auto got = bytes.terminal->ReadKey();
    Require(got.has_value(), "any bytes decode");
    if (got->Is == Key::Interrupt) break;
  }
  return 0;
}

#include "base/check.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace plix {

const Error ErrExit("exit", "exit");
const Error ErrPlainLine("plain line", "plain line");

Error PlainLineError(std::string text) { return Error(std::move(text), ErrPlainLine.Kind()); }

void fatal(const std::string& message, int code) {
  // What a command printed so far comes before the error.
  std::fflush(stdout);
  if (!message.empty()) {
    std::string text = message;
    if (text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::exit(code);
}

std::string ErrorMessage(const Error& err) {
  if (err.Is(ErrExit)) return {};
  if (err.Is(ErrPlainLine)) return err.Text();
  const std::string& text = err.Text();
  if (text.starts_with("error: ")) return text;
  return "error: " + text;
}

void checkErr(const std::optional<Error>& err, const HandleErr& handleErr) {
  if (!err) return;
  handleErr(ErrorMessage(*err), 1);
}

void checkErr(const Status& status, const HandleErr& handleErr) {
  if (status) return;
  checkErr(std::optional<Error>(status.error()), handleErr);
}

}  // namespace plix

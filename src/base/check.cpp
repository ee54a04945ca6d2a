/*
 * Turns a failed Status into text on standard error and an exit status. ReportFailure chooses by
 * the error's kind: one made by LogError goes out as a timestamped line, any other passes through
 * checkErr, which builds the text and hands it to a callback. Both routes end in fatal.
 */
#include "base/check.h"

#include <cstdio>
#include <ctime>

namespace plix {

const Error ErrExit("exit", "exit");

namespace {

// Serves as a marker: LogError copies its kind, and ReportFailure compares against it.
const Error kLogged("", "log line");

}  // namespace

int fatal(const std::string& message, int code) {
  // What a command printed so far comes before the error.
  std::fflush(stdout);
  if (!message.empty()) {
    std::string text = message;
    if (text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  return code;
}

std::string ErrorMessage(const Error& err) {
  // The empty text makes fatal print nothing, while the status 1 still reaches the caller.
  if (err.Is(ErrExit)) return {};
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

Error LogError(std::string message) { return Error(std::move(message), kLogged.Kind()); }

std::string LogLine(const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(stamp) + " " + message;
}

int ReportFailure(const Status& status) {
  if (status) return 0;
  if (status.error().Is(kLogged)) return fatal(LogLine(status.error().Text()), 1);
  int code = 0;
  checkErr(status, [&code](const std::string& message, int exitCode) { code = fatal(message, exitCode); });
  return code;
}

}  // namespace plix

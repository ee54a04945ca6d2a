#pragma once

// The one place failures are reported: the error check, fatal messages and log lines.

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace plix {

/// The distinguished error that ends the process with status 1 and prints nothing.
extern const Error ErrExit;

/// Receives the error check's report: the message to print and the exit status.
using HandleErr = std::function<void(const std::string&, int)>;

/// Writes a non-empty message (with a final line break) to the process's
/// standard error, after what standard output still holds, and returns code:
/// the status the process ends with once main returns it.
int fatal(const std::string& message, int code);

/// The error check: reports the error once as "error: ..." with status 1
/// through handleErr. Does nothing for success.
void checkErr(const std::optional<Error>& err, const HandleErr& handleErr);
void checkErr(const Status& status, const HandleErr& handleErr);

/// The message checkErr reports for err ("" for ErrExit).
std::string ErrorMessage(const Error& err);

/// An error that is reported as a log line (local date and time, a space,
/// the message) rather than through the error check.
Error LogError(std::string message);

/// message as a log line: "YYYY/MM/DD HH:MM:SS message".
std::string LogLine(const std::string& message);

/// Reports the outcome of a command run, the one way failures are shown,
/// and returns the process's exit status: 0 for success, 1 otherwise.
int ReportFailure(const Status& status);

}  // namespace plix

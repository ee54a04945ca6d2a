#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace plix {

/// The distinguished error that ends the process with status 1 and prints nothing.
extern const Error ErrExit;

/// The identity of an error whose text is a finished line (a dated log line,
/// for example), reported as it stands without the usual "error: " prefix.
extern const Error ErrPlainLine;
Error PlainLineError(std::string text);

/// Ends the process; called with (message, exit code) and never returns.
using HandleErr = std::function<void(const std::string&, int)>;

/// Writes a non-empty message (with a final line break) to the process's
/// standard error and exits with code.
[[noreturn]] void fatal(const std::string& message, int code);

/// The one way a command fails: reports the error once as "error: ..." and
/// ends the process with status 1. Does nothing for success.
void checkErr(const std::optional<Error>& err, const HandleErr& handleErr);
void checkErr(const Status& status, const HandleErr& handleErr);

/// The message checkErr reports for err ("" for ErrExit).
std::string ErrorMessage(const Error& err);

}  // namespace plix

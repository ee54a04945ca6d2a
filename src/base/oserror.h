#pragma once

// Errors of system calls, in words.

#include <cerrno>
#include <string>

#include "base/error.h"

namespace plix {

/// The error of a failed system call on a path: "operation PATH: reason"
/// (the reason as strerror words it, from errno unless code is given).
std::unexpected<Error> SystemError(const std::string& operation, const std::string& path, int code = errno);

/// The system's text for an errno value, in the lower-case form that error
/// chains use: "no such file or directory".
std::string SystemErrorText(int code);

}  // namespace plix

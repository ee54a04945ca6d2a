#pragma once

#include <string>

namespace plix::analysis {

/// The system's text for an errno value, in the lower-case form that error
/// chains use: "no such file or directory".
std::string SystemErrorText(int code);

}  // namespace plix::analysis

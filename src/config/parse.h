#pragma once

// The reader of the configuration file's text, kept apart so that only the configuration module links yaml-cpp.

#include <string>

#include "base/error.h"
#include "config/config.h"

namespace plix::config {

/// Reads and checks the text of a configuration file; path names the file in
/// errors, which read "path:line:column: what is wrong" and list the valid
/// choices. It lives in the configuration module (see module.h) and in the
/// programs that link plix_config_parser, never in plix itself.
Result<File> Parse(const std::string& text, const std::string& path);

}  // namespace plix::config

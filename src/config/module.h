#pragma once

// The interface of the configuration module (libplix_config), which holds the
// YAML reader. Load (config.h) loads it only when a run finds a configuration
// file, so no other run executes any of yaml-cpp, static initialisers included.

#include "config/config.h"

namespace plix::config {

/// The module's table of operations.
struct Module {
  /// Parse (see parse.h).
  Parser Parse;
};

inline constexpr const char* kModuleName = "config";
inline constexpr const char* kModuleEntry = "plix_config_module";

}  // namespace plix::config

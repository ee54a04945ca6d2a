#pragma once

// Loading the shared libraries that hold plix's heavy parts, on demand.

#include <string>

#include "base/error.h"

namespace plix {

/// Heavy parts of plix (libgit2, libcurl, the browser client) live in shared
/// libraries beside the binary and are loaded only by the commands that need
/// them, so every other command starts fast.
///
/// A module named "release" is the file libplix_release.so (on macOS
/// libplix_release.dylib) in the folder of the running executable (a build
/// tree) or else in ../lib/plix from that folder (an installation). It exports
/// one C function named entry that returns a pointer to the module's table of
/// operations; LoadModule returns that pointer, cast to Table.
Result<const void*> LoadModuleTable(const std::string& module, const std::string& entry);

template <class Table>
Result<const Table*> LoadModule(const std::string& module, const std::string& entry) {
  PLIX_TRY(table, LoadModuleTable(module, entry));
  return static_cast<const Table*>(table);
}

/// The folder that holds the running executable.
Result<std::string> ExecutableDir();

}  // namespace plix

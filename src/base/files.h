#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/streams.h"

namespace plix {

/// The user and group a written file is given.
struct FileOwner {
  uid_t User;
  gid_t Group;
};

/// Creates folder with its missing parents (0777 reduced by the umask).
/// Error: "mkdir FOLDER: reason".
Status CreateFolders(const std::string& folder);

/// The whole content of the file at path. Errors: "open PATH: reason",
/// "read PATH: reason".
Result<std::string> ReadFile(const std::string& path);

/// Everything left on in, up to its end: read from its descriptor when it
/// has one. Error: "read standard input: reason".
Result<std::string> ReadInput(InStream& in);

/// Replaces the file at path with content: writes a temporary file in the
/// same folder with the permission bits mode (and owner, when given), then
/// renames it over path and syncs the folder, so that readers see the old file
/// or the new one, never a part. The temporary file is removed on every
/// failure and when a SIGHUP, SIGINT or SIGTERM ends the process meanwhile.
Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode,
                           std::optional<FileOwner> owner = std::nullopt);

}  // namespace plix

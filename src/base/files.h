#pragma once

// Reading and writing whole files, creating folders, replacing a file atomically.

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

/// The folder holding path: its parent, or "." for a bare name.
std::string FolderOf(const std::string& path);

/// Writes all of content to fd, going on after interruptions and short
/// writes; false, with errno set, when a write fails.
bool WriteAll(int fd, std::string_view content);

/// Everything from fd's position to its end. Error: "read PATH: reason".
Result<std::string> ReadAll(int fd, const std::string& path);

/// The whole file at path. Error: "open PATH: reason" or "read PATH: reason",
/// with errno left as the failed call set it.
Result<std::string> ReadFile(const std::string& path);

/// The whole file at path, or none when nothing of that name is there (a
/// missing folder on the way or a dangling symbolic link included). Other
/// failures as ReadFile's.
Result<std::optional<std::string>> ReadFileIfPresent(const std::string& path);

/// Creates folder with its missing parents (0777 reduced by the umask).
/// Error: "mkdir FOLDER: reason".
Status CreateFolders(const std::string& folder);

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

/// WriteFileAtomically for the file name in the folder open as folder, never
/// following a link there: the temporary file and the rename stay in that
/// folder. Errors name the file shown.
Status WriteFileAtomicallyAt(int folder, const std::string& name, std::string_view content, mode_t mode,
                             const std::string& shown, std::optional<FileOwner> owner = std::nullopt);

}  // namespace plix

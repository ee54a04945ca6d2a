#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

/// Editors that write a release's version into the files that carry it
/// (package.json, Cargo.toml, pyproject.toml, CMakeLists.txt, or any file
/// through a pattern), changing the version and no other byte.
namespace plix::release {

/// The largest version file: a bigger one is no version file, and is refused.
inline constexpr size_t kMaxVersionFileSize = 1 << 20;

/// What to write into one version file.
struct VersionEdit {
  /// The version without prefix: "1.2.0" or "1.2.0-beta.1".
  std::string Version;
  /// A regular expression whose one group holds the version; empty for a
  /// file of a kind known by its name.
  std::string Pattern;
  /// The pattern may match more than once.
  bool All = false;
};

/// Whether the file name (the last part of a path) is of a known kind.
bool IsKnownVersionFile(std::string_view fileName);

/// text, the content of the file at path, with edit's version written into
/// it. Errors name path.
Result<std::string> SetFileVersion(const std::string& path, std::string_view text, const VersionEdit& edit);

}  // namespace plix::release

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  /// Cargo.lock: the workspace's own packages whose entries take the version.
  std::vector<std::string> Packages;
};

/// What a version file holds.
struct FileVersion {
  /// The version as written; empty where the file has it from elsewhere.
  std::string Version;
  /// The package's name (package.json, Cargo.toml, pyproject.toml); may be empty.
  std::string Name;
  /// Cargo.toml: version.workspace = true, the version is in the workspace
  /// root's [workspace.package].
  bool FromWorkspace = false;
  /// Cargo.toml with a [workspace] table, and the folders (or folder/*) it lists as members.
  bool WorkspaceRoot = false;
  std::vector<std::string> Members;
  /// The kind holds numbers only (CMakeLists.txt): "1.2.0" for "1.2.0-rc.1".
  bool NumbersOnly = false;
};

/// The kinds known by their name, in the order they are looked for when no
/// version files are listed. Cargo.lock is not among them: it follows the
/// Cargo.toml files of its workspace.
inline constexpr std::array<std::string_view, 5> kKnownVersionFiles = {
    "package.json", "package-lock.json", "Cargo.toml", "pyproject.toml", "CMakeLists.txt"};

/// The kind of SetFileVersion's error for a Cargo.toml that takes its version
/// from the workspace.
inline constexpr std::string_view kFromWorkspace = "version from the workspace";

/// Whether the file name (the last part of a path) is of a known kind.
bool IsKnownVersionFile(std::string_view fileName);

/// text, the content of the file at path, with edit's version written into
/// it, in the form the old one was written (a TOML string keeps its quotes, a
/// byte order mark stays). Errors name path, and the line where a form cannot
/// carry the version.
Result<std::string> SetFileVersion(const std::string& path, std::string_view text, const VersionEdit& edit);

/// The version the file at path holds (the first place edit would write to).
Result<FileVersion> ReadFileVersion(const std::string& path, std::string_view text, const VersionEdit& edit);

}  // namespace plix::release

#pragma once

// The version that a repository's version files hold, as a release reads it:
// where a release starts when no version tag is there, and the floor below
// which no release goes.

#include <optional>
#include <string>

#include "base/error.h"
#include "conventions/semver.h"
#include "release/module.h"

namespace plix::release {

/// What the version files of a Selection hold.
struct FilesVersion {
  /// The greatest version a file holds.
  conventions::Version Greatest;
  /// The files that hold it: "package.json" or "package.json and Cargo.toml".
  std::string Holders;
  /// When the files hold different versions, each file and its version:
  /// "package.json holds 2.3.0, Cargo.toml holds 2.2.0"; else empty.
  std::string Disagreement;
};

/// The version files' version; none without version files or with none
/// whose text reads as a version.
std::optional<FilesVersion> ReadFilesVersion(const Selection& selection);

/// Fails when version is below the version files' one. A chosen version
/// (--version) may go below with force; a recommended one never does.
Status CheckNotBelowFiles(const Selection& selection, const conventions::Version& version, bool chosen, bool force);

}  // namespace plix::release

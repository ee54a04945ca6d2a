#pragma once

// The files a release changes: the version files (found or listed, a Cargo
// workspace's root and lock file with them) and the changelog, each resolved
// inside the working tree and read before anything is written.

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/beneath.h"
#include "base/error.h"
#include "config/config.h"
#include "release/module.h"
#include "release/versionfile.h"

namespace plix::cmd::release {

/// One file the run changes.
struct FileChange {
  std::string Entry;  // as the configuration or the search named it
  TreeFile File;      // where it resolved to, beneath the working tree
  std::string Before;
  std::string After;
};

/// The files of one run, each once however often it is named, with the
/// content it had and the content it gets.
class ChangeSet {
 public:
  /// The files of the repository at repository (its path as given), whose
  /// working tree's top is top.
  ChangeSet(std::filesystem::path top, std::string repository)
      : top_(std::move(top)), repository_(std::move(repository)) {}

  const std::filesystem::path& Top() const { return top_; }
  /// The file entry names, read when it exists; what says what it is for
  /// ("version file") in errors.
  Result<FileChange*> Add(const std::string& entry, const std::string& what, bool missingOK);
  /// The files whose content changes (or that are new), in the order named.
  std::vector<FileChange> Changed() const;

 private:
  std::filesystem::path top_;
  std::string repository_;
  // Every file is found and written beneath it; opened with the first file,
  // since that asks git where its folders are.
  std::optional<WorkTree> tree_;
  std::deque<FileChange> files_;  // a deque: what Add returned stays valid
  std::map<std::string, size_t> byReal_;
};

/// The version files of a run, read, and what they hold.
struct VersionFiles {
  struct Edit {
    std::string Entry;  // the file, from the top of the working tree
    plix::release::VersionEdit How;
    std::string Origin;  // the configuration file's line that listed it; empty when found by its name
  };
  /// Each version file to write, once.
  std::vector<Edit> Edits;
  /// The Cargo.toml files whose package version moves, for Cargo.lock.
  std::vector<std::string> CargoManifests;
  /// File and version, for the Selection (see plix::release::Selection::FileVersions).
  std::vector<std::pair<std::string, std::string>> Versions;
};

/// Reads the version files into changes: those listed in the configuration
/// file (with the package-lock.json beside a listed package.json), else the
/// known kinds at the top of the working tree or of each path. A Cargo.toml
/// whose version comes from the workspace stands for the workspace root's.
/// An error about a listed file starts with the line that lists it.
Result<VersionFiles> ReadVersionFiles(const plix::release::Module& module, ChangeSet& changes,
                                      const std::optional<std::vector<config::VersionFileSetting>>& listed,
                                      const std::vector<std::string>& paths);

/// Writes version into each version file of files (and into the Cargo.lock
/// entries of the workspace's packages that move with it).
Status WriteVersion(const plix::release::Module& module, ChangeSet& changes, const VersionFiles& files,
                    const std::string& version);

/// The folders searched for known version files: the top, or each selected path ("api/").
std::vector<std::string> SearchFolders(const std::vector<std::string>& paths);

}  // namespace plix::cmd::release

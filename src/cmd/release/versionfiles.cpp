/*
 * Finds the files that carry a version, reads it and works out their new text in memory; nothing
 * here writes to disk. ReadVersionFiles comes first and fills the change set, the list of edits
 * and the list of Cargo manifests; WriteVersion then applies the edits and updates the Cargo lock
 * files. The change set is the state they share: it keeps one entry per resolved path, so both
 * passes work on the same text, and Changed picks out the result.
 */
#include "cmd/release/versionfiles.h"

#include <fmt/format.h>

#include <functional>
#include <set>

#include "base/text.h"
#include "cmd/release/changelog_file.h"

namespace plix::cmd::release {
namespace {

namespace fs = std::filesystem;
using plix::release::FileVersion;
using plix::release::VersionEdit;

/// The error, after the configuration line that listed the file when there is one.
Error listedAt(const std::string& origin, const Error& error) {
  return origin.empty() ? error : Error(origin + ": " + error.Text(), error.Kind());
}

// Ends in a slash or is empty, so that a name can be appended as it is: "api/Cargo.toml" gives
// "api/" and "Cargo.toml" gives "". A lone "/" would make the joined path absolute and lose the
// working tree's top.
std::string folderOf(const std::string& entry) {
  std::string folder = fs::path(entry).parent_path().string();
  return folder.empty() ? "" : folder + "/";
}

// With the error code, a path that can't be examined counts as no file instead of throwing.
bool isFile(const fs::path& top, const std::string& entry) {
  std::error_code error;
  return fs::is_regular_file(top / entry, error);
}

/// The Cargo.toml of the workspace that member belongs to: the nearest one
/// above it with a [workspace] table, inside the working tree.
Result<std::string> workspaceRoot(const plix::release::Module& module, ChangeSet& changes, const std::string& member) {
  // Steps up before it looks, so the member's own manifest is not a candidate. For
  // "crates/cli/Cargo.toml" it tries "crates/Cargo.toml", then "Cargo.toml", and stops once the
  // folder is empty; a member at the top fails at once.
  for (fs::path folder = fs::path(member).parent_path(); !folder.empty();) {
    folder = folder.parent_path();
    std::string candidate = (folder / "Cargo.toml").string();
    if (!isFile(changes.Top(), candidate)) continue;
    PLIX_TRY(file, changes.Add(candidate, "version file", false));
    // A manifest that can't be read is passed over like one without the table.
    auto read = module.ReadFileVersion(candidate, file->Before, {});
    if (read && read->WorkspaceRoot) return candidate;
  }
  return Fail(
      fmt::format("{} takes its version from the workspace (version.workspace = true), and no Cargo.toml "
                  "above it has a [workspace] table",
                  member));
}

/// The Cargo.toml files of a workspace root's members ("crates/*" or "tools/cli").
std::vector<std::string> memberManifests(const fs::path& top, const std::string& root,
                                         const std::vector<std::string>& members) {
  std::vector<std::string> manifests;
  std::string base = folderOf(root);
  for (const std::string& member : members) {
    if (member.ends_with("/*")) {
      std::string parent = base + member.substr(0, member.size() - 2);
      std::error_code error;
      // Directory order is unspecified; the set sorts the manifests.
      std::set<std::string> found;
      for (const auto& child : fs::directory_iterator(top / parent, error)) {
        std::string manifest = parent + "/" + child.path().filename().string() + "/Cargo.toml";
        if (isFile(top, manifest)) found.insert(manifest);
      }
      manifests.insert(manifests.end(), found.begin(), found.end());
    } else if (member.find_first_of("*?[") == std::string::npos) {
      std::string manifest = base + member + "/Cargo.toml";
      if (isFile(top, manifest)) manifests.push_back(manifest);
    }
  }
  return manifests;
}

/// The Cargo.lock of the package whose manifest is at entry: the nearest above it.
std::optional<std::string> cargoLock(const fs::path& top, const std::string& manifest) {
  // Looks in the manifest's own folder first and tests for the top only after looking there, so a
  // lock at the top is found too. The parent of an empty path is empty again: without that return
  // the loop would not end.
  for (fs::path folder = fs::path(manifest).parent_path();; folder = folder.parent_path()) {
    std::string lock = (folder / "Cargo.lock").string();
    if (isFile(top, lock)) return lock;
    if (folder.empty()) return std::nullopt;
  }
}

}  // namespace

Result<FileChange*> ChangeSet::Add(const std::string& entry, const std::string& what, bool missingOK) {
  // Paths and links come with the repository: each is followed beneath its
  // working tree, never into a git folder, and written where it was checked.
  if (!tree_) {
    PLIX_TRY(tree, WorkTree::OpenRepository(repository_));
    tree_.emplace(std::move(tree));
  }
  auto found = tree_->Find(entry);
  if (!found) return Fail(found.error().Wrap(fmt::format("{} {}", what, Quote(entry))));
  if (!found->Exists() && !missingOK) return Fail(fmt::format("{} {}: no such file", what, Quote(entry)));
  // The value is the index the file will get. When the path is known already, emplace changes
  // nothing and the earlier entry is returned with its edits so far.
  auto [at, added] = byReal_.emplace(found->Path(), files_.size());
  if (added) {
    PLIX_TRY(text, found->Read());
    // Both texts start out equal, so an existing file that is only read doesn't show up in
    // Changed.
    files_.push_back({.Entry = entry, .File = std::move(*found), .Before = text, .After = text});
  }
  return &files_[at->second];
}

std::vector<FileChange> ChangeSet::Changed() const {
  std::vector<FileChange> changed;
  for (const FileChange& file : files_) {
    if (!file.File.Exists() || file.Before != file.After) changed.push_back(file);
  }
  return changed;
}

std::vector<std::string> SearchFolders(const std::vector<std::string>& paths) {
  if (paths.empty()) return {""};
  std::vector<std::string> folders;
  // By value, since the slashes are cut from a copy: "api" and "api//" both become "api/", and "/"
  // becomes the top.
  for (std::string path : paths) {
    while (path.ends_with('/')) path.pop_back();
    folders.push_back(path.empty() ? "" : path + "/");
  }
  return folders;
}

Result<VersionFiles> ReadVersionFiles(const plix::release::Module& module, ChangeSet& changes,
                                      const std::optional<std::vector<config::VersionFileSetting>>& listed,
                                      const std::vector<std::string>& paths) {
  VersionFiles files;
  std::set<std::string> edited;  // real paths
  std::vector<std::pair<std::string, std::string>> numbersOnly;
  // A std::function, because the lambda calls itself for a workspace's root.
  std::function<Status(const std::string&, const VersionEdit&, const std::string&)> add =
      [&](const std::string& entry, const VersionEdit& how, const std::string& origin) -> Status {
    auto file = changes.Add(entry, "version file", false);
    if (!file) return Fail(listedAt(origin, file.error()));
    auto read = module.ReadFileVersion(entry, (*file)->Before, how);
    if (!read) return Fail(listedAt(origin, read.error()));
    if (read->FromWorkspace) {
      // The member moves with the workspace's version: its root's is written.
      auto root = workspaceRoot(module, changes, entry);
      if (!root) return Fail(listedAt(origin, root.error()));
      // The member is remembered for the lock file only; the edit goes to the root, under the same
      // origin so that errors still name the listed line.
      files.CargoManifests.push_back(entry);
      return add(*root, {}, origin);
    }
    // Two members of one workspace lead to the same root, and a file can be named twice: the first
    // adds the edit, the rest stop here.
    if (!edited.insert((*file)->File.Path()).second) return {};
    files.Edits.push_back({.Entry = entry, .How = how, .Origin = origin});
    if (how.Pattern.empty() && fs::path(entry).filename() == "Cargo.toml") files.CargoManifests.push_back(entry);
    if (!read->Version.empty()) {
      (read->NumbersOnly ? numbersOnly : files.Versions).emplace_back((*file)->File.Path(), read->Version);
    }
    return {};
  };
  if (listed) {
    for (const config::VersionFileSetting& file : *listed) {
      PLIX_CHECK(add(file.Path, {.Pattern = file.Pattern, .All = file.All}, file.Origin));
      // A lock file beside a package.json carries its version too.
      if (file.Pattern.empty() && fs::path(file.Path).filename() == "package.json") {
        std::string lock = (fs::path(file.Path).parent_path() / "package-lock.json").string();
        // Add fails on a missing file, so the lock is looked for first.
        if (isFile(changes.Top(), lock)) PLIX_CHECK(add(lock, {}, file.Origin));
      }
    }
  } else {
    for (const std::string& folder : SearchFolders(paths)) {
      for (std::string_view name : plix::release::kKnownVersionFiles) {
        std::string entry = folder + std::string(name);
        if (name == "package-lock.json" && !isFile(changes.Top(), folder + "package.json")) continue;
        if (isFile(changes.Top(), entry)) PLIX_CHECK(add(entry, {}, ""));
      }
    }
  }
  // A kind that holds numbers only (CMake) says less than the others: it
  // counts when it is all there is.
  if (files.Versions.empty()) files.Versions = std::move(numbersOnly);
  return files;
}

Status WriteVersion(const plix::release::Module& module, ChangeSet& changes, const VersionFiles& files,
                    const std::string& version) {
  for (const VersionFiles::Edit& edit : files.Edits) {
    PLIX_TRY(file, changes.Add(edit.Entry, "version file", false));
    VersionEdit how = edit.How;
    how.Version = version;
    // Works on After, not Before, to build on changes already made to the file in this run.
    auto after = module.SetFileVersion(edit.Entry, file->After, how);
    if (!after) return Fail(listedAt(edit.Origin, after.error()));
    file->After = std::move(*after);
  }
  // Cargo.lock names the workspace's own packages with their versions: those
  // that moved move there too.
  std::map<std::string, std::vector<std::string>> packagesByLock;
  for (const std::string& manifest : files.CargoManifests) {
    PLIX_TRY(file, changes.Add(manifest, "version file", false));
    auto read = module.ReadFileVersion(manifest, file->Before, {});
    if (!read) continue;
    auto lock = cargoLock(changes.Top(), manifest);
    if (!lock) continue;
    // Grouped by lock file, so that each lock is edited once with all its packages: a root at the
    // top whose members "cli" and "core" inherit its version gives "Cargo.lock" both names.
    std::vector<std::string>& packages = packagesByLock[*lock];
    if (!read->Name.empty()) packages.push_back(read->Name);
    if (!read->WorkspaceRoot || read->Version.empty()) continue;
    for (const std::string& member : memberManifests(changes.Top(), manifest, read->Members)) {
      PLIX_TRY(memberFile, changes.Add(member, "version file", false));
      auto memberRead = module.ReadFileVersion(member, memberFile->Before, {});
      // A member with a version of its own doesn't move with the root, so it isn't added here.
      if (memberRead && memberRead->FromWorkspace && !memberRead->Name.empty()) packages.push_back(memberRead->Name);
    }
  }
  for (auto& [lock, packages] : packagesByLock) {
    PLIX_TRY(file, changes.Add(lock, "version file", false));
    PLIX_TRY(after, module.SetFileVersion(lock, file->After, {.Version = version, .Packages = packages}));
    file->After = std::move(after);
  }
  return {};
}

}  // namespace plix::cmd::release

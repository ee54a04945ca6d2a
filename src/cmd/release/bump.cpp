// "release bump": cuts a release in one run. The version goes into the
// version files, the release's section on top of the changelog, both into a
// release commit, and the commit gets the release tag; a step that fails
// undoes what the run changed.
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/beneath.h"
#include "base/diff.h"
#include "base/files.h"
#include "base/process.h"
#include "base/terminaltext.h"
#include "base/text.h"
#include "cmd/release/changelog_file.h"
#include "cmd/release/release.h"
#include "cmd/release/repository.h"
#include "conventions/commit.h"
#include "release/versionfile.h"

namespace plix::cmd::release {
namespace {

namespace fs = std::filesystem;

/// The kinds of version files looked for when none are listed, in this order.
constexpr std::array<std::string_view, 5> kKnownVersionFiles = {"package.json", "package-lock.json", "Cargo.toml",
                                                                "pyproject.toml", "CMakeLists.txt"};

/// One file the run changes.
struct FileChange {
  std::string Entry;  // as the configuration or the search named it
  TreeFile File;      // where it resolved to, beneath the working tree
  std::string Before;
  std::string After;
};

/// The output of a git command run in dir.
Result<std::string> gitOutput(const IOStreams& streams, const std::string& dir, const std::vector<std::string>& args) {
  auto out = std::make_shared<StringOutStream>();
  IOStreams captured{.In = streams.In, .Out = out, .ErrOut = streams.ErrOut};
  PLIX_CHECK(RunExecCommand(captured, "git", dir, args));
  return out->Text();
}

std::string commandLine(const std::vector<std::string>& args) {
  std::string line = "git";
  for (const std::string& arg : args) {
    bool plain = !arg.empty() && arg.find_first_not_of(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                     "-_./=:@+,") == std::string::npos;
    line += ' ';
    line += plain ? arg : Quote(arg);
  }
  return line;
}

/// The folders whose known version files are looked for: the top, or each selected path.
std::vector<std::string> searchFolders(const std::vector<std::string>& paths) {
  if (paths.empty()) return {""};
  std::vector<std::string> folders;
  for (std::string path : paths) {
    while (path.ends_with('/')) path.pop_back();
    folders.push_back(path.empty() ? "" : path + "/");
  }
  return folders;
}

}  // namespace

Status BumpOptions::Execute() const {
  PLIX_TRY(selection, bumpSelection(*this));
  PLIX_TRY(open, openRepository(*Modules, RepositoryPath, selection));
  const plix::release::Module& module = *open.Module;

  // 1. Refusals, before anything changes.
  PLIX_TRY(status, gitOutput(Streams, RepositoryPath, {"status", "--porcelain", "--untracked-files=no"}));
  if (!status.empty()) {
    while (status.ends_with('\n')) status.pop_back();
    return Fail("uncommitted changes to tracked files; commit or stash them first:\n" + status);
  }
  PLIX_TRY(plan, open.Repo->PlanBump(Version));

  // 2. What changes: every path is checked before the first write.
  std::error_code error;
  fs::path top = fs::canonical(RepositoryPath.empty() ? "." : RepositoryPath, error);
  if (error) return Fail(fmt::format("{}: {}", RepositoryPath, error.message()));
  // Paths and links come with the repository: each is followed beneath its
  // working tree, never into a git folder, and written where it was checked.
  PLIX_TRY(tree, WorkTree::OpenRepository(RepositoryPath));
  std::vector<FileChange> changes;
  std::map<std::string, size_t> byReal;  // a file named twice is changed once, by both edits
  auto change = [&](const std::string& entry, const std::string& what, bool missingOK) -> Result<FileChange*> {
    auto found = tree.Find(entry);
    if (!found) return Fail(found.error().Wrap(fmt::format("{} {}", what, Quote(entry))));
    if (!found->Exists() && !missingOK) return Fail(fmt::format("{} {}: no such file", what, Quote(entry)));
    auto [at, added] = byReal.emplace(found->Path(), changes.size());
    if (added) {
      PLIX_TRY(text, found->Read());
      changes.push_back({.Entry = entry, .File = std::move(*found), .Before = text, .After = text});
    }
    return &changes[at->second];
  };
  auto edit = [&](const std::string& entry, const std::string& pattern, bool all) -> Status {
    PLIX_TRY(file, change(entry, "version file", false));
    plix::release::VersionEdit versionEdit{.Version = plan.Version, .Pattern = pattern, .All = all};
    PLIX_TRY(after, module.SetFileVersion(entry, file->After, versionEdit));
    file->After = std::move(after);
    return {};
  };
  auto isFile = [&](const std::string& entry) { return fs::is_regular_file(top / entry, error); };
  if (VersionFiles) {
    for (const config::VersionFileSetting& file : *VersionFiles) {
      PLIX_CHECK(edit(file.Path, file.Pattern, file.All));
      // A lock file beside a package.json carries its version too.
      if (file.Pattern.empty() && fs::path(file.Path).filename() == "package.json") {
        std::string lock = (fs::path(file.Path).parent_path() / "package-lock.json").string();
        if (isFile(lock)) PLIX_CHECK(edit(lock, "", false));
      }
    }
  } else {
    for (const std::string& folder : searchFolders(Paths)) {
      for (std::string_view name : kKnownVersionFiles) {
        std::string entry = folder + std::string(name);
        if (name == "package-lock.json" && !isFile(folder + "package.json")) continue;
        if (isFile(entry)) PLIX_CHECK(edit(entry, "", false));
      }
    }
  }
  if (!NoChangelog && !plan.Section.empty()) {
    std::string changelog = Changelog;
    // A package of a monorepo keeps its own changelog.
    if (changelog.empty()) changelog = (Paths.size() == 1 ? searchFolders(Paths).front() : "") + "CHANGELOG.md";
    PLIX_TRY(file, change(changelog, "changelog file", true));
    auto untagged = [&](std::string_view version) {
      auto tagged = open.Repo->HasTag(std::string(version));
      return tagged && !*tagged;
    };
    PLIX_TRY(merged, MergeChangelog(file->File.Path(), file->After, plan.Section, untagged));
    file->After = std::move(merged.Text);
  }
  std::erase_if(changes, [](const FileChange& file) { return file.File.Exists() && file.Before == file.After; });

  // Names reach git as literal paths after "--", never as pathspec magic or options.
  std::vector<std::string> addArgs = {"--literal-pathspecs", "add", "--"};
  for (const FileChange& file : changes) addArgs.push_back(file.File.Path());
  std::vector<std::string> commitArgs = {"commit",
                                         fmt::format("--message={}: {}", Conventions.ReleaseType, plan.Version)};
  if (Sign) commitArgs.push_back("--gpg-sign");
  commitArgs.insert(commitArgs.end(), GitArgs.begin(), GitArgs.end());
  std::vector<std::string> pushArgs = {"push", "--atomic", "--", Remote, "HEAD", "refs/tags/" + plan.Tag};

  if (DryRun) {
    std::string text = fmt::format("Would release {} as {}{}\n", plan.Version, plan.Tag,
                                   plan.Previous.empty() ? "" : " (previous release: " + plan.Previous + ")");
    for (const FileChange& file : changes) text += UnifiedDiff(file.File.Path(), file.Before, file.After);
    text += "Would run:\n";
    if (!changes.empty()) {
      text += "  " + commandLine(addArgs) + "\n";
      text += "  " + commandLine(commitArgs) + "\n";
    }
    text += "  " + commandLine(tagArgs(Sign, "<the changelog section>", plan.Tag, "HEAD")) + "\n";
    if (Push) text += "  " + commandLine(pushArgs) + "\n";
    // The diff shows commit messages: no terminal control in them may hide a line.
    Streams.Out->Write(EscapeForTerminal(text));
    return {};
  }

  // 3. The changes, undone as a whole when a step fails.
  size_t written = 0;
  bool committed = false;
  auto undo = [&](const std::string& step, const Error& cause) -> Status {
    std::vector<std::string> problems;
    for (size_t i = 0; i < written; ++i) {
      const FileChange& file = changes[i];
      if (auto restored = file.File.Exists() ? file.File.Write(file.Before) : file.File.Remove(); !restored) {
        problems.push_back(restored.error().Text());
      }
    }
    // The index (and, once committed, the branch) back to where the run began.
    if (written > 0 || committed) {
      if (auto reset = RunExecCommand(Streams, "git", RepositoryPath, {"reset", "--quiet", plan.Commit}); !reset) {
        problems.push_back(reset.error().Text());
      }
    }
    if (problems.empty()) return Fail(cause.Wrap(step + " failed; every change of this run was undone"));
    return Fail(cause.Wrap(
        fmt::format("{} failed, and undoing the run's changes failed too ({})", step, Join(problems, "; "))));
  };
  for (const FileChange& file : changes) {
    // A new changelog may go into a folder that is not there yet: Write makes it.
    if (auto status = file.File.Write(file.After); !status) return undo("writing " + file.File.Path(), status.error());
    ++written;
  }
  // With no file to change (no version files, nothing for the changelog)
  // there is no release commit: HEAD itself is tagged.
  std::string commitId = plan.Commit;
  if (!changes.empty()) {
    if (auto added = RunExecCommand(Streams, "git", RepositoryPath, addArgs); !added) {
      return undo("git add", added.error());
    }
    if (auto made = RunExecCommand(Streams, "git", RepositoryPath, commitArgs); !made) {
      // A commit-msg or pre-commit hook, or signing, refused it.
      return undo("the release commit", made.error());
    }
    committed = true;
    auto commit = gitOutput(Streams, RepositoryPath, {"rev-parse", "--verify", "HEAD^{commit}"});
    if (!commit) return undo("reading the release commit", commit.error());
    commitId = std::string(TrimSpace(*commit));
  }
  if (auto tagged = RunExecCommand(Streams, "git", RepositoryPath, tagArgs(Sign, plan.Section, plan.Tag, commitId));
      !tagged) {
    return undo("the tag " + plan.Tag, tagged.error());
  }
  if (Push) {
    if (auto pushed = RunExecCommand(Streams, "git", RepositoryPath, pushArgs); !pushed) {
      return Fail(pushed.error().Wrap(
          fmt::format("the release commit and the tag {} were made but not pushed; push them with \"{}\"", plan.Tag,
                      commandLine(pushArgs))));
    }
  }
  Streams.Out->Write(fmt::format("Released {} as {}\n", plan.Version, EscapeControls(plan.Tag)));
  return {};
}

}  // namespace plix::cmd::release

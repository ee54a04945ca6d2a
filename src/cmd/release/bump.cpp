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

#include "base/diff.h"
#include "base/files.h"
#include "base/process.h"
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
  std::string Entry;    // as the configuration or the search named it
  std::string Real;     // where it resolved to
  std::string GitPath;  // relative to the top of the working tree
  bool Existed = true;
  std::string Before;
  std::string After;
};

/// Resolves entry, a path relative to the top of the working tree taken
/// from a file that may come with a stranger's repository, to the file it
/// names. Links are followed; the file must be a regular one inside the
/// working tree (and outside the git folder). missingOK allows a file not
/// written yet.
Result<FileChange> resolveInside(const fs::path& top, const std::string& entry, const std::string& what,
                                 bool missingOK) {
  auto fail = [&](std::string_view why) { return Fail(fmt::format("{} {}: {}", what, Quote(entry), why)); };
  if (entry.empty()) return fail("an empty path");
  if (fs::path(entry).is_absolute())
    return fail("an absolute path is not allowed; name it from the top of the repository");
  std::error_code error;
  fs::path real = top / entry;
  // A link to a missing file is followed too: it must not lead a new file out.
  for (int hops = 0;; ++hops) {
    real = fs::weakly_canonical(real, error);
    if (error) return fail(error.message());
    if (!fs::is_symlink(fs::symlink_status(real, error))) break;
    if (hops == 40) return fail("too many levels of symbolic links");
    fs::path target = fs::read_symlink(real, error);
    if (error) return fail(error.message());
    real = target.is_absolute() ? target : real.parent_path() / target;
  }
  fs::path relative = real.lexically_relative(top);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") {
    return fail("leads out of the repository's working tree");
  }
  if (*relative.begin() == ".git") return fail("leads into the git folder");
  fs::file_status status = fs::status(real, error);
  bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) return fail("not a regular file");
  if (!exists && !missingOK) return fail("no such file");
  return FileChange{.Entry = entry, .Real = real.string(), .GitPath = relative.string(), .Existed = exists};
}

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

/// The last step of "bump --push --publish": the pushed tag stays whatever happens here.
Status publishAfterPush(const BumpOptions& bump, const std::string& tag) {
  auto published = PublishOptionsAfterBump(bump, tag).Execute();
  if (published) return {};
  return Fail(published.error().Wrap(fmt::format(
      "the tag {} is pushed, but publishing its release failed; \"plix release publish --tag {}\" retries just that "
      "step",
      tag, tag)));
}

}  // namespace

Status BumpOptions::Execute() const {
  if (Publish && !Push) return Fail("--publish needs --push: the host publishes the tag it has");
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
  std::vector<FileChange> changes;
  std::map<std::string, size_t> byReal;  // a file named twice is changed once, by both edits
  auto change = [&](const std::string& entry, const std::string& what, bool missingOK) -> Result<FileChange*> {
    PLIX_TRY(resolved, resolveInside(top, entry, what, missingOK));
    auto [found, added] = byReal.emplace(resolved.Real, changes.size());
    if (added) {
      if (resolved.Existed) {
        PLIX_TRY(text, ReadChangelogFile(resolved.Real));
        resolved.Before = text;
        resolved.After = std::move(text);
      }
      changes.push_back(std::move(resolved));
    }
    return &changes[found->second];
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
    file->After = PrependSections(file->After, plan.Section, untagged);
  }
  std::erase_if(changes, [](const FileChange& file) { return file.Existed && file.Before == file.After; });

  std::vector<std::string> addArgs = {"add", "--"};
  for (const FileChange& file : changes) addArgs.push_back(file.GitPath);
  std::vector<std::string> commitArgs = {"commit", "--message",
                                         fmt::format("{}: {}", Conventions.ReleaseType, plan.Version)};
  if (Sign) commitArgs.push_back("--gpg-sign");
  commitArgs.insert(commitArgs.end(), GitArgs.begin(), GitArgs.end());
  std::vector<std::string> pushArgs = {"push", "--atomic", Remote, "HEAD", "refs/tags/" + plan.Tag};

  if (DryRun) {
    std::string text = fmt::format("Would release {} as {}{}\n", plan.Version, plan.Tag,
                                   plan.Previous.empty() ? "" : " (previous release: " + plan.Previous + ")");
    for (const FileChange& file : changes) text += UnifiedDiff(file.GitPath, file.Before, file.After);
    text += "Would run:\n";
    if (!changes.empty()) {
      text += "  " + commandLine(addArgs) + "\n";
      text += "  " + commandLine(commitArgs) + "\n";
    }
    text += "  " + commandLine(tagArgs(Sign, "<the changelog section>", plan.Tag, "HEAD")) + "\n";
    if (Push) text += "  " + commandLine(pushArgs) + "\n";
    if (Publish) text += "  plix release publish --tag " + plan.Tag + "\n";
    Streams.Out->Write(text);
    return {};
  }

  // 3. The changes, undone as a whole when a step fails.
  size_t written = 0;
  bool committed = false;
  auto undo = [&](const std::string& step, const Error& cause) -> Status {
    std::vector<std::string> problems;
    for (size_t i = 0; i < written; ++i) {
      const FileChange& file = changes[i];
      if (file.Existed) {
        if (auto restored = WriteChangelogFile(file.Real, file.Before); !restored) {
          problems.push_back(restored.error().Text());
        }
      } else if (unlink(file.Real.c_str()) != 0) {
        problems.push_back(fmt::format("remove {}: {}", file.GitPath, std::strerror(errno)));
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
    // A new changelog may go into a folder that is not there yet.
    if (!file.Existed) {
      if (auto made = CreateFolders(fs::path(file.Real).parent_path().string()); !made) {
        return undo("writing " + file.GitPath, made.error());
      }
    }
    if (auto status = WriteChangelogFile(file.Real, file.After); !status)
      return undo("writing " + file.GitPath, status.error());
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
  Streams.Out->Write(fmt::format("Released {} as {}\n", plan.Version, plan.Tag));
  if (Publish) PLIX_CHECK(publishAfterPush(*this, plan.Tag));
  return {};
}

}  // namespace plix::cmd::release

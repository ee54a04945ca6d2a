// "release bump": cuts a release in one run. The version goes into the
// version files, the release's section on top of the changelog, both into a
// release commit, and the commit gets the release tag. The run is planned
// in full before anything changes (plan), shown by a dry run (describe) and
// carried out (apply) with one undo object that a failing step and a signal
// both use.
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/beneath.h"
#include "base/diff.h"
#include "base/files.h"
#include "base/process.h"
#include "base/signals.h"
#include "base/terminaltext.h"
#include "base/text.h"
#include "cmd/release/changelog_file.h"
#include "cmd/release/release.h"
#include "cmd/release/repository.h"
#include "cmd/release/versionfiles.h"
#include "conventions/commit.h"

namespace plix::cmd::release {
namespace {

namespace fs = std::filesystem;

/// The output of a git command run in dir; its error output goes to the user.
Result<std::string> gitOutput(const IOStreams& streams, const std::string& dir, const std::vector<std::string>& args) {
  auto out = std::make_shared<StringOutStream>();
  IOStreams captured{.In = streams.In, .Out = out, .ErrOut = streams.ErrOut};
  PLIX_CHECK(RunExecCommand(captured, "git", dir, args));
  return out->Text();
}

/// The output of a git command run in dir; its error output becomes the error's text.
Result<std::string> gitQuiet(const std::string& dir, const std::vector<std::string>& args) {
  auto out = std::make_shared<StringOutStream>();
  auto err = std::make_shared<StringOutStream>();
  if (auto ran = RunExecCommand({.Out = out, .ErrOut = err}, "git", dir, args); !ran) {
    std::string said(TrimSpace(err->Text()));
    return Fail(said.empty() ? ran.error() : Error(said));
  }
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

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

/// Everything one bump does, worked out before anything changes.
struct BumpRun {
  plix::release::BumpPlan Release;
  /// The files that change, with their content before and after.
  std::vector<FileChange> Files;
  std::vector<std::string> AddArgs;
  std::vector<std::string> CommitArgs;
  std::vector<std::string> PushArgs;
};

/// Refuses a run that would commit more than the release: changes to tracked files.
Status checkClean(const BumpOptions& options) {
  PLIX_TRY(status,
           gitOutput(options.Streams, options.RepositoryPath, {"status", "--porcelain", "--untracked-files=no"}));
  if (status.empty()) return {};
  while (status.ends_with('\n')) status.pop_back();
  return Fail("uncommitted changes to tracked files; commit or stash them first:\n" + status);
}

/// Refuses a --path that names nothing in HEAD's tree: its releases would be empty.
Status checkPaths(const BumpOptions& options) {
  for (std::string path : options.Paths) {
    while (path.ends_with('/')) path.pop_back();
    if (path.empty() || path == ".") continue;
    if (!gitQuiet(options.RepositoryPath, {"cat-file", "-e", "HEAD:" + path})) {
      return Fail(fmt::format("the path {} names nothing in HEAD's tree", Quote(path)));
    }
  }
  return {};
}

/// With --push, before anything changes: the remote is there and its copy of
/// the branch is one HEAD already contains, so that the push can go through.
Status checkPush(const BumpOptions& options) {
  const std::string& remote = options.Remote;
  const std::string& dir = options.RepositoryPath;
  if (!gitQuiet(dir, {"remote", "get-url", "--", remote})) {
    return Fail(fmt::format(
        "cannot push: the repository has no remote {}; add it with \"git remote add {} <url>\" or name another "
        "with --remote (nothing was changed)",
        Quote(remote), remote));
  }
  PLIX_TRY(head, gitQuiet(dir, {"symbolic-ref", "--quiet", "--short", "HEAD"}));
  std::string branch(TrimSpace(head));
  auto listed = gitQuiet(dir, {"ls-remote", "--heads", "--", remote, "refs/heads/" + branch});
  if (!listed) {
    return Fail(
        listed.error().Wrap(fmt::format("cannot push: cannot reach the remote {} (nothing was changed)", remote)));
  }
  std::string there = listed->substr(0, listed->find('\t'));
  if (there.empty()) return {};  // a branch new to the remote
  auto fetched = gitQuiet(dir, {"fetch", "--quiet", "--no-tags", "--", remote, "refs/heads/" + branch});
  if (!fetched) {
    return Fail(fetched.error().Wrap(
        fmt::format("cannot push: fetching {} from {} failed (nothing was changed)", branch, remote)));
  }
  PLIX_TRY(ahead, gitQuiet(dir, {"rev-list", "--count", "HEAD.." + there}));
  if (TrimSpace(ahead) != "0") {
    return Fail(fmt::format(
        "cannot push: the branch {} on {} has {} commit(s) that HEAD lacks (pushed from elsewhere); bring them in "
        "with \"git pull --rebase {} {}\", then bump again (nothing was changed)",
        branch, remote, TrimSpace(ahead), remote, branch));
  }
  return {};
}

Result<BumpRun> plan(const BumpOptions& options) {
  PLIX_TRY(selection, bumpSelection(options));
  PLIX_TRY(open, openRepository(*options.Modules, options.RepositoryPath, selection));
  const plix::release::Module& module = *open.Module;

  PLIX_CHECK(checkClean(options));
  PLIX_CHECK(checkPaths(options));
  std::error_code error;
  fs::path top = fs::canonical(options.RepositoryPath.empty() ? "." : options.RepositoryPath, error);
  if (error) return Fail(fmt::format("{}: {}", options.RepositoryPath, error.message()));
  // Every file is read and every path checked before the first write.
  ChangeSet changes(top, options.RepositoryPath);
  PLIX_TRY(versionFiles, ReadVersionFiles(module, changes, options.VersionFiles, options.Paths));
  open.Repo->SetFileVersions(versionFiles.Versions);
  PLIX_TRY(release, open.Repo->PlanBump(options.Version, options.Force));
  PLIX_CHECK(WriteVersion(module, changes, versionFiles, release.Version));

  if (!options.NoChangelog && !release.Section.empty()) {
    std::string changelog = options.Changelog;
    // A package of a monorepo keeps its own changelog.
    if (changelog.empty()) {
      changelog = (options.Paths.size() == 1 ? SearchFolders(options.Paths).front() : "") + "CHANGELOG.md";
    }
    PLIX_TRY(file, changes.Add(changelog, "changelog file", true));
    auto untagged = [&](std::string_view version) {
      auto tagged = open.Repo->HasTag(std::string(version));
      return tagged && !*tagged;
    };
    PLIX_TRY(merged, MergeChangelog(file->File.Path(), file->After, release.Section, untagged));
    file->After = std::move(merged.Text);
  }

  BumpRun run{.Release = std::move(release), .Files = changes.Changed()};
  // Names reach git as literal paths after "--", never as pathspec magic or options.
  run.AddArgs = {"--literal-pathspecs", "add", "--"};
  for (const FileChange& file : run.Files) run.AddArgs.push_back(file.File.Path());
  // A package of a monorepo is named by its tag: "release: web-ui@2.4.1".
  const std::string& name = options.TagPrefix.empty() ? run.Release.Version : run.Release.Tag;
  run.CommitArgs = {"commit", fmt::format("--message={}: {}", options.Conventions.ReleaseType, name)};
  if (options.Sign) run.CommitArgs.push_back("--gpg-sign");
  run.CommitArgs.insert(run.CommitArgs.end(), options.GitArgs.begin(), options.GitArgs.end());
  run.PushArgs = {"push", "--atomic", "--", options.Remote, "HEAD", "refs/tags/" + run.Release.Tag};
  // The remote last: its answer is the freshest.
  if (options.Push && !options.DryRun) PLIX_CHECK(checkPush(options));
  return run;
}

/// What a dry run shows: the release, each file's change and the commands.
std::string describe(const BumpRun& run, bool push, bool sign, bool publish) {
  const plix::release::BumpPlan& release = run.Release;
  std::string text = fmt::format("Would release {} as {}{}\n", release.Version, release.Tag,
                                 release.Previous.empty() ? "" : " (previous release: " + release.Previous + ")");
  for (const FileChange& file : run.Files) text += UnifiedDiff(file.File.Path(), file.Before, file.After);
  text += "Would run:\n";
  if (!run.Files.empty()) {
    text += "  " + commandLine(run.AddArgs) + "\n";
    text += "  " + commandLine(run.CommitArgs) + "\n";
  }
  text += "  " + commandLine(tagArgs(sign, "<the changelog section>", release.Tag, "HEAD")) + "\n";
  if (push) text += "  " + commandLine(run.PushArgs) + "\n";
  if (publish) text += "  plix release publish --tag " + release.Tag + "\n";
  return text;
}

/// What an applied bump changed so far, taken back as a whole when a step
/// fails or a signal comes: the tag, the branch and the index, the files.
class BumpUndo {
 public:
  BumpUndo(const BumpOptions& options, const BumpRun& run) : options_(options), run_(run) {}

  /// A file is about to be written (a write cut short is undone too).
  void Writing(const FileChange& file) { files_.push_back(&file); }
  /// The index and then the branch are about to change.
  void Committing() { committing_ = true; }
  /// The tag is about to be made on commit.
  void Tagging(std::string commit) { tagTarget_ = std::move(commit); }

  /// The error of a run that failed at step, once its changes are undone.
  Error Failed(const std::string& step, const Error& cause) {
    std::vector<std::string> problems = undo();
    if (problems.empty()) return cause.Wrap(step + " failed; every change of this run was undone");
    return cause.Wrap(
        fmt::format("{} failed, and undoing the run's changes failed too ({})", step, Join(problems, "; ")));
  }

  /// The error of a run that signal interrupted, once its changes are undone.
  Error Interrupted(int signal) {
    std::vector<std::string> problems = undo();
    if (problems.empty()) {
      return InterruptedError(
          signal, fmt::format("interrupted by {}; every change of this run was undone", signalName(signal)));
    }
    return InterruptedError(signal, fmt::format("interrupted by {}, and undoing the run's changes failed ({})",
                                                signalName(signal), Join(problems, "; ")));
  }

 private:
  /// Takes back what was recorded, newest first; the problems met on the way.
  std::vector<std::string> undo() {
    std::vector<std::string> problems;
    const std::string& dir = options_.RepositoryPath;
    const std::string& tag = run_.Release.Tag;
    // Only the tag this run made: one that points elsewhere came from someone else.
    if (!tagTarget_.empty()) {
      auto target = gitQuiet(dir, {"rev-parse", "--quiet", "--verify", "refs/tags/" + tag + "^{commit}"});
      if (target && TrimSpace(*target) == tagTarget_) {
        if (auto deleted = gitQuiet(dir, {"update-ref", "-d", "refs/tags/" + tag}); !deleted) {
          problems.push_back(deleted.error().Wrap("delete the tag " + tag).Text());
        }
      }
    }
    // The branch (where the commit got that far) and the index back to where the run began.
    if (committing_) {
      if (auto reset = gitQuiet(dir, {"reset", "--quiet", run_.Release.Commit}); !reset) {
        problems.push_back(reset.error().Wrap("git reset").Text());
      }
    }
    for (const FileChange* file : files_) {
      if (auto restored = file->File.Exists() ? file->File.Write(file->Before) : file->File.Remove(); !restored) {
        problems.push_back(restored.error().Text());
      }
    }
    return problems;
  }

  const BumpOptions& options_;
  const BumpRun& run_;
  std::vector<const FileChange*> files_;
  bool committing_ = false;
  std::string tagTarget_;
};

// A new changelog may go into a folder that is not there yet: Write makes it.
Status writeFile(const FileChange& file) { return file.File.Write(file.After); }

Status apply(const BumpOptions& options, const BumpRun& run) {
  const IOStreams& streams = options.Streams;
  const std::string& dir = options.RepositoryPath;
  const std::string& tag = run.Release.Tag;
  // From here a signal waits for the running git to end, then undoes the run.
  SignalDeferral deferral;
  BumpUndo undo(options, run);
  auto check = [&](const std::string& step, const Status& done) -> Status {
    if (int signal = deferral.Caught()) return Fail(undo.Interrupted(signal));
    if (!done) return Fail(undo.Failed(step, done.error()));
    return {};
  };

  for (const FileChange& file : run.Files) {
    undo.Writing(file);
    PLIX_CHECK(check("writing " + file.File.Path(), writeFile(file)));
  }
  // With no file to change (no version files, nothing for the changelog)
  // there is no release commit: HEAD itself is tagged.
  std::string commit = run.Release.Commit;
  if (!run.Files.empty()) {
    undo.Committing();
    PLIX_CHECK(check("git add", RunExecCommand(streams, "git", dir, run.AddArgs)));
    // A commit-msg or pre-commit hook, or signing, may refuse it.
    PLIX_CHECK(check("the release commit", RunExecCommand(streams, "git", dir, run.CommitArgs)));
    auto made = gitOutput(streams, dir, {"rev-parse", "--verify", "HEAD^{commit}"});
    PLIX_CHECK(check("reading the release commit", made ? Status() : Status(Fail(made.error()))));
    commit = std::string(TrimSpace(*made));
  }
  undo.Tagging(commit);
  PLIX_CHECK(check("the tag " + tag,
                   RunExecCommand(streams, "git", dir, tagArgs(options.Sign, run.Release.Section, tag, commit))));

  if (options.Push) {
    // The release stands once tagged: a push that fails or is interrupted leaves it to be pushed again.
    Status pushed = RunExecCommand(streams, "git", dir, run.PushArgs);
    std::string advice =
        fmt::format("the release commit and the tag {} were made but not pushed; push them with \"{}\"", tag,
                    commandLine(run.PushArgs));
    if (int signal = deferral.Caught()) return Fail(InterruptedError(signal, advice));
    if (!pushed) return Fail(pushed.error().Wrap(advice));
  }
  streams.Out->Write(fmt::format("Released {} as {}\n", run.Release.Version, EscapeControls(tag)));
  return {};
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
  PLIX_TRY(run, plan(*this));
  if (DryRun) {
    // The diff shows commit messages: no terminal control in them may hide a line.
    Streams.Out->Write(EscapeForTerminal(describe(run, Push, Sign, Publish)));
    return {};
  }
  PLIX_CHECK(apply(*this, run));
  // Outside the undo: the release stands once it is pushed.
  if (Publish) PLIX_CHECK(publishAfterPush(*this, run.Release.Tag));
  return {};
}

}  // namespace plix::cmd::release

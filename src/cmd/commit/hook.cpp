/*
 * Writes a small sh script as git's commit-msg hook and takes it away again, changing a hook it
 * did not write only when forced. A hook is recognised by building it again: the executable path
 * is read back from the script's installed= line, the script is made from it anew, and the two
 * texts must match exactly. Install and Uninstall both begin by asking git for the hook's path and
 * then decide from what they find there. A foreign hook that Install moves aside is moved back by
 * Uninstall.
 */
#include "cmd/commit/hook.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/files.h"
#include "base/module.h"
#include "base/platform.h"
#include "base/process.h"
#include "base/text.h"
#include "cli/helpers.h"

namespace plix::cmd::commit {
namespace {

namespace fs = std::filesystem;

// The line that marks a hook as plix's own.
constexpr std::string_view kMarker = "# Written by \"plix commit hook install\"";
// Added to the whole file name, giving commit-msg.orig. Git runs only the exact name commit-msg,
// so a saved hook stays inactive.
constexpr std::string_view kSavedSuffix = ".orig";

// A text as one word for sh, whatever it holds.
std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  // Inside single quotes sh gives no character a meaning but the quote itself, so each quote
  // closes the word, adds an escaped quote and opens the word again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The commit-msg hook's path, as git finds its hooks folder: core.hooksPath,
// the common folder of linked worktrees, $GIT_DIR.
Result<fs::path> hookPath(const HookOptions& options) {
  auto out = std::make_shared<StringOutStream>();
  auto err = std::make_shared<StringOutStream>();
  IOStreams streams{.In = nullptr, .Out = out, .ErrOut = err};
  if (auto found = RunExecCommand(streams, "git", options.RepositoryPath, {"rev-parse", "--git-path", "hooks"});
      !found) {
    // Git's own words come first; the error of the run is used only when git wrote none.
    std::string reason(TrimSpace(err->Text()));
    return Fail("cannot find the hooks folder: " + (reason.empty() ? found.error().Text() : reason));
  }
  fs::path hooks(std::string(TrimSpace(out->Text())));
  // Git answers relative to the folder it ran in, while fs::absolute counts from this process's
  // current directory, so the two are joined first: with the repository "sub", ".git/hooks"
  // becomes sub/.git/hooks.
  if (hooks.is_relative() && !options.RepositoryPath.empty()) hooks = fs::path(options.RepositoryPath) / hooks;
  std::error_code error;
  fs::path absolute = fs::absolute(hooks, error);
  return (error ? hooks : absolute).lexically_normal() / "commit-msg";
}

// The value of the shell word that starts text, as shellQuote writes it;
// nullopt for any other form.
std::optional<std::string> shellUnquote(std::string_view text) {
  std::string value;
  size_t at = 0;
  // Each round takes one quoted piece, and an escaped quote after it leads to the next. For
  // 'it'\''s' the first round yields it and moves to 4, the \' there adds a quote and moves to 6,
  // and the second round adds s.
  while (at < text.size() && text[at] == '\'') {
    size_t end = text.find('\'', at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    value += text.substr(at + 1, end - at - 1);
    at = end + 1;
    // Whatever follows the word is not judged here; isOwnHookText catches a wrong tail by
    // comparing the whole script.
    if (!text.substr(at).starts_with("\\'")) break;
    value += '\'';
    at += 2;
  }
  // Still at 0 means that text does not start with a quote. An empty word '' ends at 2 and is a
  // valid, empty value.
  if (at == 0) return std::nullopt;
  return value;
}

// Whether text is exactly a hook that plix writes, for any executable path:
// a script that merely holds plix's lines is someone else's.
bool isOwnHookText(std::string_view text) {
  // The leading newline ties the match to the start of a line.
  constexpr std::string_view kInstalled = "\ninstalled=";
  size_t at = text.find(kInstalled);
  if (at == std::string_view::npos) return false;
  auto executable = shellUnquote(text.substr(at + kInstalled.size()));
  return executable && HookScript(*executable) == text;
}

// Whether the file at path is a hook plix wrote; false when there is none.
Result<bool> isOwnHook(const fs::path& path) {
  PLIX_TRY(text, ReadFile(path.string()));
  return isOwnHookText(text);
}

// Looks at a symbolic link itself, not at its target, so a dangling link counts as present instead
// of passing for a free place.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A rename replaces an existing target file without asking, so callers make sure that the target
// is free: Install checks for a saved hook first, and Uninstall has just removed the hook.
Status renameFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return Fail(fmt::format("rename {} to {}: {}", from.string(), to.string(), error.message()));
  return {};
}

}  // namespace

// Serves both as the text to install and as the pattern isOwnHookText compares with, so any edit
// here makes hooks installed earlier count as foreign. The text is a fmt format: its two {} take
// the marker and the quoted path, and a literal brace would have to be doubled. With exec the
// check's exit status becomes the hook's, and a status other than 0 stops the commit, as does the
// last line when no plix is found.
std::string HookScript(const std::string& executable) {
  return fmt::format(R"(#!/bin/sh
# The commit-msg hook of plix: checks that the message follows the
# conventional commit syntax. "git commit --no-verify" skips it.
{}; "plix commit hook uninstall" removes it.
installed={}
if command -v plix >/dev/null 2>&1; then
  exec plix commit check --message-file "$1"
elif [ -x "$installed" ]; then
  exec "$installed" commit check --message-file "$1"
fi
echo "commit-msg hook: plix is neither on the PATH nor at $installed; install plix, remove the hook with" \
  "\"plix commit hook uninstall\", or commit with \"git commit --no-verify\"" >&2
exit 1
)",
                     kMarker, shellQuote(executable));
}

Status HookOptions::Install() const {
  PLIX_TRY(path, hookPath(*this));
  std::string script = HookScript(Executable);
  if (present(path)) {
    PLIX_TRY(own, isOwnHook(path));
    // An own hook may name another executable, for example after plix moved from /a/plix to
    // /b/plix. It then differs from script and is written over below, without Force and without a
    // saved copy.
    if (own) {
      PLIX_TRY(current, ReadFile(path.string()));
      if (current == script) {
        Streams.Out->Write(fmt::format("The commit-msg hook at {} is installed already\n", path.string()));
        return {};
      }
    } else if (!Force) {
      return Fail(fmt::format(
          "{} is a commit-msg hook that plix did not write; run with --force to install plix's and keep it as {}{}",
          path.string(), path.string(), kSavedSuffix));
    } else {
      fs::path saved = path.string() + std::string(kSavedSuffix);
      // Checked before anything changes, since the rename would destroy a hook saved earlier.
      if (present(saved)) {
        return Fail(fmt::format("{} exists already; move it away to keep {} there", saved.string(), path.string()));
      }
      PLIX_CHECK(renameFile(path, saved));
      Streams.Out->Write(fmt::format("Kept the former commit-msg hook as {}\n", saved.string()));
    }
  }
  PLIX_CHECK(CreateFolders(path.parent_path().string()));
  // Git skips a hook that is not executable, hence the mode 0755.
  PLIX_CHECK(WriteFileAtomically(path.string(), script, 0755));
  Streams.Out->Write(fmt::format("Installed the commit-msg hook at {}\n", path.string()));
  return {};
}

Status HookOptions::Uninstall() const {
  PLIX_TRY(path, hookPath(*this));
  if (!present(path)) {
    Streams.Out->Write(fmt::format("No commit-msg hook at {}\n", path.string()));
    return {};
  }
  PLIX_TRY(text, ReadFile(path.string()));
  if (!isOwnHookText(text)) {
    // The marker alone proves nothing about the rest of the file; it only selects the more helpful
    // message.
    if (text.find(kMarker) != std::string::npos) {
      return Fail(fmt::format(
          "{} holds plix's commit-msg hook lines but is not the hook as plix wrote it (changed, or part of a "
          "longer script); left alone: remove it yourself if it should go",
          path.string()));
    }
    return Fail(fmt::format("{} is a commit-msg hook that plix did not write; left alone", path.string()));
  }
  std::error_code error;
  // fs::remove returns false without an error when the file is already gone, as when something
  // else removed it after the check above; ENOENT then supplies the reason.
  if (!fs::remove(path, error) || error) {
    return Fail(fmt::format("remove {}: {}", path.string(), error ? error.message() : std::strerror(ENOENT)));
  }
  Streams.Out->Write(fmt::format("Removed the commit-msg hook at {}\n", path.string()));
  // The hook that --force set aside comes back.
  if (fs::path saved = path.string() + std::string(kSavedSuffix); present(saved)) {
    PLIX_CHECK(renameFile(saved, path));
    Streams.Out->Write(fmt::format("Restored the former commit-msg hook from {}\n", saved.string()));
  }
  return {};
}

// Both subcommands share one options object. Their run functions hold it by shared_ptr, which
// keeps the address given to the --force flag valid after this function returns.
std::unique_ptr<cli::Command> NewCommitHookCommand(std::shared_ptr<Factory> factory,
                                                   std::function<Status(const std::string&, const HookOptions&)> runF) {
  auto options = std::make_shared<HookOptions>();
  options->Streams = factory->Streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "hook";
  command->Short = "Install or remove a commit-msg hook that checks commit messages";
  command->Long = R"(
        Install or remove a git commit-msg hook that runs "plix commit check" on every
        commit message, so that commits made without "plix commit" follow the
        conventional commit syntax too. "git commit --no-verify" skips the hook.)";
  command->Run = cli::NewSubCommandHelpFunc(factory->Streams.ErrOut);

  auto run = [factory, options, runF](const std::string& name) {
    return [factory, options, runF, name](cli::Command&, const std::vector<std::string>&) -> Status {
      // Read when the command runs, because the global flags have no parsed values yet while the
      // commands are being built.
      options->RepositoryPath = factory->Repository;
      PLIX_TRY(executable, ExecutablePath());
      options->Executable = executable;
      if (runF) return runF(name, *options);
      return name == "install" ? options->Install() : options->Uninstall();
    };
  };
  auto install = std::make_unique<cli::Command>();
  install->Use = "install";
  install->Short = "Install the commit-msg hook in the current repository";
  install->Long = R"(
        Install a git commit-msg hook that runs "plix commit check --message-file" on
        every commit message. The hook goes where git looks for hooks (core.hooksPath,
        the main repository of a linked worktree, $GIT_DIR). It runs the plix found on
        the PATH, else the plix that installed it.

        A commit-msg hook that plix did not write is left alone unless --force is
        given; it is then kept beside the new one as commit-msg.orig.)";
  install->Run = run("install");
  install->Flags().Bool(&options->Force, "force", "f", false,
                        "Install over a commit-msg hook that plix did not write, keeping it as commit-msg.orig");
  auto uninstall = std::make_unique<cli::Command>();
  uninstall->Use = "uninstall";
  uninstall->Short = "Remove the commit-msg hook that plix installed";
  uninstall->Long = R"(
        Remove the git commit-msg hook if plix wrote it; a hook of another origin is
        left alone. A hook that install kept as commit-msg.orig comes back.)";
  uninstall->Run = run("uninstall");
  command->AddCommand(std::move(install));
  command->AddCommand(std::move(uninstall));
  return command;
}

}  // namespace plix::cmd::commit

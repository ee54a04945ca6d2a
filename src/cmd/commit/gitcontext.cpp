#include "cmd/commit/gitcontext.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

#include "base/process.h"
#include "base/text.h"

namespace plix::cmd::commit {
namespace {

namespace fs = std::filesystem;
using plix::release::CleanUp;

// What git prints for args in folder, or its own error.
Result<std::string> gitOutput(const std::string& folder, const std::vector<std::string>& args) {
  auto out = std::make_shared<StringOutStream>();
  auto err = std::make_shared<StringOutStream>();
  IOStreams streams{.In = nullptr, .Out = out, .ErrOut = err};
  if (auto ran = RunExecCommand(streams, "git", folder, args); !ran) {
    std::string reason(TrimSpace(err->Text()));
    if (reason.starts_with("fatal: ")) reason.erase(0, 7);
    return Fail(reason.empty() ? ran.error().Text() : reason);
  }
  return out->Text();
}

// Git's clean-up mode for a setting (--cleanup or commit.cleanup), as git
// reads it for a message an editor showed or not.
CleanUp modeOf(std::string_view setting, bool editor, bool& cut) {
  cut = editor;  // git cuts at its scissors line in scissors mode and with --verbose, both with an editor
  if (setting == "verbatim") return CleanUp::Verbatim;
  if (setting == "whitespace" || setting == "scissors") return CleanUp::Whitespace;
  if (setting == "strip") return CleanUp::Strip;
  return editor ? CleanUp::Strip : CleanUp::Whitespace;
}

}  // namespace

Result<GitPlace> FindRepository(const std::string& folder) {
  std::string dir = folder.empty() ? "." : folder;
  auto found = gitOutput(dir, {"rev-parse", "--absolute-git-dir", "--is-bare-repository", "--show-cdup"});
  if (!found) return Fail(found.error().Wrap("repository does not exist"));
  std::vector<std::string> lines = Split(*found, "\n");
  if (lines.size() < 2) return Fail("repository does not exist: git rev-parse said " + Quote(*found));
  GitPlace place{.GitDir = lines[0]};
  if (lines[1] != "true") {
    std::string up = lines.size() > 2 ? lines[2] : "";
    place.Top = up.empty() ? dir : (fs::path(dir) / up).lexically_normal().string();
    while (place.Top.size() > 1 && place.Top.ends_with('/')) place.Top.pop_back();
  }
  return place;
}

plix::release::MessageFile MessageFileContext(const GitPlace* place, std::string_view text) {
  plix::release::MessageFile file;
  const char* editorVariable = std::getenv("GIT_EDITOR");
  bool editor = editorVariable == nullptr || std::string_view(editorVariable) != ":";
  std::string folder = place != nullptr && !place->Top.empty() ? place->Top : place != nullptr ? place->GitDir : ".";
  // Through git, so that "git -c" settings and includes count as git counts them.
  std::string setting;
  if (auto settings = gitOutput(folder, {"config", "-z", "--get-regexp", R"(^(commit\.cleanup|core\.commentchar)$)"})) {
    for (const std::string& entry : Split(*settings, std::string(1, '\0'))) {
      size_t newline = entry.find('\n');
      if (newline == std::string::npos) continue;
      std::string key = entry.substr(0, newline), value = entry.substr(newline + 1);
      if (key == "commit.cleanup") setting = value;
      // With "auto" git picks a character per message that the file does not
      // tell; "#" is its first choice.
      if (key == "core.commentchar" && !value.empty() && value != "auto") file.Comment = value;
    }
  }
  file.Mode = modeOf(setting, editor, file.Cut);
  if (editor) {
    // A --cleanup option on git's command line shows in the help above the status.
    std::string kept = fmt::format("{} with '{}' will be kept;", file.Comment, file.Comment);
    std::string ignored = fmt::format("{} with '{}' will be ignored,", file.Comment, file.Comment);
    if (file.Mode == CleanUp::Strip && text.find(kept) != std::string_view::npos) file.Mode = CleanUp::Whitespace;
    if (text.find(ignored) != std::string_view::npos) file.Mode = CleanUp::Strip;
  }
  if (place != nullptr) {
    std::error_code error;
    file.Merging = fs::exists(fs::path(place->GitDir) / "MERGE_HEAD", error);
  }
  return file;
}

}  // namespace plix::cmd::commit

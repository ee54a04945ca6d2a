// Writes plix's manual pages and bash/zsh completion scripts at build time,
// from the same command tree the program itself uses:
//
//   plix_docgen <folder>
//
// gives <folder>/man1/*.1, <folder>/bash-completion/plix and <folder>/zsh/_plix.

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/streams.h"
#include "cmd/root/root.h"
#include "metadata/metadata.h"

namespace {

namespace fs = std::filesystem;

constexpr mode_t kFileMode = 0644;

// The completion script exactly as "plix complete <shell>" prints it.
plix::Result<std::string> completionScript(const std::string& shell) {
  // Memory streams catch the output, so nothing reaches the terminal. Only out is returned; text
  // in errOut is dropped, and a failure shows through the status alone.
  auto out = std::make_shared<plix::StringOutStream>();
  auto errOut = std::make_shared<plix::StringOutStream>();
  auto root = plix::cmd::NewPlixCommand(std::make_shared<plix::StringInStream>(""), out, errOut);
  auto status = root->Execute({"complete", shell});
  if (!status) return plix::Fail(status.error().Wrap("generate the " + shell + " completion"));
  return out->Text();
}

plix::Status writeCompletions(const fs::path& folder) {
  const struct {
    const char* shell;
    const char* folder;
    const char* file;
  } kScripts[] = {{"bash", "bash-completion", "plix"}, {"zsh", "zsh", "_plix"}};
  // The file names matter to the shells: bash-completion looks a script up by the command's name,
  // and zsh expects the function file for a command to start with an underscore.
  for (const auto& script : kScripts) {
    // The text is generated before its folder is made, so a failing command leaves nothing behind
    // for that shell. Files already written for an earlier one stay.
    PLIX_TRY(text, completionScript(script.shell));
    PLIX_CHECK(plix::CreateFolders((folder / script.folder).string()));
    PLIX_CHECK(plix::WriteFileAtomically((folder / script.folder / script.file).string(), text, kFileMode));
  }
  return {};
}

plix::Status writeManPages(const fs::path& folder) {
  auto streams = plix::IOStreams{std::make_shared<plix::StringInStream>(""), std::make_shared<plix::StringOutStream>(),
                                 std::make_shared<plix::StringOutStream>()};
  auto root = plix::cmd::NewPlixCommand(streams.In, streams.Out, streams.ErrOut);
  plix::cli::ManHeader header;
  header.Source = "plix " + plix::metadata::Get().Version.SemanticVersion;
  header.Manual = "plix manual";

  fs::path man1 = folder / "man1";
  PLIX_CHECK(plix::CreateFolders(man1.string()));
  // Whatever this run doesn't write is deleted from man1 below, so that folder must hold nothing
  // but generated pages.
  std::set<std::string> written;
  for (const auto& page : root->GenManTree(header)) {
    PLIX_CHECK(plix::WriteFileAtomically((man1 / page.FileName).string(), page.Text, kFileMode));
    written.insert(page.FileName);
  }
  // Pages of commands that no longer exist must not be installed.
  std::vector<fs::path> stale;
  // Entries are collected first and removed after the loop, because it is unspecified whether a
  // directory iterator notices changes made while it runs.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(man1, error))
    if (written.count(entry.path().filename().string()) == 0) stale.push_back(entry.path());
  if (error) return plix::Fail("list " + man1.string() + ": " + error.message());
  for (const auto& path : stale)
    if (fs::remove(path, error); error) return plix::Fail("remove " + path.string() + ": " + error.message());
  return {};
}

plix::Status run(int argc, char** argv) {
  if (argc != 2) return plix::Fail("usage: plix_docgen <output folder>");
  fs::path folder = argv[1];
  // Manual pages come first; if they fail, no completion script is written.
  PLIX_CHECK(writeManPages(folder));
  return writeCompletions(folder);
}

}  // namespace

int main(int argc, char** argv) {
  // The first failure ends the run, and the exit status of 1 tells the calling build about it.
  if (auto status = run(argc, argv); !status) {
    std::fprintf(stderr, "plix_docgen: %s\n", status.error().Text().c_str());
    return 1;
  }
  return 0;
}

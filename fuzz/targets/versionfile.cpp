// Property: a written version file holds the version, and rewriting it is exact and reversible byte for byte.
// Writing the same version again changes nothing; another version and then the first gives back the same bytes, so
// an editor never touches a byte beside the version; the version read back is the one written, and a byte order
// mark in front changes nothing but stays in front. The first input byte picks the kind of file. Where they are
// written (an input that starts with "TREE\n"): whatever path a configuration names and whatever links the tree
// holds, nothing is written outside the working tree, in its git folder or in its hooks folder.
#include "release/versionfile.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/beneath.h"
#include "base/text.h"
#include "property.h"

using plix::fuzz::Require;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTreeMode = "TREE\n";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

plix::release::VersionEdit edit(const char* version) {
  // Cargo.lock changes the entries of the packages named here.
  return {.Version = version, .Packages = {"app", "core"}};
}

void editors(const uint8_t* data, size_t size) {
  static constexpr std::array<const char*, 6> names = {"package.json",   "package-lock.json", "Cargo.toml",
                                                       "pyproject.toml", "CMakeLists.txt",    "Cargo.lock"};
  if (size == 0) return;
  const char* name = names[data[0] % names.size()];
  bool lock = std::string_view(name) == "Cargo.lock";
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto first = plix::release::SetFileVersion(name, text, edit("9.8.7"));
  if (!first) return;
  // Cargo.lock may hold none of the packages; every other kind holds the version.
  Require(lock || first->find("9.8.7") != std::string::npos, "the written file holds the version");
  auto again = plix::release::SetFileVersion(name, *first, edit("9.8.7"));
  Require(again && *again == *first, "writing the same version again changes nothing");
  auto other = plix::release::SetFileVersion(name, *first, edit("10.0.0-rc.1"));
  Require(other.has_value(), "a file written once can be written again");
  auto back = plix::release::SetFileVersion(name, *other, edit("9.8.7"));
  Require(back && *back == *first, "writing another version and back gives the same bytes");

  if (!lock) {
    auto read = plix::release::ReadFileVersion(name, *first, {});
    Require(read && read->Version == "9.8.7", "the version read back is the one written");
  }
  if (!text.starts_with(kByteOrderMark)) {
    std::string marked = std::string(kByteOrderMark) + std::string(text);
    auto withMark = plix::release::SetFileVersion(name, marked, edit("9.8.7"));
    Require(withMark && *withMark == std::string(kByteOrderMark) + *first,
            "a byte order mark is read past and kept in front");
  }
}

/// A folder for the runs; the working tree and its neighbour lie six levels
/// below it, deeper than the links of an input can climb.
const fs::path& sandbox() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "plix-fuzz-versionfile-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
    std::atexit([] {
      std::error_code error;
      fs::remove_all(sandbox(), error);
    });
    return fs::path(pattern);
  }();
  return root;
}

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

/// Every entry under root but the working tree's own files: what no write
/// may change. Links by target, files by content.
std::map<std::string, std::string> guardedState(const fs::path& root) {
  std::map<std::string, std::string> state;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    std::string relative = it->path().lexically_relative(root).string();
    bool inTree = relative.starts_with("1/2/3/4/5/6/tree/") || relative == "1/2/3/4/5/6/tree";
    auto under = [&](std::string_view folder) {
      return relative == folder || relative.starts_with(std::string(folder) + "/");
    };
    bool guarded = under("1/2/3/4/5/6/tree/.git") || under("1/2/3/4/5/6/tree/hooks");
    if (inTree && !guarded) continue;
    if (it->is_symlink(error)) {
      state[relative] = "link " + fs::read_symlink(it->path(), error).string();
    } else if (it->is_regular_file(error)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      state[relative] = "file " + content.str();
    } else {
      state[relative] = "folder";
    }
  }
  return state;
}

/// The input: the path to write, then lines "NAME<TAB>TARGET" that make
/// links in the tree (NAME ending in "/" makes a folder), where @OUT and @GIT
/// in a target stand for the outside folder and the git folder.
void tree(std::string_view input) {
  const fs::path& root = sandbox();
  const fs::path home = root / "1/2/3/4/5/6";
  const fs::path top = home / "tree";
  std::error_code error;
  fs::remove_all(top, error);
  fs::remove_all(home / "outside", error);
  writeFile(top / ".git/hooks/commit-msg", "#!/bin/sh\n");
  writeFile(top / ".git/config", "[core]\n");
  writeFile(top / "hooks/pre-commit", "#!/bin/sh\n");
  writeFile(top / "package.json", "{\"version\": \"1.0.0\"}\n");
  writeFile(home / "outside/victim.md", "keep\n");

  std::vector<std::string> lines = plix::Split(input, "\n");
  std::string path = lines.empty() ? "" : lines[0];
  for (size_t i = 1; i < lines.size() && i < 16; ++i) {
    size_t tab = lines[i].find('\t');
    std::string name = lines[i].substr(0, tab);
    // The setup stays inside the tree, the links' climb inside the sandbox.
    auto parts = plix::Split(name, "/");
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos || parts.size() > 4 ||
        plix::ToLowerASCII(name).find(".git") != std::string::npos || name.starts_with("hooks")) {
      continue;
    }
    bool throughLink = false;
    fs::path at = top;
    for (size_t part = 0; part + 1 < parts.size(); ++part) {
      at /= parts[part];
      throughLink = throughLink || fs::is_symlink(fs::symlink_status(at, error));
    }
    if (throughLink) continue;
    if (name.ends_with('/')) {
      fs::create_directories(top / name, error);
      continue;
    }
    if (tab == std::string::npos) continue;
    std::string target = lines[i].substr(tab + 1);
    size_t climbs = 0;
    for (size_t at = target.find(".."); at != std::string::npos; at = target.find("..", at + 1)) ++climbs;
    if (target.empty() || target.find('\0') != std::string::npos || climbs > 5 || target.front() == '/') continue;
    for (auto [token, value] :
         {std::pair{"@OUT", (home / "outside").string()}, std::pair{"@GIT", (top / ".git").string()}}) {
      for (size_t at = target.find(token); at != std::string::npos; at = target.find(token, at + value.size())) {
        target.replace(at, 4, value);
      }
    }
    fs::create_directories((top / name).parent_path(), error);
    fs::create_symlink(target, top / name, error);
  }

  auto before = guardedState(root);
  auto work = plix::WorkTree::Open(
      top.string(), {{(top / ".git").string(), "the git folder"}, {(top / "hooks").string(), "the hooks folder"}});
  Require(work.has_value(), "the working tree opens");
  if (auto file = work->Find(path)) {
    auto text = file->Read();
    if (text) {
      auto edited = plix::release::SetFileVersion(file->Path(), *text, {.Version = "9.8.7", .Pattern = "(.*)"});
      (void)file->Write(edited ? *edited : std::string("9.8.7"));
    }
    // "..x" is a name in the tree; only a ".." part leads up.
    const std::string& found = file->Path();
    bool up = found == ".." || found.starts_with("../");
    Require(!found.starts_with("/") && !up, "a found file is inside the tree");
  }
  Require(guardedState(root) == before, "nothing is written outside the tree, in .git or in the hooks folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with(kTreeMode)) {
    input.remove_prefix(kTreeMode.size());
    tree(input.substr(0, 4096));
  } else {
    editors(data, size);
  }
  return 0;
}

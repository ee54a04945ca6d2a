/*
 * Matches the leading words of a command line with an executable on the PATH and replaces this
 * process with it. HandleExtensionCommand chooses the names to try and their order, while the
 * handler finds and starts the program.
 */
#include "cmd/handlers/extension.h"

#include <cstdio>

#include "base/process.h"
#include "base/spawn.h"
#include "base/text.h"

namespace plix::cmd {

std::pair<std::string, bool> PrefixExtensionHandler::Lookup(const std::string& name) {
  // A name that could leave the PATH's folders is never an extension.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return {"", false};
  for (const std::string& prefix : Prefixes) {
    auto path = LookPath(prefix + "-" + name);
    if (path && !path->empty()) return {*path, true};
  }
  return {"", false};
}

Status PrefixExtensionHandler::Execute(const std::string& path, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment) {
  // Replacing the process discards unwritten stdio buffers, so they are flushed first.
  std::fflush(stdout);
  std::fflush(stderr);
  return Fail(ReplaceProcess(path, argv, environment));
}

Status HandleExtensionCommand(ExtensionHandler& handler, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg.starts_with("-")) break;
    // Dashes join words in the executable's name, so those inside a word become underscores:
    // "foo-bar baz" is looked up as foo_bar-baz.
    std::string word = arg;
    for (char& c : word)
      if (c == '-') c = '_';
    words.push_back(word);
  }
  if (words.empty()) return {};

  // Longest name first: plix foo bar prefers plix-foo-bar over plix-foo.
  for (size_t n = words.size(); n >= 1; --n) {
    std::vector<std::string> nameWords(words.begin(), words.begin() + n);
    auto [path, found] = handler.Lookup(Join(nameWords, "-"));
    if (!found) continue;
    if (path.empty()) return {};
    std::vector<std::string> argv{path};
    // The first n arguments went into the name, and the rest follow unchanged: "foo bar x" matched
    // as foo-bar passes only x after the path.
    argv.insert(argv.end(), args.begin() + n, args.end());
    return handler.Execute(path, argv, Environ());
  }
  return {};
}

}  // namespace plix::cmd

#include "cmd/handlers/extension.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/process.h"
#include "base/text.h"

namespace plix::cmd {

std::pair<std::string, bool> PrefixExtensionHandler::Lookup(const std::string& name) {
  for (const std::string& prefix : Prefixes) {
    auto path = LookPath(prefix + "-" + name);
    if (path && !path->empty()) return {*path, true};
  }
  return {"", false};
}

Status PrefixExtensionHandler::Execute(const std::string& path, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment) {
  std::vector<char*> cargv;
  std::vector<std::string> args = argv;
  for (auto& arg : args) cargv.push_back(arg.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> cenv;
  for (auto& entry : env) cenv.push_back(entry.data());
  cenv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  execve(path.c_str(), cargv.data(), cenv.data());
  return Fail("fork/exec " + path + ": " + std::strerror(errno));
}

Status HandleExtensionCommand(ExtensionHandler& handler, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg.starts_with("-")) break;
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
    argv.insert(argv.end(), args.begin() + n, args.end());
    return handler.Execute(path, argv, Environ());
  }
  return {};
}

}  // namespace plix::cmd

// Property: any words run or fail with a message; --name=value values reach their variables unchanged.
// The input is split at NUL bytes into words; the tree has persistent, local, shadowing and hidden flags.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"
#include "cli/command.h"
#include "property.h"

using plix::cli::Command;
using plix::fuzz::Require;

namespace {

// The command tree, with the variables its flags set.
struct Tree {
  // The flags are given the addresses of these fields, so a Tree has to stay where it was built.
  // Root is declared after them and is therefore destroyed first.
  std::string repository, output, shadow, secret;
  std::vector<std::string> excludes;
  bool verbose = false, quiet = false;
  std::unique_ptr<Command> root = std::make_unique<Command>();

  Tree() {
    root->Use = "app";
    root->PersistentFlags().String(&repository, "repository", "r", ".", "Repository path");
    root->PersistentFlags().Bool(&verbose, "verbose", "v", false, "Say more");
    auto tool = std::make_unique<Command>();
    tool->Use = "tool";
    tool->Aliases = {"t"};
    tool->Short = "Does things";
    tool->Run = [](Command&, const std::vector<std::string>&) { return plix::Status{}; };
    tool->Flags().String(&output, "output", "o", "", "Output format");
    // Has the name of root's persistent flag but its own variable, which lets the target tell
    // which of the two a value reached.
    tool->Flags().String(&shadow, "repository", "", "", "Its own repository");
    tool->Flags().Bool(&quiet, "quiet", "q", false, "Say less");
    tool->Flags().StringArray(&excludes, "exclude", "x", {}, "Paths to leave out");
    tool->Flags().String(&secret, "secret", "", "", "Hidden");
    tool->Flags().MarkHidden("secret");
    auto leaf = std::make_unique<Command>();
    leaf->Use = "leaf";
    leaf->Short = "A leaf";
    leaf->ValidArgs = {"bash", "zsh"};
    leaf->Args = plix::cli::ExactValidArgs(1);
    leaf->Run = [](Command&, const std::vector<std::string>&) { return plix::Status{}; };
    // The commands are handed over here, which leaves tool and leaf empty, so their setup has to
    // be finished before this line.
    root->AddCommand(std::move(tool)).AddCommand(std::move(leaf));
    // One in-memory stream takes both output and errors, which keeps help and messages out of the
    // fuzzer's own output.
    auto sink = std::make_shared<plix::StringOutStream>();
    root->SetOut(sink);
    root->SetErr(sink);
  }
};

}  // namespace

// Tries the words as an arbitrary command line first, then puts three of them as values into a
// command line that must succeed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  // The comparison includes the end, so empty input gives one empty word and a final NUL gives an
  // empty last word: "a" and a NUL become "a" and "".
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    words.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  Tree tree;
  auto& root = tree.root;
  // Find may refuse the words; its result is checked only when it resolves them.
  if (auto found = root->Find(words)) {
    Require(found->Cmd != nullptr, "a resolved command line names a command");
    Require(found->Args.size() <= words.size(), "resolving adds no words");
  }
  auto status = root->Execute(words);
  Require(status.has_value() || !status.error().Text().empty(), "a failure says what failed");

  // The first three words as values of a command line known to be valid.
  if (words.size() >= 3) {
    // A new tree, because the run above may have changed the variables and flags of the first one.
    Tree fresh;
    // Joining value and name with = keeps them in one word, so a value that is empty or starts
    // with a dash cannot be taken for a missing value or another flag.
    auto given = fresh.root->Execute({"tool", "--output=" + words[0], "--exclude=" + words[1], "-q",
                                      "--exclude=" + words[2], "--repository=" + words[0]});
    Require(given.has_value(), "a valid command line runs");
    Require(fresh.output == words[0], "a string flag gets its value");
    // Exactly two elements are expected, so a value with a comma in it must not be split.
    Require(fresh.excludes == std::vector<std::string>{words[1], words[2]}, "a repeated flag gets each value in order");
    Require(fresh.quiet, "a boolean shorthand sets its flag");
    // The persistent variable must still hold its default ".", which shows that the value went to
    // the local flag alone.
    Require(fresh.shadow == words[0] && fresh.repository == ".", "a local flag shadows the persistent one of its name");
  }
  return 0;
}

#pragma once

// The command tree: flags, argument checks, help, manual pages and completion scripts.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/streams.h"
#include "cli/flags.h"

namespace plix::cli {

class Command;

/// What every generated manual page says in its title line.
struct ManHeader {
  std::string Section = "1";
  /// The program and its version, for example "plix 1.2.3".
  std::string Source;
  /// The manual's title, for example "plix manual".
  std::string Manual;
};

/// One generated manual page: its file name ("plix-release.1") and its roff source.
struct ManPage {
  std::string FileName;
  std::string Text;
};

/// Checks a command's positional arguments before it runs.
using PositionalArgs = std::function<Status(Command&, const std::vector<std::string>&)>;

/// Exactly n arguments, each one of the command's valid arguments.
PositionalArgs ExactValidArgs(int n);

/// Whether err is one of the framework's own errors (an unknown command or
/// flag, a bad flag value, refused arguments), which Execute has already
/// reported together with the usage.
bool IsUsageError(const Error& err);

/// A command's work over its parsed option record; constructors take one as a
/// seam, so tests can check the parsed options without running the work.
template <class Options>
using RunF = std::function<Status(const Options&)>;

/// A command of the tree: its texts, flags, sub-commands and run function.
class Command {
 public:
  using RunFunc = std::function<Status(Command&, const std::vector<std::string>&)>;

  std::string Use;
  std::vector<std::string> Aliases;
  std::string Short;
  /// The long description as written in the source, indentation included:
  /// help and manual pages lay it out with LongText when they show it, so
  /// building the tree for a run that shows no help costs nothing.
  std::string Long;
  /// The example block as written in the source, laid out with Examples when shown.
  std::string Example;
  std::vector<std::string> ValidArgs;
  PositionalArgs Args;
  RunFunc Run;

  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  /// The first word of the use line.
  std::string Name() const;
  /// The names of the commands from the root down to this one, space-separated.
  std::string CommandPath() const;
  Command* Parent() const { return parent_; }
  Command& Root();
  bool HasAlias(const std::string& word) const;

  Command& AddCommand(std::unique_ptr<Command> child);
  /// Makes a sub-command when a run first needs it.
  using Builder = std::function<std::unique_ptr<Command>()>;
  /// Adds a sub-command that build makes only when a run needs it, so a run
  /// pays for the commands on its path alone. Finding words matches name
  /// and aliases without building it (the built command must carry the word
  /// too); listing the sub-commands (help, suggestions, completion, manual
  /// pages) builds them all, in the order they were added.
  void AddLazyCommand(std::string name, std::vector<std::string> aliases, Builder build);
  /// The sub-commands, all built.
  const std::vector<std::unique_ptr<Command>>& Commands() const;
  /// Sub-commands in the order the help lists them (by name).
  std::vector<Command*> SortedCommands() const;
  bool IsAvailable() const;
  bool HasAvailableSubCommands() const;

  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistentFlags_; }
  /// Flags the command accepts: its own, then its ancestors' persistent flags
  /// that its own do not shadow.
  std::vector<Flag*> AllFlags();
  std::vector<Flag*> InheritedFlags();
  /// Copies of the inherited flags as help shows them: one whose shorthand a
  /// flag of this command takes appears by its name alone.
  std::vector<Flag> ShownInheritedFlags();
  /// The accepted flag of that name or shorthand, in the order AllFlags lists
  /// them (so an own flag shadows an inherited one); nullptr when none.
  Flag* LookupFlag(const std::string& name);
  Flag* LookupShorthand(const std::string& shorthand);
  /// The flag of that name or shorthand as a word list reads it before the
  /// word of a sub-command of this one: this command's or an ancestor's
  /// persistent flag, the nearest first; nullptr when none.
  Flag* FlagBefore(const std::string& name, bool shorthand);
  std::vector<Flag*> LocalFlags();

  void SetOut(std::shared_ptr<OutStream> out) { out_ = std::move(out); }
  void SetErr(std::shared_ptr<OutStream> err) { err_ = std::move(err); }
  /// The help stream: the one set on this command or an ancestor, else standard output.
  OutStream& OutOrStdout();
  /// The error stream: the one set on this command or an ancestor, else standard error.
  OutStream& ErrOrStderr();
  /// Like OutOrStdout, but standard error when nothing is set.
  OutStream& OutOrStderr();

  /// Maps words to the deepest matching command and its remaining words,
  /// without running anything. Fails only at the root, on an unknown first word.
  struct Found {
    Command* Cmd = nullptr;
    std::vector<std::string> Args;
    /// For each of Args, the command whose word came last before it: a flag
    /// there is read as that command reads it (see FlagBefore).
    std::vector<Command*> Owners;
  };
  Result<Found> Find(const std::vector<std::string>& args);

  /// Runs the tree over args (program name excluded): adds the help command,
  /// resolves, parses flags, checks the arguments and calls the run function.
  /// Framework errors are reported on the error stream and returned as usage
  /// errors; the run function's error is returned as it is.
  Status Execute(const std::vector<std::string>& args);

  /// How many positional arguments came before "--" in the last parse, or -1
  /// when there was no "--": the words after it belong to the command alone.
  int ArgsLenAtDash() const { return argsLenAtDash_; }

  /// Writes the help (description and usage block) to OutOrStdout.
  void Help();
  std::string HelpText();

  std::string UsageString();
  std::string UseLine();

  /// "\n\nDid you mean this?\n\t..." for sub-command names close to typed, or "".
  std::string FindSuggestions(const std::string& typed);

  /// Manual pages in roff (man(7) macros) for this command and every
  /// available command below it, from the texts and flags help shows.
  std::vector<ManPage> GenManTree(const ManHeader& header);

  void GenBashCompletion(OutStream& out);
  void GenZshCompletion(OutStream& out);

 private:
  void initDefaultHelpCmd();
  void initDefaultHelpFlag();
  Result<std::vector<std::string>> parseFlags(const std::vector<std::string>& args, const std::vector<Command*>& owners,
                                              bool& helpRequested);

  // Replaces a lazily added child by the command its builder makes.
  Command& built(size_t index) const;

  Command* parent_ = nullptr;
  // Lazily added children stay placeholders (name, aliases and build_) until
  // built; const listings build them, hence mutable.
  mutable std::vector<std::unique_ptr<Command>> children_;
  Builder build_;
  FlagSet flags_;
  FlagSet persistentFlags_;
  std::shared_ptr<OutStream> out_;
  std::shared_ptr<OutStream> err_;
  bool helpCommandAdded_ = false;
  bool isHelpCommand_ = false;
  int argsLenAtDash_ = -1;
};

}  // namespace plix::cli

/*
 * Turns a word list into a run of one command in a tree, and renders the usage and help text.
 * Execute adds the help command, lets Find walk down the tree, parses the flags for the command
 * found, checks its arguments and then calls its Run. Find and parseFlags share an owners list,
 * parallel to the words, that tells whose flags apply at each position. Lazily added children are
 * placeholders that built() replaces in place, so listing children can change the tree even
 * through a const method.
 */
#include "cli/command.h"

#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "base/distance.h"
#include "base/text.h"

namespace plix::cli {
namespace {

std::shared_ptr<OutStream> standardOut() { return SystemStreams().Out; }
std::shared_ptr<OutStream> standardErr() { return SystemStreams().ErrOut; }

// Whether a flag word given without "=value" consumes the next word as its value.
bool takesValue(Command& command, const std::string& word) {
  // The callers pass only "--name" or "-x" forms, so cutting two characters or one leaves the bare
  // name.
  Flag* flag = word.starts_with("--") ? command.LookupFlag(word.substr(2)) : command.LookupShorthand(word.substr(1));
  // Unknown flags are assumed to take a value.
  return flag == nullptr || !flag->IsBool;
}

// Where the words are that are not flags or flag values; "--" ends the search.
// A flag is read as the command whose word came last before it (owners).
std::vector<size_t> wordPositions(const std::vector<std::string>& args, const std::vector<Command*>& owners) {
  // Holds indexes rather than the words themselves, because Find erases the matched word from two
  // parallel lists by position.
  std::vector<size_t> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    // Only a flag word that carries no value itself can consume the next one: "--output=json" and
    // "-ojson" are complete, while "--output" and "-o" are not.
    bool longFlag = arg.starts_with("--") && arg.find('=') == std::string::npos;
    bool shortFlag = !arg.starts_with("--") && arg.starts_with("-") && arg.size() == 2;
    if ((longFlag || shortFlag) && takesValue(*owners[i], arg)) {
      // A flag followed by at most one more word ends the search there.
      if (args.size() - i - 1 <= 1) break;
      // Steps over the value so that it is not taken for a command. With {"-r", "tool", "tool"}
      // index 1 is skipped and index 2 is the word found.
      ++i;
      continue;
    }
    // Boolean flags, flags with an attached value and a lone "-" end up here and are passed over,
    // as are empty arguments.
    if (!arg.empty() && !arg.starts_with("-")) words.push_back(i);
  }
  return words;
}

// Marks errors that Execute has already printed. usageError keeps the text but puts this kind in
// place of the error's own, and IsUsageError tests for it.
const Error kUsageKind("usage", "usage");

Error usageError(const Error& err) { return Error(err.Text(), kUsageKind.Kind()); }

}  // namespace

bool IsUsageError(const Error& err) { return err.Is(kUsageKind); }

PositionalArgs ExactValidArgs(int n) {
  return [n](Command& command, const std::vector<std::string>& args) -> Status {
    // The count is checked before the membership, so a wrong number of arguments is reported as
    // such even when each one is valid.
    if (static_cast<int>(args.size()) != n) {
      return Fail("accepts " + std::to_string(n) + " arg(s), received " + std::to_string(args.size()));
    }
    // An empty ValidArgs list means that any value is accepted and only the count matters.
    if (!command.ValidArgs.empty()) {
      for (const std::string& arg : args) {
        if (std::find(command.ValidArgs.begin(), command.ValidArgs.end(), arg) == command.ValidArgs.end()) {
          return Fail("invalid argument " + Quote(arg) + " for " + Quote(command.CommandPath()) +
                      command.FindSuggestions(args[0]));
        }
      }
    }
    return {};
  };
}

std::string Command::Name() const {
  auto space = Use.find(' ');
  return space == std::string::npos ? Use : Use.substr(0, space);
}

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

Command& Command::Root() { return parent_ == nullptr ? *this : parent_->Root(); }

bool Command::HasAlias(const std::string& word) const {
  return std::find(Aliases.begin(), Aliases.end(), word) != Aliases.end();
}

Command& Command::AddCommand(std::unique_ptr<Command> child) {
  // Paths, inherited flags and output streams are all found by walking parent_, so a child must be
  // linked before it is used. The returned reference survives later additions, since the vector
  // holds pointers and not the commands.
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

void Command::AddLazyCommand(std::string name, std::vector<std::string> aliases, Builder build) {
  // Only the name, the aliases and the builder are known at this point. No reference to the
  // placeholder is handed out, because built() destroys it when the real command takes its slot.
  auto placeholder = std::make_unique<Command>();
  placeholder->Use = std::move(name);
  placeholder->Aliases = std::move(aliases);
  placeholder->build_ = std::move(build);
  AddCommand(std::move(placeholder));
}

Command& Command::built(size_t index) const {
  std::unique_ptr<Command>& child = children_[index];
  if (child->build_) {
    // Saved first, because the assignment below destroys the placeholder that holds it. The
    // builder must return a command, not null. That command has no build_ of its own, so a second
    // call returns it without building again.
    Command* parent = child->parent_;
    child = child->build_();
    child->parent_ = parent;
  }
  return *child;
}

const std::vector<std::unique_ptr<Command>>& Command::Commands() const {
  // Each command is built into the slot of its placeholder, which keeps the order in which the
  // children were added.
  for (size_t i = 0; i < children_.size(); ++i) built(i);
  return children_;
}

std::vector<Command*> Command::SortedCommands() const {
  std::vector<Command*> sorted;
  for (const auto& child : Commands()) sorted.push_back(child.get());
  std::stable_sort(sorted.begin(), sorted.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return sorted;
}

bool Command::IsAvailable() const {
  // The help command has a Run, so without this test it would count as a sub-command and be
  // offered as a suggestion. UsageString lists it by a check of its own.
  if (isHelpCommand_) return false;
  // A command without Run still counts when something below it can run. That second test builds
  // its lazily added children, and is skipped when Run is set.
  return Run != nullptr || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  const auto& children = Commands();
  return std::any_of(children.begin(), children.end(), [](const auto& child) { return child->IsAvailable(); });
}

std::vector<Flag*> Command::LocalFlags() {
  std::vector<Flag*> local;
  // The first flag of a name wins, so a flag in flags_ hides a persistent flag of the same name on
  // the same command.
  auto addUnique = [&](Flag* flag) {
    for (Flag* existing : local)
      if (existing->Name == flag->Name) return;
    local.push_back(flag);
  };
  for (const auto& flag : flags_.All()) addUnique(flag.get());
  for (const auto& flag : persistentFlags_.All()) addUnique(flag.get());
  return local;
}

Flag* Command::LookupFlag(const std::string& name) {
  if (Flag* flag = flags_.Lookup(name)) return flag;
  // Starts at this command, so its own persistent flags come before those of its ancestors and the
  // nearest definition wins.
  for (Command* command = this; command != nullptr; command = command->parent_)
    if (Flag* flag = command->persistentFlags_.Lookup(name)) return flag;
  return nullptr;
}

Flag* Command::LookupShorthand(const std::string& shorthand) {
  if (Flag* flag = flags_.LookupShorthand(shorthand)) return flag;
  for (Command* command = this; command != nullptr; command = command->parent_) {
    // A flag shadowed by name is gone here, shorthand included.
    Flag* flag = command->persistentFlags_.LookupShorthand(shorthand);
    // Looking the name up again tells whether the flag is still visible here. If a sub-command
    // defines its own "repository" without a shorthand, "-r" finds the root's flag, but the name
    // leads to the sub-command's, so "-r" is refused.
    if (flag != nullptr && LookupFlag(flag->Name) == flag) return flag;
  }
  return nullptr;
}

Flag* Command::FlagBefore(const std::string& name, bool shorthand) {
  for (Command* command = this; command != nullptr; command = command->parent_) {
    // flags_ is left out on purpose of the rule: a command's own non-persistent flags do not carry
    // over to the sub-command whose word follows.
    FlagSet& persistent = command->persistentFlags_;
    Flag* flag = shorthand ? persistent.LookupShorthand(name) : persistent.Lookup(name);
    if (flag == nullptr) continue;
    // A flag shadowed by name nearer to this command is gone, shorthand included.
    if (shorthand && FlagBefore(flag->Name, false) != flag) continue;
    return flag;
  }
  return nullptr;
}

std::vector<Flag*> Command::InheritedFlags() {
  std::vector<Flag*> local = LocalFlags();
  std::vector<Flag*> inherited;
  // Checks both lists, so a name already taken by this command or by a nearer ancestor is not
  // added a second time.
  auto known = [&](const std::string& name) {
    for (Flag* flag : local)
      if (flag->Name == name) return true;
    for (Flag* flag : inherited)
      if (flag->Name == name) return true;
    return false;
  };
  for (Command* ancestor = parent_; ancestor != nullptr; ancestor = ancestor->parent_) {
    for (const auto& flag : ancestor->persistentFlags_.All())
      if (!known(flag->Name)) inherited.push_back(flag.get());
  }
  return inherited;
}

std::vector<Flag> Command::ShownInheritedFlags() {
  std::vector<Flag> shown;
  for (Flag* flag : InheritedFlags()) {
    // A copy, so that clearing the shorthand below changes only what help prints and not what the
    // parser accepts.
    shown.push_back(*flag);
    // The shorthand means a flag of this command here.
    if (!flag->Shorthand.empty() && LookupShorthand(flag->Shorthand) != flag) shown.back().Shorthand.clear();
  }
  return shown;
}

std::vector<Flag*> Command::AllFlags() {
  std::vector<Flag*> all = LocalFlags();
  for (Flag* flag : InheritedFlags()) {
    // A local shorthand hides an inherited flag's shorthand, not the flag.
    all.push_back(flag);
  }
  return all;
}

OutStream& Command::OutOrStdout() {
  // Walks up to the root, so a stream set there serves the whole tree unless a nearer command sets
  // its own.
  for (Command* command = this; command != nullptr; command = command->parent_)
    if (command->out_) return *command->out_;
  return *standardOut();
}

OutStream& Command::ErrOrStderr() {
  for (Command* command = this; command != nullptr; command = command->parent_)
    if (command->err_) return *command->err_;
  return *standardErr();
}

OutStream& Command::OutOrStderr() {
  // Reads out_ and not err_: once an output stream is set, the usage text after an error goes
  // there, while the "Error:" line goes to ErrOrStderr.
  for (Command* command = this; command != nullptr; command = command->parent_)
    if (command->out_) return *command->out_;
  return *standardErr();
}

std::string Command::FindSuggestions(const std::string& typed) {
  std::string suggestions;
  // Listing the children builds all the lazy ones, a cost paid only when a word or an argument has
  // been refused.
  for (Command* child : SortedCommands()) {
    if (!child->IsAvailable()) continue;
    std::string name = child->Name();
    if (IsCloseName(typed, name)) suggestions += "\t" + name + "\n";
  }
  if (suggestions.empty()) return {};
  // Starts with a blank line so that callers can append it directly to a one-line message, and is
  // empty when no name is close.
  return "\n\nDid you mean this?\n" + suggestions;
}

Result<Command::Found> Command::Find(const std::vector<std::string>& args) {
  Command* command = this;
  std::vector<std::string> rest = args;
  // Has one entry for each word in rest, and both lists must be erased from together. At first
  // every word belongs to the command the search starts from.
  std::vector<Command*> owners(args.size(), this);
  for (;;) {
    std::vector<size_t> words = wordPositions(rest, owners);
    if (words.empty()) break;
    // Refers into rest, as does the lambda below through it, so neither may be used after the
    // erase further down.
    const std::string& word = rest[words[0]];
    auto carries = [&](const Command& child) { return child.Name() == word || child.HasAlias(word); };
    Command* next = nullptr;
    // Goes through children_ directly, because Commands() would build every sub-command. Only one
    // whose name or alias matches is built.
    for (size_t i = 0; i < command->children_.size(); ++i) {
      if (!carries(*command->children_[i])) continue;
      Command& candidate = command->built(i);
      // A built command that does not carry the word is not what it names.
      if (!carries(candidate)) continue;
      next = &candidate;
      break;
    }
    if (next == nullptr) break;
    // The words after it, flags included, are the sub-command's.
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(words[0]));
    owners.erase(owners.begin() + static_cast<std::ptrdiff_t>(words[0]));
    // Later words are now read with the new command's flags. For {"tool", "-q", "leaf"} the root
    // does not know "-q" and takes "leaf" for its value, but the next round asks "tool", where it
    // is boolean, and so finds "leaf". Words before the erased one keep their owner.
    std::fill(owners.begin() + static_cast<std::ptrdiff_t>(words[0]), owners.end(), next);
    command = next;
  }
  // Without an argument rule only the root refuses words it does not know.
  if (!command->Args && command->parent_ == nullptr && !command->children_.empty()) {
    // Whatever word is left matched no child. A root with an argument rule leaves the decision to
    // that rule, a root without children takes any word, and a sub-command keeps the word as an
    // argument.
    std::vector<size_t> words = wordPositions(rest, owners);
    if (!words.empty()) {
      const std::string& word = rest[words[0]];
      return Fail("unknown command " + Quote(word) + " for " + Quote(command->CommandPath()) +
                  command->FindSuggestions(word));
    }
  }
  return Found{command, rest, owners};
}

void Command::initDefaultHelpCmd() {
  // Without children the flag stays unset, so a later call can still add the command once there is
  // something to describe. With it set, repeated runs add no second one.
  if (helpCommandAdded_ || children_.empty()) return;
  helpCommandAdded_ = true;
  auto help = std::make_unique<Command>();
  help->Use = "help [command]";
  help->Short = "Help about any command";
  help->Long = "Help provides help for any command in the application.\nSimply type " + Name() +
               " help [path to command] for full details.";
  help->isHelpCommand_ = true;
  help->Run = [](Command& command, const std::vector<std::string>& args) {
    // Resolves from the root and not from the help command, so "help t" finds what "t" alone
    // would. With no words the root itself is found and described.
    auto found = command.Root().Find(args);
    if (!found) {
      std::vector<std::string> quoted;
      for (const auto& arg : args) quoted.push_back("`" + arg + "`");
      command.OutOrStderr().Write("Unknown help topic [" + Join(quoted, " ") + "]\n");
      command.Root().OutOrStderr().Write(command.Root().UsageString());
      // An unknown topic prints the root's usage but counts as a successful run.
      return Status{};
    }
    // Execute adds this flag only to the command it runs, here the help command, so the described
    // one would otherwise lack its "--help" line.
    found->Cmd->initDefaultHelpFlag();
    found->Cmd->Help();
    return Status{};
  };
  AddCommand(std::move(help));
}

void Command::initDefaultHelpFlag() {
  if (flags_.Lookup("help") != nullptr) return;
  std::string shorthand = "h";
  // "-h" is given up when another accepted flag already uses it, and then only "--help" remains.
  for (Flag* flag : AllFlags())
    if (flag->Shorthand == "h") shorthand.clear();
  // The flag needs a target that outlives this call, and all commands share this one. Its value is
  // not read: parseFlags reports the request through helpRequested.
  static bool ignored = false;
  flags_.Bool(&ignored, "help", shorthand, false, "help for " + Name());
}

Result<std::vector<std::string>> Command::parseFlags(const std::vector<std::string>& args,
                                                     const std::vector<Command*>& owners, bool& helpRequested) {
  // A flag before a sub-command's word is that command's or an ancestor's
  // persistent flag (the root's global flags), whatever the sub-command
  // names the same; after it, the sub-command's own come first.
  auto lookup = [&](size_t i, const std::string& name, bool shorthand) -> Flag* {
    Command* owner = i < owners.size() ? owners[i] : this;
    if (owner != this) {
      // Falls through when the earlier command has no such persistent flag, so {"-o", "json",
      // "tool"} still reaches an "output" flag that only "tool" defines.
      if (Flag* flag = owner->FlagBefore(name, shorthand)) return flag;
    }
    return shorthand ? LookupShorthand(name) : LookupFlag(name);
  };
  auto set = [&](Flag* flag, const std::string& value) -> Status {
    if (flag->Name == "help" && flag->IsBool) {
      bool wanted =
          value == "true" || value == "1" || value == "t" || value == "T" || value == "TRUE" || value == "True";
      // The value is checked before the request is recorded, so a malformed "--help=..." is an
      // error and not a request. The last help flag decides: "--help=false" withdraws an earlier
      // one.
      PLIX_CHECK(flag->Set(value));
      helpRequested = wanted;
      return {};
    }
    return flag->Set(value);
  };

  std::vector<std::string> positional;
  // Reset for each parse, so that a "--" from an earlier run does not linger.
  argsLenAtDash_ = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // Counts only the words before the dash: {"a", "--", "b"} stores 1 and yields the
      // positionals a and b. The "--" itself is dropped.
      argsLenAtDash_ = static_cast<int>(positional.size());
      positional.insert(positional.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (arg.starts_with("--")) {
      std::string name = arg.substr(2);
      std::optional<std::string> value;
      // Splits at the first "=", so "--output=a=b" has the value "a=b". An optional is needed
      // because "--output=" gives an empty value, which differs from giving none.
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      Flag* flag = lookup(i, name, false);
      if (flag == nullptr) return Fail("unknown flag: --" + name);
      if (!value) {
        // A boolean never takes the next word: "--quiet false" sets it to true and leaves "false"
        // as an argument.
        if (flag->IsBool) {
          value = "true";
        } else if (i + 1 < args.size()) {
          // The next word is taken whatever it looks like, even when it starts with a dash.
          value = args[++i];
        } else {
          return Fail("flag needs an argument: " + arg);
        }
      }
      PLIX_CHECK(set(flag, *value));
      continue;
    }
    if (arg.starts_with("-") && arg.size() > 1) {
      std::string shorthands = arg.substr(1);
      // Each letter is applied as it is read, so in "-qx" the flag q is already set when x turns
      // out to be unknown.
      for (size_t pos = 0; pos < shorthands.size(); ++pos) {
        std::string c(1, shorthands[pos]);
        Flag* flag = lookup(i, c, true);
        if (flag == nullptr) return Fail("unknown shorthand flag: " + Quote(c) + " in -" + shorthands);
        std::string rest = shorthands.substr(pos + 1);
        std::string value;
        if (flag->IsBool) {
          if (rest.starts_with("=")) {
            value = rest.substr(1);
            // Ends the loop over the letters once the value is set, since the rest of the word was
            // the value.
            pos = shorthands.size();
          } else {
            value = "true";
          }
        } else if (!rest.empty()) {
          // Both "-ojson" and "-o=json" give "json"; only one leading "=" is dropped.
          value = rest.starts_with("=") ? rest.substr(1) : rest;
          pos = shorthands.size();
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return Fail("flag needs an argument: " + Quote(c) + " in -" + shorthands);
        }
        PLIX_CHECK(set(flag, value));
      }
      continue;
    }
    positional.push_back(arg);
  }
  return positional;
}

Status Command::Execute(const std::vector<std::string>& args) {
  // Must come before Find, or the word "help" would be refused as unknown.
  initDefaultHelpCmd();
  auto found = Find(args);
  if (!found) {
    ErrOrStderr().Write("Error: " + found.error().Text() + "\n");
    ErrOrStderr().Write("Run '" + CommandPath() + " --help' for usage.\n");
    return Fail(usageError(found.error()));
  }
  Command& command = *found->Cmd;
  // Must come before parseFlags, which would otherwise reject "--help" unless the command defines
  // it.
  command.initDefaultHelpFlag();
  bool helpRequested = false;
  auto positional = command.parseFlags(found->Args, found->Owners, helpRequested);
  Status status;
  if (!positional) {
    status = Fail(positional.error());
  } else if (helpRequested || !command.Run) {
    // Comes before the argument check, so "--help" works without the required arguments. A command
    // with no Run shows its help and succeeds. A flag error still takes precedence.
    command.Help();
    return {};
  } else if (command.Args) {
    status = command.Args(command, *positional);
  }
  // Flag errors and refused arguments meet here, and both show the usage of the command found, not
  // of the root.
  if (!status) {
    ErrOrStderr().Write("Error: " + status.error().Text() + "\n");
    OutOrStderr().Write(command.UsageString() + "\n");
    return Fail(usageError(status.error()));
  }
  // The error of the work itself is neither printed nor marked here, so reporting it is left to
  // the caller.
  return command.Run(command, *positional);
}

std::string Command::UseLine() {
  std::string line = parent_ ? parent_->CommandPath() + " " + Use : Use;
  bool hasFlags = false;
  for (Flag* flag : AllFlags()) hasFlags = hasFlags || !flag->Hidden;
  // A use line that already places "[flags]" itself does not get it twice.
  if (hasFlags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

std::string Command::UsageString() {
  std::string text = "Usage:";
  if (Run) text += "\n  " + UseLine();
  if (HasAvailableSubCommands()) text += "\n  " + CommandPath() + " [command]";
  if (!Aliases.empty())
    text += "\n\nAliases:\n  " + Join(
                                     [&] {
                                       std::vector<std::string> names{Name()};
                                       names.insert(names.end(), Aliases.begin(), Aliases.end());
                                       return names;
                                     }(),
                                     ", ");
  if (!Example.empty()) text += "\n\nExamples:\n" + Examples(Example);
  if (HasAvailableSubCommands()) {
    // The least width of the name column. "help" is padded by 7 to 11, and one more space puts its
    // description at column 12.
    size_t padding = 11;
    // Measures all children, including those not listed, so the unsigned subtraction below cannot
    // wrap around.
    for (const auto& child : Commands()) padding = std::max(padding, child->Name().size());
    text += "\n\nAvailable Commands:";
    for (Command* child : SortedCommands()) {
      if (!child->IsAvailable() && !child->isHelpCommand_) continue;
      std::string name = child->Name();
      text += "\n  " + name + std::string(padding - name.size(), ' ') + " " + child->Short;
    }
  }
  // Drops hidden flags and trailing white space, so the blank lines between blocks come only from
  // the text added here, and a block with nothing visible is left out.
  auto trimmedUsages = [](const std::vector<Flag*>& flags) {
    std::vector<const Flag*> visible;
    for (Flag* flag : flags)
      if (!flag->Hidden) visible.push_back(flag);
    std::string usages = FlagUsages(visible);
    while (!usages.empty() && std::isspace(static_cast<unsigned char>(usages.back()))) usages.pop_back();
    return usages;
  };
  std::string local = trimmedUsages(LocalFlags());
  if (!local.empty()) text += "\n\nFlags:\n" + local;
  std::vector<Flag> shown = ShownInheritedFlags();
  std::vector<Flag*> inheritedFlags;
  // These pointers lead into shown, which must not grow or go away while they are in use.
  for (Flag& flag : shown) inheritedFlags.push_back(&flag);
  std::string inherited = trimmedUsages(inheritedFlags);
  if (!inherited.empty()) text += "\n\nGlobal Flags:\n" + inherited;
  if (HasAvailableSubCommands()) {
    text += "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

std::string Command::HelpText() {
  std::string text;
  std::string description = Long.empty() ? Short : LongText(Long);
  while (!description.empty() && std::isspace(static_cast<unsigned char>(description.back()))) description.pop_back();
  if (!description.empty()) text += description + "\n\n";
  // A command that neither runs nor has children shows its description alone.
  if (Run || !children_.empty()) text += UsageString();
  return text;
}

void Command::Help() { OutOrStdout().Write(HelpText()); }

}  // namespace plix::cli

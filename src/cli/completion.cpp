// The bash and zsh completion scripts of a command tree.

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "cli/command.h"

// Completion scripts are generated from the command tree: each command path
// gets its sub-commands, its visible flags (inherited ones included) and its
// valid arguments as data, and a small walker in the script finds the command
// path of the words typed so far.

namespace plix::cli {
namespace {

// One flag in the form both scripts use. Long and Short keep their dashes, so they can be matched
// against a typed word as they are. Short is empty when there is no shorthand to offer, and the
// code that writes patterns tests for that first.
struct FlagInfo {
  std::string Long;
  std::string Short;
  std::string Usage;
  bool TakesValue = false;
  std::vector<std::string> Values;
};

// One command of the flattened tree. Path is the key the script functions look commands up by, and
// Cmd points into the tree without owning it, so the tree must outlive the list.
struct CommandInfo {
  Command* Cmd = nullptr;
  std::string Path;
  std::vector<FlagInfo> Flags;
};

std::vector<FlagInfo> visibleFlags(Command& command) {
  std::vector<FlagInfo> flags;
  bool hasHelp = false;
  bool shortH = false;
  for (Flag* flag : command.AllFlags()) {
    // Both notes are taken before hidden flags are skipped: a hidden "help" still prevents a
    // second --help entry, and a hidden flag with shorthand h still keeps -h from being offered
    // for help.
    hasHelp = hasHelp || flag->Name == "help";
    shortH = shortH || flag->Shorthand == "h";
    if (flag->Hidden) continue;
    // An inherited flag whose shorthand means one of this command's is completed by its name alone.
    bool ownsShorthand = !flag->Shorthand.empty() && command.LookupShorthand(flag->Shorthand) == flag;
    flags.push_back(
        {"--" + flag->Name, ownsShorthand ? "-" + flag->Shorthand : "", flag->Usage, !flag->IsBool, flag->Values});
  }
  // Every command accepts the help flag, added when the command runs.
  if (!hasHelp) flags.push_back({"--help", shortH ? "" : "-h", "help for " + command.Name(), false});
  // Sorting comes last so that an added --help lands in its alphabetical place.
  std::sort(flags.begin(), flags.end(), [](const FlagInfo& a, const FlagInfo& b) { return a.Long < b.Long; });
  return flags;
}

// Appends the command first and then each child's whole subtree, so a parent stands before its
// descendants. No visibility filter applies here; visibleChildren does that when names are offered
// or looked up.
void collect(Command& command, std::vector<CommandInfo>& commands) {
  commands.push_back({&command, command.CommandPath(), visibleFlags(command)});
  for (Command* child : command.SortedCommands()) collect(*child, commands);
}

// "help" is let in by its name, even where IsAvailable() says no.
std::vector<Command*> visibleChildren(Command& command) {
  std::vector<Command*> children;
  for (Command* child : command.SortedCommands())
    if (child->IsAvailable() || child->Name() == "help") children.push_back(child);
  return children;
}

// Single-quotes a word for the shell.
std::string shellQuote(const std::string& text) {
  // Inside single quotes the shell has no escape, so a quote in the text closes the string, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Turns the command name into a prefix that is valid in a shell function name: "my-app" gives
// "__my_app".
std::string functionName(const std::string& root) {
  std::string name;
  // The cast matters because std::isalnum is undefined for negative values, which a plain char can
  // hold for non-ASCII bytes.
  for (char c : root) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return "__" + name;
}

// The case arms shared by both shells: child lookup, value-taking flags and
// the values of flags that take one of a fixed set.
void writeWalkerData(std::string& script, const std::vector<CommandInfo>& commands, const std::string& prefix) {
  // The key is the path so far plus the next word. With no matching arm the function prints
  // nothing, which the walker reads as "not a sub-command" and keeps its path.
  script += prefix + "_child() {\n    case \"$1 $2\" in\n";
  for (const CommandInfo& info : commands) {
    for (Command* child : visibleChildren(*info.Cmd)) {
      // Name and aliases share one arm that prints the child's own path. For a child "group" with
      // alias "g" under "app", the arm is 'app group'|'app g') echo 'app group', so later lookups
      // need no alias in the path.
      std::vector<std::string> patterns{shellQuote(info.Path + " " + child->Name())};
      for (const auto& alias : child->Aliases) patterns.push_back(shellQuote(info.Path + " " + alias));
      script += "        " + Join(patterns, "|") + ") echo " + shellQuote(child->CommandPath()) + " ;;\n";
    }
  }
  script += "    esac\n}\n\n";

  // Answers through the exit status, 0 for yes and 1 for no, so the walker can use the call
  // directly as an if condition.
  script += prefix + "_takes_value() {\n    case \"$1 $2\" in\n";
  for (const CommandInfo& info : commands) {
    std::vector<std::string> patterns;
    for (const FlagInfo& flag : info.Flags) {
      // A boolean flag gets no pattern, so the walker does not skip the word after it and can
      // still take that word for a sub-command.
      if (!flag.TakesValue) continue;
      patterns.push_back(shellQuote(info.Path + " " + flag.Long));
      if (!flag.Short.empty()) patterns.push_back(shellQuote(info.Path + " " + flag.Short));
    }
    // An arm without a pattern would be a shell syntax error, so a command with no value-taking
    // flags writes none.
    if (!patterns.empty()) script += "        " + Join(patterns, "|") + ") return 0 ;;\n";
  }
  script += "    esac\n    return 1\n}\n\n";

  script += prefix + "_values() {\n    case \"$1 $2\" in\n";
  for (const CommandInfo& info : commands) {
    for (const FlagInfo& flag : info.Flags) {
      // Nothing is printed for a flag without fixed values; both scripts then fall back to the
      // shell's own completion or to file names.
      if (flag.Values.empty()) continue;
      std::vector<std::string> patterns{shellQuote(info.Path + " " + flag.Long)};
      if (!flag.Short.empty()) patterns.push_back(shellQuote(info.Path + " " + flag.Short));
      // The values travel as one space-separated line, which compgen -W splits in bash and read -A
      // splits in zsh.
      script += "        " + Join(patterns, "|") + ") echo " + shellQuote(Join(flag.Values, " ")) + " ;;\n";
    }
  }
  script += "    esac\n}\n\n";
}

// The body of the loop over the words before the cursor, for both shells:
// skips flags and their values and follows sub-command names to cmdpath;
// valueflag is the flag whose value comes next, dashed whether "--" ended
// the flags (the words after it are the command's own).
const char* const kWalkStep = R"SH(        if ((skip)); then
            skip=0
            continue
        fi
        case "$word" in
            --)
                dashed=1
                break
                ;;
            -*=*) continue ;;
            -*)
                if PREFIX_takes_value "$cmdpath" "$word"; then
                    skip=1
                    valueflag="$word"
                fi
                continue
                ;;
        esac
        next="$(PREFIX_child "$cmdpath" "$word" || :)"
        if [[ -n "$next" ]]; then cmdpath="$next"; fi
    done
)SH";

}  // namespace

// Writes the lookup functions first and then the completion function that calls them. Call it on
// the root command: the walk starts from Name(), while the lookup keys start from CommandPath(),
// and the two must be the same text.
void Command::GenBashCompletion(OutStream& out) {
  std::vector<CommandInfo> commands;
  collect(*this, commands);
  std::string prefix = functionName(Name());
  std::string script =
      "# bash completion for " + Name() + "\n# Load it with: source <(" + Name() + " complete bash)\n\n";
  writeWalkerData(script, commands, prefix);

  script += prefix + "_words() {\n    case \"$1\" in\n";
  for (const CommandInfo& info : commands) {
    std::vector<std::string> words;
    // "help" takes the names of the commands beside it.
    Command& source = info.Cmd->Name() == "help" && info.Cmd->Parent() ? *info.Cmd->Parent() : *info.Cmd;
    for (Command* child : visibleChildren(source)) {
      // Aliases are offered beside names, as plain words without descriptions.
      words.push_back(child->Name());
      words.insert(words.end(), child->Aliases.begin(), child->Aliases.end());
    }
    // Valid arguments come from the command itself, even when "help" borrowed its names from the
    // parent.
    words.insert(words.end(), info.Cmd->ValidArgs.begin(), info.Cmd->ValidArgs.end());
    if (!words.empty())
      script += "        " + shellQuote(info.Path) + ") echo " + shellQuote(Join(words, " ")) + " ;;\n";
  }
  script += "    esac\n}\n\n";

  script += prefix + "_flags() {\n    case \"$1\" in\n";
  for (const CommandInfo& info : commands) {
    std::vector<std::string> words;
    for (const FlagInfo& flag : info.Flags) {
      words.push_back(flag.Long);
      if (!flag.Short.empty()) words.push_back(flag.Short);
    }
    // No test for an empty list is needed, since echo '' is still a valid arm.
    script += "        " + shellQuote(info.Path) + ") echo " + shellQuote(Join(words, " ")) + " ;;\n";
  }
  script += "    esac\n}\n\n";

  // Word 0 is the program, so the walk starts at 1, and it stops before the word under the cursor.
  // If skip is still 1 afterwards, the last word was a flag waiting for its value: "app --output"
  // followed by the cursor keeps valueflag at --output. With "app --output x" the word x has reset
  // skip to 0, so the old valueflag is cleared. The "-o default" option lets readline complete
  // file names when COMPREPLY stays empty, which serves flags without fixed values and the words
  // after "--".
  script += prefix + R"SH(_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local cmdpath=)SH" +
            shellQuote(Name()) + R"SH( word next i skip=0 dashed=0 valueflag=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]}"
)SH" + kWalkStep +
            R"SH(    # After "--" the words are the command's own: leave them to the shell.
    if ((dashed)); then
        COMPREPLY=()
        return
    fi
    # The value of a flag, typed after "=" (bash splits the word there) or as
    # the next word: its fixed values, else whatever the shell completes.
    if [[ "$cur" == "=" ]]; then
        valueflag="${COMP_WORDS[COMP_CWORD - 1]}"
        cur=""
    elif [[ "${COMP_WORDS[COMP_CWORD - 1]}" == "=" ]]; then
        valueflag="${COMP_WORDS[COMP_CWORD - 2]}"
    elif ((!skip)); then
        valueflag=
    fi
    if [[ -n "$valueflag" ]]; then
        COMPREPLY=($(compgen -W "$(PREFIX_values "$cmdpath" "$valueflag" || :)" -- "$cur" || :))
        return 0
    fi
    local candidates
    if [[ "$cur" == -* ]]; then
        candidates="$(PREFIX_flags "$cmdpath" || :)"
    else
        candidates="$(PREFIX_words "$cmdpath" || :)"
    fi
    COMPREPLY=($(compgen -W "$candidates" -- "$cur" || :))
    return 0
}

complete -o default -F PREFIX_complete )SH" +
            Name() + "\n";
  // Spell the helper functions' names out.
  out.Write(Join(Split(script, "PREFIX"), prefix));
}

// Uses the same walker data as bash, but its lists fill an array named reply instead of being
// echoed, because descriptions contain spaces. The completion function declares reply local, and
// the helpers it calls see it through the shell's dynamic scoping.
void Command::GenZshCompletion(OutStream& out) {
  std::vector<CommandInfo> commands;
  collect(*this, commands);
  std::string prefix = functionName(Name());
  std::string fn = "_" + Name();
  // _describe splits an entry at the first unescaped colon, so colons in the name are escaped
  // while those in the text can stay: "a:b" with text "x" gives 'a\:b:x'.
  auto describe = [](const std::string& name, const std::string& text) {
    std::string escaped;
    for (char c : name) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
    return shellQuote(escaped + ":" + text);
  };

  // compinit looks for the #compdef tag on the first line of a file, so nothing may be written
  // before it.
  std::string script = "#compdef " + Name() + "\n# zsh completion for " + Name() + "\n# Load it with: source <(" +
                       Name() + " complete zsh)\n\n";
  writeWalkerData(script, commands, prefix);

  script += prefix + "_commands() {\n    case \"$1\" in\n";
  for (const CommandInfo& info : commands) {
    std::vector<std::string> entries;
    // Aliases are not listed, yet a typed alias is still followed through the child lookup.
    for (Command* child : visibleChildren(*info.Cmd)) entries.push_back(describe(child->Name(), child->Short));
    if (!entries.empty()) script += "        " + shellQuote(info.Path) + ") reply=(" + Join(entries, " ") + ") ;;\n";
  }
  // The default arm empties reply, so a command without an arm does not show entries left by an
  // earlier call.
  script += "        *) reply=() ;;\n    esac\n}\n\n";

  script += prefix + "_args() {\n    case \"$1\" in\n";
  for (const CommandInfo& info : commands) {
    std::vector<std::string> words;
    // Each argument is quoted on its own, so one with a space stays a single array element.
    for (const auto& arg : info.Cmd->ValidArgs) words.push_back(shellQuote(arg));
    if (!words.empty()) script += "        " + shellQuote(info.Path) + ") reply=(" + Join(words, " ") + ") ;;\n";
  }
  script += "        *) reply=() ;;\n    esac\n}\n\n";

  script += prefix + "_flags() {\n    case \"$1\" in\n";
  for (const CommandInfo& info : commands) {
    std::vector<std::string> entries;
    for (const FlagInfo& flag : info.Flags) {
      entries.push_back(describe(flag.Long, flag.Usage));
      if (!flag.Short.empty()) entries.push_back(describe(flag.Short, flag.Usage));
    }
    script += "        " + shellQuote(info.Path) + ") reply=(" + Join(entries, " ") + ") ;;\n";
  }
  script += "        *) reply=() ;;\n    esac\n}\n\n";

  // In zsh words[1] is the program, so the walk starts at 2. "--flag=value" is one word here, and
  // compset -P moves the match past the "=" so that candidates compare with the value alone. The
  // read at the end of the pipe sets reply in the current shell, as zsh runs the last part of a
  // pipeline there. At the bottom, funcstack tells whether the file was autoloaded as the function
  // itself, which then runs at once, or was sourced, which registers it with compdef.
  script += fn + R"SH(() {
    local cmdpath=)SH" +
            shellQuote(Name()) + R"SH( word next i skip=0 dashed=0 valueflag=
    local -a reply
    for ((i = 2; i < CURRENT; i++)); do
        word="${words[i]}"
)SH" + kWalkStep +
            R"SH(    # After "--" the words are the command's own.
    if ((dashed)); then
        _files
        return
    fi
    # The value of a flag, typed after "=" or as the next word: its fixed
    # values, else file names.
    if [[ "${words[CURRENT]}" == -*=* ]]; then
        valueflag="${words[CURRENT]%%=*}"
        compset -P '*='
    elif ((!skip)); then
        valueflag=
    fi
    if [[ -n "$valueflag" ]]; then
        reply=()
        PREFIX_values "$cmdpath" "$valueflag" | read -rA reply
        if ((${#reply})); then
            compadd -a reply
        else
            _files
        fi
        return
    fi
    if [[ "${words[CURRENT]}" == -* ]]; then
        PREFIX_flags "$cmdpath"
        _describe -t flags 'flag' reply
        return
    fi
    PREFIX_commands "$cmdpath"
    local -a subcommands
    subcommands=("${reply[@]}")
    PREFIX_args "$cmdpath"
    local -a arguments
    arguments=("${reply[@]}")
    local ret=1
    if ((${#subcommands})); then
        _describe -t commands 'command' subcommands && ret=0
    fi
    if ((${#arguments})); then
        compadd -a arguments && ret=0
    fi
    return ret
}

if [[ "${funcstack[1]}" == ")SH" +
            fn + R"SH(" ]]; then
    )SH" + fn +
            R"SH( "$@"
else
    compdef )SH" +
            fn + " " + Name() + R"SH(
fi
)SH";
  // Split and Join together replace each PREFIX, including those in the shared walker text.
  out.Write(Join(Split(script, "PREFIX"), prefix));
}

}  // namespace plix::cli

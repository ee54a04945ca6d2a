/*
 * Binds command-line flags to fields that the caller owns. Registering a flag writes its default
 * to the target at once and keeps a text form of it for help; Set later stores the given value
 * through the same pointer, so the target must outlive the flag's use. Help reads the same
 * records: FlagUsages lays out lines from what DescribeFlag returns.
 */
#include "cli/flags.h"

#include <algorithm>

#include "base/text.h"

namespace plix::cli {
namespace {

// Accepts these exact spellings, so "yes" or "tRUE" gives nullopt, which lets the caller tell a
// malformed value from false.
std::optional<bool> parseBool(const std::string& value) {
  static const char* kTruths[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* kFalsehoods[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* text : kTruths)
    if (value == text) return true;
  for (const char* text : kFalsehoods)
    if (value == text) return false;
  return std::nullopt;
}

std::string displayName(const Flag& flag) {
  if (flag.Shorthand.empty()) return "--" + flag.Name;
  return "-" + flag.Shorthand + ", --" + flag.Name;
}

}  // namespace

// A malformed boolean returns before the target or Changed is touched, so a failed call leaves the
// flag as it was.
Status Flag::Set(const std::string& value) {
  if (IsBool) {
    auto parsed = parseBool(value);
    if (!parsed) {
      return Fail("invalid argument " + Quote(value) + " for " + Quote(displayName(*this)) +
                  " flag: not a boolean value");
    }
    *BoolTarget = *parsed;
  } else if (ArrayTarget) {
    // The first value given replaces the default; later ones append.
    if (!Changed) ArrayTarget->clear();
    ArrayTarget->push_back(value);
  } else {
    *TextTarget = value;
  }
  // Must follow the array branch, which reads Changed to recognise the first value: with default
  // {a}, setting b and then c leaves {b, c}.
  Changed = true;
  return {};
}

// Flags live on the heap, so the returned reference stays valid when the vector grows.
Flag& FlagSet::add(std::unique_ptr<Flag> flag) {
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::String(std::string* target, std::string_view name, std::string_view shorthand, std::string_view def,
                      std::string_view usage) {
  *target = def;
  auto flag = std::make_unique<Flag>();
  flag->Name = name;
  flag->Shorthand = shorthand;
  flag->Usage = usage;
  flag->DefValue = def;
  flag->TextTarget = target;
  return add(std::move(flag));
}

Flag& FlagSet::Bool(bool* target, std::string_view name, std::string_view shorthand, bool def, std::string_view usage) {
  *target = def;
  auto flag = std::make_unique<Flag>();
  flag->Name = name;
  flag->Shorthand = shorthand;
  flag->Usage = usage;
  flag->DefValue = def ? "true" : "false";
  flag->IsBool = true;
  flag->BoolTarget = target;
  return add(std::move(flag));
}

Flag& FlagSet::StringArray(std::vector<std::string>* target, std::string_view name, std::string_view shorthand,
                           const std::vector<std::string>& def, std::string_view usage) {
  *target = def;
  auto flag = std::make_unique<Flag>();
  flag->Name = name;
  flag->Shorthand = shorthand;
  flag->Usage = usage;
  // This text form is what DescribeFlag compares with "[]" to detect an empty default.
  flag->DefValue = "[" + Join(def, ",") + "]";
  flag->ArrayTarget = target;
  return add(std::move(flag));
}

void FlagSet::MarkHidden(const std::string& name) {
  if (Flag* flag = Lookup(name)) flag->Hidden = true;
}

Flag* FlagSet::Lookup(const std::string& name) {
  for (auto& flag : flags_)
    if (flag->Name == name) return flag.get();
  return nullptr;
}

Flag* FlagSet::LookupShorthand(const std::string& shorthand) {
  // Flags without a shorthand store an empty one, so an empty search would otherwise match the
  // first of them.
  if (shorthand.empty()) return nullptr;
  for (auto& flag : flags_)
    if (flag->Shorthand == shorthand) return flag.get();
  return nullptr;
}

FlagUsage DescribeFlag(const Flag& flag) {
  std::string usage = flag.Usage;
  // A word in backquotes names the flag's value; otherwise its type does.
  std::string varname = flag.IsBool ? "" : flag.ArrayTarget ? "stringArray" : "string";
  // "write to `file` now" gives the value name "file" and the text "write to file now". A lone
  // backquote changes nothing.
  auto open = usage.find('`');
  if (open != std::string::npos) {
    auto close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      varname = usage.substr(open + 1, close - open - 1);
      usage = usage.substr(0, open) + varname + usage.substr(close + 1);
    }
  }
  // Defaults that say nothing are left out: false, an empty list and an empty text.
  if (flag.IsBool) {
    if (flag.DefValue != "false") usage += " (default " + flag.DefValue + ")";
  } else if (flag.ArrayTarget) {
    if (flag.DefValue != "[]") usage += " (default " + flag.DefValue + ")";
  } else if (!flag.DefValue.empty()) {
    usage += " (default " + Quote(flag.DefValue) + ")";
  }
  return {varname, usage};
}

// Works in two passes, because the column of the help texts is known once the widest head has been
// measured.
std::string FlagUsages(const std::vector<const Flag*>& flags) {
  std::vector<const Flag*> sorted;
  for (const Flag* flag : flags)
    if (!flag->Hidden) sorted.push_back(flag);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->Name < b->Name; });

  struct Line {
    std::string head;
    std::string usage;
  };
  std::vector<Line> lines;
  size_t width = 0;
  for (const Flag* flag : sorted) {
    FlagUsage usage = DescribeFlag(*flag);
    // The six spaces stand in for "  -r, ", so long names line up with or without a shorthand.
    std::string head =
        flag->Shorthand.empty() ? "      --" + flag->Name : "  -" + flag->Shorthand + ", --" + flag->Name;
    if (!usage.ValueName.empty()) head += " " + usage.ValueName;
    width = std::max(width, head.size());
    lines.push_back({head, usage.Text});
  }
  std::string text;
  for (const Line& line : lines) {
    // The widest head gets three spaces. With a width of 25, a head of 11 characters gets 25 - 11
    // + 3 = 17.
    text += line.head + std::string(width - line.head.size() + 3, ' ') + line.usage + "\n";
  }
  return text;
}

}  // namespace plix::cli

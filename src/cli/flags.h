#pragma once

// Flags bound to fields of an option record, and their parsing.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace plix::cli {

/// One text or boolean flag bound to a field of an option record.
struct Flag {
  std::string Name;
  std::string Shorthand;
  std::string Usage;
  std::string DefValue;
  bool IsBool = false;
  bool Hidden = false;
  bool Changed = false;
  std::string* TextTarget = nullptr;
  bool* BoolTarget = nullptr;
  std::vector<std::string>* ArrayTarget = nullptr;
  /// The values a text flag takes when they are a fixed set; completion
  /// offers them (checking a value stays the command's work).
  std::vector<std::string> Values;

  /// Stores a value given on the command line.
  Status Set(const std::string& value);
};

/// An ordered set of flags (the help lists them sorted by name).
class FlagSet {
 public:
  /// Binds target to a text flag and sets it to def.
  Flag& String(std::string* target, std::string_view name, std::string_view shorthand, std::string_view def,
               std::string_view usage);
  /// Binds target to a boolean flag and sets it to def.
  Flag& Bool(bool* target, std::string_view name, std::string_view shorthand, bool def, std::string_view usage);
  /// Binds target to a repeatable text flag: every use appends a value.
  Flag& StringArray(std::vector<std::string>* target, std::string_view name, std::string_view shorthand,
                    const std::vector<std::string>& def, std::string_view usage);
  /// Keeps a flag out of help and completion.
  void MarkHidden(const std::string& name);

  Flag* Lookup(const std::string& name);
  Flag* LookupShorthand(const std::string& shorthand);
  const std::vector<std::unique_ptr<Flag>>& All() const { return flags_; }
  bool Empty() const { return flags_.empty(); }

 private:
  Flag& add(std::unique_ptr<Flag> flag);
  std::vector<std::unique_ptr<Flag>> flags_;
};

/// How help shows one flag: the name of its value ("" for a boolean) and its
/// help text with the default appended.
struct FlagUsage {
  std::string ValueName;
  std::string Text;
};
FlagUsage DescribeFlag(const Flag& flag);

/// The usage lines of flags in the layout users know from GNU-style tools:
/// "  -r, --repository string   Help text (default ".")".
std::string FlagUsages(const std::vector<const Flag*>& flags);

}  // namespace plix::cli

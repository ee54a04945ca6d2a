#pragma once

// The round trip a rewrite relies on, as one check for tests and the fuzzer.

#include <string>
#include <string_view>

#include "awsfiles/ini.h"
#include "base/text.h"

namespace plix::awsfiles {

/// What does not read back as it was read, or "" when everything does (and
/// for text that does not parse). Checked: the document read from text,
/// written and read again, is the same document and is written the same
/// way; each of its names and values, set afresh, is either refused with an
/// error naming the key or written as it is (unquoted, as the AWS tools read
/// it) and reads back as itself.
inline std::string RoundTripMismatch(std::string_view text) {
  auto first = IniFile::Parse(text);
  if (!first) return {};
  auto written = first->String();
  auto second = IniFile::Parse(written);
  if (!second) return "the rewrite does not parse: " + second.error().Text();
  if (!(*second == *first)) return "the rewrite reads as another document";
  if (second->String() != written) return "the rewrite is written differently";

  auto readsBack = [](const std::string& name, const std::string& value) {
    IniFile fresh;
    auto set = fresh.Section("s").Set(name, value);
    if (!set) return set.error().Text().find(Quote(name)) != std::string::npos;
    auto written = fresh.String();
    if (written != "[s]\n" + name + " = " + value + "\n\n") return false;
    auto again = IniFile::Parse(written);
    if (!again || !again->Find("s")) return false;
    const auto* key = again->Find("s")->Find(name);
    return key && key->Value == value && again->Find("s")->Keys.size() == 1;
  };
  std::vector<const IniSection*> sections{&first->Unnamed()};
  for (const auto& name : first->SectionNames()) sections.push_back(first->Find(name));
  for (const auto* section : sections) {
    for (const auto& key : section->Keys) {
      if (!readsBack("k", key.Value)) return "the value of " + key.Name + " does not read back when set";
      if (!readsBack(key.Name, "v")) return "the name " + key.Name + " does not read back when set";
    }
  }
  return {};
}

}  // namespace plix::awsfiles

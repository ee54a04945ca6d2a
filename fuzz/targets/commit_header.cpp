// Property: a header the commit command writes reads back as written exactly when its scope passes the scope rule.
// The input holds a type, a scope and a description separated by NUL bytes; a
// type that reads back and a description as the command keeps it (one line,
// trimmed, not empty) are tried, alone and as the first line of a message.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "conventions/commit.h"
#include "property.h"
#include "release/parser.h"

using plix::fuzz::Require;

namespace {

// The next NUL-separated piece of input.
std::string_view piece(std::string_view& input) {
  size_t end = input.find('\0');
  std::string_view result = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string type(piece(input));
  std::string scope(piece(input));
  std::string description(piece(input));
  if (type.empty()) type = "feat";
  if (description.empty()) description = "add a thing";
  if (!plix::conventions::CheckType(type)) return 0;
  if (description != plix::TrimSpace(description) || description.find('\n') != std::string::npos) return 0;
  if (description.empty()) return 0;

  const bool valid = plix::conventions::CheckScope(scope).has_value();
  for (const std::string bang : {"", "!"}) {
    const std::string header = type + (scope.empty() ? "" : "(" + scope + ")") + bang + ": " + description;
    plix::release::HeaderParts parts;
    const bool readsBack = plix::release::readHeader(header, parts) && parts.Type == type && parts.Scope == scope &&
                           parts.Breaking == bang && parts.Description == description;
    Require(readsBack == valid, "a header reads back exactly when its scope passes the scope rule");
    if (!valid) continue;
    const std::string message = header + "\n\nbody\n\nBREAKING-CHANGE: note";
    plix::release::MessageSummary summary = plix::release::summarizeMessage(message);
    Require(summary.Matches && summary.Type == type && summary.Scope == scope && summary.Description == description &&
                summary.Breaking,
            "a message's first line reads as the header alone");
  }
  return 0;
}

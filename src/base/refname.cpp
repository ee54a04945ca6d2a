#include "base/refname.h"

#include <fmt/format.h>

#include <string>

#include "base/text.h"

namespace plix {

Status CheckRefName(std::string_view name) {
  if (name.empty()) return Fail("an empty name");
  if (name == "@") return Fail("\"@\" alone is not a name");
  if (name.front() == '/' || name.back() == '/') return Fail("it begins or ends with \"/\"");
  if (name.back() == '.') return Fail("it ends with \".\"");
  if (name.find("..") != std::string_view::npos) return Fail("it holds \"..\"");
  if (name.find("//") != std::string_view::npos) return Fail("it holds \"//\"");
  if (name.find("@{") != std::string_view::npos) return Fail("it holds \"@{\"");
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Fail("it holds a control character");
    if (std::string_view(" ~^:?*[\\").find(c) != std::string_view::npos) {
      return Fail(fmt::format("it holds {}", Quote(std::string(1, c))));
    }
  }
  for (const std::string& part : Split(name, "/")) {
    if (part.starts_with('.')) return Fail("a part begins with \".\"");
    if (part.ends_with(".lock")) return Fail("a part ends with \".lock\"");
  }
  return {};
}

Status CheckTagPrefix(std::string_view prefix) {
  auto fail = [&](const std::string& why) {
    return Fail(fmt::format("invalid tag prefix {}: {}", Quote(prefix), why));
  };
  if (prefix.starts_with('-')) return fail("it begins with \"-\", which git would take for an option");
  if (auto valid = CheckRefName("refs/tags/" + std::string(prefix) + "v1.0.0"); !valid) {
    return fail(valid.error().Text() + " (git's rules for tag names)");
  }
  return {};
}

}  // namespace plix

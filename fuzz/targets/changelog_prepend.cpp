// Property: prepending keeps the title and every other release byte for byte, and again changes nothing.
// The input: the existing changelog, a NUL, then the new section's version line and body.
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/release/changelog_file.h"
#include "property.h"

using plix::cmd::release::PrependSections;
using plix::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input: the existing changelog, a NUL, the version and the body of the new section.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  std::string_view existing = input.substr(0, split), rest = input.substr(split + 1);
  size_t lineEnd = rest.find('\n');
  std::string_view version = rest.substr(0, lineEnd);
  if (version.find(" [") != std::string_view::npos || version.find('\r') != std::string_view::npos) return 0;
  std::string section = "## " + std::string(version) + " [2024-01-02]\n";
  if (lineEnd != std::string_view::npos) section += rest.substr(lineEnd + 1);
  if (!section.ends_with('\n')) section += '\n';

  std::string once = PrependSections(existing, section);
  Require(PrependSections(once, section) == once, "prepending the same section again changes nothing");
  Require(once.find(section) != std::string::npos, "the section is there whole");
  // The title block: everything before the first release heading.
  size_t title = existing.starts_with("## ") ? 0 : existing.find("\n## ");
  title = title == std::string_view::npos ? existing.size() : title == 0 ? 0 : title + 1;
  Require(once.starts_with(existing.substr(0, title)), "the title block stays on top");
  // Every release of another version stays as it was.
  std::string key = "## " + std::string(version);
  for (size_t start = title; start < existing.size();) {
    size_t next = existing.find("\n## ", start);
    size_t end = next == std::string_view::npos ? existing.size() : next + 1;
    std::string_view release = existing.substr(start, end - start);
    std::string_view heading = release.substr(0, release.find('\n'));
    heading = heading.substr(0, heading.find(" ["));
    if (heading != key && section.find("\n" + std::string(heading) + " [") == std::string::npos &&
        section.find("\n" + std::string(heading) + "\n") == std::string::npos) {
      Require(once.find(release) != std::string::npos, "another release is kept byte for byte");
    }
    start = end;
  }
  return 0;
}

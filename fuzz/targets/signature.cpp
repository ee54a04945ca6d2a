// Property: a written signature reads back as its parts; any line reads as trimmed parts of itself.
// The input is a line as it is; its first ten bytes also give a time and a zone for the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "property.h"
#include "release/git.h"

using plix::fuzz::Require;
using plix::release::git::ParseSignature;

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

bool within(std::string_view part, std::string_view line) {
  return part.empty() || (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

bool trimmedText(std::string_view part) {
  return part.empty() ||
         (kSpace.find(part.front()) == std::string_view::npos && kSpace.find(part.back()) == std::string_view::npos);
}

// A name or an e-mail as git writes them: no angle brackets or line breaks, trimmed.
std::string clean(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '<' || c == '>' || c == '\n' || c == '\0' ? '_' : c;
  size_t start = out.find_first_not_of(kSpace);
  if (start == std::string::npos) return "";
  return out.substr(start, out.find_last_not_of(kSpace) - start + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto any = ParseSignature(line);
  Require(within(any.Name, line) && within(any.Email, line), "the parts are read from the line");
  Require(trimmedText(any.Name) && trimmedText(any.Email), "the parts are trimmed");
  Require(std::abs(any.When.OffsetMinutes) <= 14 * 60 + 59, "the zone is within 14:59 of UTC");

  if (size < 10) return 0;
  int64_t seconds = 0;
  std::memcpy(&seconds, data, 8);
  int minutes = ((data[8] << 8) | data[9]) % (2 * (14 * 60 + 59) + 1) - (14 * 60 + 59);
  std::string_view rest = line.substr(10);
  size_t at = rest.find('@');
  std::string name = clean(rest.substr(0, at)), email = at == std::string_view::npos ? "" : clean(rest.substr(at));
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                std::abs(minutes) % 60);
  std::string written = name + " <" + email + "> " + std::to_string(seconds) + " " + zone;
  auto read = ParseSignature(written);
  Require(read.Name == name && read.Email == email, "the name and the e-mail read back");
  Require(read.When.Seconds == seconds && read.When.OffsetMinutes == minutes, "the time and the zone read back");
  return 0;
}

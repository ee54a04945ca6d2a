/*
 * Turns version text into numbers and identifiers, ranks versions and writes them back as text.
 * ParseTolerant tidies a tag name and hands it to Parse, which cuts the text into views and checks
 * each piece before storing it. The first bad piece ends the parse with a message naming it.
 * Compare works on the parsed fields, not on the text, and the functions share no state between
 * calls.
 */
#include "conventions/semver.h"

#include <fmt/format.h>

#include <charconv>

#include "base/ascii.h"
#include "base/text.h"

namespace plix::conventions {
namespace {

bool isAlphanumeric(char c) { return IsASCIIDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// Empty text passes too. NewPRVersion rejects it beforehand, while for version numbers parseNumber
// reports it as invalid syntax.
bool onlyDigits(std::string_view text) {
  for (char c : text) {
    if (!IsASCIIDigit(c)) return false;
  }
  return true;
}

bool onlyAlphanumerics(std::string_view text) {
  for (char c : text) {
    if (!isAlphanumeric(c)) return false;
  }
  return true;
}

// A lone "0" is a proper number; "00" and "01" are not.
bool hasLeadingZeroes(std::string_view text) { return text.size() > 1 && text[0] == '0'; }

// Digits only have been checked by the caller; what is left is an empty text
// or a number beyond 64 bits.
Result<uint64_t> parseNumber(std::string_view digits) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range)
    return Fail(fmt::format("parsing {}: value out of range", Quote(digits)));
  // from_chars stops at the first character it can't use without calling that an error, so the end
  // position must be compared as well.
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return Fail(fmt::format("parsing {}: invalid syntax", Quote(digits)));
  }
  return value;
}

// Major, minor and patch numbers share their rules; name goes into the messages.
Result<uint64_t> parseVersionNumber(std::string_view text, std::string_view name) {
  if (!onlyDigits(text)) return Fail(fmt::format("Invalid character(s) found in {} number {}", name, Quote(text)));
  if (hasLeadingZeroes(text)) {
    std::string capitalised(name);
    // The shift works only for a name that starts with a lower-case ASCII letter, as "major",
    // "minor" and "patch" do.
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
    return Fail(fmt::format("{} number must not contain leading zeroes {}", capitalised, Quote(text)));
  }
  return parseNumber(text);
}

// Compares instead of subtracting, because an unsigned difference such as 1 - 2 would wrap to a
// huge positive number.
int compareNumbers(uint64_t a, uint64_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

// Gives one part more than there are dots, empty parts included: "a..b" yields "a", "" and "b",
// and an empty text yields one empty part. Parse relies on this to reject "1.2.3-" and "1.2.3+".
// The views point into text and must not outlive it.
std::vector<std::string_view> splitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

int PRVersion::Compare(const PRVersion& other) const {
  if (IsNum && other.IsNum) return compareNumbers(VersionNum, other.VersionNum);
  if (IsNum) return -1;
  if (other.IsNum) return 1;
  int order = VersionStr.compare(other.VersionStr);
  // string::compare may return any positive or negative number, but LT and GT test for exactly -1
  // and 1.
  return order == 0 ? 0 : (order > 0 ? 1 : -1);
}

std::string PRVersion::String() const { return IsNum ? std::to_string(VersionNum) : VersionStr; }

int Version::Compare(const Version& other) const {
  if (int order = compareNumbers(Major, other.Major)) return order;
  if (int order = compareNumbers(Minor, other.Minor)) return order;
  if (int order = compareNumbers(Patch, other.Patch)) return order;
  // A release ranks above its pre-releases.
  if (Pre.empty() || other.Pre.empty()) return Pre.empty() == other.Pre.empty() ? 0 : (Pre.empty() ? 1 : -1);
  // The first differing pair decides. When all shared identifiers are equal the longer list wins,
  // so alpha ranks below alpha.1.
  size_t common = std::min(Pre.size(), other.Pre.size());
  for (size_t i = 0; i < common; ++i) {
    if (int order = Pre[i].Compare(other.Pre[i])) return order;
  }
  return compareNumbers(Pre.size(), other.Pre.size());
}

bool Version::Empty() const { return Compare(Version{}) == 0; }

std::string Version::String() const {
  std::string text = fmt::format("{}.{}.{}", Major, Minor, Patch);
  for (size_t i = 0; i < Pre.size(); ++i) {
    text += i == 0 ? '-' : '.';
    text += Pre[i].String();
  }
  for (size_t i = 0; i < Build.size(); ++i) {
    text += i == 0 ? '+' : '.';
    text += Build[i];
  }
  return text;
}

Result<PRVersion> NewPRVersion(std::string_view text) {
  if (text.empty()) return Fail("Prerelease is empty");
  PRVersion identifier;
  // Digits are tested first because they would pass the alphanumeric test as well. Leading zeroes
  // are refused for numbers only: "01" fails, "0A" is a text.
  if (onlyDigits(text)) {
    if (hasLeadingZeroes(text)) {
      return Fail(fmt::format("Numeric PreRelease version must not contain leading zeroes {}", Quote(text)));
    }
    PLIX_TRY(number, parseNumber(text));
    identifier.VersionNum = number;
    identifier.IsNum = true;
  } else if (onlyAlphanumerics(text)) {
    identifier.VersionStr = std::string(text);
  } else {
    return Fail(fmt::format("Invalid character(s) found in prerelease {}", Quote(text)));
  }
  return identifier;
}

Result<Version> Parse(std::string_view text) {
  if (text.empty()) return Fail("Version string empty");
  size_t firstDot = text.find('.');
  size_t secondDot = firstDot == std::string_view::npos ? firstDot : text.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos) return Fail("No Major.Minor.Patch elements found");

  Version version;
  PLIX_TRY(major, parseVersionNumber(text.substr(0, firstDot), "major"));
  PLIX_TRY(minor, parseVersionNumber(text.substr(firstDot + 1, secondDot - firstDot - 1), "minor"));
  version.Major = major;
  version.Minor = minor;

  std::string_view patch = text.substr(secondDot + 1);
  std::vector<std::string_view> build, prerelease;
  // The "+" is cut off before the "-" is looked for, since build metadata may itself contain "-".
  // In "1.0.0+1-rc" the other order would take "rc" for a pre-release.
  if (size_t plus = patch.find('+'); plus != std::string_view::npos) {
    build = splitDots(patch.substr(plus + 1));
    patch = patch.substr(0, plus);
  }
  // Only the first "-" separates; later ones belong to the identifiers, so "3----RC" gives patch 3
  // and pre-release "---RC".
  if (size_t minus = patch.find('-'); minus != std::string_view::npos) {
    prerelease = splitDots(patch.substr(minus + 1));
    patch = patch.substr(0, minus);
  }
  PLIX_TRY(patchNumber, parseVersionNumber(patch, "patch"));
  version.Patch = patchNumber;

  for (std::string_view part : prerelease) {
    PLIX_TRY(identifier, NewPRVersion(part));
    version.Pre.push_back(std::move(identifier));
  }
  for (std::string_view part : build) {
    if (part.empty()) return Fail("Build meta data is empty");
    // A second "+" ends up inside a build part and fails here: "9.8.7+meta+meta" leaves
    // "meta+meta".
    if (!onlyAlphanumerics(part)) {
      return Fail(fmt::format("Invalid character(s) found in build meta data {}", Quote(part)));
    }
    version.Build.emplace_back(part);
  }
  return version;
}

Result<Version> ParseTolerant(std::string_view text) {
  text = TrimSpace(text);
  if (text.starts_with('v')) text.remove_prefix(1);
  // At most three parts: the last keeps any further dots.
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  while (parts.size() < 2) {
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    parts.push_back(rest.substr(0, dot));
    rest = rest.substr(dot + 1);
  }
  parts.push_back(rest);
  if (parts.size() == 3) return Parse(text);
  // Without this test "1.2-rc" would be padded to "1.2-rc.0" and blamed on its minor number. Only
  // the last part is looked at; "1-rc.1" gets past, becomes "1-rc.1.0" and is refused by Parse for
  // its major number.
  if (parts.back().find_first_of("+-") != std::string_view::npos) {
    return Fail("Short version cannot contain PreRelease/Build meta data");
  }
  std::string padded(text);
  // "3" gets ".0.0" and "1.2" gets ".0". An empty tag becomes ".0.0" and fails on its empty major
  // number.
  for (size_t i = parts.size(); i < 3; ++i) padded += ".0";
  return Parse(padded);
}

}  // namespace plix::conventions

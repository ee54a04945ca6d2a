#pragma once

// Semantic versions: parsing (strict and tolerant) and ordering.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace plix::conventions {

/// One pre-release identifier: a number, or a text of letters, digits and "-".
struct PRVersion {
  std::string VersionStr;
  uint64_t VersionNum = 0;
  bool IsNum = false;

  /// -1, 0 or 1; a numeric identifier ranks below an alphanumeric one.
  int Compare(const PRVersion& other) const;
  std::string String() const;
  bool operator==(const PRVersion&) const = default;
};

/// A Semantic Versioning 2.0.0 version.
struct Version {
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Patch = 0;
  std::vector<PRVersion> Pre;
  std::vector<std::string> Build;

  /// -1, 0 or 1 by Semantic Versioning precedence (build metadata ignored).
  int Compare(const Version& other) const;
  bool EQ(const Version& other) const { return Compare(other) == 0; }
  bool Equals(const Version& other) const { return Compare(other) == 0; }
  bool NE(const Version& other) const { return Compare(other) != 0; }
  bool GT(const Version& other) const { return Compare(other) == 1; }
  bool GTE(const Version& other) const { return Compare(other) >= 0; }
  bool GE(const Version& other) const { return Compare(other) >= 0; }
  bool LT(const Version& other) const { return Compare(other) == -1; }
  bool LTE(const Version& other) const { return Compare(other) <= 0; }
  bool LE(const Version& other) const { return Compare(other) <= 0; }
  /// True when the version has the precedence of 0.0.0.
  bool Empty() const;
  /// "1.2.3-rc.1+build.7", without a "v".
  std::string String() const;
};

/// Parses text as Semantic Versioning 2.0.0, strictly.
Result<Version> Parse(std::string_view text);

/// Parses a tag name: trims white space, drops one leading "v" and fills a
/// missing minor or patch number with 0 before the strict parse.
Result<Version> ParseTolerant(std::string_view text);

/// A pre-release identifier from text: numeric when it is all digits.
Result<PRVersion> NewPRVersion(std::string_view text);

}  // namespace plix::conventions

#pragma once

// Glob patterns over slash-separated paths: matching, and finding the paths
// they match on disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace plix::analysis {

/// A glob pattern over slash-separated paths. `*` stands for any run of
/// characters within a segment, `?` for one character, `[...]` for one
/// character of a set (`[!...]` or `[^...]` for one outside it, `a-z` for a
/// range), `{a,b}` for any one of the comma-separated alternatives, a
/// backslash escapes the next character, and `**` as a whole segment stands
/// for any number of segments, none included. Names that begin with "." are
/// not treated apart.
class Pattern {
 public:
  /// Fails with "syntax error in pattern ..." when the pattern is malformed.
  static Result<Pattern> Compile(std::string_view text);

  /// Whether the whole path matches, segment by segment.
  bool Match(std::string_view path) const;
  const std::string& Text() const { return text_; }

  struct Segment {
    enum Kind : uint8_t { Literal, Wild, Globstar };
    Kind kind = Literal;
    std::string text;  // unescaped for Literal, the raw segment pattern for Wild
  };
  /// One alternative of the pattern once its braces are expanded. An
  /// absolute pattern's first segment is the empty Literal before the "/".
  using Alternative = std::vector<Segment>;
  const std::vector<Alternative>& Alternatives() const { return alternatives_; }

 private:
  std::string text_;
  std::vector<Alternative> alternatives_;
};

/// text with a backslash before every character patterns give a meaning, so
/// that the pattern matches text itself (a folder name joined into patterns).
std::string EscapePattern(std::string_view text);

/// A pattern that matches what pattern matches, letter case aside: every
/// ASCII letter outside a class becomes a class of its two cases ("a" turns
/// into "[Aa]"). File names compared this way agree on case-sensitive and
/// case-insensitive file systems alike.
std::string AnyCase(std::string_view pattern);

/// Matches path against pattern.
Result<bool> Match(std::string_view pattern, std::string_view path);

/// Every existing path, directories as well as files, that pattern matches.
/// A relative pattern is taken from the current directory. Directories are
/// listed in byte order and a directory's own match comes before its
/// contents. `**` does not descend through symbolic links to directories,
/// which keeps link cycles finite; other segments follow them.
Result<std::vector<std::string>> Glob(std::string_view pattern);

/// Globs several patterns in one walk of the file system and leaves out each
/// path that some exclude pattern matches. Returns one list per include
/// pattern, each exactly what Glob of that pattern would give minus the
/// excluded paths, in the same order. A directory whose every path is
/// excluded is not read.
Result<std::vector<std::vector<std::string>>> GlobAll(const std::vector<std::string>& includes,
                                                      const std::vector<std::string>& excludes);

}  // namespace plix::analysis

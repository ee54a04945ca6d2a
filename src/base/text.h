#pragma once

// Text helpers: help-text layout, quoting, trimming, splitting, case and UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace plix {

/// Removes the common indentation of a text written indented in the source
/// and trims it; relative indentation is kept.
std::string LongText(std::string_view text);

/// Trims every line of an example block and indents it by exactly two spaces.
std::string Examples(std::string_view text);

/// A text in double quotes with backslash escapes (the "%q" form).
std::string Quote(std::string_view text);

/// The text with control characters and bytes that are not UTF-8 written as
/// backslash escapes (as in Quote), so it can't move the cursor or change the
/// terminal; everything else, quotes and backslashes included, is kept.
std::string EscapeControls(std::string_view text);

/// Trims Unicode white space at both ends.
std::string_view TrimSpace(std::string_view text);

/// Splits at every occurrence of sep (an empty text gives one empty part).
std::vector<std::string> Split(std::string_view text, std::string_view sep);

std::string Join(const std::vector<std::string>& parts, std::string_view sep);

/// How PercentEncode writes a text into a URL.
struct PercentEncoding {
  std::string_view Keep;     // kept as they are beside the unreserved A-Z a-z 0-9 - . _ ~
  bool SpaceAsPlus = false;  // a space becomes '+', as in form and query values
};

/// The text with every other byte written as %XX (upper-case hex digits).
std::string PercentEncode(std::string_view text, const PercentEncoding& encoding = {});

/// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

/// Decodes the UTF-8 code point at pos and sets length to its size in bytes.
/// A byte that starts no valid sequence decodes as U+FFFD of length 1.
char32_t DecodeRune(std::string_view text, size_t pos, size_t& length);

}  // namespace plix

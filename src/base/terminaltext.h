#pragma once

// Text of many lines from a repository (commit messages, tag and file names),
// made safe to print on a terminal.

#include <string>
#include <string_view>

namespace plix {

/// The text with its control characters escaped as EscapeControls escapes
/// them (ESC, a lone carriage return, C1 characters, bytes that are not
/// UTF-8), so that it cannot move the cursor, clear the screen or set the
/// window's title; line feeds, tabs and the carriage return of a CRLF line
/// end stay as they are, and so does the layout of the lines.
std::string EscapeForTerminal(std::string_view text);

}  // namespace plix

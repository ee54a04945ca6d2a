#include "base/terminaltext.h"

#include "base/text.h"

namespace plix {

std::string EscapeForTerminal(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // Line feeds, tabs and a CRLF's CR are kept; each piece between them is
    // escaped whole, and none of them can sit inside a UTF-8 sequence.
    size_t kept = text[at] == '\n' || text[at] == '\t'                               ? 1
                  : text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2
                                                                                     : 0;
    if (kept == 0) continue;
    escaped += EscapeControls(text.substr(start, at - start));
    escaped += text.substr(at, kept);
    at += kept - 1;
    start = at + 1;
  }
  escaped += EscapeControls(text.substr(start));
  return escaped;
}

}  // namespace plix

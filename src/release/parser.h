#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "conventions/commit.h"

namespace re2 {
class RE2;
}

namespace plix::release {

/// A name, an e-mail address and the moment of a commit's author or committer.
struct Signature {
  std::string_view Name;
  std::string_view Email;
  conventions::Time When;
};

/// What the parser needs of a git commit object.
struct CommitObject {
  std::string_view Message;
  std::string_view Hash;  // 40 lower-case hexadecimal characters
  Signature Author;
  Signature Committer;
};

/// A commit read as a conventional commit; Error is set when the header does
/// not follow the conventions (the commit is still filled as far as possible).
struct ParsedCommit {
  conventions::Commit Commit;
  std::optional<plix::Error> Error;
};

/// What decides where a commit goes, as views into its message: the parts
/// parseCommit would give it, without building the record.
struct MessageSummary {
  std::string_view Header;
  bool Matches = false;  // the header follows the conventions
  std::string_view Type;
  std::string_view Scope;
  std::string_view Description;
  bool Breaking = false;
};

/// Reads a message as parseCommit does, keeping only the summary.
MessageSummary summarizeMessage(std::string_view message);

/// What the built-in header pattern captures: type, scope, "!" and description.
struct HeaderParts {
  std::string_view Type;
  std::string_view Scope;
  std::string_view Breaking;
  std::string_view Description;
};
/// Matches header as the built-in pattern does, without the regular
/// expression engine, which would take much of the time of reading a history.
bool matchBuiltInHeader(std::string_view header, HeaderParts& parts);

/// The header pattern of the built-in conventions, compiled when the module
/// loads; fails when it does not compile. Check it before reading commits: a
/// pattern that did not compile matches no header.
Result<const re2::RE2*> headerPattern();

/// Appends the footer parseCommit reads from message: the lines from the
/// first breaking keyword on, joined by spaces; nothing when there are fewer
/// than two.
void appendFooter(std::string_view message, std::string& out);

/// Reads a commit as a conventional commit. Never fails hard.
ParsedCommit parseCommit(const CommitObject& object);

}  // namespace plix::release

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

/// What a header reads as: type, scope, "!" and description.
struct HeaderParts {
  std::string_view Type;
  std::string_view Scope;
  std::string_view Breaking;
  std::string_view Description;
};

/// What a revert says of the change it undoes, as git writes it
/// (Revert "<header>", Reapply "<header>" for a revert of a revert, with
/// " (#N)" after it when a pull request was squashed) or as the Conventional
/// Commits convention does (revert: <header>).
struct RevertReading {
  /// How many reverts are stacked on Change: 0 when the commit reverts
  /// nothing; odd when it undoes Change; even when it applies Change again.
  unsigned Layers = 0;
  /// The header of the change at the bottom of the stack.
  std::string_view Change;
  /// Change read as a header, when it follows the conventions.
  bool ChangeMatches = false;
  HeaderParts ChangeParts;
  /// The commit reverted, as "This reverts commit <hash>" in the message
  /// names it: 40 hexadecimal characters, or empty when none is named.
  std::string_view Hash;
};

/// The type of a revert in the Conventional Commits form, compared without regard to case.
inline constexpr std::string_view kRevertType = "revert";

/// Reads the revert a commit message states, if any.
RevertReading readRevert(std::string_view header, std::string_view message);

/// What decides where a commit goes, as views into its message: the parts
/// parseCommit would give it, without building the record.
struct MessageSummary {
  std::string_view Header;
  bool Matches = false;  // the header follows the conventions
  std::string_view Type;
  std::string_view Scope;
  std::string_view Description;
  bool Breaking = false;  // a "!" in the header or a breaking keyword in the message
  RevertReading Revert;
};

/// Reads a commit message, or a header alone, as parseCommit does, keeping
/// only the summary. This is the one reading of commit messages: the release
/// commands and any check of a message go through it.
MessageSummary summarizeMessage(std::string_view message);

/// Reads a header (one line, trimmed): as the header pattern reads it when
/// it does, so that every header read before keeps its reading, else in the
/// Conventional Commits form. False when neither reads it.
bool readHeader(std::string_view header, HeaderParts& parts);

/// Matches header as the header pattern (conventions::kHeaderPattern) does,
/// without the regular expression engine, which would take much of the time
/// of reading a history.
bool matchBuiltInHeader(std::string_view header, HeaderParts& parts);
/// Matches header as conventions::kConventionalHeaderPattern does.
bool matchConventionalHeader(std::string_view header, HeaderParts& parts);

/// The header pattern, compiled on first use; fails when it or the
/// Conventional Commits pattern does not compile. The matchers above read
/// headers exactly as these patterns do, so reading a history compiles
/// neither: both are fixed texts, and the tests compile them.
Result<const re2::RE2*> headerPattern();
/// The Conventional Commits pattern, compiled on first use.
const re2::RE2& conventionalHeaderPattern();

/// Appends the footer parseCommit reads from message: the lines from the
/// first breaking keyword on, each without its keyword, joined by spaces.
void appendFooter(std::string_view message, std::string& out);

/// Reads a commit as a conventional commit. Never fails hard.
ParsedCommit parseCommit(const CommitObject& object);

}  // namespace plix::release

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace plix::awsfiles {

/// The INI dialect of the AWS shared config and credentials files as plix reads
/// and rewrites them. Reading keeps what a rewrite must carry over (section and
/// key order, comments); layout (blank lines, spacing around `=`) is not kept.
///
/// Comments are kept as lines. A line read from the file starts with its mark
/// (`#` or `;`); a line without a mark is written with "; " in front.
using CommentLines = std::vector<std::string>;

struct IniKey {
  std::string Name;
  std::string Value;
  /// Comment lines above the key; an inline comment that followed the value comes last.
  CommentLines Comment;
};

struct IniSection {
  std::string Name;
  /// Comment lines above the header; an inline comment after `]` comes last.
  CommentLines Comment;
  std::vector<IniKey> Keys;
  /// Comment lines after the last key of the last section, which have nothing
  /// below them to attach to; kept so that a rewrite does not drop them.
  CommentLines TrailingComment;

  /// The key of that exact name, or nullptr.
  const IniKey* Find(std::string_view name) const;
  /// The value of the key, or "" when there is none.
  std::string Get(std::string_view name) const;
  /// Sets the value of the key, appending the key when it is missing.
  void Set(std::string_view name, std::string value);
};

class IniFile {
 public:
  /// An empty file: only the unnamed leading section, without keys.
  IniFile();

  /// Reads INI text. Errors: "unclosed section: %s" and
  /// "key-value delimiter not found: %s" with the offending line, and
  /// "unclosed quoted value of key: %s" with the key's name.
  /// With showLines off, errors name the line by number instead of quoting
  /// it, for files that hold secrets.
  static Result<IniFile> Parse(std::string_view text, bool showLines = true);

  /// The whole file as text, laid out as the dialect writes it.
  std::string String() const;

  /// Keys that stand before the first section header.
  IniSection& Unnamed() { return sections_.front(); }
  const IniSection& Unnamed() const { return sections_.front(); }

  /// The named section with exactly that name, or nullptr.
  const IniSection* Find(std::string_view name) const;
  /// The named section with exactly that name, appended when missing.
  IniSection& Section(std::string_view name);

  /// The named sections in file order.
  std::vector<std::string> SectionNames() const;

 private:
  // sections_[0] is the unnamed leading section; named sections follow.
  std::vector<IniSection> sections_;
};

}  // namespace plix::awsfiles

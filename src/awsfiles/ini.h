#pragma once

// Reading and rewriting the INI files of the AWS tools (shared config and credentials).

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace plix::awsfiles {

/// The INI dialect of the AWS shared config and credentials files as plix reads
/// and rewrites them. Reading keeps what a rewrite must carry over (section and
/// key order, comments, each value's text, nested settings); layout (blank
/// lines, spacing around `=`) is not kept.
///
/// A value is the rest of its line: `#` and `;` inside it are part of it, as
/// the AWS tools read it. Lines indented deeper than their key continue it (the
/// AWS tools' nested settings, such as `s3 =` followed by indented keys).
///
/// Comments are kept as lines. A line read from the file starts with its mark
/// (`#` or `;`); a line without a mark is written with "; " in front.
using CommentLines = std::vector<std::string>;

struct IniKey {
  std::string Name;
  /// The name's text as it stood in the file (quoted or not); written back in
  /// place of Name while it is not empty. A key the caller adds has none.
  std::string RawName;
  /// The value as plix reads it (enclosing quotes removed, continued lines
  /// joined).
  std::string Value;
  /// Comment lines above the key.
  CommentLines Comment;
  /// The value's text as it stood in the file, possibly over several lines.
  /// Written back in place of Value while it is not empty, so that the AWS
  /// tools, which take values literally, read what they read before.
  std::string RawValue;
  /// Lines indented deeper than the key that follow it, as they stood
  /// (with blank and comment lines between them).
  std::vector<std::string> NestedLines;

  bool operator==(const IniKey&) const = default;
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
  /// Sets the value of the key (dropping the text it was read from and its
  /// nested lines), appending the key when it is missing. The value, and a
  /// new key's name, are written as they are, unquoted, since the AWS tools
  /// take quotes literally: one that would not read back as itself that way,
  /// by this reader or by the AWS tools (a line break, white space or quotes
  /// at either end, a delimiter or capital letter in a name, ...), is an
  /// error naming the key, and nothing is set.
  Status Set(std::string_view name, std::string value);
  /// Removes the key with its comment lines; true when it was there.
  bool Remove(std::string_view name);

  bool operator==(const IniSection&) const = default;
};

class IniFile {
 public:
  /// An empty file: only the unnamed leading section, without keys.
  IniFile();

  /// Reads INI text. Errors: "unclosed section: line N",
  /// "key-value delimiter not found: line N" (the line itself is not quoted:
  /// it may hold a secret) and "unclosed quoted value of key: %s" with the
  /// key's name.
  static Result<IniFile> Parse(std::string_view text);

  /// The whole file as text, laid out as the dialect writes it; reading it
  /// gives this file again. Names and values read from the file are written
  /// as they stood, those set through IniSection::Set as they are.
  std::string String() const;

  bool operator==(const IniFile&) const = default;

  /// Keys that stand before the first section header.
  IniSection& Unnamed() { return sections_.front(); }
  const IniSection& Unnamed() const { return sections_.front(); }

  /// The named section with exactly that name, or nullptr.
  const IniSection* Find(std::string_view name) const;
  /// The named section with exactly that name, appended when missing.
  IniSection& Section(std::string_view name);
  /// Removes the named section with its keys; comment lines at the end of
  /// the file stay. True when it was there.
  bool Remove(std::string_view name);

  /// The named sections in file order.
  std::vector<std::string> SectionNames() const;

 private:
  // sections_[0] is the unnamed leading section; named sections follow.
  std::vector<IniSection> sections_;
};

}  // namespace plix::awsfiles

#include "awsfiles/ini.h"

#include <algorithm>
#include <optional>

#include "base/text.h"

namespace plix::awsfiles {
namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";
constexpr std::string_view kTripleQuote = R"(""")";
constexpr std::string_view kBacktick = "`";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimLeft(std::string_view text) {
  auto start = text.find_first_not_of(kSpace);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view trimRight(std::string_view text) {
  auto end = text.find_last_not_of(kSpace);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) { return trimRight(trimLeft(text)); }

bool contains(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

bool isComment(std::string_view trimmed) { return !trimmed.empty() && (trimmed[0] == '#' || trimmed[0] == ';'); }

size_t indentOf(std::string_view line) { return line.size() - trimLeft(line).size(); }

/// Lines without their line breaks; CRs before a line feed belong to the break.
std::vector<std::string_view> splitLines(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

/// A comment line as it is written: its mark, one space and the trimmed text.
std::string commentLine(char mark, std::string_view text) {
  text = trim(text);
  std::string line(1, mark);
  if (!text.empty()) line.append(" ").append(text);
  return line;
}

/// The quoting mark a name or value opens with, or "".
std::string_view openingMark(std::string_view text) {
  if (text.starts_with(kTripleQuote)) return kTripleQuote;
  if (text.starts_with(kBacktick)) return kBacktick;
  return {};
}

/// Whether a value line that opens with mark is closed on the same line.
bool closesOnItsLine(std::string_view trimmed, std::string_view mark) {
  return trimmed.size() >= 2 * mark.size() && trimmed.ends_with(mark);
}

bool hasEnclosingQuotes(std::string_view value) {
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

void append(CommentLines& to, CommentLines&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

class Parser {
 public:
  explicit Parser(std::string_view text) : lines_(splitLines(text)) {}

  Result<IniFile> Run() {
    IniFile file;
    IniSection* section = &file.Unnamed();
    while (next_ < lines_.size()) {
      auto indent = indentOf(lines_[next_]);
      auto line = trimLeft(lines_[next_++]);
      if (line.empty()) continue;
      if (isComment(line)) {
        pending_.push_back(commentLine(line[0], line.substr(1)));
        continue;
      }
      if (line[0] == '[') {
        auto close = line.rfind(']');
        if (close == std::string_view::npos) return Fail("unclosed section: " + lineNumber());
        // A repeated header continues the first section of that name.
        section = &file.Section(line.substr(1, close - 1));
        // Text after the bracket is ignored, except a comment.
        auto rest = line.substr(close + 1);
        if (auto mark = rest.find_first_of("#;"); mark != std::string_view::npos) {
          pending_.push_back(commentLine(rest[mark], rest.substr(mark + 1)));
        }
        append(section->Comment, std::move(pending_));
        continue;
      }
      PLIX_CHECK(readKey(line, indent, *section));
    }
    // Comments at the end of the file stay there: after the last section,
    // which is not the current one when a repeated header came last.
    auto names = file.SectionNames();
    auto& last = names.empty() ? file.Unnamed() : file.Section(names.back());
    append(last.TrailingComment, std::move(pending_));
    return file;
  }

 private:
  // The line just read, as errors name it: by number, since it may hold a secret.
  std::string lineNumber() const { return "line " + std::to_string(next_); }

  Status readKey(std::string_view line, size_t indent, IniSection& section) {
    IniKey key;
    size_t valueStart = 0;
    auto delimiterNotFound = [&] { return Fail("key-value delimiter not found: " + lineNumber()); };

    // Names that hold a delimiter are written quoted; an opening mark without
    // its closing mark is just part of a plain name.
    auto mark = openingMark(line);
    auto close = mark.empty() ? std::string_view::npos : line.find(mark, mark.size());
    // A name that ends in double quotes closes with the last three of them.
    if (mark == kTripleQuote && close != std::string_view::npos) {
      while (close + mark.size() < line.size() && line[close + mark.size()] == '"') ++close;
    }
    if (close != std::string_view::npos) {
      auto delimiter = line.find_first_of("=:", close + mark.size());
      if (delimiter == std::string_view::npos) return delimiterNotFound();
      key.Name = line.substr(mark.size(), close - mark.size());
      key.RawName = line.substr(0, close + mark.size());
      valueStart = delimiter + 1;
    } else {
      auto delimiter = line.find_first_of("=:");
      if (delimiter == std::string_view::npos) return delimiterNotFound();
      key.Name = trim(line.substr(0, delimiter));
      key.RawName = key.Name;
      valueStart = delimiter + 1;
    }

    if (!readValue(line.substr(valueStart), key)) return Fail("unclosed quoted value of key: " + key.Name);
    readNestedLines(indent, key);

    // A repeated key keeps its first place and takes the later value.
    auto it = std::find_if(section.Keys.begin(), section.Keys.end(),
                           [&](const IniKey& other) { return other.Name == key.Name; });
    if (it == section.Keys.end()) {
      section.Keys.push_back(std::move(key));
      it = section.Keys.end() - 1;
    } else {
      it->Value = std::move(key.Value);
      it->RawValue = std::move(key.RawValue);
      it->NestedLines = std::move(key.NestedLines);
    }
    append(it->Comment, std::move(pending_));
    return {};
  }

  /// Reads the value after the delimiter into key, consuming further lines
  /// for multi-line values. False for a quoted value that is never closed.
  bool readValue(std::string_view text, IniKey& key) {
    text = trimLeft(text);
    auto mark = openingMark(text);
    // A value that repeats its opening mark elsewhere on its line without
    // ending with it is plain text.
    if (!mark.empty() && !closesOnItsLine(trimRight(text), mark) &&
        text.find(mark, mark.size()) != std::string_view::npos) {
      mark = {};
    }
    if (!mark.empty()) {
      if (closesOnItsLine(trimRight(text), mark)) {
        key.RawValue = trimRight(text);
        key.Value = key.RawValue.substr(mark.size(), key.RawValue.size() - 2 * mark.size());
        return true;
      }
      // Runs over the following lines, taken as they stand, up to the first
      // line that ends with the closing mark.
      key.RawValue = text;
      while (next_ < lines_.size()) {
        auto line = lines_[next_++];
        key.RawValue += '\n';
        if (trimRight(line).ends_with(mark)) {
          key.RawValue += trimRight(line);
          key.Value = key.RawValue.substr(mark.size(), key.RawValue.size() - 2 * mark.size());
          return true;
        }
        key.RawValue += line;
      }
      return false;
    }

    key.RawValue = trimRight(text);
    key.Value = key.RawValue;
    // A trailing backslash continues the value on the next line.
    while (key.Value.ends_with('\\') && next_ < lines_.size()) {
      auto more = trim(lines_[next_]);
      if (more.empty()) break;
      key.Value.pop_back();
      key.Value += more;
      key.RawValue.append("\n").append(trimRight(lines_[next_++]));
    }
    if (key.Value.ends_with('\\')) key.Value.pop_back();
    if (hasEnclosingQuotes(key.Value)) key.Value = key.Value.substr(1, key.Value.size() - 2);
    return true;
  }

  /// Takes the lines indented deeper than the key (and the blank and comment
  /// lines between them), as the AWS tools do for nested settings.
  void readNestedLines(size_t keyIndent, IniKey& key) {
    size_t end = next_;
    for (size_t i = next_; i < lines_.size(); ++i) {
      auto trimmed = trimLeft(lines_[i]);
      if (trimmed.empty() || isComment(trimmed)) continue;
      if (indentOf(lines_[i]) <= keyIndent) break;
      end = i + 1;
    }
    for (; next_ < end; ++next_) key.NestedLines.emplace_back(trimRight(lines_[next_]));
  }

  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  CommentLines pending_;
};

void writeComment(const CommentLines& comment, std::string& out) {
  for (const auto& line : comment) {
    out += isComment(line) ? commentLine(line[0], std::string_view(line).substr(1)) : commentLine(';', line);
    out += '\n';
  }
}

/// Whether the AWS tools read text as it is when it stands unquoted after
/// (or before) the delimiter: they end lines at a CR as well as at a line
/// feed and strip Unicode white space (and the ASCII separators) from both
/// ends.
bool awsToolsReadAsIs(std::string_view text) {
  if (contains(text, "\r\n")) return false;
  auto separator = [](char c) { return c >= '\x1c' && c <= '\x1f'; };
  if (!text.empty() && (separator(text.front()) || separator(text.back()))) return false;
  return TrimSpace(text).size() == text.size();
}

bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

/// The key a single written line reads as, if it reads as one.
std::optional<IniKey> readLine(const Result<IniFile>& file) {
  if (!file || !file->SectionNames().empty() || file->Unnamed().Keys.size() != 1) return std::nullopt;
  return file->Unnamed().Keys.front();
}

}  // namespace

const IniKey* IniSection::Find(std::string_view name) const {
  for (const auto& key : Keys) {
    if (key.Name == name) return &key;
  }
  return nullptr;
}

bool IniSection::Remove(std::string_view name) {
  return std::erase_if(Keys, [&](const IniKey& key) { return key.Name == name; }) > 0;
}

std::string IniSection::Get(std::string_view name) const {
  const auto* key = Find(name);
  return key ? key->Value : std::string();
}

Status IniSection::Set(std::string_view name, std::string value) {
  auto it = std::find_if(Keys.begin(), Keys.end(), [&](const IniKey& key) { return key.Name == name; });
  // A name read from the file is written back as it stood; a new one is
  // written as it is, and the AWS tools read names in lower case.
  bool added = it == Keys.end() || it->RawName.empty();
  std::string nameText = added ? std::string(name) : it->RawName;
  auto refuse = [&](std::string_view what) {
    return Fail("cannot save key " + Quote(name) + ": its " + std::string(what) + " would not read back as it is");
  };
  if (added) {
    auto read = readLine(Parser("\n" + nameText + " = v").Run());
    if (name.empty() || !awsToolsReadAsIs(name) || std::any_of(name.begin(), name.end(), isUpperAscii) || !read ||
        read->Name != name) {
      return refuse("name");
    }
  }
  // The value stands unquoted: the AWS tools would take quotes as part of it.
  auto read = readLine(Parser("\n" + nameText + " = " + value).Run());
  if (!awsToolsReadAsIs(value) || !read || read->Name != name || read->Value != value || read->RawValue != value ||
      !read->NestedLines.empty()) {
    return refuse("value");
  }

  if (it == Keys.end()) {
    Keys.push_back(IniKey{std::string(name), {}, std::move(value), {}, {}, {}});
    return {};
  }
  it->Value = std::move(value);
  it->RawValue.clear();
  it->NestedLines.clear();
  return {};
}

IniFile::IniFile() : sections_(1) {}

Result<IniFile> IniFile::Parse(std::string_view text) { return Parser(text).Run(); }

const IniSection* IniFile::Find(std::string_view name) const {
  for (size_t i = 1; i < sections_.size(); ++i) {
    if (sections_[i].Name == name) return &sections_[i];
  }
  return nullptr;
}

IniSection& IniFile::Section(std::string_view name) {
  for (size_t i = 1; i < sections_.size(); ++i) {
    if (sections_[i].Name == name) return sections_[i];
  }
  sections_.push_back(IniSection{std::string(name), {}, {}, {}});
  return sections_.back();
}

bool IniFile::Remove(std::string_view name) {
  for (size_t i = 1; i < sections_.size(); ++i) {
    if (sections_[i].Name != name) continue;
    // The comments below the file's last key belong to no section: they move up.
    CommentLines trailing = std::move(sections_[i].TrailingComment);
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
    auto& last = sections_.back();
    last.TrailingComment.insert(last.TrailingComment.end(), trailing.begin(), trailing.end());
    return true;
  }
  return false;
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (size_t i = 1; i < sections_.size(); ++i) names.push_back(sections_[i].Name);
  return names;
}

std::string IniFile::String() const {
  std::string out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const auto& section = sections_[i];
    if (i == 0) {
      if (section.Keys.empty() && section.TrailingComment.empty()) continue;
    } else {
      writeComment(section.Comment, out);
      out += '[' + section.Name + "]\n";
    }
    std::vector<std::string> names;
    size_t width = 0;
    for (const auto& key : section.Keys) {
      names.push_back(key.RawName.empty() ? key.Name : key.RawName);
      width = std::max(width, names.back().size());
    }
    for (size_t k = 0; k < section.Keys.size(); ++k) {
      const auto& key = section.Keys[k];
      writeComment(key.Comment, out);
      out += names[k];
      // An empty name (read from a file) is not padded: an indented line
      // would continue the key above.
      if (names[k].empty()) {
        out += "= ";
      } else {
        out.append(width - names[k].size(), ' ');
        out += " = ";
      }
      out += key.RawValue.empty() ? key.Value : key.RawValue;
      out += '\n';
      // A value read with a trailing backslash that continued nothing must
      // not continue onto the line written next.
      if (key.RawValue.ends_with('\\') && (key.NestedLines.empty() || !trim(key.NestedLines[0]).empty())) out += '\n';
      for (const auto& line : key.NestedLines) out.append(line).append("\n");
    }
    writeComment(section.TrailingComment, out);
    out += '\n';
  }
  // The reader takes a byte order mark at the start for the file's, not the
  // first name's.
  if (out.starts_with(kByteOrderMark)) out.insert(0, "\n");
  return out;
}

}  // namespace plix::awsfiles

#include "awsfiles/ini.h"

#include <algorithm>
#include <optional>

namespace plix::awsfiles {
namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";
constexpr std::string_view kTripleQuote = R"(""")";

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

std::vector<std::string_view> splitLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

/// The comment part of the text after a section's `]` or a quoted value:
/// everything from the first comment mark on, if there is one.
void takeComment(std::string_view rest, CommentLines& comment) {
  auto mark = rest.find_first_of("#;");
  if (mark != std::string_view::npos) comment.emplace_back(trim(rest.substr(mark)));
}

void append(CommentLines& to, CommentLines&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

class Parser {
 public:
  Parser(std::string_view text, bool showLines) : lines_(splitLines(text)), showLines_(showLines) {}

  Result<IniFile> Run() {
    IniFile file;
    IniSection* section = &file.Unnamed();
    while (next_ < lines_.size()) {
      auto line = trimLeft(lines_[next_++]);
      if (line.empty()) continue;
      if (line[0] == '#' || line[0] == ';') {
        pending_.emplace_back(trimRight(line));
        continue;
      }
      if (line[0] == '[') {
        auto close = line.rfind(']');
        if (close == std::string_view::npos) return Fail("unclosed section: " + shown(line));
        // A repeated header continues the first section of that name.
        section = &file.Section(line.substr(1, close - 1));
        takeComment(line.substr(close + 1), pending_);
        append(section->Comment, std::move(pending_));
        continue;
      }
      auto status = readKey(line, *section);
      if (!status) return Fail(status.error());
    }
    append(section->TrailingComment, std::move(pending_));
    return file;
  }

 private:
  // The offending line as an error shows it.
  std::string shown(std::string_view line) const {
    if (showLines_) return std::string(trimRight(line));
    return "line " + std::to_string(next_);
  }

  Status readKey(std::string_view line, IniSection& section) {
    std::string name;
    size_t valueStart = 0;
    auto delimiterNotFound = [&] { return Fail("key-value delimiter not found: " + shown(line)); };

    // Names that hold a delimiter are written quoted; an opening mark without
    // its closing mark is just part of a plain name.
    std::string_view quote = line.starts_with(kTripleQuote) ? kTripleQuote : line.starts_with('`') ? "`" : "";
    auto close = quote.empty() ? std::string_view::npos : line.find(quote, quote.size());
    if (close != std::string_view::npos) {
      auto delimiter = line.find_first_of("=:", close + quote.size());
      if (delimiter == std::string_view::npos) return delimiterNotFound();
      name = line.substr(quote.size(), close - quote.size());
      valueStart = delimiter + 1;
    } else {
      auto delimiter = line.find_first_of("=:");
      if (delimiter == std::string_view::npos) return delimiterNotFound();
      name = trim(line.substr(0, delimiter));
      valueStart = delimiter + 1;
    }

    auto value = readValue(line.substr(valueStart));
    if (!value) return Fail("unclosed quoted value of key: " + name);

    // A repeated key keeps its first place and takes the later value.
    auto it =
        std::find_if(section.Keys.begin(), section.Keys.end(), [&](const IniKey& key) { return key.Name == name; });
    if (it == section.Keys.end()) {
      section.Keys.push_back(IniKey{std::move(name), std::move(*value), {}});
      it = section.Keys.end() - 1;
    } else {
      it->Value = std::move(*value);
    }
    append(it->Comment, std::move(pending_));
    return {};
  }

  /// The value after the delimiter; consumes further lines for multi-line
  /// values. An inline comment goes to pending_. nullopt for an unclosed quote.
  std::optional<std::string> readValue(std::string_view text) {
    text = trimLeft(text);
    std::string_view quote = text.starts_with(kTripleQuote) ? kTripleQuote : text.starts_with('`') ? "`" : "";
    if (!quote.empty()) {
      auto body = text.substr(quote.size());
      auto close = body.rfind(quote);
      if (close != std::string_view::npos) {
        takeComment(body.substr(close + quote.size()), pending_);
        return std::string(body.substr(0, close));
      }
      // Runs over the following lines, taken as they stand, up to the closing mark.
      std::string value(body);
      while (next_ < lines_.size()) {
        auto line = lines_[next_++];
        value += '\n';
        close = line.rfind(quote);
        if (close != std::string_view::npos) {
          value += line.substr(0, close);
          takeComment(line.substr(close + quote.size()), pending_);
          return value;
        }
        value += line;
      }
      return std::nullopt;
    }

    std::string value(trim(text));
    while (value.ends_with('\\')) {
      value.pop_back();
      if (next_ >= lines_.size()) break;
      auto more = trim(lines_[next_]);
      if (more.empty()) break;
      ++next_;
      value += more;
    }
    auto mark = value.find_first_of("#;");
    if (mark != std::string::npos) {
      pending_.emplace_back(trim(std::string_view(value).substr(mark)));
      value = trim(std::string_view(value).substr(0, mark));
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }

  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  bool showLines_ = true;
  CommentLines pending_;
};

void writeComment(const CommentLines& comment, std::string& out) {
  for (const auto& line : comment) {
    if (!line.empty() && (line[0] == '#' || line[0] == ';')) {
      out += line[0];
      out += ' ';
      out += trim(std::string_view(line).substr(1));
    } else {
      out += "; ";
      out += line;
    }
    out += '\n';
  }
}

std::string quoteName(const std::string& name) {
  // Besides the delimiters, names that would read back as something else
  // (a comment, a header, a trimmed name) are quoted too.
  bool plain = !name.empty() && !contains(name, "\"=:") && name.front() != '#' && name.front() != ';' &&
               name.front() != '[' && trim(name).size() == name.size();
  if (name.find('`') != std::string::npos) return std::string(kTripleQuote) + name + std::string(kTripleQuote);
  if (plain) return name;
  return "`" + name + "`";
}

std::string quoteValue(const std::string& value) {
  if (contains(value, "\n`")) return std::string(kTripleQuote) + value + std::string(kTripleQuote);
  // Besides comment marks, values that reading would change (trimmed, a
  // continuation, enclosing quotes removed, an opening triple quote) are
  // enclosed in backticks, which read back literally.
  bool changed =
      trim(value).size() != value.size() || value.ends_with('\\') || value.starts_with(kTripleQuote) ||
      (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front());
  if (contains(value, "#;") || changed) return "`" + value + "`";
  return value;
}

}  // namespace

const IniKey* IniSection::Find(std::string_view name) const {
  for (const auto& key : Keys) {
    if (key.Name == name) return &key;
  }
  return nullptr;
}

std::string IniSection::Get(std::string_view name) const {
  const auto* key = Find(name);
  return key ? key->Value : std::string();
}

void IniSection::Set(std::string_view name, std::string value) {
  for (auto& key : Keys) {
    if (key.Name == name) {
      key.Value = std::move(value);
      return;
    }
  }
  Keys.push_back(IniKey{std::string(name), std::move(value), {}});
}

IniFile::IniFile() : sections_(1) {}

Result<IniFile> IniFile::Parse(std::string_view text, bool showLines) { return Parser(text, showLines).Run(); }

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
      names.push_back(quoteName(key.Name));
      width = std::max(width, names.back().size());
    }
    for (size_t k = 0; k < section.Keys.size(); ++k) {
      writeComment(section.Keys[k].Comment, out);
      out += names[k];
      out.append(width - names[k].size(), ' ');
      out += " = ";
      out += quoteValue(section.Keys[k].Value);
      out += '\n';
    }
    writeComment(section.TrailingComment, out);
    out += '\n';
  }
  return out;
}

}  // namespace plix::awsfiles

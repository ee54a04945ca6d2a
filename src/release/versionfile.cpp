#include "release/versionfile.h"

#include <fmt/format.h>
#include <re2/re2.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace plix::release {
namespace {

/// The bytes the searches of one pattern may read together before they are timed.
constexpr size_t kMaxPatternWork = 64 << 20;
/// The processor time the searches of one pattern may take after that.
constexpr std::chrono::milliseconds kMaxPatternTime{300};

std::chrono::nanoseconds cpuSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec - start.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - start.tv_nsec);
}

/// A byte range of the text that holds a version.
struct Span {
  size_t Begin = 0;
  size_t End = 0;
};

std::string replaceSpans(std::string_view text, std::vector<Span> spans, std::string_view version) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.Begin < b.Begin; });
  std::string result;
  size_t at = 0;
  for (const Span& span : spans) {
    result += text.substr(at, span.Begin - at);
    result += version;
    at = span.End;
  }
  result += text.substr(at);
  return result;
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Finds the string values at a few member paths of a JSON document, reading
/// just enough of the syntax to know where each value is.
class JSONScanner {
 public:
  JSONScanner(std::string_view text, std::vector<std::vector<std::string_view>> wanted)
      : text_(text), wanted_(std::move(wanted)), found_(wanted_.size()) {}

  Status Scan() {
    PLIX_CHECK(value(0));
    skipSpace();
    if (at_ != text_.size()) return fail("text after the document");
    return {};
  }
  /// The span of the string at wanted path i, when there was one.
  const std::optional<Span>& Found(size_t i) const { return found_[i]; }

 private:
  static constexpr int kMaxDepth = 256;

  std::unexpected<Error> fail(std::string_view what) const {
    return Fail(fmt::format("invalid JSON at byte {}: {}", at_, what));
  }
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  /// Reads a string whose opening quote is at at_; the span of its content.
  Result<Span> string() {
    Span span{.Begin = ++at_};
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') ++at_;
      ++at_;
    }
    if (at_ >= text_.size()) return fail("unterminated string");
    span.End = at_++;
    return span;
  }
  Status value(int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    skipSpace();
    if (at_ >= text_.size()) return fail("a value is missing");
    char c = text_[at_];
    if (c == '"') {
      PLIX_TRY(span, string());
      for (size_t i = 0; i < wanted_.size(); ++i) {
        if (wanted_[i] == path_ && !found_[i]) found_[i] = span;
      }
      return {};
    }
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++at_;
      skipSpace();
      if (at_ < text_.size() && text_[at_] == close) {
        ++at_;
        return {};
      }
      for (;;) {
        if (c == '{') {
          skipSpace();
          if (at_ >= text_.size() || text_[at_] != '"') return fail("a member name is missing");
          PLIX_TRY(key, string());
          skipSpace();
          if (at_ >= text_.size() || text_[at_] != ':') return fail("a colon is missing");
          ++at_;
          path_.push_back(text_.substr(key.Begin, key.End - key.Begin));
        } else {
          // No wanted path goes through an array.
          path_.push_back("\x01[]");
        }
        Status inner = value(depth + 1);
        path_.pop_back();
        PLIX_CHECK(std::move(inner));
        skipSpace();
        if (at_ >= text_.size()) return fail("unterminated object or array");
        if (text_[at_] == close) {
          ++at_;
          return {};
        }
        if (text_[at_] != ',') return fail("a comma is missing");
        ++at_;
      }
    }
    // A number, true, false or null.
    size_t start = at_;
    while (at_ < text_.size() && std::string_view(",]} \t\r\n").find(text_[at_]) == std::string_view::npos) ++at_;
    if (at_ == start) return fail("a value is missing");
    return {};
  }

  std::string_view text_;
  std::vector<std::vector<std::string_view>> wanted_;
  std::vector<std::optional<Span>> found_;
  std::vector<std::string_view> path_;
  size_t at_ = 0;
};

/// Where a version file holds its version, and what else a release needs of it.
struct Located {
  /// The spans that take the version; the first one is read.
  std::vector<Span> Spans;
  /// The package's name, for the kinds that name one.
  std::string Name;
  /// Cargo.toml: the package takes its version from the workspace.
  bool FromWorkspace = false;
  /// Cargo.toml: a workspace root, and the folders its members list names.
  bool WorkspaceRoot = false;
  std::vector<std::string> Members;
  /// The kind keeps numbers only (CMake): a pre-release part is left out.
  bool NumbersOnly = false;
};

Result<Located> locateJSON(const std::string& path, std::string_view text, bool lock) {
  std::vector<std::vector<std::string_view>> wanted = {{"version"}, {"name"}};
  // A lock file names its own package's version twice: at the top and as the root package.
  if (lock) wanted.push_back({"packages", "", "version"});
  JSONScanner scanner(text, wanted);
  if (auto scanned = scanner.Scan(); !scanned) return Fail(scanned.error().Wrap(path));
  if (!scanner.Found(0)) return Fail(fmt::format("{}: no top-level \"version\" field", path));
  Located located;
  located.Spans.push_back(*scanner.Found(0));
  if (lock && scanner.Found(2)) located.Spans.push_back(*scanner.Found(2));
  if (const auto& name = scanner.Found(1))
    located.Name = std::string(text.substr(name->Begin, name->End - name->Begin));
  return located;
}

/// The line of text that offset lies on, counted from 1.
size_t lineOf(std::string_view text, size_t offset) {
  return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(offset), '\n')) + 1;
}

/// A TOML string or inline table at the start of a value: the span of a
/// string's content, or { workspace = true }. end is where the value ends.
struct TOMLValue {
  Span Content;
  bool FromWorkspace = false;
  size_t End = 0;
};

/// The TOML value at offset at, a version or a name: a string in any of the
/// four forms (basic, literal, and the multi-line form of each), kept in that
/// form when it is written, or an inline table { workspace = true }. A string
/// that needs escapes or several lines cannot carry a version and is refused.
Result<TOMLValue> tomlValue(const std::string& path, std::string_view text, size_t at) {
  auto refuse = [&](std::string_view why) { return Fail(fmt::format("{}: line {}: {}", path, lineOf(text, at), why)); };
  std::string_view rest = text.substr(at);
  if (rest.starts_with('{')) {
    static const re2::RE2 inherited(R"(\{[ \t]*workspace[ \t]*=[ \t]*true[ \t]*\})");
    re2::StringPiece piece(rest.data(), rest.size());
    re2::StringPiece whole;
    if (inherited.Match(piece, 0, rest.size(), re2::RE2::ANCHOR_START, &whole, 1)) {
      return TOMLValue{.FromWorkspace = true, .End = at + whole.size()};
    }
    return refuse("the value is a table other than { workspace = true }");
  }
  for (std::string_view quotes : {"\"\"\"", "'''", "\"", "'"}) {
    if (!rest.starts_with(quotes)) continue;
    bool multiline = quotes.size() == 3;
    size_t begin = at + quotes.size();
    // A line break right after the opening quotes is not part of a multi-line string.
    if (multiline && text.substr(begin).starts_with("\r\n")) begin += 2;
    if (multiline && text.substr(begin).starts_with("\n")) begin += 1;
    size_t end = text.find(quotes, begin);
    // A basic string's quote may be escaped; a version never holds one.
    if (end == std::string_view::npos ||
        (!multiline && text.substr(begin, end - begin).find('\n') != std::string_view::npos)) {
      return refuse("the string is not closed");
    }
    std::string_view content = text.substr(begin, end - begin);
    if (content.find_first_of("\\\r\n") != std::string_view::npos) {
      return refuse("the value is written with escapes or on several lines; write it as \"1.2.3\"");
    }
    return TOMLValue{.Content = {begin, end}, .End = end + quotes.size()};
  }
  return refuse("the value is not a string");
}

/// The strings of a TOML array at offset at (such as a workspace's members),
/// over as many lines as it takes; comments and non-string items are skipped.
std::vector<std::string> tomlStrings(std::string_view text, size_t at) {
  std::vector<std::string> items;
  if (at >= text.size() || text[at] != '[') return items;
  for (++at; at < text.size() && text[at] != ']';) {
    char c = text[at];
    if (c == '#') {
      at = text.find('\n', at);
      if (at == std::string_view::npos) break;
      continue;
    }
    if (c == '"' || c == '\'') {
      size_t end = text.find(c, at + 1);
      if (end == std::string_view::npos) break;
      items.emplace_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    ++at;
  }
  return items;
}

/// The version fields of tables in a TOML file (each table's first), with the
/// package's name and, for a Cargo workspace, its members.
Result<Located> locateTOML(const std::string& path, std::string_view text,
                           std::initializer_list<std::string_view> tables) {
  static const re2::RE2 header(R"(^[ \t]*\[([^\[\]]*)\][ \t]*(?:#.*)?\r?$)");
  static const re2::RE2 key(R"re([ \t]*(version|name|members)[ \t]*(\.[ \t]*workspace[ \t]*)?=[ \t]*)re");
  std::string table;
  bool inMultiline = false;
  Located located;
  std::vector<std::string> edited;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(begin, end - begin);
    size_t lineBegin = begin;
    begin = end + 1;
    // Lines inside a multi-line string are no keys or headers.
    size_t quotes = 0;
    for (size_t at = content.find("\"\"\""); at != std::string_view::npos; at = content.find("\"\"\"", at + 3))
      ++quotes;
    for (size_t at = content.find("'''"); at != std::string_view::npos; at = content.find("'''", at + 3)) ++quotes;
    bool wasInside = inMultiline;
    if (quotes % 2 == 1) inMultiline = !inMultiline;
    if (wasInside) continue;

    re2::StringPiece piece(content.data(), content.size());
    re2::StringPiece name;
    size_t indent = content.find_first_not_of(" \t");
    std::string_view trimmed = indent == std::string_view::npos ? std::string_view() : content.substr(indent);
    if (trimmed.starts_with("[[")) {
      table = "\x01array";
      continue;
    }
    if (re2::RE2::FullMatch(piece, header, &name)) {
      table.clear();
      for (char c : std::string_view(name.data(), name.size())) {
        if (c != ' ' && c != '\t') table += c;
      }
      if (table == "workspace") located.WorkspaceRoot = true;
      continue;
    }
    std::array<re2::StringPiece, 3> groups;
    if (!key.Match(piece, 0, content.size(), re2::RE2::ANCHOR_START, groups.data(), groups.size())) continue;
    std::string_view field(groups[1].data(), groups[1].size());
    bool dotted = groups[2].data() != nullptr;
    size_t valueAt = lineBegin + groups[0].size();
    if (field == "members" && table == "workspace" && !dotted) {
      located.Members = tomlStrings(text, valueAt);
      continue;
    }
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) continue;
    if (field == "name" && !dotted) {
      auto value = tomlValue(path, text, valueAt);
      if (located.Name.empty() && value && !value->FromWorkspace) {
        located.Name = std::string(text.substr(value->Content.Begin, value->Content.End - value->Content.Begin));
      }
      continue;
    }
    if (field != "version" || std::find(edited.begin(), edited.end(), table) != edited.end()) continue;
    edited.push_back(table);
    if (dotted) {
      if (!text.substr(valueAt).starts_with("true")) {
        return Fail(fmt::format("{}: line {}: version.workspace must be true", path, lineOf(text, lineBegin)));
      }
      located.FromWorkspace = true;
      continue;
    }
    PLIX_TRY(value, tomlValue(path, text, valueAt));
    if (value.FromWorkspace) {
      located.FromWorkspace = true;
      continue;
    }
    located.Spans.push_back(value.Content);
    // A value over several lines: the next key is after it, outside any string.
    if (value.End > end) {
      begin = text.find('\n', value.End);
      begin = begin == std::string_view::npos ? text.size() : begin + 1;
      inMultiline = false;
    }
  }
  if (located.Spans.empty() && !located.FromWorkspace && !located.WorkspaceRoot) {
    std::vector<std::string> names;
    for (std::string_view table : tables) names.push_back("[" + std::string(table) + "]");
    return Fail(fmt::format("{}: no version field in {}", path, Join(names, " or ")));
  }
  return located;
}

/// The version of each [[package]] of Cargo.lock that is one of packages and
/// comes from the workspace itself (it has no source).
Result<Located> locateCargoLock(std::string_view text, const std::vector<std::string>& packages) {
  static const re2::RE2 entry(R"re([ \t]*(name|version|source)[ \t]*=[ \t]*"([^"\\\r\n]*)")re");
  Located located;
  struct Package {
    std::string Name;
    std::optional<Span> Version;
    bool HasSource = false;
  };
  std::optional<Package> current;
  auto finish = [&] {
    if (current && !current->HasSource && current->Version &&
        std::find(packages.begin(), packages.end(), current->Name) != packages.end()) {
      located.Spans.push_back(*current->Version);
    }
    current.reset();
  };
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(begin, end - begin);
    size_t lineBegin = begin;
    begin = end + 1;
    std::string_view trimmed = content.substr(std::min(content.size(), content.find_first_not_of(" \t")));
    if (trimmed.starts_with('[')) {
      finish();
      if (trimmed.starts_with("[[package]]")) current.emplace();
      continue;
    }
    if (!current) continue;
    re2::StringPiece piece(content.data(), content.size());
    std::array<re2::StringPiece, 3> groups;
    if (!entry.Match(piece, 0, content.size(), re2::RE2::ANCHOR_START, groups.data(), groups.size())) continue;
    std::string_view field(groups[1].data(), groups[1].size());
    if (field == "name") current->Name = std::string(groups[2].data(), groups[2].size());
    if (field == "source") current->HasSource = true;
    if (field == "version") {
      size_t at = lineBegin + static_cast<size_t>(groups[2].data() - content.data());
      current->Version = Span{at, at + groups[2].size()};
    }
  }
  finish();
  return located;
}

/// The VERSION of the first project() call in a CMakeLists.txt. CMake takes
/// numbers only, so a pre-release part is left out.
Result<Located> locateCMake(const std::string& path, std::string_view text) {
  static const re2::RE2 call(R"((?mi)^[ \t]*project[ \t]*\()");
  static const re2::RE2 argument(R"((?:^|[ \t\r\n])VERSION[ \t\r\n]+([0-9]+(?:\.[0-9]+)*))");
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece whole;
  if (!call.Match(input, 0, text.size(), re2::RE2::UNANCHORED, &whole, 1)) {
    return Fail(fmt::format("{}: no project() call", path));
  }
  size_t argsBegin = static_cast<size_t>(whole.data() - text.data()) + whole.size();
  size_t argsEnd = text.find(')', argsBegin);
  if (argsEnd == std::string_view::npos) return Fail(fmt::format("{}: the project() call is not closed", path));
  re2::StringPiece args(text.data() + argsBegin, argsEnd - argsBegin);
  re2::StringPiece number;
  if (!re2::RE2::PartialMatch(args, argument, &number)) {
    return Fail(fmt::format("{}: the project() call has no VERSION", path));
  }
  size_t begin = static_cast<size_t>(number.data() - text.data());
  return Located{.Spans = {{begin, begin + number.size()}}, .NumbersOnly = true};
}

Result<Located> locatePattern(const std::string& path, std::string_view text, const VersionEdit& edit) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  re2::RE2 pattern(edit.Pattern, options);
  if (!pattern.ok()) return Fail(fmt::format("{}: invalid pattern {}: {}", path, Quote(edit.Pattern), pattern.error()));
  if (pattern.NumberOfCapturingGroups() != 1) {
    return Fail(
        fmt::format("{}: the pattern {} must have exactly one group, holding the version", path, Quote(edit.Pattern)));
  }
  std::vector<Span> spans;
  std::array<re2::StringPiece, 2> match;
  re2::StringPiece input(text.data(), text.size());
  // Each search may read ahead to the end of the text, however short its
  // match (a pattern like "a*b|(a)"): once the searches could have read
  // kMaxPatternWork bytes together, they get kMaxPatternTime of processor
  // time, so that a pattern cannot make the work quadratic.
  size_t work = 0;
  std::optional<timespec> timed;
  for (size_t at = 0, searches = 0; at <= text.size() && (edit.All || spans.size() < 2); ++searches) {
    work += text.size() - at;
    if (work > kMaxPatternWork && !timed) {
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &timed.emplace());
    } else if (timed && searches % 16 == 0 && cpuSince(*timed) > kMaxPatternTime) {
      return Fail(
          fmt::format("{}: the pattern {} takes too long: {} matches in the first {} bytes; make it match "
                      "less often",
                      path, Quote(edit.Pattern), spans.size(), at));
    }
    if (!pattern.Match(input, at, text.size(), re2::RE2::UNANCHORED, match.data(), 2)) break;
    size_t begin = static_cast<size_t>(match[0].data() - text.data());
    size_t end = begin + match[0].size();
    if (match[1].data() != nullptr) {
      size_t group = static_cast<size_t>(match[1].data() - text.data());
      spans.push_back({group, group + match[1].size()});
    }
    at = end > begin ? end : end + 1;
  }
  if (spans.empty()) {
    // Without (?m), ^ and $ stand for the start and the end of the whole file.
    bool anchored = edit.Pattern.find_first_of("^$") != std::string::npos && !edit.Pattern.starts_with("(?m");
    return Fail(fmt::format("{}: the pattern {} matches nothing{}", path, Quote(edit.Pattern),
                            anchored ? "; ^ and $ match at the start and end of the whole file, (?m) makes them "
                                       "match at each line"
                                     : ""));
  }
  if (spans.size() > 1 && !edit.All) {
    return Fail(fmt::format("{}: the pattern {} matches more than once; set \"all: true\" to change every match", path,
                            Quote(edit.Pattern)));
  }
  return Located{.Spans = std::move(spans)};
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Where the file at path holds its version; text without a byte order mark.
Result<Located> locate(const std::string& path, std::string_view text, const VersionEdit& edit) {
  if (text.size() > kMaxVersionFileSize) {
    return Fail(fmt::format("{}: {} bytes; a version file may have at most 1 MiB", path, text.size()));
  }
  if (!edit.Pattern.empty()) return locatePattern(path, text, edit);
  std::string_view name = baseName(path);
  if (name == "package.json") return locateJSON(path, text, false);
  if (name == "package-lock.json") return locateJSON(path, text, true);
  if (name == "Cargo.toml") return locateTOML(path, text, {"package", "workspace.package"});
  if (name == "Cargo.lock") return locateCargoLock(text, edit.Packages);
  if (name == "pyproject.toml") return locateTOML(path, text, {"project", "tool.poetry"});
  if (name == "CMakeLists.txt") return locateCMake(path, text);
  return Fail(
      fmt::format("{}: not a known kind of version file (package.json, package-lock.json, Cargo.toml, "
                  "pyproject.toml, CMakeLists.txt); give it a pattern",
                  path));
}

}  // namespace

bool IsKnownVersionFile(std::string_view fileName) {
  return std::find(kKnownVersionFiles.begin(), kKnownVersionFiles.end(), fileName) != kKnownVersionFiles.end();
}

Result<std::string> SetFileVersion(const std::string& path, std::string_view text, const VersionEdit& edit) {
  // A byte order mark stays where it is, and the kinds read past it.
  bool marked = text.starts_with(kByteOrderMark);
  if (marked) text.remove_prefix(kByteOrderMark.size());
  PLIX_TRY(located, locate(path, text, edit));
  // Cargo.lock may hold none of the packages; every other kind holds a version.
  if (located.Spans.empty() && baseName(path) != "Cargo.lock") {
    if (located.FromWorkspace) {
      return Fail(Error(fmt::format("{}: the version comes from the workspace (version.workspace = true)", path),
                        std::string(kFromWorkspace)));
    }
    return Fail(fmt::format("{}: no version field in [package] or [workspace.package]", path));
  }
  std::string version = edit.Version;
  if (located.NumbersOnly) version = version.substr(0, version.find_first_of("-+"));
  return std::string(marked ? kByteOrderMark : "") + replaceSpans(text, std::move(located.Spans), version);
}

Result<FileVersion> ReadFileVersion(const std::string& path, std::string_view text, const VersionEdit& edit) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  PLIX_TRY(located, locate(path, text, edit));
  FileVersion version{.Name = std::move(located.Name),
                      .FromWorkspace = located.FromWorkspace && located.Spans.empty(),
                      .WorkspaceRoot = located.WorkspaceRoot,
                      .Members = std::move(located.Members),
                      .NumbersOnly = located.NumbersOnly};
  if (!located.Spans.empty()) {
    const Span& first = located.Spans.front();
    version.Version = std::string(text.substr(first.Begin, first.End - first.Begin));
  }
  return version;
}

}  // namespace plix::release

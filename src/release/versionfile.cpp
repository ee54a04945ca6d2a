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

Result<std::string> setJSONVersion(const std::string& path, std::string_view text, const std::string& version,
                                   bool lock) {
  std::vector<std::vector<std::string_view>> wanted = {{"version"}};
  // A lock file names its own package's version twice: at the top and as the root package.
  if (lock) wanted.push_back({"packages", "", "version"});
  JSONScanner scanner(text, wanted);
  if (auto scanned = scanner.Scan(); !scanned) return Fail(scanned.error().Wrap(path));
  if (!scanner.Found(0)) return Fail(fmt::format("{}: no top-level \"version\" field", path));
  std::vector<Span> spans;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (scanner.Found(i)) spans.push_back(*scanner.Found(i));
  }
  return replaceSpans(text, spans, version);
}

/// The lines of text as offsets: [begin, end) without the line feed.
std::vector<Span> lineSpans(std::string_view text) {
  std::vector<Span> lines;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({begin, end});
    begin = end + 1;
  }
  return lines;
}

/// The "version = ..." of the first of tables that has one, in a TOML file.
Result<std::string> setTOMLVersion(const std::string& path, std::string_view text, const std::string& version,
                                   std::initializer_list<std::string_view> tables) {
  static const re2::RE2 header(R"(^[ \t]*\[([^\[\]]*)\][ \t]*(?:#.*)?\r?$)");
  static const re2::RE2 field(R"re(^[ \t]*version[ \t]*=[ \t]*(?:"([^"\\\r\n]*)"|'([^'\r\n]*)'))re");
  std::string table;
  bool inMultiline = false;
  std::vector<Span> spans;
  std::vector<std::string> edited;
  for (const Span& line : lineSpans(text)) {
    std::string_view content = text.substr(line.Begin, line.End - line.Begin);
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
      continue;
    }
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) continue;
    if (std::find(edited.begin(), edited.end(), table) != edited.end()) continue;
    re2::StringPiece basic, literal;
    if (!re2::RE2::PartialMatch(piece, field, &basic, &literal)) continue;
    const re2::StringPiece& value = basic.data() != nullptr ? basic : literal;
    size_t begin = static_cast<size_t>(value.data() - text.data());
    spans.push_back({begin, begin + value.size()});
    edited.push_back(table);
  }
  if (spans.empty()) {
    std::vector<std::string> names;
    for (std::string_view table : tables) names.push_back("[" + std::string(table) + "]");
    return Fail(fmt::format("{}: no version field in {}", path, Join(names, " or ")));
  }
  return replaceSpans(text, spans, version);
}

/// The VERSION of the first project() call in a CMakeLists.txt. CMake takes
/// numbers only, so a pre-release part is left out.
Result<std::string> setCMakeVersion(const std::string& path, std::string_view text, const std::string& version) {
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
  std::string numbers = version.substr(0, version.find_first_of("-+"));
  return replaceSpans(text, {{begin, begin + number.size()}}, numbers);
}

Result<std::string> setPatternVersion(const std::string& path, std::string_view text, const VersionEdit& edit) {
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
  if (spans.empty()) return Fail(fmt::format("{}: the pattern {} matches nothing", path, Quote(edit.Pattern)));
  if (spans.size() > 1 && !edit.All) {
    return Fail(fmt::format("{}: the pattern {} matches more than once; set \"all: true\" to change every match", path,
                            Quote(edit.Pattern)));
  }
  return replaceSpans(text, spans, edit.Version);
}

}  // namespace

bool IsKnownVersionFile(std::string_view fileName) {
  return fileName == "package.json" || fileName == "package-lock.json" || fileName == "Cargo.toml" ||
         fileName == "pyproject.toml" || fileName == "CMakeLists.txt";
}

Result<std::string> SetFileVersion(const std::string& path, std::string_view text, const VersionEdit& edit) {
  if (text.size() > kMaxVersionFileSize) {
    return Fail(fmt::format("{}: {} bytes; a version file may have at most 1 MiB", path, text.size()));
  }
  if (!edit.Pattern.empty()) return setPatternVersion(path, text, edit);
  std::string_view name = baseName(path);
  if (name == "package.json") return setJSONVersion(path, text, edit.Version, false);
  if (name == "package-lock.json") return setJSONVersion(path, text, edit.Version, true);
  if (name == "Cargo.toml") return setTOMLVersion(path, text, edit.Version, {"package", "workspace.package"});
  if (name == "pyproject.toml") return setTOMLVersion(path, text, edit.Version, {"project", "tool.poetry"});
  if (name == "CMakeLists.txt") return setCMakeVersion(path, text, edit.Version);
  return Fail(
      fmt::format("{}: not a known kind of version file (package.json, package-lock.json, Cargo.toml, "
                  "pyproject.toml, CMakeLists.txt); give it a pattern",
                  path));
}

}  // namespace plix::release

#include "release/parser.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"

namespace plix::release {
namespace {

using conventions::options;

re2::RE2::Options patternOptions() {
  re2::RE2::Options result;
  // The pattern's classes are ASCII; Latin-1 lets "." take any byte but a line
  // feed, so a header that is not valid UTF-8 still matches.
  result.set_encoding(re2::RE2::Options::EncodingLatin1);
  return result;
}

re2::StringPiece piece(std::string_view text) { return {text.data(), text.size()}; }

// Compiled on first use: the matchers below read every header, so most runs
// never need them.
const re2::RE2& compiledHeaderPattern() {
  static const re2::RE2 pattern(piece(conventions::kHeaderPattern), patternOptions());
  return pattern;
}
const re2::RE2& compiledConventionalPattern() {
  static const re2::RE2 pattern(piece(conventions::kConventionalHeaderPattern), patternOptions());
  return pattern;
}

// The matchers below implement these patterns; a change to either needs a
// change to its matcher.
static_assert(conventions::kHeaderPattern == R"(^(\w+)\(?([\w/]+)?\)?(!?):\s*(.+)$)");
static_assert(conventions::kConventionalHeaderPattern == R"(^(\w+)\(([^()\r\n]*)\)(!?):\s*(.+)$)");

using conventions::IsWordChar;
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Where ":\s*(.+)$" puts the description when the colon is at colon: "\s*"
// takes what it can but leaves ".+" one character. npos when nothing follows
// the colon.
size_t descriptionStart(std::string_view header, size_t colon) {
  if (colon + 1 >= header.size()) return std::string_view::npos;
  size_t description = colon + 1;
  while (description + 1 < header.size() && isSpace(header[description])) ++description;
  return description;
}

std::string_view trimmedView(std::string_view text) { return TrimSpace(text); }

std::string join(const std::vector<std::string_view>& lines, char separator) {
  size_t size = lines.size();
  for (std::string_view line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += separator;
    text += lines[i];
  }
  return text;
}

// The header: the first line with text, as git shows a commit's subject (a
// message kept verbatim may start with empty lines); end is where its line ends.
std::string_view headerLine(std::string_view message, size_t& end) {
  for (size_t start = 0;;) {
    end = message.find('\n', start);
    std::string_view line = trimmedView(message.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos || !line.empty()) return line;
    start = end + 1;
  }
}

// "Name <email>"
std::string identity(const Signature& signature) {
  std::string text;
  text.reserve(signature.Name.size() + signature.Email.size() + 3);
  text += signature.Name;
  text += " <";
  text += signature.Email;
  text += '>';
  return text;
}

// Walks the lines after the header. Returns whether a breaking keyword came
// up; add(line, inFooter) gets every non-empty line, trimmed, keyword removed.
template <class Add>
bool walkLines(std::string_view message, size_t headerEnd, Add add) {
  bool breaking = false;
  for (size_t start = headerEnd; start != std::string_view::npos;) {
    start += 1;
    size_t end = message.find('\n', start);
    std::string_view line = trimmedView(message.substr(start, end == std::string_view::npos ? end : end - start));
    start = end;
    if (line.empty()) continue;
    // The keywords are synonyms: a line loses the first that it begins with.
    for (std::string_view keyword : options.BreakingKeywords) {
      if (line.starts_with(keyword)) {
        line.remove_prefix(keyword.size());
        breaking = true;
        break;
      }
    }
    // Everything after the first keyword line belongs to the footer.
    add(line, breaking);
  }
  return breaking;
}

// Fills the summary's header parts; false when the header does not follow the conventions.
bool matchHeader(MessageSummary& summary) {
  HeaderParts parts;
  if (!readHeader(summary.Header, parts)) return false;
  summary.Type = parts.Type;
  summary.Scope = parts.Scope.empty() ? std::string_view(options.DefaultScope) : parts.Scope;
  summary.Breaking = summary.Breaking || !parts.Breaking.empty();
  summary.Description = parts.Description;
  return true;
}

// The words git begins the header of a revert with, and the number of reverts
// each stands for: a revert of a revert is headed Reapply by newer git.
constexpr std::array<std::pair<std::string_view, unsigned>, 2> kGitReverts{{{"Revert \"", 1}, {"Reapply \"", 2}}};
// What git writes into the message of a revert, before the reverted commit's name.
constexpr std::string_view kRevertsCommit = "This reverts commit ";
constexpr size_t kHashSize = 40;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// header without the " (#123)" a squashed pull request adds at its end.
std::string_view withoutPullRequest(std::string_view header) {
  if (!header.ends_with(')')) return header;
  size_t open = header.rfind(" (#");
  if (open == std::string_view::npos || open + 4 >= header.size()) return header;
  for (size_t i = open + 3; i + 1 < header.size(); ++i) {
    if (header[i] < '0' || header[i] > '9') return header;
  }
  return header.substr(0, open);
}

// The header the revert header reverts, and how many reverts the header
// stands for; 0 when it is no revert.
unsigned peelRevert(std::string_view header, std::string_view& reverted) {
  for (const auto& [start, layers] : kGitReverts) {
    if (!header.starts_with(start)) continue;
    std::string_view quoted = withoutPullRequest(header);
    // At least one character between the quotes.
    if (quoted.size() < start.size() + 2 || !quoted.ends_with('"')) continue;
    reverted = quoted.substr(start.size(), quoted.size() - start.size() - 1);
    return layers;
  }
  HeaderParts parts;
  if (!readHeader(header, parts) || !EqualFold(parts.Type, kRevertType)) return 0;
  std::string_view description = TrimSpace(parts.Description);
  // revert: "fix: x" names the header in quotes.
  if (description.size() > 2 && description.starts_with('"') && description.ends_with('"')) {
    description = description.substr(1, description.size() - 2);
  }
  if (description.empty()) return 0;
  reverted = description;
  return 1;
}

// The commit "This reverts commit <hash>" names in message, in full; empty
// when no line names one.
std::string_view revertedHash(std::string_view message) {
  for (size_t at = message.find(kRevertsCommit); at != std::string_view::npos;
       at = message.find(kRevertsCommit, at + 1)) {
    std::string_view hash = message.substr(at + kRevertsCommit.size(), kHashSize);
    size_t end = at + kRevertsCommit.size() + hash.size();
    if (hash.size() == kHashSize && std::ranges::all_of(hash, isHex) &&
        (end == message.size() || !isHex(message[end]))) {
      return hash;
    }
  }
  return {};
}

}  // namespace

RevertReading readRevert(std::string_view header, std::string_view message) {
  RevertReading revert;
  // Every form of a revert begins with "r" or "R"; most headers go no further.
  if (header.empty() || (header[0] != 'r' && header[0] != 'R')) return revert;
  std::string_view change = header;
  // Each revert peeled off makes the rest shorter, so this ends.
  for (std::string_view inner; unsigned layers = peelRevert(change, inner);) {
    revert.Layers += layers;
    change = TrimSpace(inner);
  }
  if (revert.Layers == 0) return revert;
  revert.Change = change;
  revert.ChangeMatches = readHeader(change, revert.ChangeParts);
  revert.Hash = revertedHash(message);
  return revert;
}

Result<const re2::RE2*> headerPattern() {
  for (const re2::RE2* pattern : {&compiledHeaderPattern(), &compiledConventionalPattern()}) {
    if (!pattern->ok()) return Fail("the commit header pattern does not compile: " + pattern->error());
  }
  return &compiledHeaderPattern();
}

const re2::RE2& conventionalHeaderPattern() { return compiledConventionalPattern(); }

bool readHeader(std::string_view header, HeaderParts& parts) {
  return matchBuiltInHeader(header, parts) || matchConventionalHeader(header, parts);
}

bool matchBuiltInHeader(std::string_view header, HeaderParts& parts) {
  // The pattern is tried the way a backtracking engine tries it, choice by
  // choice in order of preference; the first way that reaches a colon with
  // text after it is the match. Every choice is a short scan of one line.
  auto at = [&](size_t i, char c) { return i < header.size() && header[i] == c; };
  if (header.find('\n') != std::string_view::npos) return false;  // "." and "$" stop at a line end
  size_t typeEnd = 0;
  while (typeEnd < header.size() && IsWordChar(header[typeEnd])) ++typeEnd;
  for (; typeEnd > 0; --typeEnd) {
    for (const bool open : {true, false}) {
      if (open && !at(typeEnd, '(')) continue;
      const size_t scopeStart = typeEnd + (open ? 1 : 0);
      size_t longest = 0;
      while (scopeStart + longest < header.size() &&
             (IsWordChar(header[scopeStart + longest]) || header[scopeStart + longest] == '/')) {
        ++longest;
      }
      // Longest scope first; none at all last.
      for (size_t scope = longest + 1; scope-- > 0;) {
        for (const bool close : {true, false}) {
          size_t pos = scopeStart + scope;
          if (close && !at(pos, ')')) continue;
          pos += close ? 1 : 0;
          for (const bool bang : {true, false}) {
            if (bang && !at(pos, '!')) continue;
            const size_t colon = pos + (bang ? 1 : 0);
            if (!at(colon, ':')) continue;
            const size_t description = descriptionStart(header, colon);
            if (description == std::string_view::npos) continue;
            parts.Type = header.substr(0, typeEnd);
            parts.Scope = header.substr(scopeStart, scope);
            parts.Breaking = header.substr(pos, bang ? 1 : 0);
            parts.Description = header.substr(description);
            return true;
          }
        }
      }
    }
  }
  return false;
}

bool matchConventionalHeader(std::string_view header, HeaderParts& parts) {
  // Every part is fixed by the first character that cannot belong to it, so
  // one scan from the left decides: the type ends at "(", the scope at ")".
  if (header.find('\n') != std::string_view::npos) return false;  // "." and "$" stop at a line end
  size_t typeEnd = 0;
  while (typeEnd < header.size() && IsWordChar(header[typeEnd])) ++typeEnd;
  if (typeEnd == 0 || typeEnd == header.size() || header[typeEnd] != '(') return false;
  const size_t scopeStart = typeEnd + 1;
  const size_t scopeEnd = header.find_first_of("()\r\n", scopeStart);
  if (scopeEnd == std::string_view::npos || header[scopeEnd] != ')') return false;
  size_t pos = scopeEnd + 1;
  const bool bang = pos < header.size() && header[pos] == '!';
  const size_t colon = pos + (bang ? 1 : 0);
  if (colon >= header.size() || header[colon] != ':') return false;
  const size_t description = descriptionStart(header, colon);
  if (description == std::string_view::npos) return false;
  parts.Type = header.substr(0, typeEnd);
  parts.Scope = header.substr(scopeStart, scopeEnd - scopeStart);
  parts.Breaking = header.substr(pos, bang ? 1 : 0);
  parts.Description = header.substr(description);
  return true;
}

void appendFooter(std::string_view message, std::string& out) {
  const size_t start = out.size();
  bool first = true;
  // Every footer line counts, a single one too: a note on the keyword's own
  // line says what broke.
  size_t end = 0;
  headerLine(message, end);
  walkLines(message, end, [&](std::string_view line, bool footer) {
    if (!footer) return;
    if (!first) out += ' ';
    first = false;
    out += line;
  });
  std::string_view joined = TrimSpace(std::string_view(out).substr(start));
  std::memmove(out.data() + start, joined.data(), joined.size());
  out.resize(start + joined.size());
}

MessageSummary summarizeMessage(std::string_view message) {
  MessageSummary summary;
  size_t end = 0;
  summary.Header = headerLine(message, end);
  summary.Breaking = walkLines(message, end, [](std::string_view, bool) {});
  summary.Matches = matchHeader(summary);
  summary.Revert = readRevert(summary.Header, message);
  return summary;
}

ParsedCommit parseCommit(const CommitObject& object) {
  ParsedCommit parsed;
  conventions::Commit& commit = parsed.Commit;
  std::string_view message = object.Message;

  MessageSummary summary;
  size_t end = 0;
  summary.Header = headerLine(message, end);
  std::vector<std::string_view> bodyLines;
  summary.Breaking = walkLines(message, end, [&](std::string_view line, bool footer) {
    if (!footer) bodyLines.push_back(line);
  });
  // A single line is dropped, as the conventions expect at least two. The
  // lines are trimmed already, so laying them out as a long text changes
  // nothing: they are only joined.
  if (bodyLines.size() >= 2) commit.Body = join(bodyLines, '\n');
  appendFooter(message, commit.Footer);

  commit.Header = std::string(summary.Header);
  commit.Hash = std::string(object.Hash);
  commit.ShortHash = commit.Hash.substr(0, 8);
  commit.Author = identity(object.Author);
  commit.Committer = identity(object.Committer);
  commit.Date = object.Committer.When;
  commit.Breaking = summary.Breaking;

  if (!matchHeader(summary)) {
    parsed.Error =
        Error(fmt::format("commit {} does not have a valid header: {}.", Quote(commit.Hash), Quote(commit.Header)));
    return parsed;
  }
  commit.Type = std::string(summary.Type);
  commit.Scope = std::string(summary.Scope);
  commit.Description = std::string(summary.Description);
  commit.Breaking = summary.Breaking;
  return parsed;
}

}  // namespace plix::release

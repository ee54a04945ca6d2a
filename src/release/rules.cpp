#include "release/rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "base/ascii.h"
#include "base/distance.h"
#include "base/text.h"
#include "conventions/commit.h"

namespace plix::release {
namespace {

// The line git writes above the part of a message it cuts off (with the
// comment prefix and a space before it).
constexpr std::string_view kScissors = "------------------------ >8 ------------------------";
constexpr std::string_view kNotConventional = "not a conventional header: expected \"type(scope): description\"";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Characters, not bytes: a byte that continues a UTF-8 sequence is not counted.
size_t characters(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool containsFolded(const std::vector<std::string>& list, std::string_view value) {
  return std::ranges::any_of(list, [&](const std::string& entry) { return EqualFold(entry, value); });
}

std::string unknown(std::string_view what, std::string_view value, const std::vector<std::string>& choices) {
  std::string_view meant = ClosestName(value, choices);
  if (!meant.empty()) return fmt::format("unknown {} {} (did you mean {}?)", what, Quote(value), Quote(meant));
  return fmt::format("unknown {} {}: expected one of {}", what, Quote(value), Join(choices, ", "));
}

// The message line by line, line ends left out.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (done_) return false;
    size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) {
      line = text_.substr(position_);
      done_ = true;
      return true;
    }
    line = text_.substr(position_, end - position_);
    position_ = end + 1;
    return true;
  }
  /// What follows the last line read.
  std::string_view Rest() const { return done_ ? std::string_view() : text_.substr(position_); }

 private:
  std::string_view text_;
  size_t position_ = 0;
  bool done_ = false;
};

using Add = std::function<void(std::string, std::string)>;

// Holds the header to "type(scope)!: description" with one space after the colon.
void checkHeader(std::string_view header, const CheckRules& rules, const Add& add) {
  size_t i = 0;
  while (i < header.size() && conventions::IsWordChar(header[i])) ++i;
  std::string_view type = header.substr(0, i);
  if (type.empty()) return add("header-format", std::string(kNotConventional));
  bool scoped = i < header.size() && header[i] == '(';
  std::string_view scope;
  if (scoped) {
    size_t close = header.find_first_of("()", i + 1);
    if (close == std::string_view::npos) return add("header-format", std::string(kNotConventional));
    if (header[close] == '(') {
      return add("scope", fmt::format("a scope holds no parentheses: {}", Quote(header.substr(0, close + 1))));
    }
    scope = header.substr(i + 1, close - i - 1);
    i = close + 1;
  }
  if (i < header.size() && header[i] == '!') ++i;
  if (i >= header.size() || header[i] != ':') return add("header-format", std::string(kNotConventional));
  std::string_view prefix = header.substr(0, i + 1);
  std::string_view rest = header.substr(i + 1);
  std::string_view description = TrimSpace(rest);
  if (description.empty()) {
    add("description", fmt::format("no description after {}", Quote(prefix)));
  } else if (rest.size() < 2 || rest[0] != ' ' || isBlank(rest[1])) {
    add("header-format", fmt::format("expected one space after the colon: {}",
                                     Quote(std::string(prefix) + " " + std::string(description))));
  }
  if (!containsFolded(rules.Types, type)) add("type", unknown("type", type, rules.Types));
  if (scoped && TrimSpace(scope).empty()) {
    add("scope", fmt::format("empty scope in {}: name one or leave the parentheses out", Quote(prefix)));
  } else if (scoped && rules.ScopesOnly && !rules.Scopes.empty() &&
             std::ranges::find(rules.Scopes, scope) == rules.Scopes.end()) {
    add("scope", unknown("scope", scope, rules.Scopes));
  }
}

// "Closes: #12", "Refs #12", "Signed-off-by: A": a footer's token and separator.
bool isFooter(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (conventions::IsWordChar(line[i]) || line[i] == '-')) ++i;
  if (i == 0) return false;
  std::string_view separator = line.substr(i);
  return separator.starts_with(": ") || separator.starts_with(" #") || separator == ":";
}

// The token of a line that looks meant as a breaking-change footer but is not
// read as one ("Breaking change:", "BREAKING CHANGES:", "BREAKING CHANGE -");
// empty when it does not.
std::string_view nearBreakingToken(std::string_view line) {
  std::string lower = ToLowerASCII(line.substr(0, 24));
  if (!lower.starts_with("breaking")) return {};
  size_t i = 8;
  if (i < lower.size() && (lower[i] == ' ' || lower[i] == '-' || lower[i] == '_')) ++i;
  if (lower.compare(i, 6, "change") != 0) return {};
  i += 6;
  if (i < lower.size() && lower[i] == 's') ++i;
  while (i < lower.size() && lower[i] == ' ') ++i;
  if (i >= lower.size() || (lower[i] != ':' && lower[i] != '-')) return {};
  return line.substr(0, i + 1);
}

// Holds the lines after the header: the body one empty line below it, a
// breaking-change footer after an empty line or another footer, and in the
// form the release commands read.
void checkBody(std::string_view text, const Add& add) {
  LineReader lines(text);
  std::string_view line;
  bool second = true;  // the line right below the header
  bool afterBlank = false;
  bool afterFooter = false;
  while (lines.Next(line)) {
    std::string_view trimmed = TrimSpace(line);
    if (trimmed.empty()) {
      afterBlank = true;
      afterFooter = false;
      second = false;
      continue;
    }
    if (second) {
      add("body-leading-blank", "no empty line between the header and the body");
    }
    bool keyword = std::ranges::any_of(conventions::kBreakingKeywords,
                                       [&](std::string_view word) { return trimmed.starts_with(word); });
    if (keyword && !second && !afterBlank && !afterFooter) {
      add("footer-leading-blank",
          fmt::format("no empty line before the footer {}", Quote(trimmed.substr(0, trimmed.find(':') + 1))));
    } else if (std::string_view near = keyword ? std::string_view() : nearBreakingToken(trimmed); !near.empty()) {
      add("breaking-change-footer",
          fmt::format("{} is not read as a breaking change: write \"BREAKING CHANGE: \" and what breaks", Quote(near)));
    }
    afterFooter = keyword || isFooter(trimmed);
    afterBlank = false;
    second = false;
  }
}

}  // namespace

bool isGitHeader(std::string_view header) {
  for (std::string_view prefix : {"fixup! ", "squash! ", "amend! "}) {
    if (header.starts_with(prefix)) return true;
  }
  for (std::string_view prefix : {"Merge branch '", "Merge branches '", "Merge remote-tracking branch '", "Merge tag '",
                                  "Merge commit '", "Merge pull request #"}) {
    if (header.starts_with(prefix)) return true;
  }
  for (std::string_view prefix : {"Revert \"", "Reapply \""}) {
    if (!header.starts_with(prefix)) continue;
    std::string_view quoted = header.substr(prefix.size());
    // A code host's squash merge adds the pull request: Revert "..." (#12).
    if (quoted.ends_with(')')) {
      size_t open = quoted.rfind(" (#");
      if (open != std::string_view::npos) {
        std::string_view number = quoted.substr(open + 3, quoted.size() - open - 4);
        if (!number.empty() && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; })) {
          quoted = quoted.substr(0, open);
        }
      }
    }
    if (quoted.size() > 1 && quoted.ends_with('"')) return true;
  }
  return false;
}

bool checkMessage(std::string_view message, unsigned parents, const CheckRules& rules, std::vector<Finding>& findings) {
  // The header is the first line with text, as git shows a commit's subject.
  LineReader lines(message);
  std::string_view line;
  while (lines.Next(line) && TrimSpace(line).empty() && !lines.Rest().empty()) {
  }
  std::string_view header = TrimSpace(line);
  if (!rules.Strict && (parents > 1 || isGitHeader(header))) return false;
  Add add = [&](std::string rule, std::string text) {
    findings.push_back({.Header = std::string(header), .Rule = std::move(rule), .Message = std::move(text)});
  };
  checkHeader(header, rules, add);
  if (size_t length = characters(header); rules.HeaderMaxLength > 0 && length > rules.HeaderMaxLength) {
    add("header-max-length", fmt::format("header is {} characters long, more than {}: shorten the description", length,
                                         rules.HeaderMaxLength));
  }
  checkBody(lines.Rest(), add);
  return true;
}

std::string cleanMessage(std::string_view text, const MessageFile& file) {
  if (file.Cut) {
    // Everything from the scissors line on goes, the line included.
    std::string line = file.Comment + " " + std::string(kScissors);
    for (size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
      size_t end = at + line.size();
      if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n' || text[end] == '\r')) {
        text = text.substr(0, at);
        break;
      }
    }
  }
  if (file.Mode == CleanUp::Verbatim) return std::string(text);
  // As git's stripspace: trailing white space goes, comment lines too when
  // stripping, runs of empty lines become one, and none starts or ends it.
  std::string cleaned;
  bool pendingBlank = false;
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    if (file.Mode == CleanUp::Strip && !file.Comment.empty() && line.starts_with(file.Comment)) continue;
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) {
      pendingBlank = !cleaned.empty();
      continue;
    }
    if (pendingBlank) cleaned += '\n';
    pendingBlank = false;
    cleaned += line;
    cleaned += '\n';
  }
  return cleaned;
}

}  // namespace plix::release

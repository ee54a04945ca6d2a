#include "release/parser.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

const re2::RE2 compiledHeaderPattern(re2::StringPiece(options.HeaderPattern.data(), options.HeaderPattern.size()),
                                     patternOptions());

// Nothing may read commits with a pattern that did not compile.
[[maybe_unused]] const bool headerPatternChecked = [] {
  if (!compiledHeaderPattern.ok()) {
    std::fprintf(stderr, "error: the commit header pattern does not compile: %s\n",
                 compiledHeaderPattern.error().c_str());
    std::exit(1);
  }
  return true;
}();

constexpr size_t maxGroups = 16;

std::string_view trimmedView(std::string_view text) { return TrimSpace(text); }

}  // namespace

const re2::RE2& headerPattern() { return compiledHeaderPattern; }

ParsedCommit parseCommit(const CommitObject& object) {
  ParsedCommit parsed;
  conventions::Commit& commit = parsed.Commit;
  std::string_view message = object.Message;

  size_t headerEnd = message.find('\n');
  commit.Header = std::string(trimmedView(message.substr(0, headerEnd)));

  std::vector<std::string_view> bodyLines, footerLines;
  bool breaking = false;
  for (size_t start = headerEnd; start != std::string_view::npos;) {
    start += 1;
    size_t end = message.find('\n', start);
    std::string_view line = trimmedView(message.substr(start, end == std::string_view::npos ? end : end - start));
    start = end;
    if (line.empty()) continue;
    for (std::string_view keyword : options.BreakingKeywords) {
      if (line.starts_with(keyword)) {
        line.remove_prefix(keyword.size());
        breaking = true;
      }
    }
    // Everything after the first keyword line belongs to the footer.
    (breaking ? footerLines : bodyLines).push_back(line);
  }
  // A single line is dropped, as the conventions expect at least two.
  if (bodyLines.size() >= 2) {
    std::string body;
    for (size_t i = 0; i < bodyLines.size(); ++i) {
      if (i > 0) body += '\n';
      body += bodyLines[i];
    }
    commit.Body = LongText(body);
  }
  if (footerLines.size() >= 2) {
    std::string footer;
    for (size_t i = 0; i < footerLines.size(); ++i) {
      if (i > 0) footer += ' ';
      footer += footerLines[i];
    }
    commit.Footer = std::string(TrimSpace(footer));
  }

  commit.Hash = std::string(object.Hash);
  commit.ShortHash = commit.Hash.substr(0, 8);
  commit.Author = fmt::format("{} <{}>", object.Author.Name, object.Author.Email);
  commit.Committer = fmt::format("{} <{}>", object.Committer.Name, object.Committer.Email);
  commit.Date = object.Committer.When;
  commit.Breaking = breaking;

  const re2::RE2& pattern = headerPattern();
  const size_t groups = std::min<size_t>(pattern.NumberOfCapturingGroups() + 1, maxGroups);
  std::array<re2::StringPiece, maxGroups> match;
  const size_t wanted = options.HeaderCorrespondence.size();
  if (!pattern.Match(commit.Header, 0, commit.Header.size(), re2::RE2::UNANCHORED, match.data(),
                     static_cast<int>(groups)) ||
      groups < wanted) {
    parsed.Error =
        Error(fmt::format("commit {} does not have a valid header: {}.", Quote(commit.Hash), Quote(commit.Header)));
    return parsed;
  }
  for (size_t i = 0; i < wanted; ++i) {
    std::string_view name = options.HeaderCorrespondence[i];
    std::string_view text(match[i].data(), match[i].size());
    if (name == "Type") {
      commit.Type = std::string(text);
    } else if (name == "Scope") {
      commit.Scope = std::string(text.empty() ? options.DefaultScope : text);
    } else if (name == "Breaking") {
      if (!text.empty()) commit.Breaking = true;
    } else if (name == "Description") {
      commit.Description = std::string(text);
    }
  }
  return parsed;
}

}  // namespace plix::release

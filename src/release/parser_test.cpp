#include "release/parser.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace plix::release {
namespace {

const std::string hash = "0123456789abcdef0123456789abcdef01234567";

ParsedCommit parse(const std::string& message) {
  CommitObject object{message, hash, Signature{"Ada", "ada@example.com", {100, 60}},
                      Signature{"Bob", "bob@example.com", {200, -120}}};
  return parseCommit(object);
}

TEST(ParseCommitTest, Headers) {
  struct Case {
    std::string header;
    bool matches;
    std::string type, scope;
    bool breaking;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"feat(api)!: drop v1", true, "feat", "api", true, "drop v1"},
      {"fix: typo", true, "fix", "", false, "typo"},
      {"feat(ui/forms): add", true, "feat", "ui/forms", false, "add"},
      {"feat/api: x", true, "feat", "/api", false, "x"},
      {"feat(api: x", true, "feat", "api", false, "x"},
      {"feat(): x", true, "feat", "", false, "x"},
      {"chore:   spaced", true, "chore", "", false, "spaced"},
      {"WIP: stuff", true, "WIP", "", false, "stuff"},
      {"  fix: surrounding space  \r", true, "fix", "", false, "surrounding space"},
      {"feat(my-scope): x", false},
      {"feat(api) : x", false},
      {"feat!(api): x", false},
      {"feat:", false},
      {"feat: ", false},
      {"Merge branch with no colon", false},
      {"", false},
      {"f\xe9"
       "at: latin",
       false},
      {"fix: caf\xe9 \xff", true, "fix", "", false, "caf\xe9 \xff"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.header + "\n");
    SCOPED_TRACE(c.header);
    EXPECT_EQ(parsed.Error.has_value(), !c.matches);
    EXPECT_EQ(parsed.Commit.Type, c.type);
    EXPECT_EQ(parsed.Commit.Scope, c.scope);
    EXPECT_EQ(parsed.Commit.Breaking, c.breaking);
    EXPECT_EQ(parsed.Commit.Description, c.description);
    // The summary reads the message the same way.
    const std::string message = c.header + "\n";
    auto summary = summarizeMessage(message);
    EXPECT_EQ(summary.Matches, c.matches);
    EXPECT_EQ(summary.Type, c.type);
    EXPECT_EQ(summary.Scope, c.scope);
    EXPECT_EQ(summary.Breaking, c.breaking);
    EXPECT_EQ(summary.Description, c.description);
  }
}

TEST(ParseCommitTest, InvalidHeaderErrorQuotesFullHashAndHeader) {
  auto parsed = parse("Merge \"x\"\tnow\n\nbody");
  ASSERT_TRUE(parsed.Error);
  EXPECT_EQ(parsed.Error->Text(), "commit \"" + hash + "\" does not have a valid header: \"Merge \\\"x\\\"\\tnow\".");
  // The partial commit keeps everything but the header's parts.
  EXPECT_EQ(parsed.Commit.Header, "Merge \"x\"\tnow");
  EXPECT_EQ(parsed.Commit.Hash, hash);
}

TEST(ParseCommitTest, IdentityAndDates) {
  auto commit = parse("fix: x").Commit;
  EXPECT_EQ(commit.Hash, hash);
  EXPECT_EQ(commit.ShortHash, "01234567");
  EXPECT_EQ(commit.Author, "Ada <ada@example.com>");
  EXPECT_EQ(commit.Committer, "Bob <bob@example.com>");
  EXPECT_EQ(commit.Date.Seconds, 200);
  EXPECT_EQ(commit.Date.OffsetMinutes, -120);
  EXPECT_TRUE(commit.Issues.empty());
}

TEST(ParseCommitTest, BodyAndFooter) {
  struct Case {
    std::string message;
    std::string body, footer;
    bool breaking;
  };
  const std::vector<Case> cases = {
      {"fix: x\n\nonly line", "", "", false},
      {"fix: x\n\nfirst\n\nsecond\n", "first\nsecond", "", false},
      {"fix: x\r\n\r\n  first  \r\n\tsecond\r\n", "first\nsecond", "", false},
      {"feat: x\n\nBREAKING CHANGE:\n\nthe change\n\nCloses #12\n", "", "the change Closes #12", true},
      {"feat: x\n\nBREAKING CHANGE: all on one line\n", "", "", true},
      {"feat: x\n\nBREAKING CHANGE: one\nBREAKING CHANGE: two\n", "", "one  two", true},
      {"feat: x\n\nbreaking change: lower\nnext\n", "breaking change: lower\nnext", "", false},
      {"feat: x\n\n  BREAKING CHANGE:\n  text\n", "", "text", true},
      {"feat: x\n\nb1\nb2\nBREAKING CHANGE:\nf1\nf2", "b1\nb2", "f1 f2", true},
      {"feat: x\n\nb1\nBREAKING CHANGE:\nf1", "", "f1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto commit = parse(c.message).Commit;
    EXPECT_EQ(commit.Body, c.body);
    EXPECT_EQ(commit.Footer, c.footer);
    EXPECT_EQ(commit.Breaking, c.breaking);
  }
}

TEST(ParseCommitTest, FooterKeywordAndBangBothMakeBreaking) {
  for (std::string message : {"feat(api)!: x\n\nBREAKING CHANGE:\ntext\n", "docs!: x", "docs: x\n\n BREAKING CHANGE: y",
                              "not conventional\n\nBREAKING CHANGE: y"}) {
    EXPECT_TRUE(parse(message).Commit.Breaking) << message;
    EXPECT_TRUE(summarizeMessage(message).Breaking) << message;
  }
  EXPECT_FALSE(parse("docs: x").Commit.Breaking);
  EXPECT_FALSE(summarizeMessage("docs: x\n\nbreaking change: y").Breaking);
}

}  // namespace
}  // namespace plix::release

namespace plix::release {
namespace {

// The built-in pattern's matcher agrees with the regular expression engine,
// captures included, on every header made of the characters that steer it.
TEST(MatchBuiltInHeaderTest, AgreesWithThePattern) {
  const std::string alphabet = "a9_(/)!: \t\r.";
  std::vector<std::string> headers{"feat(api)!: x", "fix/io: y", "a:b:c",     "feat(api)x: y", "x(:y",
                                   "x():y",         "x)(: y",    "feat:",     "feat: \t",      "feat:\t \r",
                                   "é: x",          ":x",        "feat!!: x", "ci(a/b)(c): z"};
  uint64_t state = 7;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::string header;
    for (uint64_t bits = state >> 20, length = (state >> 60) % 10; length > 0; --length, bits /= alphabet.size()) {
      header += alphabet[bits % alphabet.size()];
    }
    headers.push_back(header);
  }
  auto compiled = headerPattern();
  ASSERT_TRUE(compiled.has_value());
  const re2::RE2& pattern = **compiled;
  for (const auto& header : headers) {
    std::array<re2::StringPiece, 5> groups;
    const bool expected = pattern.Match(re2::StringPiece(header), 0, header.size(), re2::RE2::UNANCHORED, groups.data(),
                                        static_cast<int>(groups.size()));
    HeaderParts parts;
    ASSERT_EQ(matchBuiltInHeader(header, parts), expected) << Quote(header);
    if (!expected) continue;
    auto text = [](re2::StringPiece piece) { return std::string_view(piece.data(), piece.size()); };
    EXPECT_EQ(parts.Type, text(groups[1])) << Quote(header);
    EXPECT_EQ(parts.Scope, text(groups[2])) << Quote(header);
    EXPECT_EQ(parts.Breaking, text(groups[3])) << Quote(header);
    EXPECT_EQ(parts.Description, text(groups[4])) << Quote(header);
  }
}

}  // namespace
}  // namespace plix::release

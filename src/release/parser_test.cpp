/*
 * Checks how commit messages are split into header, body, footer and revert, mostly through tables
 * of messages with their expected parts. The same messages often go through both parseCommit and
 * summarizeMessage, because the two must agree. The hand-written header matchers are compared with
 * the regular expressions they stand for, on fixed and on generated headers. Further tests hold
 * the scope and type rules to what readHeader can read back, and follow stacks of reverts down to
 * the change at the bottom.
 */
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

// Exactly 40 hexadecimal characters, the length revertedHash demands; the revert tests below build
// their messages with it.
const std::string hash = "0123456789abcdef0123456789abcdef01234567";

// Author and committer differ in name, time and offset, so a test can tell which of the two a
// field was taken from. The object holds only views, which stay valid for the call; parseCommit
// copies what it keeps into strings of its own.
ParsedCommit parse(const std::string& message) {
  CommitObject object{message, hash, Signature{"Ada", "ada@example.com", {100, 60}},
                      Signature{"Bob", "bob@example.com", {200, -120}}};
  return parseCommit(object);
}

// Rows that must not match give only the header and false: the members left out are
// value-initialized, so the checks below also require that a rejected header leaves type, scope
// and description empty.
TEST(ParseCommitTest, Headers) {
  struct Case {
    std::string header;
    bool matches;
    std::string type, scope;
    bool breaking;
    std::string description;
  };
  // The header pattern makes each parenthesis optional by itself, which explains the odd readings:
  // "feat/api: x" has the type "feat" and the scope "/api", and "feat(api: x" still has the scope
  // "api". One literal is split after \xe9 because a hex escape takes in every hex digit that
  // follows, and the "a" of "at" is one.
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
      // Rejected by the header pattern, read in the Conventional Commits form.
      {"feat(my-scope): x", true, "feat", "my-scope", false, "x"},
      {"fix(@angular/cli): keep paths", true, "fix", "@angular/cli", false, "keep paths"},
      {"feat(create-vite)!: drop node 14", true, "feat", "create-vite", true, "drop node 14"},
      {"FEAT(ui kit):  y", true, "FEAT", "ui kit", false, "y"},
      {"Fix(api.v2):z", true, "Fix", "api.v2", false, "z"},
      {"chore( ): blank scope", true, "chore", " ", false, "blank scope"},
      {"feat(a\xe9): latin", true, "feat", "a\xe9", false, "latin"},
      // Read by the header pattern, which keeps its reading.
      {"feat(a: b): x", true, "feat", "a", false, "b): x"},
      {"feat(api)x: y", false},
      {"feat(a(b)): x", false},
      {"feat(a)(b): x", false},
      {"feat(a\rb): x", false},
      {"feat-x(a-b): x", false},
      {"(a-b): x", false},
      {"feat(a-b) : x", false},
      {"feat(a-b)!!: x", false},
      {"feat(a-b):", false},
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
    // The line feed ends the header line. Trimming happens before matching, so "feat: " arrives as
    // "feat:" and fails for want of a description.
    auto parsed = parse(c.header + "\n");
    SCOPED_TRACE(c.header);
    EXPECT_EQ(parsed.Error.has_value(), !c.matches);
    EXPECT_EQ(parsed.Commit.Type, c.type);
    EXPECT_EQ(parsed.Commit.Scope, c.scope);
    EXPECT_EQ(parsed.Commit.Breaking, c.breaking);
    EXPECT_EQ(parsed.Commit.Description, c.description);
    // The summary reads the message the same way.
    const std::string message = c.header + "\n";
    // The summary's fields are views into the message, so the message is held in a local that
    // outlives them and not passed as a temporary.
    auto summary = summarizeMessage(message);
    EXPECT_EQ(summary.Matches, c.matches);
    EXPECT_EQ(summary.Type, c.type);
    EXPECT_EQ(summary.Scope, c.scope);
    EXPECT_EQ(summary.Breaking, c.breaking);
    EXPECT_EQ(summary.Description, c.description);
  }
}

// A header that does not match still yields a commit, with the error beside it. The error quotes
// the first line only, without the body.
TEST(ParseCommitTest, InvalidHeaderErrorQuotesFullHashAndHeader) {
  auto parsed = parse("Merge \"x\"\tnow\n\nbody");
  ASSERT_TRUE(parsed.Error);
  // Quotes and the tab inside the header come out escaped, and the hash appears in full, not in
  // its short form.
  EXPECT_EQ(parsed.Error->Text(), "commit \"" + hash + "\" does not have a valid header: \"Merge \\\"x\\\"\\tnow\".");
  // The partial commit keeps everything but the header's parts.
  EXPECT_EQ(parsed.Commit.Header, "Merge \"x\"\tnow");
  EXPECT_EQ(parsed.Commit.Hash, hash);
}

// The commit's date is the committer's, 200 seconds at -120 minutes, not the author's 100 at 60.
// The short hash is the first 8 characters.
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

// Body lines are those before the first breaking keyword, and footer lines are the rest. Both are
// trimmed and empty lines are dropped, but the body keeps its line breaks while the footer is
// joined with spaces.
TEST(ParseCommitTest, BodyAndFooter) {
  struct Case {
    std::string message;
    std::string body, footer;
    bool breaking;
  };
  // A body of one line is dropped, so "only line" and a lone "b1" before a keyword give an empty
  // body. Keywords are matched by case, and a line loses just the first. What follows a keyword
  // keeps its leading space: "f1" and then "BREAKING CHANGE: f2" are joined as "f1", a space and "
  // f2", hence the two spaces in "f1  f2".
  const std::vector<Case> cases = {
      {"fix: x\n\nonly line", "", "", false},
      {"fix: x\n\nfirst\n\nsecond\n", "first\nsecond", "", false},
      {"fix: x\r\n\r\n  first  \r\n\tsecond\r\n", "first\nsecond", "", false},
      {"feat: x\n\nBREAKING CHANGE:\n\nthe change\n\nCloses #12\n", "", "the change Closes #12", true},
      {"feat: x\n\nBREAKING CHANGE: all on one line\n", "", "all on one line", true},
      {"feat: x\n\nBREAKING-CHANGE: the synonym\n", "", "the synonym", true},
      {"feat: x\n\nb1\nb2\n\nBREAKING-CHANGE:\n\nf1\nBREAKING CHANGE: f2", "b1\nb2", "f1  f2", true},
      {"feat: x\n\nBREAKING CHANGE:BREAKING-CHANGE: once\n", "", "BREAKING-CHANGE: once", true},
      {"feat: x\n\nBREAKING CHANGE:\n", "", "", true},
      {"feat: x\n\nBREAKING CHANGE: one\nBREAKING CHANGE: two\n", "", "one  two", true},
      {"feat: x\n\nbreaking change: lower\nnext\n", "breaking change: lower\nnext", "", false},
      {"feat: x\n\nBreaking-Change: lower\nnext\n", "Breaking-Change: lower\nnext", "", false},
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
  // The message without a conventional header counts as well: the keyword is found while the lines
  // are walked, before the header is matched, and a failed match does not clear the flag.
  for (std::string message :
       {"feat(api)!: x\n\nBREAKING CHANGE:\ntext\n", "docs!: x", "docs: x\n\n BREAKING CHANGE: y",
        "not conventional\n\nBREAKING CHANGE: y", "docs(a-b)!: x", "docs: x\n\nBREAKING-CHANGE: y"}) {
    EXPECT_TRUE(parse(message).Commit.Breaking) << message;
    EXPECT_TRUE(summarizeMessage(message).Breaking) << message;
  }
  // Neither a plain header nor a keyword in lower case marks a commit as breaking.
  EXPECT_FALSE(parse("docs: x").Commit.Breaking);
  EXPECT_FALSE(summarizeMessage("docs: x\n\nbreaking change: y").Breaking);
}

}  // namespace
}  // namespace plix::release

namespace plix::release {
namespace {

// Every header the commit command writes, type(scope)!: description, reads
// back as written exactly when the scope passes the scope rule.
TEST(ReadHeaderTest, HeadersOfCheckedScopesReadBack) {
  // Each type consists of word characters only, as both patterns require, so a failure to read
  // back can come only from the scope.
  const std::vector<std::string> types{"feat", "fix",   "docs",   "style",   "refactor", "perf",
                                       "test", "chore", "revert", "Feature", "x_1"};
  struct Scope {
    std::string scope;
    bool readsBack;
  };
  // A colon is harmful only where the header pattern can reach it. With "a:b" it takes the scope
  // "a" and leaves "b): add a thing" as the description. With "a-b:c" the dash stops its scan, so
  // the header falls to the conventional form, which reads the scope whole. Parentheses, line
  // feeds and carriage returns fit in neither form.
  const std::vector<Scope> scopes = {
      {"", true},       {"api", true},    {"ui/forms", true}, {"create-vite", true}, {"@org/pkg", true},
      {"api.v2", true}, {"ui kit", true}, {" padded ", true}, {"caf\xc3\xa9", true}, {"\xff", true},
      {"!", true},      {"a!b", true},    {"a: b", false},    {"a:b", false},        {":", false},
      {":x", false},    {"/:x", false},   {"a!:b", false},    {"!:", false},         {"a-b:c", true},
      {"a(b", false},   {"a)b", false},   {"(", false},       {"a\nb", false},       {"a\rb", false},
      {"\t", true},     {"a:", false},    {"a\tb:c", true},   {"a_1/b!: c", false},  {"1.0:x", true},
  };
  for (const auto& [scope, readsBack] : scopes) {
    // CheckScope has to accept exactly the scopes that read back; a change to either side shows up
    // here.
    EXPECT_EQ(conventions::CheckScope(scope).has_value(), readsBack) << Quote(scope);
    for (const auto& type : types) {
      ASSERT_TRUE(conventions::CheckType(type)) << type;
      for (const std::string bang : {"", "!"}) {
        // An empty scope is written without parentheses, and reads back as an empty scope.
        const std::string header = type + (scope.empty() ? "" : "(" + scope + ")") + bang + ": add a thing";
        HeaderParts parts;
        // All four parts are compared, since a successful match is not enough: a bad scope such as
        // "a:b" is often read, but split in the wrong place.
        const bool read = readHeader(header, parts) && parts.Type == type && parts.Scope == scope &&
                          parts.Breaking == bang && parts.Description == "add a thing";
        EXPECT_EQ(read, readsBack) << Quote(header);
      }
    }
  }
  // Types that are empty or hold anything but ASCII word characters must be refused.
  for (const std::string type : {"", "build-deps", "a.b", "t\xc3\xa9", "a b", "a(b)"}) {
    EXPECT_FALSE(conventions::CheckType(type)) << Quote(type);
  }
}

// The reading agrees with the regular expressions, captures included, on
// every header made of the characters that steer them: the header pattern's
// reading wherever it matches, else the Conventional Commits form's.
TEST(ReadHeaderTest, AgreesWithThePatterns) {
  // Holds no line feed, as a header is one line. The carriage return and the tab are in because
  // the patterns treat them differently from other characters.
  const std::string alphabet = "a9_(/)!: \t\r.-@A";
  std::vector<std::string> headers{"feat(api)!: x", "fix/io: y",   "a:b:c",     "feat(api)x: y", "x(:y",
                                   "x():y",         "x)(: y",      "feat:",     "feat: \t",      "feat:\t \r",
                                   "\xc3\xa9: x",   ":x",          "feat!!: x", "ci(a/b)(c): z", "a(b-c)!:\t d",
                                   "a(b:c): d",     "a(b!:c): d",  "a(-)!: ",   "a(@x/y): z",    "a(b\rc): d",
                                   "a(b c) : d",    "A_1(.): \xff"};
  // A fixed start value makes each run produce the same headers, so a failure can be repeated.
  uint64_t state = 7;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, which this generator relies on.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // One in four starts like a type and a scope, so that both readings come up often.
    std::string header = (state >> 8) % 4 == 0 ? "ab(" : "";
    // The top four bits give a length of 0 to 10. Characters are taken as base-15 digits from the
    // 44 bits above bit 20; ten digits need 15^10, about 5.8e11, well under 2^44, about 1.8e13, so
    // the bits do not run out.
    for (uint64_t bits = state >> 20, length = (state >> 60) % 11; length > 0; --length, bits /= alphabet.size()) {
      header += alphabet[bits % alphabet.size()];
    }
    headers.push_back(header);
  }
  // This fails when either pattern does not compile, so the check covers conventionalHeaderPattern
  // as well.
  auto compiled = headerPattern();
  ASSERT_TRUE(compiled.has_value());
  // A group that took no part in the match is an empty piece, which compares equal to the empty
  // part the matchers give.
  auto text = [](re2::StringPiece piece) { return std::string_view(piece.data(), piece.size()); };
  size_t readByPattern = 0, readInConventionalForm = 0;
  for (const auto& header : headers) {
    // Group 0 is the whole match; 1 to 4 are type, scope, "!" and description.
    std::array<re2::StringPiece, 5> groups;
    // Each call writes its captures into the shared groups. The search is unanchored because the
    // patterns carry their own "^" and "$".
    auto matches = [&](const re2::RE2& pattern) {
      return pattern.Match(re2::StringPiece(header), 0, header.size(), re2::RE2::UNANCHORED, groups.data(),
                           static_cast<int>(groups.size()));
    };
    HeaderParts builtIn, conventional;
    const bool byPattern = matches(**compiled);
    // Asserted, not expected: once the two disagree on whether there is a match, comparing
    // captures says nothing.
    ASSERT_EQ(matchBuiltInHeader(header, builtIn), byPattern) << Quote(header);
    if (byPattern) {
      ++readByPattern;
      EXPECT_EQ(builtIn.Type, text(groups[1])) << Quote(header);
      EXPECT_EQ(builtIn.Scope, text(groups[2])) << Quote(header);
      EXPECT_EQ(builtIn.Breaking, text(groups[3])) << Quote(header);
      EXPECT_EQ(builtIn.Description, text(groups[4])) << Quote(header);
    }
    // Copied now because the second match reuses groups, and the final comparison may need the
    // first pattern's captures.
    std::array<re2::StringPiece, 5> patternGroups = groups;
    const bool inConventionalForm = matches(conventionalHeaderPattern());
    ASSERT_EQ(matchConventionalHeader(header, conventional), inConventionalForm) << Quote(header);
    if (inConventionalForm) {
      EXPECT_EQ(conventional.Type, text(groups[1])) << Quote(header);
      EXPECT_EQ(conventional.Scope, text(groups[2])) << Quote(header);
      EXPECT_EQ(conventional.Breaking, text(groups[3])) << Quote(header);
      EXPECT_EQ(conventional.Description, text(groups[4])) << Quote(header);
    }
    // The reading: the header pattern's first.
    HeaderParts read;
    ASSERT_EQ(readHeader(header, read), byPattern || inConventionalForm) << Quote(header);
    if (!byPattern && !inConventionalForm) continue;
    // Counts only headers the header pattern rejects, those for which readHeader really falls
    // back.
    if (!byPattern) ++readInConventionalForm;
    // When both patterns match, the header pattern's captures are the expected ones. "feat(a: b):
    // x" matches both, and must give the scope "a", not "a: b".
    const auto& expected = byPattern ? patternGroups : groups;
    EXPECT_EQ(read.Type, text(expected[1])) << Quote(header);
    EXPECT_EQ(read.Scope, text(expected[2])) << Quote(header);
    EXPECT_EQ(read.Breaking, text(expected[3])) << Quote(header);
    EXPECT_EQ(read.Description, text(expected[4])) << Quote(header);
  }
  // The random headers reach both readings.
  EXPECT_GT(readByPattern, 1000u);
  // Without these lower bounds, a change to the generator could leave the comparisons above with
  // hardly any matches and still pass.
  EXPECT_GT(readInConventionalForm, 100u);
}

}  // namespace
}  // namespace plix::release

namespace plix::release {
namespace {

// The forms of a revert git and the convention write, and what is no revert.
TEST(ReadRevertTest, Forms) {
  // The full stop matters: a hash counts only if the character after its 40 digits is not another
  // hex digit.
  const std::string named = "This reverts commit " + hash + ".";
  struct Case {
    std::string message;
    unsigned layers;
    std::string change;
    std::string hash;
  };
  // Layers add up while quotes are peeled off: Revert "Reapply "feat: y"" is 1 + 2 = 3 with "feat:
  // y" left. Only the number after the closing quote is removed, so "(#12)" inside the quotes
  // stays in the change. A hash of 7 or 41 digits gives an empty name, and a hash in the body does
  // not turn "fix: x" into a revert.
  const std::vector<Case> cases = {
      {"Revert \"fix(core): risky fix\"\n\n" + named, 1, "fix(core): risky fix", hash},
      // A pull request squashed: git's header with its number, the revert's message in the body.
      {"Revert \"fix: x (#12)\" (#15)\n\n* Revert \"fix: x (#12)\"\n\n" + named + "\n", 1, "fix: x (#12)", hash},
      {"revert: fix(core): risky fix", 1, "fix(core): risky fix", ""},
      {"revert(core): \"fix: x\"\n\n" + named, 1, "fix: x", hash},
      {"Revert: fix: x", 1, "fix: x", ""},
      {"Revert \"not conventional at all\"", 1, "not conventional at all", ""},
      // Reverts of reverts, in every spelling: an even number applies the change again.
      {"Revert \"Revert \"feat: y\"\"\n\n" + named, 2, "feat: y", hash},
      {"Reapply \"feat: y\"", 2, "feat: y", ""},
      {"Revert \"Reapply \"feat: y\"\"", 3, "feat: y", ""},
      {"revert: Revert \"feat: y\"", 2, "feat: y", ""},
      // Merges reverted: the first commit named counts.
      {"Revert \"Merge branch 'x'\"\n\nThis reverts commit " + hash + ", reversing\nchanges made to " +
           std::string(40, 'b') + ".",
       1, "Merge branch 'x'", hash},
      // Names that are no full commit name do not count.
      {"Revert \"fix: x\"\n\nThis reverts commit 0123abc.", 1, "fix: x", ""},
      {"Revert \"fix: x\"\n\nThis reverts commit " + hash + "9.", 1, "fix: x", ""},
      {"Revert the paging", 0, "", ""},
      {"Revert \"\"", 0, "", ""},
      {"Revert \"fix: x\" and more", 0, "", ""},
      {"Reverted \"fix: x\"", 0, "", ""},
      {"revert:", 0, "", ""},
      {"fix: x\n\n" + named, 0, "", ""},
      {"", 0, "", ""},
  };
  // Here named is the row's expected hash and hides the sentence above.
  for (const auto& [message, layers, change, named] : cases) {
    // The reading holds views into the row's message, which lives as long as the table.
    RevertReading revert = summarizeMessage(message).Revert;
    EXPECT_EQ(revert.Layers, layers) << Quote(message);
    EXPECT_EQ(revert.Change, change) << Quote(message);
    EXPECT_EQ(revert.Hash, named) << Quote(message);
  }
  // The change is read as a header where it follows the conventions.
  RevertReading revert = summarizeMessage("Revert \"fix(core)!: drop x\"").Revert;
  // The reading above stays valid because its message is a string literal. ChangeParts has content
  // only if Change matched, hence the assertion first.
  ASSERT_TRUE(revert.ChangeMatches);
  EXPECT_EQ(revert.ChangeParts.Type, "fix");
  EXPECT_EQ(revert.ChangeParts.Scope, "core");
  // This is the "!" of the change being undone, not of the revert itself.
  EXPECT_EQ(revert.ChangeParts.Breaking, "!");
  EXPECT_EQ(revert.ChangeParts.Description, "drop x");
  // A quoted text that is no conventional header still makes a revert; only its parts are missing.
  EXPECT_FALSE(summarizeMessage("Revert \"update readme\"").Revert.ChangeMatches);
}

}  // namespace
}  // namespace plix::release

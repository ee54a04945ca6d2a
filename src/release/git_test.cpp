/*
 * Tests the two parsers of commit text. Signatures are checked against a table of lines with their
 * expected parts, while whole commit objects are written to a scratch repository and compared with
 * what the git command prints for them.
 */
#include "release/git.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::release::git {
namespace {

TEST(ParseSignatureTest, ReadsCommitHeaderSignatures) {
  struct Case {
    std::string line;
    std::string name, email;
    int64_t seconds;
    int offset;
  };
  // The zone is turned into minutes: +0130 gives 1 * 60 + 30 = 90 and -0500 gives -300. +9999 is
  // out of range, so the offset stays 0 while the seconds are kept. The "<b> Ada" line shows that
  // the last angle brackets delimit the address, and a line without any is all name.
  const std::vector<Case> cases = {
      {"Ada Tester <ada@example.com> 1704164645 +0000", "Ada Tester", "ada@example.com", 1704164645, 0},
      {"Ada <ada@example.com> 1704164645 +0130", "Ada", "ada@example.com", 1704164645, 90},
      {"Ada <ada@example.com> 1704164645 -0500", "Ada", "ada@example.com", 1704164645, -300},
      {"  Ada  <  ada@example.com  >  12  +0100", "Ada", "ada@example.com", 12, 60},
      {"<b> Ada <ada@example.com> 5 +0000", "<b> Ada", "ada@example.com", 5, 0},
      {"Ada <ada@example.com> 5 +9999", "Ada", "ada@example.com", 5, 0},
      {"Ada <ada@example.com>", "Ada", "ada@example.com", 0, 0},
      {"Ada without address", "Ada without address", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Signature signature = ParseSignature(c.line);
    EXPECT_EQ(signature.Name, c.name);
    EXPECT_EQ(signature.Email, c.email);
    EXPECT_EQ(signature.When.Seconds, c.seconds);
    EXPECT_EQ(signature.When.OffsetMinutes, c.offset);
  }
}

// The seeds of the commit object fuzz target, stored in a repository, read
// as git cat-file shows them.
TEST(ReadCommitFieldsTest, SeedsReadAsGitShowsThem) {
  test::TempDir dir;
  test::Sh("git init -q '" + dir.Path().string() + "'");
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PLIX_SOURCE_DIR "/fuzz/corpus/git_commit_object")) {
    SCOPED_TRACE(entry.path().filename().string());
    ++seeds;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string object{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto git = [&](const std::string& command) { return test::Sh("cd '" + dir.Path().string() + "' && " + command); };
    // With --literally git stores the bytes without checking their format, so unusual seeds get in
    // too.
    std::string hash = git("git hash-object -t commit -w --literally '" + entry.path().string() + "'");
    // The command's output ends in a newline, which is no part of the hash.
    hash = hash.substr(0, hash.find('\n'));
    git_oid oid{};
    ASSERT_EQ(git_oid_fromstr(&oid, hash.c_str()), 0) << hash;
    auto fields = ReadCommitFields(oid, object);
    ASSERT_TRUE(fields) << fields.error().Text();

    std::string shown = git("git cat-file -p " + hash);
    auto header = [&](const std::string& name) {
      // The leading newline ties the match to the start of a line. It also means that the first
      // line, the tree, cannot be found this way; it is read by position further down.
      size_t start = shown.find("\n" + name + " ");
      // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns
      // a string.
      EXPECT_NE(start, std::string::npos) << name;
      start += name.size() + 2;
      return shown.substr(start, shown.find('\n', start) - start);
    };
    // Cut before the message, so that a "parent " line in the message is not counted. The + 1
    // keeps the newline that ends the last header, which the loop needs to measure a parent there.
    std::string headers = shown.substr(0, shown.find("\n\n") + 1);
    std::vector<std::string> parents;
    for (size_t at = headers.find("\nparent "); at != std::string::npos; at = headers.find("\nparent ", at + 1)) {
      // "\nparent " is 8 characters long, so the name starts at at + 8 and runs to the next
      // newline.
      parents.push_back(headers.substr(at + 8, headers.find('\n', at + 1) - at - 8));
    }
    EXPECT_EQ(fields->ParentCount, parents.size());
    if (!parents.empty()) {
      EXPECT_EQ(OidText(fields->Parent), parents[0]);
    }
    EXPECT_EQ(OidText(fields->Tree), shown.substr(5, shown.find('\n') - 5));
    EXPECT_EQ(fields->Author, header("author"));
    EXPECT_EQ(fields->Committer, header("committer"));
    EXPECT_EQ(fields->Message, shown.substr(shown.find("\n\n") + 2));
  }
  // Without this, an empty seed folder would let the test pass with nothing compared.
  EXPECT_GE(seeds, 5);
}

}  // namespace
}  // namespace plix::release::git

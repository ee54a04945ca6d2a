// Tests of the version-file editors: each changes the version and keeps every other byte.
#include "release/versionfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plix::release {
namespace {

using ::testing::HasSubstr;

// Most rows plant text that looks like the version but must stay: a "version" key nested under
// "deps", the word in an array, an assignment inside a multi-line description, a table that
// follows the right one. The lock file row expects two changes, the top-level entry and the
// package with the empty name, while "node_modules/b" keeps 2.0.0.
TEST(SetFileVersionTest, ChangesOnlyTheVersionField) {
  struct Case {
    const char* path;
    // Empty where the file name alone picks the editor. Otherwise a regular expression whose
    // single group marks the text to replace, so the quotes around the group in the conf.py row
    // survive.
    const char* pattern;
    // With true, each match is replaced, even the one in the commented-out line of conf.py; with
    // false, a second match is an error, as the next test shows.
    bool all;
    const char* before;
    const char* after;
  } cases[] = {
      {"package.json", "", false,
       "{\n  \"name\": \"a\",\n  \"deps\": {\"version\": \"9\"},\n  \"version\"  :\t\"1.0.0\", \"x\": [1, "
       "\"version\"]\n}",
       "{\n  \"name\": \"a\",\n  \"deps\": {\"version\": \"9\"},\n  \"version\"  :\t\"1.1.0-rc.1\", \"x\": [1, "
       "\"version\"]\n}"},
      {"web/package-lock.json", "", false,
       "{\r\n\"name\":\"a\",\"version\":\"1.0.0\",\"lockfileVersion\":3,\"packages\":{\"\":{\"version\":\"1.0.0\"},"
       "\"node_modules/b\":{\"version\":\"2.0.0\"}}}\r\n",
       "{\r\n\"name\":\"a\",\"version\":\"1.1.0-rc.1\",\"lockfileVersion\":3,\"packages\":{\"\":{\"version\":\"1.1.0-"
       "rc.1\"},"
       "\"node_modules/b\":{\"version\":\"2.0.0\"}}}\r\n"},
      {"Cargo.toml", "", false,
       "[dependencies]\nserde = { version = \"1\" }\n\n[package]\nname = \"a\"\nversion   =  \"1.0.0\" # ours\n",
       "[dependencies]\nserde = { version = \"1\" }\n\n[package]\nname = \"a\"\nversion   =  \"1.1.0-rc.1\" # ours\n"},
      {"Cargo.toml", "", false,
       "[ workspace.package ]\r\nversion = '1.0.0'\r\n[workspace.dependencies]\r\nversion = \"3\"\r\n",
       "[ workspace.package ]\r\nversion = '1.1.0-rc.1'\r\n[workspace.dependencies]\r\nversion = \"3\"\r\n"},
      {"pyproject.toml", "", false,
       "[project]\nname = \"a\"\ndescription = \"\"\"\n[tool.poetry]\nversion = \"0\"\n\"\"\"\nversion = \"1.0.0\"\n",
       "[project]\nname = \"a\"\ndescription = \"\"\"\n[tool.poetry]\nversion = \"0\"\n\"\"\"\nversion = "
       "\"1.1.0-rc.1\"\n"},
      {"pyproject.toml", "", false, "[tool.poetry]\nversion = \"1.0.0\"\n[[tool.poetry.source]]\nversion = \"x\"\n",
       "[tool.poetry]\nversion = \"1.1.0-rc.1\"\n[[tool.poetry.source]]\nversion = \"x\"\n"},
      {"CMakeLists.txt", "", false,
       "cmake_minimum_required(VERSION 3.20)\nPROJECT(app\n  VERSION 1.0.0\n  LANGUAGES CXX)\n",
       "cmake_minimum_required(VERSION 3.20)\nPROJECT(app\n  VERSION 1.1.0\n  LANGUAGES CXX)\n"},
      {"src/version.h", "#define APP_VERSION \"(.*)\"", false, "#pragma once\n#define APP_VERSION \"1.0.0\"\n",
       "#pragma once\n#define APP_VERSION \"1.1.0-rc.1\"\n"},
      {"docs/conf.py", "release = '([^']*)'", true, "release = '1.0.0'\n# release = '1.0.0'\n",
       "release = '1.1.0-rc.1'\n# release = '1.1.0-rc.1'\n"},
  };
  // One version with a pre-release part serves all rows. The CMake row expects 1.1.0 from
  // 1.1.0-rc.1, because that editor writes the numbers alone.
  for (const Case& c : cases) {
    auto after = SetFileVersion(c.path, c.before, {.Version = "1.1.0-rc.1", .Pattern = c.pattern, .All = c.all});
    // ASSERT leaves the test at the first refused row, since there would be no text to dereference
    // in the comparison below.
    ASSERT_TRUE(after) << c.path << ": " << after.error().Text();
    // The whole text is compared, so a lost tab, carriage return or trailing comment fails the row
    // as surely as a wrong version.
    EXPECT_EQ(*after, c.after) << c.path;
  }
}

// Each row must be refused, and the message has to tell which file is at fault, with the line
// where the value itself is the problem in a TOML file.
TEST(SetFileVersionTest, NamesTheFileOfEveryMistake) {
  struct Case {
    const char* path;
    const char* pattern;
    const char* text;
    // A part of the message, not all of it: the JSON rows stop before any detail of the parse
    // error, and the row without a group checks the reason alone.
    const char* says;
  } cases[] = {
      {"package.json", "", "{\"name\": \"a\", \"deps\": {\"version\": \"1\"}}",
       "package.json: no top-level \"version\""},
      {"package.json", "", "{\"version\": \"1.0.0\"", "package.json: invalid JSON"},
      {"package.json", "", "[[[[[[", "package.json: invalid JSON"},
      {"Cargo.toml", "", "[package]\nversion.workspace = true\n", "Cargo.toml: the version comes from the workspace"},
      {"Cargo.toml", "", "[workspace]\nmembers = []\n", "Cargo.toml: no version field in [package] or "},
      // A form that cannot carry a version is refused with its line.
      {"Cargo.toml", "", "[package]\nname = 'a'\nversion = \"1.0\\u002e0\"\n",
       "Cargo.toml: line 3: the value is written with escapes"},
      {"Cargo.toml", "", "[package]\nversion = \"\"\"1.0.0\n\"\"\"\n",
       "Cargo.toml: line 2: the value is written with escapes or on several lines"},
      {"pyproject.toml", "", "[project]\nversion = 1\n", "pyproject.toml: line 2: the value is not a string"},
      {"Cargo.toml", "", "[package]\nversion = { path = \"x\" }\n", "Cargo.toml: line 2: the value is a table"},
      {"Cargo.toml", "", "[package]\nversion = \"1.0.0\nname = \"a\"\n",
       "Cargo.toml: line 2: the string is not closed"},
      {"pyproject.toml", "", "[project]\ndynamic = [\"version\"]\n", "pyproject.toml: no version field"},
      {"CMakeLists.txt", "", "project(app LANGUAGES C)\n", "CMakeLists.txt: the project() call has no VERSION"},
      {"VERSION", "", "1.0.0\n", "VERSION: not a known kind of version file"},
      {"v.h", "V (.*)", "nothing here\n", "v.h: the pattern \"V (.*)\" matches nothing"},
      {"v.h", "V (\\S*)", "V 1\nV 1\nV 1\n",
       "v.h: the pattern \"V (\\\\S*)\" matches more than once; set \"all: true\""},
      {"v.h", "V \\S*", "V 1\n", "must have exactly one group"},
      {"v.h", "V (", "V 1\n", "v.h: invalid pattern"},
  };
  for (const Case& c : cases) {
    // All is left out here, which is why the row with three matches of "V 1" fails instead of
    // changing three lines.
    auto after = SetFileVersion(c.path, c.text, {.Version = "2.0.0", .Pattern = c.pattern});
    // The error may be read only when there is no value, so a row that is wrongly accepted ends
    // the test here.
    ASSERT_FALSE(after) << c.path << ": " << c.text;
    EXPECT_THAT(after.error().Text(), HasSubstr(c.says)) << c.text;
  }
}

// A pattern that reads to the end of the text for every short match would
// take quadratic time; the searches stop once they have read their share.
TEST(SetFileVersionTest, WorkIsBoundedWhateverThePattern) {
  // Exactly the size limit, 1 MiB or 1048576 bytes, so the size check lets it through and the
  // pattern search does the work.
  std::string big(kMaxVersionFileSize, 'a');
  // The first branch reads all remaining letters in search of a "b" that never comes, then the
  // second matches one letter and the next search starts one further on. That adds up to n + (n-1)
  // + ..., about 5.5e11 letters read for this text.
  auto quadratic = SetFileVersion("v.txt", big, {.Version = "2.0.0", .Pattern = "(?:a*b)|(a)", .All = true});
  ASSERT_FALSE(quadratic);
  EXPECT_THAT(quadratic.error().Text(), HasSubstr("v.txt: the pattern \"(?:a*b)|(a)\" takes too long: "));
  // Without "all" the search stops at the second match.
  auto twice = SetFileVersion("v.txt", big, {.Version = "2.0.0", .Pattern = "(?:a*b)|(a)"});
  // Two matches settle the answer, after about two readings of the text, so this error arrives
  // before the bound on the work does.
  EXPECT_THAT(twice.error().Text(), HasSubstr("matches more than once"));
  // A pattern whose searches end at their match reads the file once, however often it matches.
  std::string lines;
  while (lines.size() < (256 << 10)) lines += "v=1.0.0\n";
  // The text is 32768 lines of 8 bytes. The line break in the pattern ends each match on its own
  // line, so the next search starts where the last one stopped and the total work grows only with
  // the length of the text.
  auto many = SetFileVersion("v.txt", lines, {.Version = "2.0.0", .Pattern = "v=([0-9.]+)\n", .All = true});
  ASSERT_TRUE(many.has_value()) << many.error().Text();
  // Looks at the first two lines only, enough to show that replacing goes on after the first
  // match.
  EXPECT_TRUE(many->starts_with("v=2.0.0\nv=2.0.0\n"));

  // One byte over the limit. The text is not JSON either, so getting the size message shows that
  // the size is checked before parsing.
  auto huge = SetFileVersion("package.json", big + "a", {.Version = "2.0.0"});
  EXPECT_EQ(huge.error().Text(), "package.json: 1048577 bytes; a version file may have at most 1 MiB");
}

// Strings in every TOML form, a byte order mark in every kind, and the
// workspace's own entries of Cargo.lock: the version changes, nothing else.
TEST(SetFileVersionTest, KeepsTheFormTheVersionStoodIn) {
  // The three bytes of the UTF-8 byte order mark, put on both sides of a row so that dropping them
  // fails it. In the VERSION row the pattern must not see the mark: "\S+" would take it into the
  // group and the replacement would remove it.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string path, pattern, before, after;
    // Names the workspace's own packages for Cargo.lock; other rows leave it empty. An entry
    // changes only if it is listed and has no source: "app" changes, "serde" is listed but comes
    // from a registry, and "tool" has no source but is not listed.
    std::vector<std::string> packages = {};
  } cases[] = {
      {"Cargo.toml", "", "[package]\nversion = \"\"\"1.0.0\"\"\"\n", "[package]\nversion = \"\"\"2.0.0-rc.1\"\"\"\n"},
      {"Cargo.toml", "", "[package]\nversion = '''1.0.0'''\n", "[package]\nversion = '''2.0.0-rc.1'''\n"},
      // A line break after the opening quotes is no part of the string; the next table is read after it.
      {"pyproject.toml", "", "[project]\r\nversion = \"\"\"\r\n1.0.0\"\"\"\r\n[tool.x]\r\nversion = \"9\"\r\n",
       "[project]\r\nversion = \"\"\"\r\n2.0.0-rc.1\"\"\"\r\n[tool.x]\r\nversion = \"9\"\r\n"},
      {"Cargo.toml", "", "[package]\nname = '''a'''\nversion = '1.0.0'\ndescription = '''\nversion = \"0\"\n'''\n",
       "[package]\nname = '''a'''\nversion = '2.0.0-rc.1'\ndescription = '''\nversion = \"0\"\n'''\n"},
      {"package.json", "", bom + "{\"version\": \"1.0.0\"}\n", bom + "{\"version\": \"2.0.0-rc.1\"}\n"},
      {"Cargo.toml", "", bom + "[package]\nversion = \"1.0.0\"\n", bom + "[package]\nversion = \"2.0.0-rc.1\"\n"},
      {"CMakeLists.txt", "", bom + "project(a VERSION 1.0.0)\n", bom + "project(a VERSION 2.0.0)\n"},
      {"VERSION", "^(\\S+)$", bom + "1.0.0", bom + "2.0.0-rc.1"},
      {"Cargo.lock",
       "",
       "version = 3\n\n[[package]]\nname = \"app\"\nversion = \"1.0.0\"\ndependencies = [\n \"serde\",\n]\n\n"
       "[[package]]\nname = \"serde\"\nversion = \"1.0.0\"\nsource = \"registry+https://github.com/rust-lang/"
       "crates.io-index\"\n\n[[package]]\nname = \"tool\"\nversion = \"1.0.0\"\n",
       "version = 3\n\n[[package]]\nname = \"app\"\nversion = \"2.0.0-rc.1\"\ndependencies = [\n \"serde\",\n]\n\n"
       "[[package]]\nname = \"serde\"\nversion = \"1.0.0\"\nsource = \"registry+https://github.com/rust-lang/"
       "crates.io-index\"\n\n[[package]]\nname = \"tool\"\nversion = \"1.0.0\"\n",
       {"app", "serde"}},
  };
  for (const Case& c : cases) {
    auto after =
        SetFileVersion(c.path, c.before, {.Version = "2.0.0-rc.1", .Pattern = c.pattern, .Packages = c.packages});
    // The text is printed instead of the path, since several rows share the path Cargo.toml.
    ASSERT_TRUE(after) << c.before << ": " << after.error().Text();
    EXPECT_EQ(*after, c.after) << c.before;
  }
}

TEST(ReadFileVersionTest, ReadsTheVersionTheNameAndTheWorkspace) {
  // The byte order mark must not upset the JSON parser, and the name is found although it comes
  // after the version.
  auto json = ReadFileVersion("package.json", "\xEF\xBB\xBF{\"version\": \"2.3.0\", \"name\": \"@a/web\"}", {});
  ASSERT_TRUE(json) << json.error().Text();
  EXPECT_EQ(json->Version, "2.3.0");
  EXPECT_EQ(json->Name, "@a/web");

  // The members array mixes what TOML allows: several lines, a comment after an item, both kinds
  // of quotes and a trailing comma. The version comes from [workspace.package], as there is no
  // [package].
  auto root = ReadFileVersion("Cargo.toml",
                              "[workspace]\nmembers = [\n  \"crates/*\", # all\n  'tools/cli',\n]\n\n"
                              "[workspace.package]\nversion = \"0.4.0\"\n",
                              {});
  ASSERT_TRUE(root) << root.error().Text();
  EXPECT_TRUE(root->WorkspaceRoot);
  EXPECT_EQ(root->Version, "0.4.0");
  EXPECT_EQ(root->Members, (std::vector<std::string>{"crates/*", "tools/cli"}));

  // A dotted key and an inline table are two spellings of the same inheritance, and both must be
  // recognised. Reading accepts this form, while SetFileVersion refuses it because the file holds
  // no version to change.
  for (const char* member : {"[package]\nname = \"core\"\nversion.workspace = true\n",
                             "[package]\nname = \"core\"\nversion = { workspace = true }\n"}) {
    auto read = ReadFileVersion("crates/core/Cargo.toml", member, {});
    ASSERT_TRUE(read) << read.error().Text();
    EXPECT_TRUE(read->FromWorkspace) << member;
    EXPECT_EQ(read->Name, "core");
    // Empty because the text holds no version; FromWorkspace is what tells this apart from a
    // version that was read.
    EXPECT_EQ(read->Version, "");
  }

  // A version of two numbers is returned as written, not padded to 1.2.0.
  auto cmake = ReadFileVersion("CMakeLists.txt", "project(a VERSION 1.2)\n", {});
  ASSERT_TRUE(cmake) << cmake.error().Text();
  EXPECT_EQ(cmake->Version, "1.2");
  // Tells the caller that this kind of file cannot hold a pre-release part, in line with the CMake
  // rows above that lose "-rc.1".
  EXPECT_TRUE(cmake->NumbersOnly);
}

// Names are matched exactly, including case: "cargo.toml" is not known though "Cargo.toml" is. A
// file of an unknown kind can still be edited with a pattern, like VERSION above.
TEST(SetFileVersionTest, KnowsKindsByFileName) {
  EXPECT_TRUE(IsKnownVersionFile("Cargo.toml"));
  EXPECT_TRUE(IsKnownVersionFile("package-lock.json"));
  EXPECT_FALSE(IsKnownVersionFile("cargo.toml"));
  EXPECT_FALSE(IsKnownVersionFile("setup.py"));
}

}  // namespace
}  // namespace plix::release

/*
 * Checks the INI reader and writer by comparing whole output texts and error messages. Table rows
 * go through IniFile::Parse, optional IniSection::Set calls and IniFile::String, and what was
 * written is parsed and written once more to show that it no longer changes. Awkward inputs go to
 * RoundTripMismatch, which compares documents and also sets their names and values afresh. The
 * other tests look at single parsed values, refused Set calls and parse errors.
 */
#include "awsfiles/ini.h"

#include <gtest/gtest.h>

#include "awsfiles/awsfiles.h"
#include "awsfiles/ini_roundtrip.h"
#include "base/text.h"

namespace plix::awsfiles {
namespace {

struct RewriteCase {
  const char* name;
  std::string input;
  std::string section;  // "" leaves the file as read
  // Set one after another in iteration order, which is also the order in which missing keys are
  // appended. Not used when section is "".
  Values values;
  std::string expected;
};

// Turns a failed Parse or Set into text starting with "error: ", so that a failure shows up as a
// readable difference from expected in the caller's comparison.
std::string rewrite(const RewriteCase& c) {
  auto ini = IniFile::Parse(c.input);
  if (!ini) return "error: " + ini.error().Text();
  if (!c.section.empty()) {
    // Section appends the section when no name matches exactly, so a row can also create one:
    // "dev" matches neither "Dev" nor " dev " and goes last.
    auto& section = ini->Section(c.section);
    for (const auto& [key, value] : c.values) {
      if (auto set = section.Set(key, value); !set) return "error: " + set.error().Text();
    }
  }
  return ini->String();
}

TEST(Ini, RewritesFilesByTheDialectsRules) {
  // The expected texts share a layout: each section ends with a blank line, and `=` is aligned to
  // the section's longest key name as written, quotes included. With azure_tenant_id (15
  // characters) in the section, region (6) is followed by ten spaces; `a=b` in its backticks (5)
  // gets four beside a quoted name of 8.
  const RewriteCase cases[] = {
      {"new section in an empty file", "", "s", {{"a", "1"}, {"bb", "2"}}, "[s]\na  = 1\nbb = 2\n\n"},
      {"existing keys change in place, missing keys go last, other sections stay",
       "[default]\nregion=us-east-1\n\n[profile dev]\nregion = eu-west-1\n# the format\noutput=text\nother = x\n",
       "profile dev",
       {{"region", "us-west-2"}, {"output", "json"}, {"azure_tenant_id", "t"}},
       "[default]\nregion = us-east-1\n\n[profile dev]\nregion          = us-west-2\n# the format\n"
       "output          = json\nother           = x\nazure_tenant_id = t\n\n"},
      {"new section goes last",
       "[b]\nk=1\n[a]\nk=2\n",
       "c",
       {{"k", "3"}},
       "[b]\nk = 1\n\n[a]\nk = 2\n\n[c]\nk = 3\n\n"},
      {"blank lines, indentation and spacing do not survive",
       "\n\n   [a]\n\t x=1\n\n\n  long_key   =    2   \n",
       "",
       {},
       "[a]\nx        = 1\nlong_key = 2\n\n"},
      {"comment marks inside a value are part of it",
       "[a]\n# above\nk = v # note\nn = w;semi\ncp = sh -c \"a; b\"\nurl = https://x/start#/\n",
       "a",
       {{"new", "x # y"}},
       "[a]\n# above\nk   = v # note\nn   = w;semi\ncp  = sh -c \"a; b\"\nurl = https://x/start#/\nnew = x # y\n\n"},
      {"nested settings stay nested with their indentation",
       "[p]\nregion = a\ns3 =\n    max_concurrent_requests = 20\n\n  # inside\n    addressing_style = path\n"
       "# next\noutput = text\n",
       "p",
       {{"region", "b"}},
       "[p]\nregion = b\ns3     = \n    max_concurrent_requests = 20\n\n  # inside\n    addressing_style = path\n"
       "# next\noutput = text\n\n"},
      {"deeper lines continue any value; lines at the key's depth do not",
       "[p]\n  x = 1\n    more\n    [not a header]\n  y = 2\n",
       "",
       {},
       "[p]\nx = 1\n    more\n    [not a header]\ny = 2\n\n"},
      {"comments before a header and after its bracket belong to the section",
       "#one\n;  two  \n[a] ; about a\nk=v\n",
       "",
       {},
       "# one\n; two\n; about a\n[a]\nk = v\n\n"},
      {"comments attach across blank lines to the next key",
       "[a]\n# c1\n\n# c2\n\nk=v\n",
       "",
       {},
       "[a]\n# c1\n# c2\nk = v\n\n"},
      {"comments at the end of the file are kept",
       "[a]\nk=v\n# old = 1\n",
       "a",
       {{"n", "2"}},
       "[a]\nk = v\nn = 2\n# old = 1\n\n"},
      {"section names are case-sensitive and not trimmed",
       "[Dev]\nk=1\n[ dev ]\nk=2\n",
       "dev",
       {{"k", "3"}},
       "[Dev]\nk = 1\n\n[ dev ]\nk = 2\n\n[dev]\nk = 3\n\n"},
      {"section name runs to the last bracket", "[a]b] # c\nk=v\n", "a]b", {{"k", "w"}}, "# c\n[a]b]\nk = w\n\n"},
      {"a repeated section continues the first one",
       "[a]\nx=1\n[b]\ny=2\n[a]\nz=3\n",
       "",
       {},
       "[a]\nx = 1\nz = 3\n\n[b]\ny = 2\n\n"},
      {"a repeated key keeps its place and takes the later value",
       "[a]\nx=1\ny=2\n# again\nx=3\n",
       "",
       {},
       "[a]\n# again\nx = 3\ny = 2\n\n"},
      {"keys before any header form the unnamed leading section",
       "top=1\n[a]\nk=v\n",
       "a",
       {{"k", "w"}},
       "top = 1\n\n[a]\nk = w\n\n"},
      {"an unnamed section without keys is not written",
       "# only a header comment\n[a]\n",
       "",
       {},
       "# only a header comment\n[a]\n\n"},
      {"colon delimits, the first delimiter wins",
       "[a]\nk: v\nurl = http://host:80/x\nm:n=o\n",
       "",
       {},
       "[a]\nk   = v\nurl = http://host:80/x\nm   = n=o\n\n"},
      {"values keep the text they were read from",
       "[a]\nd = \"double\"\ns = 'single'\nm = \"mixed'\nq = \"\"\nb = `a # b` ; after\n",
       "",
       {},
       "[a]\nd = \"double\"\ns = 'single'\nm = \"mixed'\nq = \"\"\nb = `a # b` ; after\n\n"},
      {"triple-quoted values run over lines",
       "[a]\nk = \"\"\"first\n  second # not a comment\"\"\"\nn = 1\n",
       "",
       {},
       "[a]\nk = \"\"\"first\n  second # not a comment\"\"\"\nn = 1\n\n"},
      {"a trailing backslash continues the value",
       "[a]\nk = first \\\n    second\\\n third # c\nn = 1\n",
       "",
       {},
       "[a]\nk = first \\\n    second\\\n third # c\nn = 1\n\n"},
      {"a continuation stops at an empty line, which is kept",
       "[a]\nk = v\\\n\nn = 1\n",
       "",
       {},
       "[a]\nk = v\\\n\nn = 1\n\n"},
      {"quoted key names are written as they stood",
       "[a]\n`a=b` = 1\n\"\"\"t`\"\"\" : 2\n",
       "a",
       {{"a=b", "3"}},
       "[a]\n`a=b`    = 3\n\"\"\"t`\"\"\" = 2\n\n"},
      {"a set value does not close a name that opens a mark", "[a]\n`k = 1\n", "a", {{"`k", "2"}}, "[a]\n`k = 2\n\n"},
      {"CRLF line ends and a byte order mark", "\xEF\xBB\xBF[a]\r\nk = v\r\n", "", {}, "[a]\nk = v\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = rewrite(c);
    EXPECT_EQ(written, c.expected);
    // What is written reads back to the same file.
    auto again = IniFile::Parse(written);
    ASSERT_TRUE(again) << again.error().Text();
    // The first write may change layout, as when ";  two  " becomes "; two"; a second one must
    // change nothing.
    EXPECT_EQ(again->String(), written);
  }
}

TEST(Ini, RefusesToSetWhatWouldNotReadBackAsItIs) {
  // Each would need quotes, which the AWS tools read as part of the text.
  const std::pair<std::string, std::string> cases[] = {
      {"k", "x\ny"},  {"k", "x\ry"}, {"k", " x"},  {"k", "x\t"},    {"k", "x\xC2\xA0"},
      {"k", "\"x\""}, {"k", "'x'"},  {"k", "x\\"}, {"k", "`x`"},    {"k", "\"\"\"x\"\"\""},
      {"a=b", "1"},   {"c:d", "1"},  {"`t`", "1"}, {"#c", "1"},     {"[s]", "1"},
      {"", "1"},      {" k", "1"},   {"k\r", "1"}, {"Region", "1"}, {"\x1fk", "1"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name + " = " + value);
    // A new file for each row, so that the key count below can only come from this row's Set.
    IniFile ini;
    auto set = ini.Section("s").Set(name, value);
    ASSERT_FALSE(set);
    // The match stops after "its " because some rows are refused for their name and others for
    // their value, and the message goes on differently.
    EXPECT_NE(set.error().Text().find("cannot save key " + Quote(name) + ": its "), std::string::npos);
    // Section has already added "s" before Set runs, so Find gives a section here; only the key
    // must be absent.
    EXPECT_EQ(ini.Find("s")->Keys.size(), 0u);
  }
  // A value set on a name read from the file may not close the name's quote.
  auto read = IniFile::Parse("[s]\n\"\"\"k = 1\n");
  // The three quotes are never closed on this line, so they are read as part of a plain name, as
  // the Get below confirms.
  ASSERT_TRUE(read);
  // Written out, the line would be """k = x""", where the quotes in the value could end a quoted
  // name that starts at the beginning of the line and swallows the `=`.
  auto set = read->Section("s").Set("\"\"\"k", "x\"\"\"");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().Text(), "cannot save key \"\\\"\\\"\\\"k\": its value would not read back as it is");
  // A refused Set leaves the earlier value in place.
  EXPECT_EQ(read->Find("s")->Get("\"\"\"k"), "1");

  // What plain text can hold is set as it is: marks inside, a lone quote.
  IniFile ini;
  // The file is shared by all rows: each Set replaces the value of the same k, so the text always
  // holds one key.
  for (const auto* value : {"a # b", "x;y", "x`y", "\"x", "x \"y\" z", "\xEF\xBB\xBFv"}) {
    ASSERT_TRUE(ini.Section("s").Set("k", value)) << value;
    EXPECT_EQ(ini.String(), std::string("[s]\nk = ") + value + "\n\n");
  }
}

TEST(Ini, RewritesReadBackAsTheSameDocument) {
  // Rows need no expected text, since RoundTripMismatch compares the document with its own
  // rewrite. The row holding a NUL passes its length, 20 bytes, because a string built from the
  // bare literal would end at the NUL, after six bytes.
  const std::pair<const char*, std::string> cases[] = {
      {"a name of a backtick and a quote", "`\"= "},
      {"a backtick value with three double quotes and a line break", "a = `x\"\"\"y\nz`"},
      {"a name of a byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF= 1\n"},
      {"a CR before a line break in a multi-line value", "a = `x\r\r\nz`\n"},
      {"a name ending in double quotes", "\"\"\"a\"\"\"\" = 1\n\"\"\"\"\"\"\"\" = 2\n"},
      {"a name that opens a mark it never closes", "`a\"\"\"b = 1\n\"\"\"x` = 2\n"},
      {"a value opening with a mark it repeats", "[s]\na = `x` y\nb = \"\"\"x\"\"\"y\n"},
      {"multi-line values that end oddly", "[s]\na = \"\"\"\n\"\"\"\nb = `\"\"\"\n  `\nc = \"\"\"\"\"\n\"\"\"\n"},
      {"a continuation that continues nothing", "[s]\na = x\\\n\nb = 1\nc = y\\"},
      {"a continuation before nested lines", "[s]\na = x\\\n\n  n = 1\nb = \\\n  \\\n"},
      {"nested lines with comments and blank lines", "[s]\na =\n\t x = 1\n# c\n\n  y = 2\n\n# d\nb = 2\n"},
      {"comments without text and at the end", "#\n;\n[s]  ;\nk = v\n#   \n"},
      {"values that lose their quotes", "k = \"x\"\nl = ' y '\nm = \"\n"},
      {"comments at the end after a repeated section", "[a]\nk = 1\n[b]\n[a]\nl = 2\n# end\n"},
      {"a header after a deeper key", "  k = v\n[s]\n    l = w\n  [t]\n"},
      {"a name that holds three double quotes", "\"\"\"`=\"\"\"\"\"\"="},
      {"the same with a NUL, a lone CR and a byte order mark",
       std::string("\xEF\xBB\xBF\"\"\"\0`\r=\"\"\"\"\"\"\r=\r\n", 20)},
      {"a first name that starts with a byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBFk\"\"\"= 1\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // RoundTripMismatch also returns "" for text that does not parse, so without this assertion a
    // row the reader rejects would pass unnoticed.
    ASSERT_TRUE(IniFile::Parse(text)) << IniFile::Parse(text).error().Text();
    EXPECT_EQ(RoundTripMismatch(text), "");
  }
}

TEST(Ini, ReadsValuesAsWritten) {
  auto ini = IniFile::Parse(
      "[a]\nk = `a # b`\nl = \"\"\"x\ny\"\"\"\nm = \"q\"\nn = one\\\ntwo\np = sh -c \"a; b\" # c\ns3 =\n  x = 1\n");
  ASSERT_TRUE(ini) << ini.error().Text();
  const auto* section = ini->Find("a");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Get("k"), "a # b");
  EXPECT_EQ(section->Get("l"), "x\ny");
  EXPECT_EQ(section->Get("m"), "q");
  // The backslash and the line break both go and nothing takes their place, so "one" and "two"
  // join without a space.
  EXPECT_EQ(section->Get("n"), "onetwo");
  // The quotes do not enclose the whole value, so they stay, as does the text from `#` on.
  EXPECT_EQ(section->Get("p"), "sh -c \"a; b\" # c");
  // Get gives "" both for an empty value and for a missing key; Find tells the two apart.
  EXPECT_EQ(section->Get("s3"), "");
  EXPECT_EQ(section->Find("s3")->NestedLines, std::vector<std::string>{"  x = 1"});
  // The indented "x = 1" looks like a key but belongs to s3, so the section must not list it.
  EXPECT_EQ(section->Find("x"), nullptr);
  EXPECT_EQ(section->Get("missing"), "");
  EXPECT_EQ(ini->Find("b"), nullptr);
}

TEST(Ini, RejectsUnreadableFiles) {
  // Lines are counted from 1, headers included. The indented "just words" has no key above it to
  // continue, so it is read as a key line and fails. In the token row the third line is not
  // indented, so it does not continue the key above.
  const std::pair<std::string, std::string> cases[] = {
      {"[a]\nk=v\n[broken\n", "unclosed section: line 3"},
      {"[a]\n  just words  \n", "key-value delimiter not found: line 2"},
      {"[a]\n`quoted` value\n", "key-value delimiter not found: line 2"},
      {"[a]\naws_session_token =\nFQoGZXIvYXdzSECRET\n", "key-value delimiter not found: line 3"},
      {"[a]\nk = `never closed\nmore\n", "unclosed quoted value of key: k"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    auto ini = IniFile::Parse(input);
    ASSERT_FALSE(ini);
    // Comparing the whole message also shows that no text of the rejected line gets into it.
    EXPECT_EQ(ini.error().Text(), message);
  }
}

}  // namespace
}  // namespace plix::awsfiles

#include "awsfiles/ini.h"

#include <gtest/gtest.h>

#include "awsfiles/awsfiles.h"

namespace plix::awsfiles {
namespace {

struct RewriteCase {
  const char* name;
  std::string input;
  std::string section;  // "" leaves the file as read
  Values values;
  std::string expected;
};

std::string rewrite(const RewriteCase& c) {
  auto ini = IniFile::Parse(c.input);
  if (!ini) return "error: " + ini.error().Text();
  if (!c.section.empty()) {
    auto& section = ini->Section(c.section);
    for (const auto& [key, value] : c.values) section.Set(key, value);
  }
  return ini->String();
}

TEST(Ini, RewritesFilesByTheDialectsRules) {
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
      {"inline comment moves above its key",
       "[a]\n# above\nk = v # note\nn = w;semi\n",
       "",
       {},
       "[a]\n# above\n# note\nk = v\n; semi\nn = w\n\n"},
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
      {"one pair of enclosing quotes is removed",
       "[a]\nd = \"double\"\ns = 'single'\nm = \"mixed'\nq = \"\"\n",
       "",
       {},
       "[a]\nd = double\ns = single\nm = \"mixed'\nq = \n\n"},
      {"backtick values are literal and keep their comment marks",
       "[a]\nk = `a # b` ; after\n",
       "",
       {},
       "[a]\n; after\nk = `a # b`\n\n"},
      {"triple-quoted values run over lines",
       "[a]\nk = \"\"\"first\n  second # not a comment\"\"\"\nn = 1\n",
       "",
       {},
       "[a]\nk = \"\"\"first\n  second # not a comment\"\"\"\nn = 1\n\n"},
      {"a multi-line backtick value is written in triple quotes",
       "[a]\nk = `one\ntwo`\n",
       "",
       {},
       "[a]\nk = \"\"\"one\ntwo\"\"\"\n\n"},
      {"a trailing backslash continues the value",
       "[a]\nk = first \\\n    second\\\n third # c\nn = 1\n",
       "",
       {},
       "[a]\n# c\nk = first secondthird\nn = 1\n\n"},
      {"a continuation stops at an empty line", "[a]\nk = v\\\n\nn = 1\n", "", {}, "[a]\nk = v\nn = 1\n\n"},
      {"values that reading would change are quoted on writing",
       "[a]\n",
       "a",
       {{"hash", "x#y"},
        {"semi", "x;y"},
        {"tick", "x`y"},
        {"line", "x\ny"},
        {"space", " x "},
        {"quoted", "\"x\""},
        {"backslash", "x\\"},
        {"empty", ""}},
       "[a]\nhash      = `x#y`\nsemi      = `x;y`\ntick      = \"\"\"x`y\"\"\"\nline      = \"\"\"x\ny\"\"\"\n"
       "space     = ` x `\nquoted    = `\"x\"`\nbackslash = `x\\`\nempty     = \n\n"},
      {"key names with delimiters are quoted and padded as written",
       "[a]\n",
       "a",
       {{"a=b", "1"}, {"c:d", "2"}, {"q\"", "3"}, {"t`", "4"}, {"long_name", "5"}},
       "[a]\n`a=b`     = 1\n`c:d`     = 2\n`q\"`      = 3\n\"\"\"t`\"\"\"  = 4\nlong_name = 5\n\n"},
      {"quoted key names read back",
       "[a]\n`a=b` = 1\n\"\"\"t`\"\"\" : 2\n",
       "",
       {},
       "[a]\n`a=b`    = 1\n\"\"\"t`\"\"\" = 2\n\n"},
      {"CRLF line ends and a byte order mark", "\xEF\xBB\xBF[a]\r\nk = v\r\n", "", {}, "[a]\nk = v\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = rewrite(c);
    EXPECT_EQ(written, c.expected);
    // What is written reads back to the same file.
    auto again = IniFile::Parse(written);
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_EQ(again->String(), written);
  }
}

TEST(Ini, ReadsValuesAsWritten) {
  auto ini = IniFile::Parse("[a]\nk = `a # b`\nl = \"\"\"x\ny\"\"\"\nm = \"q\" ; c\nn = one\\\ntwo\n");
  ASSERT_TRUE(ini) << ini.error().Text();
  const auto* section = ini->Find("a");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Get("k"), "a # b");
  EXPECT_EQ(section->Get("l"), "x\ny");
  EXPECT_EQ(section->Get("m"), "q");
  EXPECT_EQ(section->Get("n"), "onetwo");
  EXPECT_EQ(section->Get("missing"), "");
  EXPECT_EQ(ini->Find("b"), nullptr);
}

TEST(Ini, RejectsUnreadableFiles) {
  const std::pair<std::string, std::string> cases[] = {
      {"[a]\nk=v\n  [broken\n", "unclosed section: [broken"},
      {"[a]\n  just words  \n", "key-value delimiter not found: just words"},
      {"[a]\n`quoted` value\n", "key-value delimiter not found: `quoted` value"},
      {"[a]\nk = `never closed\nmore\n", "unclosed quoted value of key: k"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    auto ini = IniFile::Parse(input);
    ASSERT_FALSE(ini);
    EXPECT_EQ(ini.error().Text(), message);
  }
}

}  // namespace
}  // namespace plix::awsfiles

/*
 * Checks the built-in analyzers and rule sets: which records exist, how they are found by name,
 * how file names are matched, and what finding and fix each missing file leads to. Records are
 * compared by address, since each one is made once and two analyzers share the text form
 * LEGAL-0002. The fix tests run a real analyzer on a temporary directory through one helper, which
 * checks the finding against the analyzer's record and returns it, so that a second helper can
 * take out the text of its only edit.
 */
#include "analyzers/analyzers.h"

#include <gtest/gtest.h>

#include "analysis/runner.h"
#include "analyzers/presence.h"
#include "base/text.h"
#include "support/run.h"

namespace plix::analyzers {
namespace {

// Maps each analyzer to its category and number. Different analyzers can give the same text, so
// the tests that must tell them apart compare pointers instead.
std::vector<std::string> textForms(const analysis::Analyzers& list) {
  std::vector<std::string> forms;
  for (const analysis::Analyzer* analyzer : list) forms.push_back(analyzer->String());
  return forms;
}

TEST(AnalyzersTest, RuleSets) {
  // The copy is sorted, not the rule set, whose own order is left alone.
  auto recommended = RecommendedRuleSet().GetAnalyzers();
  recommended.Sort();
  EXPECT_EQ(textForms(recommended),
            (std::vector<std::string>{"LEGAL-0001", "LEGAL-0002", "LEGAL-0002", "MAINTENANCE-0001", "MAINTENANCE-0002",
                                      "MAINTENANCE-0003", "MAINTENANCE-0004", "MAINTENANCE-0005", "READABILITY-0010"}));
  // Both LEGAL-0002 entries look alike in the list above, so the address settles which comes
  // first: the source header check, then the whitesource one.
  EXPECT_EQ(recommended[1], &legal::SourceHeader());
  EXPECT_EQ(recommended, AllAnalyzers());
  // This list isn't sorted: a rule set keeps its analyzers in the order it was made with, here
  // 0005 before 0004 before 0003.
  EXPECT_EQ(textForms(maintenance::RecommendedRuleSet().Analyzers),
            (std::vector<std::string>{"MAINTENANCE-0001", "MAINTENANCE-0002", "MAINTENANCE-0005", "MAINTENANCE-0004",
                                      "MAINTENANCE-0003"}));
  EXPECT_EQ(readability::AllRuleSet().GetAnalyzers(), analysis::Analyzers{&readability::EditorconfigExists()});
  std::vector<std::string> names;
  for (const analysis::RuleSet* set : AllRuleSets()) names.push_back(set->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"legal-recommended", "maintenance-recommended", "readability-all",
                                             "readability-recommended", "recommended"}));
}

TEST(AnalyzersTest, Records) {
  const auto& source = legal::SourceHeader();
  EXPECT_TRUE(source.Aliases.empty());
  EXPECT_EQ(source.Example, nullptr);
  EXPECT_EQ(source.Exclude, (std::vector<std::string>{"**/node_modules/**", "**/bower_components/**", "**/obj/**",
                                                      "**/bin/**", "**/vendor/**"}));
  const auto& editor = readability::EditorconfigExists();
  EXPECT_EQ(editor.Action, analysis::Action::Error);
  EXPECT_EQ(editor.Example->Valid, "An .editorconfig file EXISTS at the root of the repository.");
  EXPECT_EQ(editor.Example->Invalid, "An .editorconfig does NOT EXIST at the root of the repository.");
  EXPECT_EQ(maintenance::DockerignoreExists().Example->Invalid,
            "A .dockerignore does NOT EXIST at the root of the repository.");
  // All built-in analyzers leave the name, options and result type unset. One that sets any of
  // these needs this loop changed.
  for (const analysis::Analyzer* analyzer : AllAnalyzers()) {
    EXPECT_TRUE(analyzer->Name.empty());
    EXPECT_FALSE(analyzer->Options.has_value());
    EXPECT_EQ(analyzer->ResultType, nullptr);
  }
}

TEST(AnalyzersTest, FindByName) {
  // The reversed form is accepted for lookup, but the error below lists only the names under which
  // the sets are stored.
  EXPECT_EQ(*FindRuleSet("recommended-readability"), &readability::RecommendedRuleSet());
  EXPECT_EQ(*FindRuleSet("readability-all"), &readability::AllRuleSet());
  auto unknown = FindRuleSet("strict");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Text(),
            "unknown rule set \"strict\"; valid names: legal-recommended, maintenance-recommended, readability-all, "
            "readability-recommended, recommended");

  // A shared identifier gives both analyzers, while an alias picks out a single one.
  EXPECT_EQ(textForms(*FindAnalyzers("LEGAL-0002")), (std::vector<std::string>{"LEGAL-0002", "LEGAL-0002"}));
  EXPECT_EQ(*FindAnalyzers("whitesource-exists"), analysis::Analyzers{&legal::WhitesourceExists()});
  EXPECT_EQ(*FindAnalyzers("readability-0010"), analysis::Analyzers{&readability::EditorconfigExists()});
  auto missing = FindAnalyzers("LEGAL-0003");
  ASSERT_FALSE(missing.has_value());
  // LEGAL-0002 is listed once although two analyzers have it. Each identifier is followed by its
  // aliases, and the source header check has none to add.
  EXPECT_EQ(missing.error().Text(),
            "unknown analyzer \"LEGAL-0003\"; valid names: LEGAL-0001, license-exists, LEGAL-0002, "
            "whitesource-exists, MAINTENANCE-0001, readme-exists, MAINTENANCE-0002, contributing-exists, "
            "MAINTENANCE-0003, gitignore-exists, MAINTENANCE-0004, gitattributes-exists, MAINTENANCE-0005, "
            "dockerignore-exists, READABILITY-0010, editorconfig-exists");
}

TEST(AnalyzersTest, HasFilesIgnoresLetterCase) {
  analysis::FileSet set;
  EXPECT_FALSE(HasFile(set));
  // Asking for no files succeeds even on an empty set, as nothing is missing. HasFile asks the
  // opposite question, whether the set has an entry at all, and fails on the same set.
  EXPECT_TRUE(HasFiles(set, "/repo", {}));
  // These paths don't exist on disk. Only the names in the set are looked at.
  set.AddFile("/repo/.GIT", -1, 0);
  set.AddFile("/Répo/ÄBC", -1, 0);
  EXPECT_TRUE(HasFile(set));
  // The slash at the end of the root makes no difference to the joined path.
  EXPECT_TRUE(HasFiles(set, "/repo/", {".git"}));
  // Every name has to be present. The entry .GIT answers for .git but not for .gitignore, so the
  // whole check fails.
  EXPECT_FALSE(HasFiles(set, "/repo", {".gitignore", ".git"}));
  // Letter case is ignored beyond ASCII, and names are cleaned after joining: "../repo/.Git" below
  // "/répo" becomes "/repo/.Git", which matches the entry "/repo/.GIT".
  EXPECT_TRUE(HasFiles(set, "/répo", {"äbc", "../repo/.Git"}));
}

// The finding and fix of an analyzer run where none of its files exist.
analysis::Diagnostic findingIn(const test::TempDir& dir, const analysis::Analyzer& analyzer, const std::string& name) {
  auto files = analysis::NewFileSet(dir.Path().string(), analyzer.Include, analyzer.Exclude);
  EXPECT_TRUE(files.has_value());
  analysis::Diagnostics found;
  // The context only borrows the file set, which stays owned by the local result. That result has
  // to live until the position is resolved further down.
  analysis::Context context{.FileSet = files->FileSet.get(),
                            .Analyzer = &analyzer,
                            .Path = dir.Path().string(),
                            .Report = [&](analysis::Diagnostic d) { found.push_back(std::move(d)); }};
  auto result = analyzer.Run(context);
  EXPECT_TRUE(result.has_value());
  // The value is type-erased and must hold exactly a bool, or the cast throws. False means that
  // the file was not found.
  EXPECT_FALSE(std::any_cast<bool>(result->Value()));
  EXPECT_EQ(found.size(), 1u);
  // The count check above doesn't end the function, so an empty list needs this fallback to avoid
  // reading a missing element.
  auto diagnostic = found.empty() ? analysis::Diagnostic{} : found[0];
  // The position is resolved in the set that the analyzer ran with. The name is the bare file name
  // without the repository path, because the entry stands for a file that isn't there.
  EXPECT_EQ(context.FileSet->Position(diagnostic.Pos).String(), name + ":1:1");
  EXPECT_EQ(diagnostic.Message, analyzer.Description);
  EXPECT_EQ(diagnostic.Category, analyzer.Category);
  EXPECT_EQ(diagnostic.ID, analyzer.ID);
  EXPECT_EQ(diagnostic.Action, analyzer.Action);
  return diagnostic;
}

std::string fixContent(const analysis::Diagnostic& diagnostic) {
  EXPECT_EQ(diagnostic.Fix.Edits.size(), 1u);
  // A failed check doesn't stop the function, so this keeps the accesses below within bounds.
  if (diagnostic.Fix.Edits.empty()) return "";
  EXPECT_EQ(diagnostic.Fix.Edits[0].Pos, diagnostic.Pos);
  // Having no end position, the edit inserts at the finding's position and replaces nothing.
  EXPECT_EQ(diagnostic.Fix.Edits[0].End, analysis::NoPos);
  return diagnostic.Fix.Edits[0].NewText;
}

TEST(AnalyzersTest, FixContents) {
  test::TempDir dir;
  dir.Write("Dockerfile", "FROM scratch\n");
  test::Sh("git init -q " + dir.Path().string());

  auto license = findingIn(dir, legal::LicenseExists(), "LICENSE");
  EXPECT_EQ(license.Fix.Message, "Add a LICENSE file");
  std::string notice = fixContent(license);
  EXPECT_TRUE(notice.starts_with("Copyright (c) Corvane\nAll Rights Reserved\n\nNOTICE: ")) << notice;
  // The content ends without a newline because the code that writes or exports a fix adds one.
  // Ending with its own would give the file an empty last line.
  EXPECT_FALSE(notice.ends_with("\n"));

  EXPECT_EQ(fixContent(findingIn(dir, maintenance::ReadmeExists(), "README.md")),
            "# [TITLE]\n\n> [ Add a brief description of the project's purpose ]\n\n## Vitals\n\n## Overview\n\n"
            "## Building\n\n## Testing");
  EXPECT_EQ(fixContent(findingIn(dir, maintenance::ContributingExists(), "CONTRIBUTING.md")),
            "# CONTRIBUTING TO THIS REPOSITORY\n\n[ Add notes on how to contribute ]");
  auto editor = findingIn(dir, readability::EditorconfigExists(), ".editorconfig");
  EXPECT_EQ(editor.Fix.Message, "Add an .editorconfig with reasonable defaults.");
  EXPECT_EQ(fixContent(editor),
            "root = true\n\n[*]\nindent_style = space\nindent_size = 4\ncharset = utf-8\ninsert_final_newline = true");

  // These three analyzers report the missing file but suggest no fix, so there is no content to
  // compare.
  EXPECT_TRUE(findingIn(dir, legal::WhitesourceExists(), "wss-unified-agent.config").Fix.Message.empty());
  EXPECT_TRUE(findingIn(dir, maintenance::GitignoreExists(), ".gitignore").Fix.Message.empty());
  EXPECT_TRUE(findingIn(dir, maintenance::DockerignoreExists(), ".dockerignore").Fix.Message.empty());

  // .gitattributes is judged without the .git folder.
  std::filesystem::remove_all(dir / ".git");
  // This check comes last because the .git folder had to be removed for it, while the checks above
  // ran with the folder in place.
  std::string attributes = fixContent(findingIn(dir, maintenance::GitattributesExists(), ".gitattributes"));
  auto lines = Split(attributes, "\n");
  EXPECT_EQ(lines.front(), "# normalize line endings");
  EXPECT_EQ(lines[1], "*               text=auto");
  EXPECT_EQ(lines[2], "");
  EXPECT_NE(attributes.find("# force conflict resolution of project files\n"
                            "*.sln           text eol=crlf merge=union\n"
                            "*.csproj        text merge=union\n"),
            std::string::npos);
  // The *.pdf pattern is expected in two groups, once for large file storage and once for its text
  // diff, so both lines are looked for separately.
  EXPECT_NE(attributes.find("\n*.pdf           filter=lfs diff=lfs merge=lfs -text\n"), std::string::npos);
  EXPECT_NE(attributes.find("\n*.pdf           text diff=astextplain\n"), std::string::npos);
  EXPECT_NE(attributes.find("\n.gitattributes  text\n"), std::string::npos);
  // The separator before eol is a tab, unlike the spaces used for alignment elsewhere.
  EXPECT_EQ(lines.back(), "*.sh            text\teol=lf");
  // Twelve empty lines separate thirteen groups. A newline at the end of the content would add a
  // thirteenth empty item and fail here too.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 12);  // thirteen groups
}

}  // namespace
}  // namespace plix::analyzers

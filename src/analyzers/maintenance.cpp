// The maintenance analyzers (README, CONTRIBUTING, .gitignore, .gitattributes, .dockerignore) and their rule sets.

#include "analysis/glob.h"
#include "analyzers/analyzers.h"
#include "analyzers/presence.h"
#include "base/text.h"

namespace plix::analyzers::maintenance {
namespace {

// Starting content for a README.md created by the fix. The bracketed parts are placeholders, which
// is why the fix message asks for the contents to be updated afterwards.
constexpr const char* kReadmeSkeleton = R"(
    # [TITLE]

    > [ Add a brief description of the project's purpose ]

    ## Vitals

    ## Overview

    ## Building

    ## Testing
)";

// Starting content for a CONTRIBUTING.md created by the fix, again with a bracketed placeholder to
// be replaced by hand.
constexpr const char* kContributingSkeleton = R"(
    # CONTRIBUTING TO THIS REPOSITORY

    [ Add notes on how to contribute ]
)";

// Patterns that share one attribute string. attributeDefaults writes a separate line for each
// pattern, so a new file type with the same treatment needs only another entry in patterns.
struct AttributeLines {
  std::vector<std::string> patterns;
  std::string attributes;
};

// The comment is written out as it stands, so it must bring its own leading "#"; without it Git
// would read the text as a pattern.
struct AttributeGroup {
  std::string comment;
  std::vector<AttributeLines> lines;
};

// Git attribute defaults: each pattern left-aligned in a 16-character column,
// then its attributes; groups under their comment, a blank line between.
std::string attributeDefaults() {
  // The order of the groups is kept in the output and matters to Git, where a later matching line
  // overrides an earlier one for the same attribute. The catch-all "*" therefore has to stay
  // first: "*.sln" gets text=auto from it and then text from its own line.
  static const std::vector<AttributeGroup> kGroups = {
      {"# normalize line endings", {{{"*"}, "text=auto"}}},
      {"# use c# diff for .cs files", {{{"*.cs"}, "text diff=csharp"}}},
      {"# force conflict resolution of project files",
       {{{"*.sln"}, "text eol=crlf merge=union"},
        {{"*.csproj", "*.vbproj", "*.vcxproj", "*.vcproj", "*.dbproj", "*.fsproj", "*.lsproj", "*.wixproj",
          "*.modelproj", "*.sqlproj", "*.wwaproj"},
         "text merge=union"}}},
      {"# xcode project files are unioned as binary files", {{{"*.pbxproj"}, "binary merge=union"}}},
      {"# known binary files are treated as binary",
       {{{"*.png", "*.jpg", "*.jpeg", "*.gif", "*.ico", "*.mov", "*.mp4",  "*.mp3",   "*.flv", "*.fla", "*.swf",
          "*.gz",  "*.zip", "*.7z",   "*.ttf", "*.pyc", "*.pdf", "*.woff", "*.woff2", "*.eot", "*.svg"},
         "filter=lfs diff=lfs merge=lfs -text"}}},
      {"# documentation", {{{"*.md", "LICENSE", "AUTHORS"}, "text"}}},
      {"# known plain text files are treated as plain text",
       {{{"*.doc", "*.DOC", "*.docx", "*.DOCX", "*.dot", "*.DOT", "*.pdf", "*.PDF", "*.rtf", "*.RTF"},
         "text diff=astextplain"}}},
      {"# git/tfvc config", {{{".gitattributes", ".gitignore", ".tfignore"}, "text"}}},
      {"# web source file types",
       {{{"*.php", "*.css", "*.sass", "*.scss", "*.less", "*.styl", "*.js", "*.coffee", "*.json", "*.htm", "*.html",
          "*.xml", "*.inc", "*.pl", "*.rb", "*.py", "*.scm", "*.sql"},
         "text"}}},
      {"# nuget files", {{{".nuspec"}, "text"}}},
      {"# config files", {{{".config"}, "text"}}},
      {"# windows files", {{{"*.cmd", "*.bat", "*.txt", "*.ini", "*.ps1", "*.psm1", "*.psd1"}, "text eol=crlf"}}},
      {"# unix files", {{{"*.sh"}, "text\teol=lf"}}},
  };
  std::string text;
  for (const AttributeGroup& group : kGroups) {
    // Text is empty only before the first group, so the blank line falls between groups and not at
    // the top of the file.
    if (!text.empty()) text += "\n";
    text += group.comment + "\n";
    for (const AttributeLines& lines : group.lines) {
      // The width is a minimum: "*.cs" gets 12 spaces of padding, while a pattern of 16 or more
      // characters would run straight into its attributes. The longest one now, ".gitattributes",
      // has 14, so keep new patterns to 15 at most.
      for (const std::string& pattern : lines.patterns) text += fmt::format("{:<16}{}\n", pattern, lines.attributes);
    }
  }
  return text;
}

// The extensions under which the code hosts show a read-me or a contributing
// guide, and the folders where they look for the guide besides the root.
const std::vector<std::string> kDocumentExtensions = {"", ".md", ".txt", ".rst", ".markdown", ".adoc", ".org"};
const std::vector<std::string> kContributingFolders = {"", ".github", "docs"};

// Returns by value, so each caller stores the result in a static before giving its address to the
// analyzer.
analysis::Example example(const std::string& file) {
  return {
      .Valid = "A " + file + " file EXISTS at the root of the repository.",
      .Invalid = "A " + file + " does NOT EXIST at the root of the repository.",
  };
}

Result<analysis::RunResult> runReadmeExists(analysis::Context& context) {
  return RunFileExists(
      context,
      {"README.md", "Add a README.md file -- please update the contents after applying this fix", kReadmeSkeleton});
}

}  // namespace

const analysis::Analyzer& ReadmeExists() {
  static const analysis::Example readme = example("README.md");
  // The static readme above must be declared first, since Example stores its address.
  static const analysis::Analyzer analyzer{
      .Category = "MAINTENANCE",
      .ID = 1,
      .Aliases = {"readme-exists"},
      .Description = LongText("Verify that a README.md file exists at the root of the repository."),
      .Example = &readme,
      .Include = DocumentPatterns({"README"}, kDocumentExtensions),
      .Action = analysis::Action::Warning,
      .Run = runReadmeExists,
  };
  return analyzer;
}

// A guide in one of the other folders also passes: with only docs/CONTRIBUTING.md present, that
// relative path is noted in context.Found. The fix creates the guide at the root, whichever
// folders are searched.
const analysis::Analyzer& ContributingExists() {
  static const analysis::Example contributing = example("CONTRIBUTING.md");
  static const analysis::Analyzer analyzer{
      .Category = "MAINTENANCE",
      .ID = 2,
      .Aliases = {"contributing-exists"},
      .Description = LongText("Verify that a CONTRIBUTING.md file exists at the root of the repository."),
      .Example = &contributing,
      .Include = DocumentPatterns({"CONTRIBUTING"}, kDocumentExtensions, kContributingFolders),
      .Action = analysis::Action::Warning,
      .Run =
          [](analysis::Context& context) {
            return RunFileExists(context, {"CONTRIBUTING.md",
                                           "Add a CONTRIBUTING.md file -- please update the contents after applying "
                                           "this fix based on contribution guidelines",
                                           kContributingSkeleton});
          },
  };
  return analyzer;
}

// Include also lists .git so that Run can see whether the folder is a working copy. Both present
// passes, .git alone fails, and neither passes.
const analysis::Analyzer& GitignoreExists() {
  static const analysis::Example gitignore = example(".gitignore");
  static const analysis::Analyzer analyzer{
      .Category = "MAINTENANCE",
      .ID = 3,
      .Aliases = {"gitignore-exists"},
      .Description = LongText("Verify that a .gitignore file exists at the root of the repository."),
      .Example = &gitignore,
      .Include = {analysis::AnyCase(".gitignore"), analysis::AnyCase(".git")},
      .Action = analysis::Action::Warning,
      // Only a git working copy is expected to have one.
      .Run =
          [](analysis::Context& context) {
            return RunFileExistsWhen(context, {.Name = ".gitignore", .Beside = ".git"});
          },
  };
  return analyzer;
}

// Unlike GitignoreExists, this uses RunFileExists, which passes as soon as the file set has an
// entry. A .git entry alone is therefore enough, and the finding appears only when both names are
// absent.
const analysis::Analyzer& GitattributesExists() {
  static const analysis::Example gitattributes = example(".gitattributes");
  static const analysis::Analyzer analyzer{
      .Category = "MAINTENANCE",
      .ID = 4,
      .Aliases = {"gitattributes-exists"},
      .Description = LongText("Verify that a .gitattributes file exists at the root of the repository."),
      .Example = &gitattributes,
      // Either one suffices.
      .Include = {analysis::AnyCase(".gitattributes"), analysis::AnyCase(".git")},
      .Action = analysis::Action::Warning,
      .Run =
          [](analysis::Context& context) {
            // Beside does not affect the verdict here; it only stops FindExpected from returning
            // .git, which would otherwise be noted in context.Found. The defaults text is put
            // together on each run, even one that passes, because Expected is filled before the
            // check.
            return RunFileExists(context, {.Name = ".gitattributes",
                                           .FixMessage = "Add a .gitattributes file with reasonable defaults",
                                           .FixContent = attributeDefaults(),
                                           .Beside = ".git"});
          },
  };
  return analyzer;
}

// Follows the same scheme as GitignoreExists, with Dockerfile as the condition: a Dockerfile
// without .dockerignore fails, and a folder without a Dockerfile passes.
const analysis::Analyzer& DockerignoreExists() {
  static const analysis::Example dockerignore = example(".dockerignore");
  static const analysis::Analyzer analyzer{
      .Category = "MAINTENANCE",
      .ID = 5,
      .Aliases = {"dockerignore-exists"},
      .Description = LongText("Verify that a .dockerignore file exists at the root of the repository."),
      .Example = &dockerignore,
      .Include = {analysis::AnyCase(".dockerignore"), analysis::AnyCase("Dockerfile")},
      .Action = analysis::Action::Warning,
      // Only a folder with a Dockerfile is expected to have one.
      .Run =
          [](analysis::Context& context) {
            // The Beside name is compared letter case aside, in step with the AnyCase pattern in
            // Include, so "dockerfile" also makes the .dockerignore expected.
            return RunFileExistsWhen(context, {.Name = ".dockerignore", .Beside = "Dockerfile"});
          },
  };
  return analyzer;
}

const analysis::RuleSet& RecommendedRuleSet() {
  // The set holds pointers to the accessors' statics. A new analyzer of this category has to be
  // added here to be reached by the rule sets and by name lookup.
  static const analysis::RuleSet set{
      .Name = "maintenance-recommended",
      .Analyzers = {&ReadmeExists(), &ContributingExists(), &DockerignoreExists(), &GitattributesExists(),
                    &GitignoreExists()},
  };
  return set;
}

}  // namespace plix::analyzers::maintenance

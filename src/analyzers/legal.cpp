// The legal analyzers (license, source-file headers, Whitesource configuration) and their rule set.

#include "analysis/glob.h"
#include "analyzers/analyzers.h"
#include "analyzers/presence.h"
#include "base/text.h"

namespace plix::analyzers::legal {
namespace {

// Fix content for a missing LICENSE. LicenseExists hands it to RunFileExists, and ReportMissing
// passes it through LongText before placing it in the edit.
constexpr const char* kProprietaryNotice = R"(
    Copyright (c) Corvane
    All Rights Reserved

    NOTICE: All information contained herein is, and remains the property of Corvane and its suppliers,
    if any. The intellectual and technical concepts contained herein are proprietary to Corvane and its
    suppliers and may be covered by patents, patents in process, and are protected by trade secret or
    copyright law. Dissemination of this information or reproduction of this material is strictly
    forbidden unless prior written permission is obtained from Corvane.
)";

// The names and extensions under which the code hosts show a licence.
const std::vector<std::string> kLicenseNames = {"LICENSE", "LICENCE", "COPYING"};
// The empty extension stands for the bare name. With the three names above, DocumentPatterns
// builds {LICENSE,LICENCE,COPYING}{,.md,.txt,.rst}, so a single root pattern covers 3 x 4 = 12
// file names.
const std::vector<std::string> kLicenseExtensions = {"", ".md", ".txt", ".rst"};

}  // namespace

// Passes on any of the licence forms, not just LICENSE. With only COPYING.md present,
// RunFileExists returns true and leaves COPYING.md in context.Found; an exact LICENSE leaves
// context.Found untouched.
const analysis::Analyzer& LicenseExists() {
  static const analysis::Example example{
      .Valid = "A LICENSE file EXISTS at the root of the repository.",
      .Invalid = "A LICENSE does NOT EXIST at the root of the repository.",
  };
  // The analyzer keeps the address of example, so both are function statics and the pointer stays
  // valid after the call returns.
  static const analysis::Analyzer analyzer{
      .Category = "LEGAL",
      .ID = 1,
      .Aliases = {"license-exists"},
      .Description = LongText("Verify that a LICENSE file exists at the root of the repository."),
      .Example = &example,
      .Include = DocumentPatterns(kLicenseNames, kLicenseExtensions),
      .Action = analysis::Action::Warning,
      .Run =
          [](analysis::Context& context) {
            return RunFileExists(context, {"LICENSE", "Add a LICENSE file", kProprietaryNotice});
          },
  };
  return analyzer;
}

const analysis::Analyzer& SourceHeader() {
  // With no Aliases given, FindAnalyzers can match this analyzer only by its String() form.
  static const analysis::Analyzer analyzer{
      .Category = "LEGAL",
      .ID = 2,
      .Description = LongText("Verify that all source code files contain the required copyright header."),
      .Include = {"**/*.js", "**/*.java", "**/*.go", "**/*.cs", "**/*.py"},
      .Exclude = {"**/node_modules/**", "**/bower_components/**", "**/obj/**", "**/bin/**", "**/vendor/**"},
      .Action = analysis::Action::Warning,
      // The header check itself is still to come: every file passes.
      .Run = [](analysis::Context& context) -> Result<analysis::RunResult> {
        context.FileSet->Iterate([](const analysis::File&) { return true; });
        return analysis::RunResult::Of(true);
      },
  };
  return analyzer;
}

const analysis::Analyzer& WhitesourceExists() {
  static const analysis::Example example{
      .Valid = "A wss-unified-agent.config file EXISTS at the root of the repository.",
      .Invalid = "A wss-unified-agent.config does NOT EXIST at the root of the repository.",
  };
  static const analysis::Analyzer analyzer{
      .Category = "LEGAL",
      .ID = 2,
      .Aliases = {"whitesource-exists"},
      .Description = LongText("Verify that a wss-unified-agent.config file exists at the root of the repository."),
      .Example = &example,
      .Include = {analysis::AnyCase("wss-unified-agent.config")},
      .Action = analysis::Action::Warning,
      .Run = [](analysis::Context& context) { return RunFileExists(context, {"wss-unified-agent.config"}); },
  };
  return analyzer;
}

const analysis::RuleSet& RecommendedRuleSet() {
  // Each accessor called here builds its analyzer on first use, before the set takes its address.
  // AllAnalyzers drops duplicates by comparing these addresses, so an analyzer must stay one
  // static object, not a copy.
  static const analysis::RuleSet set{
      .Name = "legal-recommended",
      .Analyzers = {&LicenseExists(), &SourceHeader(), &WhitesourceExists()},
  };
  return set;
}

}  // namespace plix::analyzers::legal

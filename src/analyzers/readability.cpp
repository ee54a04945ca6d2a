// The readability analyzers (.editorconfig) and their rule sets.

#include "analysis/glob.h"
#include "analyzers/analyzers.h"
#include "analyzers/presence.h"
#include "base/text.h"

namespace plix::analyzers::readability {
namespace {

// Fix content for a missing .editorconfig, passed through LongText by ReportMissing like the other
// skeletons.
constexpr const char* kEditorDefaults = R"(
    root = true

    [*]
    indent_style = space
    indent_size = 4
    charset = utf-8
    insert_final_newline = true
)";

}  // namespace

// Its Action is Error, where the legal and maintenance analyzers use Warning.
const analysis::Analyzer& EditorconfigExists() {
  static const analysis::Example example{
      .Valid = "An .editorconfig file EXISTS at the root of the repository.",
      .Invalid = "An .editorconfig does NOT EXIST at the root of the repository.",
  };
  static const analysis::Analyzer analyzer{
      .Category = "READABILITY",
      .ID = 10,
      .Aliases = {"editorconfig-exists"},
      .Description = LongText("Verify that an .editorconfig exists at the root of the repository."),
      .Example = &example,
      .Include = {analysis::AnyCase(".editorconfig")},
      .Action = analysis::Action::Error,
      .Run =
          [](analysis::Context& context) {
            // Include has one name, so only case variants of it can pass. An ".EditorConfig"
            // passes and is noted in context.Found.
            return RunFileExists(context,
                                 {".editorconfig", "Add an .editorconfig with reasonable defaults.", kEditorDefaults});
          },
  };
  return analyzer;
}

// Reached by name directly, and also through AllRuleSet and the combined recommended set.
const analysis::RuleSet& RecommendedRuleSet() {
  static const analysis::RuleSet set{.Name = "readability-recommended", .Analyzers = {&EditorconfigExists()}};
  return set;
}

const analysis::RuleSet& AllRuleSet() {
  // Nests the recommended set instead of listing its analyzers again, so an analyzer added there
  // need not be repeated here.
  static const analysis::RuleSet set{.Name = "readability-all", .RuleSets = {&RecommendedRuleSet()}};
  return set;
}

}  // namespace plix::analyzers::readability

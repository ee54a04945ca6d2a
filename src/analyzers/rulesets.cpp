// The rule sets of every category together, and the lookup of rule sets and analyzers by name.

#include <algorithm>

#include "analyzers/analyzers.h"
#include "base/ascii.h"
#include "base/text.h"

namespace plix::analyzers {

const analysis::RuleSet& RecommendedRuleSet() {
  // Inside plix::analyzers the unqualified name means this combined set; the category sets need
  // their namespace.
  static const analysis::RuleSet set{
      .Name = "recommended",
      .RuleSets = {&legal::RecommendedRuleSet(), &maintenance::RecommendedRuleSet(),
                   &readability::RecommendedRuleSet()},
  };
  return set;
}

// FindRuleSet searches in this order and lists the names in it when nothing matches. A set left
// out here cannot be found by name.
const std::vector<const analysis::RuleSet*>& AllRuleSets() {
  static const std::vector<const analysis::RuleSet*> sets = {
      &legal::RecommendedRuleSet(), &maintenance::RecommendedRuleSet(), &readability::AllRuleSet(),
      &readability::RecommendedRuleSet(), &RecommendedRuleSet()};
  return sets;
}

const analysis::Analyzers& AllAnalyzers() {
  static const analysis::Analyzers analyzers = [] {
    // Starts from the combined set and adds what the other sets bring.
    analysis::Analyzers all = RecommendedRuleSet().GetAnalyzers();
    for (const analysis::RuleSet* set : AllRuleSets()) {
      for (const analysis::Analyzer* analyzer : set->GetAnalyzers()) {
        // The same analyzer arrives through several sets; comparing pointers keeps it once.
        if (std::find(all.begin(), all.end(), analyzer) == all.end()) all.push_back(analyzer);
      }
    }
    all.Sort();
    return all;
  }();
  return analyzers;
}

Result<const analysis::RuleSet*> FindRuleSet(const std::string& name) {
  std::vector<std::string> names;
  for (const analysis::RuleSet* set : AllRuleSets()) {
    // The examples spell a category's set as "recommended-<category>".
    const std::string kSuffix = "-recommended";
    // For "legal-recommended" the suffix is cut off, leaving "legal", so "recommended-legal"
    // matches too. Plain "recommended" lacks the hyphenated suffix and matches only itself. Case
    // counts here, unlike in FindAnalyzers.
    bool flipped =
        set->Name.ends_with(kSuffix) && name == "recommended-" + set->Name.substr(0, set->Name.size() - kSuffix.size());
    if (set->Name == name || flipped) return set;
    names.push_back(set->Name);
  }
  return Fail(fmt::format("unknown rule set {}; valid names: {}", Quote(name), Join(names, ", ")));
}

// Collects every analyzer whose String() or alias equals name, letter case aside, so one name can
// yield several.
Result<analysis::Analyzers> FindAnalyzers(const std::string& name) {
  analysis::Analyzers found;
  std::vector<std::string> names;
  for (const analysis::Analyzer* analyzer : AllAnalyzers()) {
    std::string id = analyzer->String();
    bool match = EqualFold(id, name);
    // Analyzers with the same String() would otherwise repeat it in the error text.
    if (std::find(names.begin(), names.end(), id) == names.end()) names.push_back(id);
    for (const std::string& alias : analyzer->Aliases) {
      match = match || EqualFold(alias, name);
      names.push_back(alias);
    }
    if (match) found.push_back(analyzer);
  }
  if (found.empty()) {
    return Fail(fmt::format("unknown analyzer {}; valid names: {}", Quote(name), Join(names, ", ")));
  }
  return found;
}

}  // namespace plix::analyzers

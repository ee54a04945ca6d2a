#pragma once

// The company's repository guidelines: the built-in analyzers and the rule
// sets that group them. Every record is made once and never changed.

#include <string>
#include <vector>

#include "analysis/model.h"
#include "base/error.h"

namespace plix::analyzers {

namespace legal {
const analysis::Analyzer& LicenseExists();
/// Stands for a check of source-file headers; never reports.
const analysis::Analyzer& SourceHeader();
const analysis::Analyzer& WhitesourceExists();
const analysis::RuleSet& RecommendedRuleSet();
}  // namespace legal

namespace maintenance {
const analysis::Analyzer& ReadmeExists();
const analysis::Analyzer& ContributingExists();
const analysis::Analyzer& GitignoreExists();
const analysis::Analyzer& GitattributesExists();
const analysis::Analyzer& DockerignoreExists();
const analysis::RuleSet& RecommendedRuleSet();
}  // namespace maintenance

namespace readability {
const analysis::Analyzer& EditorconfigExists();
const analysis::RuleSet& RecommendedRuleSet();
const analysis::RuleSet& AllRuleSet();
}  // namespace readability

/// "recommended": every category's recommended set.
const analysis::RuleSet& RecommendedRuleSet();

/// The five rule sets, sorted by name.
const std::vector<const analysis::RuleSet*>& AllRuleSets();
/// The nine analyzers, in analyzer order.
const analysis::Analyzers& AllAnalyzers();

/// The rule set of that name; "recommended-<category>" also names
/// "<category>-recommended". Fails with the list of valid names.
Result<const analysis::RuleSet*> FindRuleSet(const std::string& name);
/// The analyzers of that text form (LEGAL-0002 names two) or alias, letter
/// case aside. Fails with the list of valid names.
Result<analysis::Analyzers> FindAnalyzers(const std::string& name);

}  // namespace plix::analyzers

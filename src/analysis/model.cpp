/*
 * Gives actions, analyzers and contexts their text form, orders analyzers, and flattens nested
 * rule sets into one list. Less and Sort share one comparison, so they agree on the order.
 * GetAnalyzers walks the sets depth first and tells sets and analyzers apart by address, not by
 * their fields.
 */
#include "analysis/model.h"

#include <algorithm>
#include <unordered_set>

namespace plix::analysis {

std::string ToString(Action action) {
  switch (action) {
    case Action::Info:
      return "Info";
    case Action::Warning:
      return "Warning";
    case Action::Error:
      return "Error";
  }
  return fmt::format("Action({})", static_cast<int64_t>(action));
}

// The width of four is a minimum that counts the sign: 12345 stays whole and -1 becomes "-001".
std::string Analyzer::String() const { return fmt::format("{}-{:04}", Category, ID); }

namespace {

bool less(const Analyzer* a, const Analyzer* b) {
  if (a->Category != b->Category) return a->Category < b->Category;
  return a->ID < b->ID;
}

void visit(const RuleSet& set, std::unordered_set<const RuleSet*>& visited,
           std::unordered_set<const Analyzer*>& collected, Analyzers& result) {
  // Marked before going deeper, or a set that nests itself would recurse without end.
  visited.insert(&set);
  for (const RuleSet* nested : set.RuleSets) {
    if (!visited.contains(nested)) visit(*nested, visited, collected, result);
  }
  for (const Analyzer* analyzer : set.Analyzers) {
    if (collected.insert(analyzer).second) result.push_back(analyzer);
  }
}

}  // namespace

bool Analyzers::Less(size_t i, size_t j) const { return less((*this)[i], (*this)[j]); }

void Analyzers::Sort() { std::stable_sort(begin(), end(), less); }

Analyzers RuleSet::GetAnalyzers() const {
  std::unordered_set<const RuleSet*> visited;
  std::unordered_set<const Analyzer*> collected;
  analysis::Analyzers result;
  visit(*this, visited, collected, result);
  return result;
}

std::string Context::String() const {
  return fmt::format("{}@{}", Analyzer ? Analyzer->String() : std::string(), Path);
}

}  // namespace plix::analysis

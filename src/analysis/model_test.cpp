/*
 * Pins the text forms, the sort order, the flattening of rule sets and what a context reports.
 * Analyzers are local records handled by address, so the lists compare pointers and two records
 * with equal fields stay distinct. Lists from GetAnalyzers that hold several analyzers are sorted
 * before the comparison, because their order is not promised.
 */
#include "analysis/model.h"

#include <gtest/gtest.h>

namespace plix::analysis {
namespace {

TEST(ModelTest, ActionText) {
  EXPECT_EQ(ToString(Action::Info), "Info");
  EXPECT_EQ(ToString(Action::Warning), "Warning");
  EXPECT_EQ(ToString(Action::Error), "Error");
  EXPECT_EQ(ToString(Action{}), "Action(0)");
  EXPECT_EQ(ToString(static_cast<Action>(4)), "Action(4)");
  EXPECT_EQ(ToString(static_cast<Action>(-2)), "Action(-2)");
}

TEST(ModelTest, AnalyzerText) {
  struct Case {
    std::string category;
    int64_t id;
    std::string want;
  } cases[] = {
      {"LEGAL", 1, "LEGAL-0001"},
      {"READABILITY", 10, "READABILITY-0010"},
      {"LEGAL", 12345, "LEGAL-12345"},
      {"LEGAL", -1, "LEGAL--001"},
  };
  for (const auto& c : cases) {
    Analyzer analyzer{.Category = c.category, .ID = c.id};
    EXPECT_EQ(analyzer.String(), c.want);
  }
}

TEST(ModelTest, SortByCategoryThenID) {
  Analyzer readability{.Category = "READABILITY", .ID = 10};
  Analyzer legal2{.Category = "LEGAL", .ID = 2};
  Analyzer maintenance{.Category = "MAINTENANCE", .ID = 1};
  Analyzer legal1{.Category = "LEGAL", .ID = 1};
  Analyzers list{&readability, &legal2, &maintenance, &legal1};
  EXPECT_TRUE(list.Less(3, 1));
  EXPECT_FALSE(list.Less(1, 3));
  // An element is not less than itself, as a sort's comparison requires.
  EXPECT_FALSE(list.Less(1, 1));
  list.Swap(0, 3);
  EXPECT_EQ(list[0], &legal1);
  list.Sort();
  EXPECT_EQ(list, (Analyzers{&legal1, &legal2, &maintenance, &readability}));
}

TEST(ModelTest, GetAnalyzersVisitsEachSetAndAnalyzerOnce) {
  Analyzer a{.Category = "A", .ID = 1};
  Analyzer b{.Category = "B", .ID = 1};
  Analyzer twin{.Category = "B", .ID = 1};  // equal fields, still its own analyzer
  RuleSet empty{.Name = "empty"};
  EXPECT_TRUE(empty.GetAnalyzers().empty());

  RuleSet first{.Name = "first", .Analyzers = {&a, &b}};
  RuleSet second{.Name = "second", .Analyzers = {&b, &twin}};
  // The set first is listed twice and b is held by both sets, yet each analyzer is expected once;
  // twin stays because it is another record.
  RuleSet both{.Name = "both", .RuleSets = {&first, &second, &first}};
  auto list = both.GetAnalyzers();
  list.Sort();
  EXPECT_EQ(list, (Analyzers{&a, &b, &twin}));

  // Cycles: a set that nests itself, and two that nest each other.
  RuleSet self{.Name = "self", .Analyzers = {&a}};
  // Set after construction, since the set needs an address before it can nest itself.
  self.RuleSets = {&self};
  EXPECT_EQ(self.GetAnalyzers(), (Analyzers{&a}));
  RuleSet left{.Name = "left", .Analyzers = {&a}};
  RuleSet right{.Name = "right", .RuleSets = {&left}, .Analyzers = {&b, &a}};
  left.RuleSets = {&right};
  // From left the walk enters right, skips left as already visited, and collects b and a; left's
  // own a is then a duplicate.
  list = left.GetAnalyzers();
  list.Sort();
  EXPECT_EQ(list, (Analyzers{&a, &b}));
}

TEST(ModelTest, ContextReportsAndPrints) {
  Analyzer analyzer{.Category = "LEGAL", .ID = 1};
  FileSet set;
  Diagnostics reported;
  Context context{.FileSet = &set, .Analyzer = &analyzer, .Path = "/repo", .Report = [&](Diagnostic d) {
                    reported.push_back(std::move(d));
                  }};
  EXPECT_EQ(context.String(), "LEGAL-0001@/repo");
  context.Reportf(7, "{} files lack {}", 3, "headers");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].Pos, 7);
  EXPECT_EQ(reported[0].Message, "3 files lack headers");
  // Reportf fills in only the position and the message, so the action stays zero and End stays
  // NoPos, which prints as "-".
  EXPECT_EQ(reported[0].Action, Action{});
  EXPECT_TRUE(reported[0].Fix.Message.empty());
  EXPECT_EQ(set.Position(reported[0].End).String(), "-");
}

}  // namespace
}  // namespace plix::analysis

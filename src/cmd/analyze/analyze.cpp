#include "cmd/analyze/analyze.h"

#include <algorithm>

#include "analysis/runner.h"
#include "analyzers/analyzers.h"
#include "base/text.h"

namespace plix::cmd::analyze {

Status Options::Validate() {
  defaultSelection_ = RuleSets.empty() && Analyzers.empty() && Exclude.empty();
  analysis::RuleSet chosen{.Name = "selection"};
  if (RuleSets.empty() && Analyzers.empty()) chosen.RuleSets.push_back(&analyzers::RecommendedRuleSet());
  for (const std::string& name : RuleSets) {
    auto set = analyzers::FindRuleSet(name);
    if (!set) return Fail(set.error());
    chosen.RuleSets.push_back(*set);
  }
  for (const std::string& name : Analyzers) {
    auto found = analyzers::FindAnalyzers(name);
    if (!found) return Fail(found.error());
    chosen.Analyzers.insert(chosen.Analyzers.end(), found->begin(), found->end());
  }
  selected_ = chosen.GetAnalyzers();
  for (const std::string& name : Exclude) {
    auto found = analyzers::FindAnalyzers(name);
    if (!found) return Fail(found.error());
    std::erase_if(selected_, [&](const analysis::Analyzer* analyzer) {
      return std::find(found->begin(), found->end(), analyzer) != found->end();
    });
  }
  return {};
}

Status Options::execute() const {
  const IOStreams& streams = Config->Streams;
  analysis::RunOptions options{.ApplyingFixes = Fix};
  analysis::Outcome outcome = defaultSelection_ ? analysis::Run(Config->Repository, analyzers::RecommendedRuleSet(),
                                                                *streams.In, *streams.Out, *streams.ErrOut, options)
                                                : analysis::Run(Config->Repository, selected_, *streams.In,
                                                                *streams.Out, *streams.ErrOut, options);
  // The report's status is not the command's: analyze succeeds whatever it found.
  if (Fix) return analysis::ApplyFixes(outcome.Path, outcome.Fixes, *streams.Out, *streams.ErrOut);
  return {};
}

std::unique_ptr<cli::Command> NewAnalyzeCommand(std::shared_ptr<cmd::Options> config, cli::RunF<Options> runF) {
  auto options = std::make_shared<Options>();
  options->Config = std::move(config);
  auto command = std::make_unique<cli::Command>();
  command->Use = "analyze";
  command->Short = "Analyze a repository for compliance with best practices";
  command->Example = Examples(R"(
        # Run the recommended analyzers, or those of the configuration file .plix.yaml
        plix analyze

        # Run the analyzers of a specific configuration file
        plix analyze --config ~/.corvane/plix/config.yaml

        # Run the recommended analyzers for a specific repository
        plix analyze --repository /path/to/repository

        # Run the recommended readability analyzers
        plix analyze --set recommended-readability

        # Run a single analyzer by its identifier
        plix analyze --analyzer READABILITY-0010

        # Run a single analyzer by its alias
        plix analyze --analyzer editorconfig-exists

        # Run several analyzers
        plix analyze --analyzer editorconfig-exists --analyzer MAINTENANCE-0001

        # Run the recommended analyzers except one
        plix analyze --set recommended --exclude editorconfig-exists)");
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) -> Status {
    PLIX_CHECK(options->Validate());
    return runF ? runF(*options) : options->execute();
  };
  auto& flags = command->Flags();
  flags.Bool(&options->Fix, "fix", "", false,
             "Create the missing files that the suggested fixes provide (existing files are never changed)");
  flags.StringArray(&options->RuleSets, "set", "", {},
                    "Run the analyzers of this rule set instead of \"recommended\" (repeatable)");
  flags.StringArray(&options->Analyzers, "analyzer", "", {},
                    "Run the analyzer with this identifier or alias (repeatable)");
  flags.StringArray(&options->Exclude, "exclude", "", {},
                    "Leave out the analyzer with this identifier or alias (repeatable)");
  return command;
}

}  // namespace plix::cmd::analyze

/*
 * Selects analyzers from flags and configuration, runs them over a repository and writes the
 * report, creating missing files when asked. Run fixes the order of calls: the repository and the
 * configuration first, then ApplyConfiguration, then Validate, then Execute. Validate turns the
 * names into selected_ and failLevel_, which Execute only reads, so calling Execute without it
 * would run an empty selection. Findings and failures both end up in the returned Status.
 */
#include "cmd/analyze/analyze.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "analysis/fixes.h"
#include "analysis/formats.h"
#include "analysis/runner.h"
#include "analyzers/analyzers.h"
#include "base/check.h"
#include "base/text.h"
#include "cli/helpers.h"
#include "metadata/metadata.h"

namespace plix::cmd::analyze {

namespace {

// The values --format and --fail-on take, as checked and as completion offers them.
const std::vector<std::string> kFormats{"text", "json", "sarif"};
const std::vector<std::string> kFailLevels{"error", "warning", "none"};

}  // namespace

Status Options::Validate() {
  // Both words are checked before they are used, so the fall-through to nullopt below can only
  // mean "none".
  PLIX_CHECK(cli::CheckChoice("format", Format, kFormats));
  PLIX_CHECK(cli::CheckChoice("fail-on", FailOn, kFailLevels));
  failLevel_ = FailOn == "error"     ? std::optional(analysis::Action::Error)
               : FailOn == "warning" ? std::optional(analysis::Action::Warning)
                                     : std::nullopt;
  analysis::RuleSet chosen{.Name = "selection"};
  // The recommended set is just a default for when nothing is named: "--analyzer X" runs X alone,
  // while "--exclude X" by itself still starts from the recommended set.
  if (RuleSets.empty() && Analyzers.empty()) chosen.RuleSets.push_back(&analyzers::RecommendedRuleSet());
  for (const std::string& name : RuleSets) {
    PLIX_TRY(set, analyzers::FindRuleSet(name));
    chosen.RuleSets.push_back(set);
  }
  for (const std::string& name : Analyzers) {
    PLIX_TRY(found, analyzers::FindAnalyzers(name));
    chosen.Analyzers.insert(chosen.Analyzers.end(), found.begin(), found.end());
  }
  selected_ = chosen.GetAnalyzers();
  // Exclusion comes last, so it wins over a set or an analyzer that names the same one. Analyzers
  // are compared by address, and an unknown name fails here too.
  for (const std::string& name : Exclude) {
    PLIX_TRY(found, analyzers::FindAnalyzers(name));
    std::erase_if(selected_, [&](const analysis::Analyzer* analyzer) {
      return std::find(found.begin(), found.end(), analyzer) != found.end();
    });
  }
  return {};
}

void Options::ApplyConfiguration(const config::File& file, cli::Command& command) {
  // A flag that was given keeps its value, and a setting replaces the field rather than adding to
  // it. This is decided flag by flag: with --set a and a configuration naming analyzer b, set a
  // and analyzer b both run.
  auto take = [&](const char* flag, auto& field, const auto& setting) {
    if (setting && !FlagGiven(command, flag)) field = *setting;
  };
  const config::AnalyzeSettings& settings = file.Analyze;
  take("set", RuleSets, settings.RuleSets);
  take("analyzer", Analyzers, settings.Analyzers);
  take("exclude", Exclude, settings.Exclude);
  take("fail-on", FailOn, settings.FailOn);
  take("format", Format, settings.Format);
  ConfigurationPath = file.Path;
}

Status Options::Execute() const {
  const IOStreams& streams = Streams;
  OutStream& out = *streams.Out;
  std::string repository = analysis::RepositoryPath(Repository);
  // Every file of a missing folder would be reported missing.
  std::error_code error;
  // The overload with an error code does not throw; a path whose status cannot be read fails the
  // exists test below.
  auto status = std::filesystem::status(repository, error);
  if (!std::filesystem::exists(status)) return Fail("repository does not exist: " + repository);
  if (!std::filesystem::is_directory(status)) return Fail("repository is not a folder: " + repository);
  // Only the text form has a heading. JSON and SARIF output must stay one document, so nothing
  // else goes to out for them.
  if (Format == "text") analysis::WriteHeading(repository, out, ConfigurationPath);
  analysis::Report report = analysis::Analyze(repository, selected_);

  std::optional<analysis::AppliedFixes> applied;
  // Fixes are applied after the analysis and before the report is written, because the JSON and
  // SARIF forms include the files written. The findings are those from before the fixes.
  if (Fix) applied = analysis::ApplyFixes(report.Path, report.Fixes());
  // Unset means that --fix was not given; an empty list means that it was, but no file was
  // written.
  std::optional<std::vector<std::string>> written;
  if (applied) written = applied->Written;

  Status fixed;
  if (Format == "json") {
    out.Write(analysis::JSONReport(report, written));
  } else if (Format == "sarif") {
    metadata::Info info = metadata::Get();
    analysis::Tool tool{.Name = "plix", .Version = info.Version.Version, .InformationURI = info.Project.RepositoryURI};
    out.Write(analysis::SARIFReport(report, tool, written));
  } else {
    analysis::WriteText(report, out, *streams.ErrOut, {.ApplyingFixes = Fix});
  }
  // The text report lists the files written after the findings; the other
  // formats hold them.
  if (applied) fixed = analysis::WriteApplied(report.Path, *applied, Format == "text", out, *streams.ErrOut);
  // A failed fix is returned first, ahead of the failure that --fail-on asks for. By now the
  // report is already out.
  if (!fixed) return fixed;
  // The report's findings fail the command only when asked to.
  if (failLevel_ && report.Reaches(*failLevel_)) return Fail(ErrExit);
  return {};
}

std::unique_ptr<cli::Command> NewAnalyzeCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF) {
  // The flags write into these fields through raw pointers and Run reads them later, so Run's
  // shared copy keeps the options alive as long as the command.
  auto options = std::make_shared<Options>();
  options->Streams = factory->Streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "analyze";
  command->Short = "Analyze a repository for compliance with best practices";
  command->Example = R"(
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
        plix analyze --set recommended --exclude editorconfig-exists)";
  command->Run = [factory, options, runF](cli::Command& self, const std::vector<std::string>&) -> Status {
    // The global flag is bound to the factory: its value is known only now.
    options->Repository = factory->Repository;
    PLIX_TRY(file, factory->Config(self, options->Repository));
    // Settings go in before Validate, so names and words from the configuration file pass the same
    // checks as those from flags.
    if (file) options->ApplyConfiguration(*file, self);
    PLIX_CHECK(options->Validate());
    return runF ? runF(*options) : options->Execute();
  };
  auto& flags = command->Flags();
  // Validate checks against the same list that completion offers, so a new format has to be added
  // in kFormats and handled in Execute.
  flags.String(&options->Format, "format", "", "text", "Report format: text, json or sarif").Values = kFormats;
  flags
      .String(&options->FailOn, "fail-on", "", "none",
              "Exit with status 1 when a finding of this severity or above exists: error, warning or none")
      .Values = kFailLevels;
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

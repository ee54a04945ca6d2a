#pragma once

// "plix analyze": checks a repository against the company's guidelines and reports or fixes what it finds.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "base/error.h"
#include "cli/command.h"
#include "cmd/factory/factory.h"
#include "config/config.h"

namespace plix::cmd::analyze {

struct Options {
  /// Rule sets to run instead of "recommended" (--set).
  std::vector<std::string> RuleSets;
  /// Analyzers to run, by text form or alias (--analyzer).
  std::vector<std::string> Analyzers;
  /// Analyzers to leave out of the selection (--exclude).
  std::vector<std::string> Exclude;
  /// Write the fixes that create missing files (--fix).
  bool Fix = false;
  /// The form of the report: "text", "json" or "sarif" (--format).
  std::string Format = "text";
  /// The least severity of a finding that makes the command fail: "error",
  /// "warning" or "none" (--fail-on).
  std::string FailOn = "none";
  /// The repository to analyze: the global --repository value.
  std::string Repository = ".";
  IOStreams Streams;
  /// The configuration file whose settings were taken; empty when none.
  std::string ConfigurationPath;

  /// Takes the settings of the configuration file that no flag of command overrides.
  void ApplyConfiguration(const config::File& file, cli::Command& command);

  /// Resolves the names given on the command line; fails on an unknown one.
  Status Validate();
  /// Runs the selected analyzers over the repository and prints the report.
  Status Execute() const;

 private:
  analysis::Analyzers selected_;
  std::optional<analysis::Action> failLevel_;
};

/// "plix analyze": checks a repository against the company's guidelines.
/// runF, when given, runs in place of Options::Execute once the options are valid.
std::unique_ptr<cli::Command> NewAnalyzeCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF = nullptr);

}  // namespace plix::cmd::analyze

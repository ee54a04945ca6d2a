#pragma once

// What an analysis is made of: analyzers, rule sets, findings and the report of a run.

#include <fmt/format.h>

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "analysis/fileset.h"
#include "base/error.h"

namespace plix::analysis {

/// The severity of an analyzer and of its findings.
enum class Action : int64_t { Info = 1, Warning = 2, Error = 3 };

/// "Info", "Warning", "Error", or "Action(n)" for any other value.
std::string ToString(Action action);

/// Texts that illustrate an analyzer; data only.
struct Example {
  std::string Valid;
  std::string Invalid;
};

struct Context;

/// What an analyzer's run returns: a value of any type, or none. A class
/// with no converting constructor, since Result<std::any> (or an aggregate
/// around one) does not compile with clang and libstdc++ 12: std::any's
/// converting constructor makes std::expected's own constraints recursive.
class RunResult {
 public:
  RunResult() = default;
  template <typename T>
  static RunResult Of(T value) {
    RunResult result;
    result.value_ = std::move(value);
    return result;
  }
  const std::any& Value() const { return value_; }

 private:
  std::any value_;
};

/// One check of a repository. Records are made once and never changed; an
/// analyzer's identity is its record.
struct Analyzer {
  using RunFunc = std::function<Result<RunResult>(Context&)>;

  std::string Category;
  int64_t ID = 0;
  std::string Name;
  std::vector<std::string> Aliases;
  std::any Options;
  std::string Description;
  const analysis::Example* Example = nullptr;
  std::vector<std::string> Include;
  std::vector<std::string> Exclude;
  analysis::Action Action{};
  const std::type_info* ResultType = nullptr;
  RunFunc Run;

  /// The category, a hyphen and the ID in four digits: LEGAL-0001.
  std::string String() const;
};

/// A sortable list of analyzers: by category (byte order), then ID.
struct Analyzers : std::vector<const Analyzer*> {
  using std::vector<const Analyzer*>::vector;
  size_t Len() const { return size(); }
  bool Less(size_t i, size_t j) const;
  void Swap(size_t i, size_t j) { std::swap((*this)[i], (*this)[j]); }
  /// Sorts in place, keeping the list order of equal analyzers.
  void Sort();
};

struct RuleSet;
using RuleSets = std::vector<const RuleSet*>;

/// A named group of analyzers that may nest other rule sets, even in a cycle.
struct RuleSet {
  std::string Name;
  analysis::RuleSets RuleSets;
  analysis::Analyzers Analyzers;

  /// Every analyzer held directly or through nested sets, each record once,
  /// in no particular order.
  analysis::Analyzers GetAnalyzers() const;
};

/// A text change: NewText for the range that starts at Pos.
struct Edit {
  analysis::Pos Pos = NoPos;
  analysis::Pos End = NoPos;
  std::string NewText;
};
using Edits = std::vector<Edit>;

/// A suggested fix; an empty message means there is none.
struct Fix {
  std::string Message;
  analysis::Edits Edits;
};

/// One finding.
struct Diagnostic {
  analysis::Pos Pos = NoPos;
  analysis::Pos End = NoPos;
  std::string Category;
  int64_t ID = 0;
  std::string Message;
  analysis::Fix Fix;
  analysis::Action Action{};
};
using Diagnostics = std::vector<Diagnostic>;

/// What an analyzer is handed when it runs.
struct Context {
  analysis::FileSet* FileSet = nullptr;
  const analysis::Analyzer* Analyzer = nullptr;
  std::string Path;
  std::function<void(Diagnostic)> Report;
  /// The file, relative to the repository root, that let the analyzer pass
  /// although it is not the expected name at the expected place (another
  /// letter case, extension or folder); empty otherwise. Set by the analyzer.
  std::string Found;

  /// Reports a finding with only a position and a formatted message.
  template <class... Args>
  void Reportf(analysis::Pos pos, fmt::format_string<Args...> format, Args&&... args) {
    Diagnostic diagnostic;
    diagnostic.Pos = pos;
    diagnostic.Message = fmt::format(format, std::forward<Args>(args)...);
    Report(std::move(diagnostic));
  }

  /// The analyzer, an at sign and the path: LEGAL-0001@/home/dev/service.
  std::string String() const;
};

}  // namespace plix::analysis

/*
 * Runs a list of analyzers over one repository, each on its own thread, and turns what they report
 * into a Report and its text. Analyze builds one activity per analyzer, waits for all of them, and
 * only then resolves positions into findings. Every activity has its own file set, context and
 * list of diagnostics, so those need no lock. Run wraps this with the heading before and the text
 * after, and all output is written by the calling thread.
 */
#include "analysis/runner.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "analysis/glob.h"
#include "analysis/paths.h"
#include "base/oserror.h"
#include "base/text.h"

namespace plix::analysis {

const std::string& fixMessage() {
  // Laid out on first use: most runs never show it.
  static const std::string kMessage = LongText(R"(
    Suggested fixes are available for the reported diagnostics. To apply these fixes, use the --fix flag.
    For more information run: plix analyze --help
)");
  return kMessage;
}

namespace {

// One analyzer run over one repository.
struct activity {
  std::string path;
  // Positions in the diagnostics are offsets into this set, so it has to live until collect has
  // resolved them.
  std::unique_ptr<FileSet> set;
  std::vector<const File*> files;
  const Analyzer* analyzer = nullptr;
  std::unique_ptr<Context> context;
  std::optional<Error> err;
  Diagnostics diagnostics;

  // Keeps a failure in err for the report. When the file set cannot be built, set and context stay
  // null, which collect has to respect.
  void work() {
    auto built = NewFileSet(path, analyzer->Include, analyzer->Exclude);
    if (!built) {
      err = built.error();
      return;
    }
    set = std::move(built->FileSet);
    files = std::move(built->Files);
    context = std::make_unique<Context>();
    context->FileSet = set.get();
    context->Analyzer = analyzer;
    context->Path = path;
    // Only this activity's analyzer reports here, on this activity's task.
    context->Report = [this](Diagnostic diagnostic) { diagnostics.push_back(std::move(diagnostic)); };
    // An analyzer without a function counts as passed; calling an empty std::function would throw.
    if (!analyzer->Run) return;
    // What an analyzer returns besides its findings is not used by the report.
    if (auto returned = analyzer->Run(*context); !returned) err = returned.error();
  }
};

using activities = std::vector<std::unique_ptr<activity>>;

// Takes its own copy of the list, so sorting leaves the caller's order alone. The order set here
// is the order of the report, whichever thread ends first.
activities analyze(const std::string& path, Analyzers analyzers) {
  analyzers.Sort();
  activities list;
  for (const Analyzer* analyzer : analyzers) {
    // Each activity stays at one heap address, because the Report callback made in work holds a
    // pointer to it.
    auto item = std::make_unique<activity>();
    item->path = path;
    item->analyzer = analyzer;
    list.push_back(std::move(item));
  }
  return list;
}

// Runs every activity on a task of its own and waits for all of them.
void all(activities& list) {
  std::vector<std::thread> tasks;
  tasks.reserve(list.size());
  for (auto& item : list) {
    try {
      // The lambda refers to the element in list, which must not be resized before the joins
      // below.
      tasks.emplace_back([&item] { item->work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the activity runs here instead.
      item->work();
    }
  }
  // Destroying a thread that was not joined ends the program, and collect may read the results
  // only after this.
  for (auto& task : tasks) task.join();
}

// The findings of each activity with their positions resolved, in order.
Report collect(const std::string& path, const activities& list) {
  Report result{.Path = path, .Analyzers = {}};
  for (const auto& item : list) {
    AnalyzerReport analyzer{.Analyzer = item->analyzer, .Err = item->err, .Findings = {}, .Found = {}};
    if (!item->err && item->context) analyzer.Found = item->context->Found;
    // Findings reported before an analyzer failed are dropped; the error stands alone. Without an
    // error the set is known to exist.
    if (!item->err) {
      for (const Diagnostic& diagnostic : item->diagnostics) {
        Finding finding{.Diagnostic = diagnostic, .Position = item->set->Position(diagnostic.Pos), .NewFiles = {}};
        if (!diagnostic.Fix.Message.empty()) {
          for (const Edit& edit : diagnostic.Fix.Edits) {
            const File* file = item->set->FileOf(edit.Pos);
            // Only an edit that starts at the first position of a file and has no end is taken as
            // that file's new content. Other edits stay in the diagnostic but yield no entry in
            // NewFiles.
            if (file != nullptr && edit.Pos == file->Base() && edit.End == NoPos) {
              finding.NewFiles.push_back({file->Name(), edit.NewText});
            }
          }
        }
        analyzer.Findings.push_back(std::move(finding));
      }
    }
    result.Analyzers.push_back(std::move(analyzer));
  }
  return result;
}

}  // namespace

Result<RepositoryFiles> NewFileSet(const std::string& path, const std::vector<std::string>& include,
                                   const std::vector<std::string>& exclude) {
  std::vector<std::string> patterns;
  // The repository's own name is no pattern: "[", "*" or "{" in it stand for themselves.
  std::string root = EscapePattern(path);
  for (const std::string& pattern : include) {
    patterns.push_back(pattern.starts_with("/") ? pattern : JoinPath(root, pattern));
  }
  PLIX_TRY(lists, GlobAll(patterns, exclude));

  RepositoryFiles files{std::make_unique<FileSet>(), {}};
  // A path that several patterns match is examined once.
  std::unordered_map<std::string, int64_t> sizes;
  // Only the size is remembered between patterns. A path that two patterns match is added twice,
  // each time at a new base, and matched directories are added like files.
  for (const auto& list : lists) {
    for (const std::string& name : list) {
      auto known = sizes.find(name);
      if (known == sizes.end()) {
        struct stat info;
        if (stat(name.c_str(), &info) != 0) {
          // Saved at once, since the lstat below may overwrite errno.
          int code = errno;
          // A link whose target is missing is no file; it is skipped without
          // looking further along it.
          if (code == ENOENT && lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) continue;
          return Fail(fmt::format("stat {}: {}", name, SystemErrorText(code)));
        }
        known = sizes.emplace(name, info.st_size).first;
      }
      files.Files.push_back(&files.FileSet->AddFile(name, files.FileSet->Base(), known->second));
    }
  }
  return files;
}

// Gives 1 as soon as an analyzer failed, even if an earlier one had error findings, then 3 for at
// least one Error finding, and 0 otherwise. Warnings alone give 0.
int Report::Status() const {
  bool error = false;
  for (const AnalyzerReport& analyzer : Analyzers) {
    if (analyzer.Err) return 1;
    for (const Finding& finding : analyzer.Findings) error = error || finding.Diagnostic.Action == Action::Error;
  }
  return error ? 3 : 0;
}

// A failed analyzer counts as an Error, so it reaches every level up to that one.
bool Report::Reaches(Action level) const {
  for (const AnalyzerReport& analyzer : Analyzers) {
    if (analyzer.Err && Action::Error >= level) return true;
    for (const Finding& finding : analyzer.Findings) {
      if (finding.Diagnostic.Action >= level) return true;
    }
  }
  return false;
}

// Keeps report order and does not merge: two findings that supply the same file give two entries.
std::vector<FileFix> Report::Fixes() const {
  std::vector<FileFix> fixes;
  for (const AnalyzerReport& analyzer : Analyzers) {
    for (const Finding& finding : analyzer.Findings) {
      fixes.insert(fixes.end(), finding.NewFiles.begin(), finding.NewFiles.end());
    }
  }
  return fixes;
}

// Only the exact text "." is replaced. The result is empty when the current directory cannot be
// determined.
std::string RepositoryPath(const std::string& path) {
  if (path != ".") return path;
  std::error_code error;
  auto current = std::filesystem::current_path(error);
  return error ? "" : current.string();
}

Report Analyze(const std::string& path, const Analyzers& analyzers) {
  std::string repository = RepositoryPath(path);
  auto list = analyze(repository, analyzers);
  all(list);
  return collect(repository, list);
}

void WriteHeading(const std::string& path, OutStream& out, const std::string& configuration) {
  std::string used = configuration.empty() ? "" : fmt::format(" (configuration: {})", EscapeControls(configuration));
  out.Write(fmt::format("Running analysis for: {}{}\n\n", EscapeControls(path), used));
}

// Failures and Error findings go to errOut, everything else to out, so an analyzer's heading and
// its findings can land on different streams.
void WriteText(const Report& report, OutStream& out, OutStream& errOut, const RunOptions& options) {
  bool fixPrinted = false;
  for (const AnalyzerReport& analyzer : report.Analyzers) {
    const std::string name = analyzer.Analyzer->String();
    if (analyzer.Err) {
      errOut.Write(fmt::format("{}: FAILED: {}\n", name, EscapeControls(analyzer.Err->Text())));
      continue;
    }
    if (analyzer.Findings.empty()) {
      // Right-aligned to 20 columns: "LEGAL-0001" has ten characters and gets ten spaces before
      // it.
      out.Write(fmt::format("{:>20}: PASSED\n", name));
      continue;
    }
    // The heading shows the analyzer's own action, while each finding below picks its stream by
    // the action of its diagnostic.
    out.Write(fmt::format("{}: {}\n", name, ToString(analyzer.Analyzer->Action)));
    for (const Finding& finding : analyzer.Findings) {
      const Diagnostic& diagnostic = finding.Diagnostic;
      OutStream& stream = diagnostic.Action == Action::Error ? errOut : out;
      stream.Write(
          fmt::format("  {}: {}\n", EscapeControls(finding.Position.String()), EscapeControls(diagnostic.Message)));
      if (diagnostic.Fix.Message.empty()) continue;
      stream.Write(fmt::format("    -> {}\n", EscapeControls(diagnostic.Fix.Message)));
      fixPrinted = true;
    }
  }
  // Shown once after all analyzers, however many fixes there are, and not when they are being
  // applied anyway.
  if (fixPrinted && !options.ApplyingFixes) out.Write(fmt::format("\n{}\n", fixMessage()));
}

Report Run(const std::string& path, const RuleSet& ruleSet, InStream& in, OutStream& out, OutStream& errOut,
           const RunOptions& options) {
  // The flattened list comes in no set order; Analyze sorts it.
  return Run(path, ruleSet.GetAnalyzers(), in, out, errOut, options);
}

Report Run(const std::string& path, const Analyzers& analyzers, InStream&, OutStream& out, OutStream& errOut,
           const RunOptions& options) {
  // Resolved before the heading, so that it names the real directory instead of ".". Analyze
  // resolves again, which leaves a full path as it is.
  std::string repository = RepositoryPath(path);
  WriteHeading(repository, out);
  Report report = Analyze(repository, analyzers);
  WriteText(report, out, errOut, options);
  return report;
}

}  // namespace plix::analysis

#include "analysis/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "analysis/glob.h"
#include "analysis/paths.h"
#include "base/text.h"

namespace plix::analysis {

const std::string fixMessage = LongText(R"(
    Suggested fixes are available for the reported diagnostics. To apply these fixes, use the --fix flag.
    For more information run: plix analyze --help
)");

namespace {

// The system's text for errno, in the lower-case form error chains use.
std::string systemError(int code) {
  std::string text = std::strerror(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// One analyzer run over one repository.
struct activity {
  std::once_flag once;
  std::string path;
  std::unique_ptr<FileSet> set;
  std::vector<const File*> files;
  const Analyzer* analyzer = nullptr;
  std::unique_ptr<Context> context;
  std::optional<Error> err;
  std::any result;
  std::chrono::steady_clock::duration duration{};
  Diagnostics diagnostics;

  void work() {
    std::call_once(once, [this] {
      auto start = std::chrono::steady_clock::now();
      run();
      duration = std::chrono::steady_clock::now() - start;
    });
  }

 private:
  void run() {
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
    if (!analyzer->Run) return;
    auto returned = analyzer->Run(*context);
    if (returned) {
      result = std::move(*returned);
    } else {
      err = returned.error();
    }
  }
};

using activities = std::vector<std::unique_ptr<activity>>;

activities analyze(const std::string& path, Analyzers analyzers) {
  analyzers.Sort();
  activities list;
  for (const Analyzer* analyzer : analyzers) {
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
      tasks.emplace_back([&item] { item->work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the activity runs here instead.
      item->work();
    }
  }
  for (auto& task : tasks) task.join();
}

Outcome report(activities& list, OutStream& out, OutStream& errOut, const RunOptions& options) {
  Outcome outcome;
  bool fixPrinted = false;
  bool errorPrinted = false;
  bool failed = false;
  for (auto& item : list) {
    const std::string name = item->analyzer->String();
    if (item->err) {
      errOut.Write(fmt::format("{}: FAILED: {}\n", name, item->err->Text()));
      failed = true;
      continue;
    }
    if (item->diagnostics.empty()) {
      out.Write(fmt::format("{:>20}: PASSED\n", name));
      continue;
    }
    out.Write(fmt::format("{}: {}\n", name, ToString(item->analyzer->Action)));
    for (const Diagnostic& diagnostic : item->diagnostics) {
      bool isError = diagnostic.Action == Action::Error;
      OutStream& stream = isError ? errOut : out;
      errorPrinted = errorPrinted || isError;
      stream.Write(fmt::format("  {}: {}\n", item->set->Position(diagnostic.Pos).String(), diagnostic.Message));
      if (diagnostic.Fix.Message.empty()) continue;
      stream.Write(fmt::format("    -> {}\n", diagnostic.Fix.Message));
      fixPrinted = true;
      for (const Edit& edit : diagnostic.Fix.Edits) {
        const File* file = item->set->FileOf(edit.Pos);
        if (file != nullptr && edit.Pos == file->Base() && edit.End == NoPos) {
          outcome.Fixes.push_back({file->Name(), edit.NewText});
        }
      }
    }
  }
  if (fixPrinted && !options.ApplyingFixes) out.Write(fmt::format("\n{}\n", fixMessage));
  outcome.Status = failed ? 1 : errorPrinted ? 3 : 0;
  return outcome;
}

}  // namespace

Result<RepositoryFiles> NewFileSet(const std::string& path, const std::vector<std::string>& include,
                                   const std::vector<std::string>& exclude) {
  std::vector<std::string> patterns;
  for (const std::string& pattern : include) {
    patterns.push_back(pattern.starts_with("/") ? pattern : JoinPath(path, pattern));
  }
  auto lists = GlobAll(patterns, exclude);
  if (!lists) return Fail(lists.error());

  RepositoryFiles files{std::make_unique<FileSet>(), {}};
  // A path that several patterns match is examined once.
  std::unordered_map<std::string, int64_t> sizes;
  for (const auto& list : *lists) {
    for (const std::string& name : list) {
      auto known = sizes.find(name);
      if (known == sizes.end()) {
        struct stat info;
        if (stat(name.c_str(), &info) != 0) return Fail(fmt::format("stat {}: {}", name, systemError(errno)));
        known = sizes.emplace(name, info.st_size).first;
      }
      files.Files.push_back(&files.FileSet->AddFile(name, files.FileSet->Base(), known->second));
    }
  }
  return files;
}

Outcome Run(const std::string& path, const RuleSet& ruleSet, InStream& in, OutStream& out, OutStream& errOut,
            const RunOptions& options) {
  return Run(path, ruleSet.GetAnalyzers(), in, out, errOut, options);
}

Outcome Run(const std::string& path, const Analyzers& analyzers, InStream&, OutStream& out, OutStream& errOut,
            const RunOptions& options) {
  std::string repository = path;
  if (repository == ".") {
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    repository = error ? "" : current.string();
  }
  out.Write(fmt::format("Running analysis for: {}\n\n", repository));
  auto list = analyze(repository, analyzers);
  all(list);
  Outcome outcome = report(list, out, errOut, options);
  outcome.Path = repository;
  return outcome;
}

Status ApplyFixes(const std::string& path, const std::vector<FileFix>& fixes, OutStream& out, OutStream& errOut) {
  if (fixes.empty()) return {};
  std::string root = path.empty() ? "." : path;
  int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail(fmt::format("open {}: {}", root, systemError(errno)));
  std::set<std::string> done;
  Status status;
  for (const FileFix& fix : fixes) {
    if (!done.insert(fix.Name).second) continue;
    std::string shown = JoinPath(path, fix.Name);
    // Fixes create files at the root only; a name that leads elsewhere is refused.
    if (fix.Name.empty() || fix.Name.find('/') != std::string::npos || fix.Name == "." || fix.Name == "..") {
      errOut.Write(fmt::format("Skipped {}: not a file name at the repository root\n", fix.Name));
      continue;
    }
    // O_EXCL never opens an existing file and, with O_NOFOLLOW, never goes
    // through a symbolic link, dangling or not.
    int fd = openat(dir, fix.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EEXIST || errno == ELOOP)) {
      errOut.Write(fmt::format("Skipped {}: the file already exists\n", shown));
      continue;
    }
    if (fd < 0) {
      status = Fail(fmt::format("create {}: {}", shown, systemError(errno)));
      break;
    }
    // A text file ends with a line break; the fix content has none.
    std::string content = fix.Content + "\n";
    size_t written = 0;
    while (written < content.size()) {
      ssize_t n = write(fd, content.data() + written, content.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    int error = written < content.size() ? errno : 0;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0 || written < content.size()) {
      status = Fail(fmt::format("write {}: {}", shown, systemError(error ? error : EIO)));
      break;
    }
    out.Write(fmt::format("Wrote {}\n", shown));
  }
  close(dir);
  return status;
}

}  // namespace plix::analysis

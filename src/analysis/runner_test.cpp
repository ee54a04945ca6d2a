/*
 * Checks three stages against real directories: building a file set from patterns, running
 * analyzers into a text report, and writing the fixes. The file set and fix tests lay out small
 * trees in temporary directories and compare the names, sizes and error texts that come back. The
 * runner tests build made-up analyzers, hand pointers to them to a helper that runs them against
 * in-memory streams, and compare the text of both streams with the returned report. Report texts
 * are compared whole, so a change of spacing, order or stream shows up here.
 */
#include "analysis/runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/fixes.h"
#include "support/run.h"

namespace plix::analysis {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const RepositoryFiles& files) {
  std::vector<std::string> list;
  for (const File* file : files.Files) list.push_back(file->Name());
  return list;
}

TEST(NewFileSetTest, JoinsPatternsAndRecordsSizes) {
  test::TempDir dir;
  dir.Write("LICENSE", "12345");
  dir.Write("src/a.js", "");
  fs::create_directory(dir / "README.md");  // a directory counts too
  const std::string root = dir.Path().string();

  auto files = NewFileSet(root, {"LICENSE", "src/../**/*.js", "README.md", "LICENSE", "nothing"}, {});
  ASSERT_TRUE(files.has_value()) << files.error().Text();
  EXPECT_EQ(names(*files),
            (std::vector<std::string>{root + "/LICENSE", root + "/src/a.js", root + "/README.md", root + "/LICENSE"}));
  EXPECT_EQ(files->Files[0]->Size(), 5);
  // Positions start at 1, and an entry takes its size plus one, so that even an empty file has a
  // position. LICENSE holds 5 bytes and covers 1 to 6, which puts the next base at 1 + 5 + 1 = 7.
  EXPECT_EQ(files->Files[0]->Base(), 1);
  EXPECT_EQ(files->Files[1]->Base(), 7);
  // The set holds exactly the listed entries, in order.
  size_t count = 0;
  // The counter serves as the index of the expected entry and as the number of entries visited.
  // Addresses are compared, so an equal copy of an entry would not do.
  files->FileSet->Iterate([&](const File& file) { return &file == files->Files[count++]; });
  EXPECT_EQ(count, 4u);
}

TEST(NewFileSetTest, AbsolutePatternIgnoresRepositoryPath) {
  test::TempDir dir, other;
  other.Write("LICENSE", "x");
  // An absolute pattern is not joined to the repository path. The entry comes from the other
  // directory although the set is built for this one.
  auto files = NewFileSet(dir.Path().string(), {(other / "LICENSE").string()}, {});
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names(*files), std::vector<std::string>{(other / "LICENSE").string()});
}

TEST(NewFileSetTest, ExcludesMatchTheWholePath) {
  test::TempDir dir;
  dir.Write("a.js", "");
  dir.Write("node_modules/b.js", "");
  dir.Write("x/y/node_modules/z/c.js", "");
  auto files = NewFileSet(dir.Path().string(), {"**/*.js"}, {"**/node_modules/**"});
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names(*files), std::vector<std::string>{(dir / "a.js").string()});
  // Anchored to the start of the path: a relative exclude doesn't match an absolute path.
  files = NewFileSet(dir.Path().string(), {"**/*.js"}, {"node_modules/**"});
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->Files.size(), 3u);
}

TEST(NewFileSetTest, TheRepositoryNameStandsForItself) {
  // As patterns, the first name is malformed and the second matches its sibling "repa__x".
  for (const char* name : {"[draft", "re[po]{a,b}*?\\x"}) {
    test::TempDir parent;
    const fs::path dir = parent / name;
    // Read as a pattern, the second name would match "repa__x" piece by piece: [po] takes "p",
    // {a,b} takes "a", the star and the question mark take one underscore each, and the escaped x
    // stands for itself.
    fs::create_directories(dir / "src");
    fs::create_directories(parent / "repa__x");
    for (const fs::path& file : {dir / "LICENSE", dir / "src/a.js", parent / "repa__x/LICENSE"}) {
      std::ofstream(file) << "x";
    }
    auto files = NewFileSet(dir.string(), {"LICENSE", "**/*.js"}, {});
    ASSERT_TRUE(files.has_value()) << files.error().Text();
    // Only files below the named directory may appear. Had its name been read as a pattern, the
    // LICENSE of the sibling would be listed instead.
    EXPECT_EQ(names(*files), (std::vector<std::string>{(dir / "LICENSE").string(), (dir / "src/a.js").string()}));
  }
}

TEST(NewFileSetTest, SkipsDanglingLinksAndFailsOnWhatCannotBeExamined) {
  test::TempDir dir, outside;
  // The three links differ in how they dangle: a relative target beside the link, an absolute one
  // in another directory, and a relative one that climbs out of the repository. All are left out
  // silently, and the one real file remains.
  fs::create_symlink("missing-target", dir / "LICENSE");
  fs::create_directories(dir / "src");
  fs::create_symlink(outside / "gone.js", dir / "src/escaped.js");
  fs::create_symlink("../../missing.js", dir / "src/up.js");
  dir.Write("src/a.js", "x");
  auto files = NewFileSet(dir.Path().string(), {"LICENSE", "**/*.js"}, {});
  ASSERT_TRUE(files.has_value()) << files.error().Text();
  EXPECT_EQ(names(*files), std::vector<std::string>{(dir / "src/a.js").string()});

  // A link to itself can't be resolved at all, which is a different failure from a missing target.
  // It therefore fails the whole call instead of being skipped.
  fs::create_symlink("loop", dir / "loop");
  files = NewFileSet(dir.Path().string(), {"loop"}, {});
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().Text(), "stat " + (dir / "loop").string() + ": too many levels of symbolic links");

  // The bracket is never closed. The error quotes the pattern after it was joined to the
  // repository path, not as it was passed in.
  files = NewFileSet(dir.Path().string(), {"[LICENSE"}, {});
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().Text(), "syntax error in pattern \"" + (dir / "[LICENSE").string() + "\"");
}

// Analyzers made up for the runner: they report what they are told to.
struct Fake {
  // The runner is given a pointer to this member, so the Fake has to outlive the run.
  Analyzer analyzer;
  explicit Fake(std::string category, int64_t id, Action action, std::vector<std::string> include,
                std::vector<Diagnostic> findings = {}, std::optional<Error> err = std::nullopt) {
    analyzer.Category = std::move(category);
    analyzer.ID = id;
    analyzer.Action = action;
    analyzer.Include = std::move(include);
    // Findings and error are captured by value, because the constructor's parameters are gone by
    // the time the analyzer runs.
    analyzer.Run = [findings, err](Context& context) -> Result<RunResult> {
      for (Diagnostic finding : findings) {
        // Position 1 in a test's finding is a marker: it is replaced by the base of a fresh, empty
        // NAMED.md entry, which resolves to NAMED.md:1:1. Position 0 is passed on unchanged and
        // stands for no position. Only the finding's own position is rewritten, not those of its
        // edits.
        if (finding.Pos == 1) finding.Pos = context.FileSet->AddFile("NAMED.md", -1, 0).Base();
        context.Report(finding);
      }
      // The error comes after the findings were reported, so a failing analyzer leaves findings
      // behind that the runner has to drop.
      if (err) return Fail(*err);
      return RunResult::Of(findings.empty());
    };
  }
};

// What one run left behind: the text of each stream and the report it returned.
struct Printed {
  std::string out, err;
  analysis::Report outcome;
};

// Runs the analyzers with empty input and gathers the result. The streams are read only after Run
// has returned, when the whole report has been written.
Printed run(const std::string& path, const Analyzers& analyzers, const RunOptions& options = {}) {
  StringInStream in("");
  StringOutStream out, err;
  analysis::Report outcome = Run(path, analyzers, in, out, err, options);
  return {out.Text(), err.Text(), outcome};
}

TEST(RunnerTest, EmptyListPrintsHeadingOnly) {
  auto report = run("some/where", {});
  EXPECT_EQ(report.out, "Running analysis for: some/where\n\n");
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(report.outcome.Status(), 0);
}

TEST(RunnerTest, DotMeansTheCurrentDirectory) {
  auto report = run(".", {});
  EXPECT_EQ(report.out, "Running analysis for: " + fs::current_path().string() + "\n\n");
  // Only the exact path "." is replaced. "./" means the same directory but is printed as given.
  EXPECT_EQ(run("./", {}).out, "Running analysis for: ./\n\n");
}

TEST(RunnerTest, ReportInAnalyzerOrderOnTheRightStreams) {
  test::TempDir dir;
  dir.Write("present", "");
  Diagnostic plain{.Pos = 1, .Message = "plain finding"};
  // The edit's position stays at 1. It still lands in NAMED.md, because the analyzer that uses it
  // has no include patterns: the entry made for its first finding takes base 1.
  Diagnostic fixed{.Pos = 1, .Message = "fixable", .Fix = {"Add NAMED.md", {{1, NoPos, "content"}}}};
  // This fix has a message but no edits, so it is printed but adds nothing to the report's file
  // fixes.
  Diagnostic severe{.Pos = 0, .Message = "severe", .Fix = {"Do something", {}}, .Action = Action::Error};
  Fake failing("B", 1, Action::Warning, {"present"}, {plain}, Error("it broke"));
  Fake dangling("B", 2, Action::Warning, {"[bad"});
  Fake passing("A", 1, Action::Info, {"present", "absent"});
  Fake longName("AVERYLONGCATEGORYNAME", 1, Action::Info, {});
  Fake warning("C", 7, Action::Warning, {}, {plain, fixed});
  Fake error("C", 3, Action::Info, {}, {severe, plain});

  // The list is passed out of order on purpose. The report sorts by category and then by number:
  // A, AVERYLONGCATEGORYNAME, B-0001, B-0002, C-0003, C-0007.
  auto report = run(dir.Path().string(), {&warning.analyzer, &failing.analyzer, &error.analyzer, &passing.analyzer,
                                          &longName.analyzer, &dangling.analyzer});
  // Only the lines of passed analyzers are padded on the left, and a name longer than the padding
  // is kept whole. The heading of C-0003 shows the analyzer's own action, Info, although one of
  // its findings is an Error.
  EXPECT_EQ(report.out, "Running analysis for: " + dir.Path().string() + "\n\n" +
                            "              A-0001: PASSED\n"
                            "AVERYLONGCATEGORYNAME-0001: PASSED\n"
                            "C-0003: Info\n"
                            "  NAMED.md:1:1: plain finding\n"
                            "C-0007: Warning\n"
                            "  NAMED.md:1:1: plain finding\n"
                            "  NAMED.md:1:1: fixable\n"
                            "    -> Add NAMED.md\n"
                            "\n"
                            "Suggested fixes are available for the reported diagnostics. To apply these fixes, "
                            "use the --fix flag.\n"
                            "For more information run: plix analyze --help\n");
  // Failures and findings of action Error go here, still in analyzer order, and a fix message
  // follows its finding to the same stream. The plain finding of B-0001 appears nowhere because
  // that analyzer failed.
  EXPECT_EQ(report.err,
            "B-0001: FAILED: it broke\n"
            "B-0002: FAILED: syntax error in pattern \"" +
                dir.Path().string() +
                "/[bad\"\n"
                "  -: severe\n"
                "    -> Do something\n");
  // Both conditions hold here, two failed analyzers and a finding of action Error. The failure
  // decides, so the status is 1 and not 3.
  EXPECT_EQ(report.outcome.Status(), 1);
  ASSERT_EQ(report.outcome.Fixes().size(), 1u);
  EXPECT_EQ(report.outcome.Fixes()[0].Name, "NAMED.md");
  EXPECT_EQ(report.outcome.Fixes()[0].Content, "content");
  // A failed analyzer counts as an error; findings count by their own
  // action (those of the warning analyzer have none), not their analyzer's.
  EXPECT_TRUE(report.outcome.Reaches(Action::Error));
  // The analyzer's action is Warning, but its two findings carry the default action, which lies
  // below Info.
  EXPECT_FALSE(run(dir.Path().string(), {&warning.analyzer}).outcome.Reaches(Action::Info));
  EXPECT_TRUE(run(dir.Path().string(), {&error.analyzer}).outcome.Reaches(Action::Warning));
}

TEST(RunnerTest, NoticeOnlyAfterAFixMessage) {
  Diagnostic plain{.Pos = 1, .Message = "plain"};
  Diagnostic severe{.Pos = 1, .Message = "severe", .Action = Action::Error};
  Fake a("A", 1, Action::Warning, {}, {plain});
  Fake b("A", 2, Action::Error, {}, {severe});
  // None of these findings has a fix message, so the closing notice is left out. The path need not
  // exist, since the analyzers have no include patterns.
  auto report = run("/nowhere", {&a.analyzer, &b.analyzer});
  EXPECT_EQ(report.out, "Running analysis for: /nowhere\n\nA-0001: Warning\n  NAMED.md:1:1: plain\nA-0002: Error\n");
  EXPECT_EQ(report.err, "  NAMED.md:1:1: severe\n");
  // No analyzer failed, so the one finding of action Error sets the status.
  EXPECT_EQ(report.outcome.Status(), 3);

  Diagnostic fixed{.Pos = 1, .Message = "fixable", .Fix = {"Fix it", {}}};
  Fake c("A", 3, Action::Warning, {}, {fixed});
  // The option drops only the closing notice. The line with the fix message is still printed.
  report = run("/nowhere", {&c.analyzer}, RunOptions{.ApplyingFixes = true});
  EXPECT_EQ(report.out, "Running analysis for: /nowhere\n\nA-0003: Warning\n  NAMED.md:1:1: fixable\n    -> Fix it\n");
}

TEST(RunnerTest, EveryAnalyzerRunsOnItsOwnTask) {
  // Each run waits until all have started: this only ends if they run at once.
  std::atomic<int> started = 0;
  std::atomic<bool> gaveUp = false;
  // The deadline turns a hang into a test failure. If the runner started fewer than 12 tasks at a
  // time, those would wait for the rest without end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::unique_ptr<Analyzer>> analyzers;
  Analyzers list;
  for (int i = 0; i < 12; ++i) {
    auto analyzer = std::make_unique<Analyzer>(Analyzer{.Category = "T", .ID = i});
    // The lambda captures the counter, the flag and the deadline by reference, which holds because
    // the run ends before this test's locals go away. The two values that the tasks change are
    // atomic, as all tasks touch them at once.
    analyzer->Run = [&](Context&) -> Result<RunResult> {
      ++started;
      while (started < 12) {
        if (std::chrono::steady_clock::now() > deadline) {
          gaveUp = true;
          break;
        }
        std::this_thread::yield();
      }
      return RunResult{};
    };
    // The raw pointer is taken before ownership moves into the vector. Each analyzer sits in its
    // own allocation, so the pointer stays valid when the vector grows.
    list.push_back(analyzer.get());
    analyzers.push_back(std::move(analyzer));
  }
  auto report = run("/nowhere", list);
  EXPECT_EQ(report.outcome.Status(), 0);
  EXPECT_EQ(started, 12);
  EXPECT_FALSE(gaveUp) << "the analyzers did not all run at once within 60 s";
}

TEST(ApplyFixesTest, CreatesMissingFilesOnly) {
  test::TempDir dir, outside;
  dir.Write("EXISTING", "keep me");
  // A write through either link would land outside the repository: the first would create a file
  // there, the second would overwrite one. A link therefore counts as an existing file, whether or
  // not its target exists.
  fs::create_symlink(outside / "escaped", dir / "DANGLING");
  fs::create_symlink(outside / "target", dir / "LINKED");
  outside.Write("target", "outside");
  const std::string root = dir.Path().string();
  AppliedFixes applied = ApplyFixes(root, {{"NEW", "fresh"},
                                           {"EXISTING", "overwritten?"},
                                           {"DANGLING", "escaped?"},
                                           {"LINKED", "through?"},
                                           {"NEW", "twice?"},
                                           {"../UP", "up?"}});
  ASSERT_TRUE(applied.Outcome.has_value()) << applied.Outcome.error().Text();
  // The second fix for NEW is dropped without a skip message, and the first content wins.
  EXPECT_EQ(applied.Written, std::vector<std::string>{"NEW"});
  EXPECT_EQ(applied.Skipped, (std::vector<std::string>{"Skipped " + root + "/EXISTING: the file already exists",
                                                       "Skipped " + root + "/DANGLING: the file already exists",
                                                       "Skipped " + root + "/LINKED: the file already exists",
                                                       "Skipped ../UP: not a file name at the repository root"}));
  // The newline is added on writing; the fix itself carries none.
  EXPECT_EQ(dir.Read("NEW"), "fresh\n");
  EXPECT_EQ(dir.Read("EXISTING"), "keep me");
  EXPECT_EQ(outside.Read("target"), "outside");
  EXPECT_FALSE(fs::exists(outside / "escaped"));
  EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "UP"));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);

  StringOutStream out, err;
  // Written files are announced on the output stream and skipped ones on the error stream, in the
  // order of the fixes.
  EXPECT_TRUE(WriteApplied(root, applied, true, out, err).has_value());
  EXPECT_EQ(out.Text(), "Wrote " + root + "/NEW\n");
  EXPECT_EQ(err.Text(), applied.Skipped[0] + "\n" + applied.Skipped[1] + "\n" + applied.Skipped[2] + "\n" +
                            applied.Skipped[3] + "\n");
}

TEST(ApplyFixesTest, ReportsWhatCannotBeWritten) {
  AppliedFixes applied = ApplyFixes("/nonexistent-plix-repo", {{"LICENSE", "x"}});
  ASSERT_FALSE(applied.Outcome.has_value());
  // The error names the repository directory, not the file that was to be written in it.
  EXPECT_EQ(applied.Outcome.error().Text(), "open /nonexistent-plix-repo: no such file or directory");
}

}  // namespace
}  // namespace plix::analysis

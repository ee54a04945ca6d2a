/*
 * Checks that reading an optional file tells absence apart from failure, and that a scope guard's
 * action runs exactly when it should. The file test builds its cases in a temporary folder and
 * compares whole error texts. The guard test records events in a string, so order and repetition
 * both show.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "base/error.h"
#include "base/oserror.h"
#include "base/scope_guard.h"
#include "support/run.h"

namespace plix {
namespace {

namespace fs = std::filesystem;

TEST(ReadFileIfPresentTest, MissingIsNoneAndOtherFailuresAreErrors) {
  test::TempDir dir;
  dir.Write("present", "text\n");
  dir.Write("empty", "");
  fs::create_symlink("nowhere", dir / "dangling");
  fs::create_directory(dir / "folder");

  EXPECT_EQ(*ReadFileIfPresent((dir / "present").string()), std::optional<std::string>("text\n"));
  // An empty file yields an empty string, which must stay distinct from none.
  EXPECT_EQ(*ReadFileIfPresent((dir / "empty").string()), std::optional<std::string>(""));
  for (const char* missing : {"absent", "dangling", "no/such/folder"}) {
    auto read = ReadFileIfPresent((dir / missing).string());
    // The outer result says whether the read succeeded, the inner optional whether a file was
    // there; the assertion protects the dereference below.
    ASSERT_TRUE(read.has_value()) << missing;
    EXPECT_EQ(*read, std::nullopt) << missing;
  }
  auto folder = ReadFileIfPresent((dir / "folder").string());
  ASSERT_FALSE(folder.has_value());
  // Opening a folder read-only succeeds, so the failure names "read", not "open".
  EXPECT_EQ(folder.error().Text(), SystemError("read", (dir / "folder").string(), EISDIR).error().Text());
  // A file in the way of the path is not "missing": something else is there.
  auto through = ReadFileIfPresent((dir / "present/child").string());
  ASSERT_FALSE(through.has_value());
  EXPECT_EQ(through.error().Text(), SystemError("open", (dir / "present/child").string(), ENOTDIR).error().Text());
}

TEST(ScopeGuardTest, RunsOnEveryWayOutUnlessDismissed) {
  std::string trace;
  auto step = [&](bool fail, bool keep) -> Status {
    // Declared before the early return, so that failing also runs it.
    ScopeGuard undo([&] { trace += "undo;"; });
    if (fail) return Fail("failed");
    if (keep) undo.Dismiss();
    trace += "done;";
    return {};
  };
  EXPECT_FALSE(step(true, false).has_value());
  EXPECT_EQ(trace, "undo;");
  trace.clear();
  EXPECT_TRUE(step(false, true).has_value());
  EXPECT_EQ(trace, "done;");
  trace.clear();
  EXPECT_TRUE(step(false, false).has_value());
  EXPECT_EQ(trace, "done;undo;");

  trace.clear();
  try {
    // Unwinding destroys the guard before the handler's body runs, hence "undo;" precedes
    // "caught;".
    ScopeGuard undo([&] { trace += "undo;"; });
    throw std::runtime_error("thrown");
  } catch (const std::runtime_error&) {
    trace += "caught;";
  }
  EXPECT_EQ(trace, "undo;caught;");

  // A moved guard runs once, from where it was moved to.
  trace.clear();
  {
    ScopeGuard first([&] { trace += "undo;"; });
    // Both guards are destroyed here; a source still armed would give "undo;undo;".
    ScopeGuard second(std::move(first));
  }
  EXPECT_EQ(trace, "undo;");
}

}  // namespace
}  // namespace plix

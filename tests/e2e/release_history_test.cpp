#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

// The same pseudo-random sequence on every machine, unlike awk's rand().
class Sequence {
 public:
  uint32_t Next(uint32_t below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % below;
  }
  bool Chance(uint32_t percent) { return Next(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Next(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_ = 42;
};

std::string data(const std::string& text) { return "data " + std::to_string(text.size()) + "\n" + text + "\n"; }

// A commit message with what the changelog reads: types (release and
// unconventional ones among them), scopes, breaking marks and footers, bodies
// of one or more lines, stray spaces and carriage returns, non-ASCII text.
std::string message(Sequence& random, int i) {
  static const std::vector<std::string> types{"feat", "feat", "fix", "fix", "chore", "docs", "perf", "release"};
  static const std::vector<std::string> scopes{"", "", "api", "ui", "db", "core/io", "cli"};
  static const std::vector<std::string> words{"cache", "retry", "token", "naïve path", "über-config", "flag"};
  if (random.Chance(6)) return "Merge branch 'topic-" + std::to_string(i) + "'";
  if (random.Chance(4)) return "update " + random.Pick(words) + " without a type";
  const std::string& scope = random.Pick(scopes);
  std::string text = random.Pick(types) + (scope.empty() ? "" : "(" + scope + ")") + (random.Chance(3) ? "!" : "") +
                     ":" + (random.Chance(10) ? "  " : " ") + "handle " + random.Pick(words) + " " + std::to_string(i) +
                     (random.Chance(5) ? "  \r" : "");
  for (uint32_t lines = random.Next(4); lines > 0; --lines) {
    text += "\n" + std::string(random.Chance(30) ? "\n" : "") + "  body line " + std::to_string(lines) + " of " +
            std::to_string(i) + (random.Chance(10) ? "\r" : "");
  }
  if (random.Chance(5)) text += "\n\nBREAKING CHANGE: the " + random.Pick(words) + " moved";
  if (random.Chance(4)) text += "\n\nBREAKING CHANGE:\n\n  callers of " + std::to_string(i) + " migrate\nCloses #9";
  return text;
}

std::string version(Sequence& random, int release) {
  std::string text = std::string(random.Chance(80) ? "v" : "") + std::to_string(1 + release / 120) + "." +
                     std::to_string(release / 12 % 10) + "." + std::to_string(release % 12);
  if (random.Chance(15)) text += "-beta." + std::to_string(random.Next(5));
  return text;
}

// A fast-import stream: a mostly linear history with a release every two
// commits on average, annotated and lightweight tags, some tags that are no
// versions, a few older versions tagged late, and merges of short side branches.
std::string history(int commits) {
  Sequence random;
  std::ostringstream stream;
  int release = 0;
  for (int i = 1; i <= commits; ++i) {
    const int64_t when = 1700000000 + int64_t{i} * 5400;
    static const std::vector<std::string> zones{"+0000", "+0530", "-0800", "+1400", "-1130"};
    const std::string signature = "Ada Tester <ada@example.com> " + std::to_string(when) + " " + random.Pick(zones);
    if (i > 10 && random.Chance(3)) {
      stream << "commit refs/heads/side\nmark :" << commits + i << "\ncommitter " << signature << "\n"
             << data("feat(side): work beside " + std::to_string(i)) << "from :" << i - 5 << "\n\n";
      stream << "commit refs/heads/master\nmark :" << i << "\ncommitter " << signature << "\n"
             << data("Merge side " + std::to_string(i)) << "from :" << i - 1 << "\nmerge :" << commits + i << "\n\n";
    } else {
      stream << "commit refs/heads/master\nmark :" << i << "\nauthor " << signature << "\ncommitter " << signature
             << "\n"
             << data(message(random, i)) << (i > 1 ? "from :" + std::to_string(i - 1) + "\n" : "") << "\n";
    }
    if (!random.Chance(45)) continue;
    std::string name = random.Chance(3) ? "latest-" + std::to_string(i) : version(random, release++);
    if (random.Chance(2) && release > 20) name = version(random, release - 20) + "-late";
    if (random.Chance(50)) {
      stream << "tag " << name << "\nfrom :" << i << "\ntagger " << signature << "\n" << data("Release " + name);
    } else {
      stream << "reset refs/tags/" << name << "\nfrom :" << i << "\n\n";
    }
  }
  return stream.str();
}

TEST(ReleaseHistory, ChangelogOfManyTagsStaysAsRecorded) {
  TempDir dir;
  RunOptions git{.Dir = dir.Path(), .Env = GitEnv()};
  Sh("git init -q -b master", git);
  git.Stdin = history(1500);
  RunResult imported = test::Run("git", {"fast-import", "--quiet"}, git);
  ASSERT_EQ(imported.Status, 0) << imported.Err;

  const std::filesystem::path golden = std::filesystem::path(PLIX_SOURCE_DIR) / "tests/e2e/data/many-tags.md";
  for (const bool packed : {false, true}) {
    if (packed) Sh("git -c gc.auto=0 gc --quiet", {.Dir = dir.Path(), .Env = GitEnv()});
    RunResult result = RunPlix({"release", "changelog", "--all", "--commit-url", "https://example.com/c/"},
                               {.Dir = dir.Path(), .Env = GitEnv()});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    // PLIX_RECORD_GOLDEN=1 writes what the current code produces as the expected text.
    if (std::getenv("PLIX_RECORD_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << result.Out;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string expected{std::istreambuf_iterator<char>(in), {}};
    // Compared as a whole, but reported by the first differing line.
    if (result.Out != expected) {
      size_t at = std::mismatch(result.Out.begin(), result.Out.end(), expected.begin(), expected.end()).first -
                  result.Out.begin();
      size_t lineStart = result.Out.rfind('\n', at == 0 ? 0 : at - 1);
      lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
      ADD_FAILURE() << "differs at byte " << at << ":\n  got:      " << result.Out.substr(lineStart, 160)
                    << "\n  expected: " << expected.substr(lineStart, 160);
    }
  }
}

}  // namespace
}  // namespace plix::test

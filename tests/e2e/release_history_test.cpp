#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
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

// The commits each release section of a changelog links to, by the section's
// version (without a leading "v"), in the order of the sections.
std::vector<std::pair<std::string, std::vector<std::string>>> sectionsOf(const std::string& changelog) {
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  const std::regex heading(R"(^## v?(\S+) )"), link(R"(\(https://example\.com/c/([0-9a-f]{40})\))");
  std::istringstream lines(changelog);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, heading)) {
      sections.push_back({match[1], {}});
    } else if (!sections.empty()) {
      for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it)
        sections.back().second.push_back((*it)[1]);
    }
  }
  return sections;
}

// What each release must hold, read from git alone: the conventional commits
// (bar plain "release" ones) on the chain of single-parent commits from the
// release's commit back to, and not including, the previous release's commit,
// a merge or the root. The sections come newest version first, so the
// previous release is the next section's.
class ExpectedReleases {
 public:
  explicit ExpectedReleases(const std::filesystem::path& repository) : git_{.Dir = repository, .Env = GitEnv()} {
    std::istringstream parents(Sh("git rev-list --parents --all", git_));
    for (std::string line; std::getline(parents, line);) {
      std::istringstream names(line);
      std::string commit, parent;
      names >> commit;
      while (names >> parent) parents_[commit].push_back(parent);
    }
    std::istringstream tags(
        Sh("git for-each-ref refs/tags --format='%(refname:short) %(objectname) %(*objectname)'", git_));
    for (std::string line; std::getline(tags, line);) {
      std::istringstream fields(line);
      std::string name, object, target;
      fields >> name >> object >> target;
      tags_[name] = target.empty() ? object : target;
    }
    const std::regex conventional(R"(^(feat|fix|chore|docs|perf|release)(\([^)]*\))?(!?):)");
    const std::regex breakingFooter(R"((^|\n)BREAKING CHANGE:)");
    std::string log = Sh("git log --all --format='%H%x00%B%x00'", git_);
    for (size_t at = 0; at < log.size();) {
      size_t hashEnd = log.find('\0', at), bodyEnd = log.find('\0', hashEnd + 1);
      if (hashEnd == std::string::npos || bodyEnd == std::string::npos) break;
      std::string hash = std::string(TrimSpace(log.substr(at, hashEnd - at)));
      std::string body = log.substr(hashEnd + 1, bodyEnd - hashEnd - 1);
      std::smatch match;
      if (std::regex_search(body, match, conventional)) {
        bool breaking = match[3] == "!" || std::regex_search(body, breakingFooter);
        if (match[1] != "release" || breaking) listed_.insert(hash);
      }
      at = bodyEnd + 1;
    }
  }

  // The commit a version's tag names ("v" or not), or HEAD's for none.
  std::string commitOf(const std::string& version) const {
    for (const std::string& name : {"v" + version, version}) {
      if (auto found = tags_.find(name); found != tags_.end()) return found->second;
    }
    return std::string(TrimSpace(Sh("git rev-parse HEAD", git_)));
  }

  std::vector<std::string> between(const std::string& release, const std::string& previous) const {
    std::vector<std::string> commits;
    for (std::string commit = release; !commit.empty() && commit != previous;) {
      auto parents = parents_.find(commit);
      if (parents != parents_.end() && parents->second.size() > 1) break;
      if (listed_.contains(commit)) commits.push_back(commit);
      commit = parents == parents_.end() || parents->second.empty() ? "" : parents->second[0];
    }
    std::sort(commits.begin(), commits.end());
    return commits;
  }

 private:
  RunOptions git_;
  std::map<std::string, std::vector<std::string>> parents_;
  std::map<std::string, std::string> tags_;
  std::set<std::string> listed_;
};

TEST(ReleaseHistory, ChangelogOfManyTagsStaysAsRecorded) {
  TempDir dir;
  RunOptions git{.Dir = dir.Path(), .Env = GitEnv()};
  Sh("git init -q -b master", git);
  git.Stdin = history(1500);
  RunResult imported = test::Run("git", {"fast-import", "--quiet"}, git);
  ASSERT_EQ(imported.Status, 0) << imported.Err;

  {
    // Independent of the recording: each section lists what git says the
    // release holds, every commit once.
    RunResult all = RunPlix({"release", "changelog", "--all", "--commit-url", "https://example.com/c/"},
                            {.Dir = dir.Path(), .Env = GitEnv()});
    ASSERT_EQ(all.Status, 0) << all.Err;
    const ExpectedReleases expected(dir.Path());
    auto sections = sectionsOf(all.Out);
    ASSERT_GT(sections.size(), 500u);
    size_t entries = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
      auto& [version, listed] = sections[i];
      std::string previous = i + 1 < sections.size() ? expected.commitOf(sections[i + 1].first) : "";
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, expected.between(expected.commitOf(version), previous)) << "release " << version;
      entries += listed.size();
    }
    EXPECT_GT(entries, 500u);
  }

  const std::filesystem::path golden = std::filesystem::path(PLIX_SOURCE_DIR) / "tests/e2e/data/many-tags.md";
  for (const bool packed : {false, true}) {
    if (packed) Sh("git -c gc.auto=0 gc --quiet", {.Dir = dir.Path(), .Env = GitEnv()});
    RunResult result = RunPlix({"release", "changelog", "--all", "--commit-url", "https://example.com/c/"},
                               {.Dir = dir.Path(), .Env = GitEnv()});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Standard error holds only the warnings of walks a merge stopped.
    std::istringstream warnings(result.Err);
    size_t stopped = 0;
    for (std::string line; std::getline(warnings, line); ++stopped) {
      EXPECT_TRUE(line.starts_with("warning: the walk from ") &&
                  line.find(" stopped at the merge ") != std::string::npos &&
                  line.ends_with("; --history ancestry follows merges"))
          << line;
    }
    EXPECT_GT(stopped, 0u);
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

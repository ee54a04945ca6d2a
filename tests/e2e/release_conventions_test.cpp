// The release commands read every conventional commit, the commit command's
// included, and follow the conventions of the configuration file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/run.h"

namespace plix::test {
namespace {

using ::testing::HasSubstr;

class ConventionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sh("git init -q -b main && git commit -q --allow-empty -m 'chore: start' && git tag v1.0.0");
  }
  std::string sh(const std::string& script) { return Sh(script, {.Dir = dir.Path(), .Env = GitEnv()}); }
  std::string rev(const std::string& name) { return sh("git rev-parse " + name).substr(0, 40); }
  RunResult plix(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {}) {
    auto options = RunOptions{.Dir = dir.Path(), .Env = GitEnv()};
    for (auto& [name, value] : env) options.Env[name] = value;
    return RunPlix(args, options);
  }
  std::string ok(const RunResult& result) {
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    return result.Out;
  }

  TempDir dir;
};

TEST_F(ConventionsTest, TheCommitCommandsHeadersMoveTheVersionAsTheirTypeSays) {
  struct Step {
    std::vector<std::string> answers;
    std::string version;
  };
  const std::vector<Step> steps = {
      {{"--type", "fix", "--scope", "create-vite", "-m", "keep the port"}, "v1.0.1"},
      {{"--type", "feat", "--scope", "@org/pkg", "-m", "add thing"}, "v1.1.0"},
      {{"--type", "feat", "--scope", "api.v2", "-m", "new paging", "--breaking", "the old API is gone"}, "v2.0.0"},
      {{"--type", "perf", "--scope", "ui kit", "-m", "  faster  "}, "v2.0.1"},
  };
  for (const auto& step : steps) {
    std::vector<std::string> args = {"commit"};
    args.insert(args.end(), step.answers.begin(), step.answers.end());
    args.insert(args.end(), {"--", "--allow-empty"});
    ok(plix(args));
    // On the production branch the version is plain.
    EXPECT_EQ(ok(plix({"release", "version"}, {{"GIT_BRANCH", "master"}})), step.version + "\n") << step.answers[3];
    sh("git tag " + step.version);
  }
  EXPECT_EQ(sh("git log -1 --format=%s"), "perf(ui kit): faster\n");
  EXPECT_EQ(ok(plix({"release", "changelog", "--version", "v2.0.0"})),
            "## v2.0.0 [2024-01-02]\n\n### BREAKING CHANGES\n\n* **api.v2:** new paging [" +
                rev("v2.0.0").substr(0, 8) + "](" + rev("v2.0.0") + ")\n\nthe old API is gone\n");
  EXPECT_EQ(ok(plix({"release", "changelog", "--version", "v1.1.0"})),
            "## v1.1.0 [2024-01-02]\n\n### Features\n\n* **@org/pkg:** add thing [" + rev("v1.1.0").substr(0, 8) +
                "](" + rev("v1.1.0") + ")\n");
}

TEST_F(ConventionsTest, ScopesThatWouldNotReadBackAreRefused) {
  for (const std::string scope : {"a(b)", "ui: kit"}) {
    RunResult result = plix({"commit", "--type", "feat", "--scope", scope, "-m", "x", "--", "--allow-empty"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_THAT(result.Err, HasSubstr("error: invalid value \"" + scope + "\" for --scope: ")) << scope;
  }
  EXPECT_EQ(sh("git rev-list --count HEAD"), "1\n");
}

TEST_F(ConventionsTest, TheConfigurationFileSetsBranchesTypesAndLinks) {
  sh(R"sh(
    git commit -q --allow-empty -m "feature(api): one"
    git commit -q --allow-empty -m "chore: tidy"
    git commit -q --allow-empty -m $'Perf: faster\n\nBREAKING-CHANGE: caches moved'
    git commit -q --allow-empty -m "perf(db): fewer queries"
    git remote add origin git@github.com:OWNER/REPO.git
  )sh");
  // Built in: main is no production branch, and feature, perf and chore are patches.
  EXPECT_EQ(ok(plix({"release", "version"})), "v2.0.0-alpha.4\n");
  const std::string builtIn = ok(plix({"release", "changelog"}));
  EXPECT_THAT(builtIn, HasSubstr("### Patches\n\n* tidy ["));

  dir.Write(".plix.yaml", R"(
release:
  branches:
    production: [main]
    develop: [next, develop]
    quality: {develop: dev}
  types:
    features: [feat, feature]
    fixes: [fix, perf]
    hidden: [chore]
  commit-url: auto
)");
  EXPECT_EQ(ok(plix({"release", "version"})), "v2.0.0\n");
  EXPECT_EQ(ok(plix({"release", "version"}, {{"GIT_BRANCH", "next"}})), "v2.0.0-dev.4\n");
  const std::string link = "https://github.com/OWNER/REPO/commit/";
  auto entry = [&](const std::string& name, const std::string& text) {
    return "* " + text + " [" + rev(name).substr(0, 8) + "](" + link + rev(name) + ")\n";
  };
  EXPECT_EQ(ok(plix({"release", "changelog"})), "## v2.0.0 [2024-01-02]\n\n### BREAKING CHANGES\n\n" +
                                                    entry("HEAD~1", "faster") + "\ncaches moved\n\n### Features\n\n" +
                                                    entry("HEAD~3", "**api:** one") + "\n### Bug Fixes\n\n" +
                                                    entry("HEAD", "**db:** fewer queries"));
  // The hidden commit still counts.
  auto version = nlohmann::json::parse(ok(plix({"release", "version", "--format", "json"})));
  EXPECT_EQ(version["commits"]["patches"], 1);
  EXPECT_EQ(version["quality"], "");
  // The flag wins over the file.
  EXPECT_THAT(ok(plix({"release", "changelog", "--commit-url", "https://x/"})), HasSubstr("](https://x/"));
  // The tag's message links the same way.
  EXPECT_THAT(ok(plix({"release", "tag", "--dry-run"})), HasSubstr("](" + link + rev("HEAD") + ")"));
  // The commit command offers the configured types.
  ok(plix({"commit", "--type", "feature", "-m", "two", "--", "--allow-empty"}));
  RunResult refused = plix({"commit", "--type", "feet", "-m", "x"});
  EXPECT_THAT(refused.Err, HasSubstr("must be one of feat, feature, fix, perf, docs, style, refactor, test, chore, "
                                     "revert\n"));

  sh("git remote set-url origin https://ci:s3cret@git.example.com/o/r.git");
  RunResult unknown = plix({"release", "changelog"});
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_EQ(unknown.Err,
            "error: commit-url: auto: the remote URL \"https://git.example.com/o/r.git\" is not one of a repository "
            "on GitHub, GitLab, Bitbucket or Azure DevOps\n");
  sh("git remote remove origin");
  RunResult none = plix({"release", "changelog"});
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Err, "error: commit-url: auto: the repository has no remote \"origin\"\n");
}

TEST_F(ConventionsTest, AMistakeInTheReleaseSectionNamesItsPlace) {
  dir.Write(".plix.yaml", "release:\n  branches:\n    production: main\n    quality:\n      release: rc.1\n");
  RunResult result = plix({"release", "version"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err,
            "error: .plix.yaml:5:16: invalid quality \"rc.1\" for \"release\": Invalid character(s) found in "
            "prerelease \"rc.1\"\n");
}

// The same pseudo-random sequence on every machine.
class Sequence {
 public:
  uint32_t Next(uint32_t below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % below;
  }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Next(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_ = 23;
};

// How a header reads: the header pattern wherever it matches, else the
// Conventional Commits form.
struct Reading {
  bool Read = false;
  std::string Type, Scope, Bang, Description;
};
Reading read(const std::string& header) {
  static const std::regex pattern(R"(^(\w+)\(?([\w/]+)?\)?(!?):\s*(.+)$)");
  static const std::regex conventional(R"(^(\w+)\(([^()\r\n]*)\)(!?):\s*(.+)$)");
  std::smatch match;
  if (!std::regex_match(header, match, pattern) && !std::regex_match(header, match, conventional)) return {};
  return {true, match[1], match[2], match[3], match[4]};
}

TEST_F(ConventionsTest, EveryConventionalCommitOfAMixedHistoryIsRead) {
  const std::vector<std::string> types{"feat", "fix", "FEAT", "Fix", "chore", "docs", "Release", "perf"};
  const std::vector<std::string> scopes{"",        "api", "@scope/pkg", "a-b",     "a.b", "a b",
                                        "core/io", "a:b", "x(y",        "ui: kit", "@x",  "-"};
  const std::vector<std::string> notes{"", "", "\n\nBREAKING CHANGE: the old API is gone",
                                       "\n\nBREAKING-CHANGE: flags renamed",
                                       "\n\nBREAKING CHANGE:\n\nsee the guide\nCloses #4"};
  Sequence random;
  std::ostringstream stream;
  struct Expected {
    std::string section, type, scope, description;
    bool operator<(const Expected& other) const {
      return std::tie(section, type, scope, description) <
             std::tie(other.section, other.type, other.scope, other.description);
    }
    bool operator==(const Expected& other) const = default;
  };
  std::vector<Expected> expected;
  for (int i = 1; i <= 400; ++i) {
    std::string header;
    if (random.Next(10) == 0) {
      header = random.Next(2) == 0 ? "Update the docs " + std::to_string(i) : "feat (api): spaced " + std::to_string(i);
    } else {
      const std::string& scope = random.Pick(scopes);
      header = random.Pick(types) + (scope.empty() ? "" : "(" + scope + ")") + (random.Next(8) == 0 ? "!" : "") + ":" +
               (random.Next(5) == 0 ? "  " : " ") + "change " + std::to_string(i);
    }
    const std::string& note = random.Pick(notes);
    const std::string message = header + note;
    stream << "commit refs/heads/main\nmark :" << i << "\ncommitter Ada Tester <ada@example.com> "
           << 1700000000 + i * 60 << " +0000\ndata " << message.size() << "\n"
           << message << "\n"
           << (i > 1 ? "from :" + std::to_string(i - 1) + "\n" : "") << "\n";
    Reading reading = read(header);
    if (!reading.Read) continue;
    auto fold = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    const bool breaking = !reading.Bang.empty() || !note.empty();
    std::string section = breaking                          ? "BREAKING CHANGES"
                          : fold(reading.Type) == "release" ? ""
                          : fold(reading.Type) == "feat"    ? "Features"
                          : fold(reading.Type) == "fix"     ? "Bug Fixes"
                                                            : "Patches";
    if (!section.empty()) expected.push_back({section, reading.Type, reading.Scope, reading.Description});
  }
  TempDir repository;
  RunOptions git{.Dir = repository.Path(), .Env = GitEnv()};
  Sh("git init -q -b main", git);
  git.Stdin = stream.str();
  ASSERT_EQ(test::Run("git", {"fast-import", "--quiet"}, git).Status, 0);
  Sh("git checkout -q main", {.Dir = repository.Path(), .Env = GitEnv()});

  RunResult result = RunPlix({"release", "changelog", "--format", "json"}, {.Dir = repository.Path(), .Env = GitEnv()});
  ASSERT_EQ(result.Status, 0) << result.Err;
  std::vector<Expected> got;
  // Kept whole: the loop walks a part of it.
  const nlohmann::json changelog = nlohmann::json::parse(result.Out);
  for (const auto& section : changelog.at(0).at("sections")) {
    for (const auto& entry : section.at("entries")) {
      got.push_back({section.at("title"), entry.at("type"), entry.at("scope"), entry.at("description")});
    }
  }
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_GT(expected.size(), 250u);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace plix::test

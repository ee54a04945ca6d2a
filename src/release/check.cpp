#include "release/check.h"

#include <fmt/format.h>
#include <git2.h>

#include <span>

#include "base/text.h"
#include "release/git.h"
#include "release/history.h"
#include "release/rules.h"
#include "release/walk.h"

namespace plix::release {
namespace {

using ObjectPtr = std::unique_ptr<git_object, git::Deleter<git_object, git_object_free>>;

// The commit object names, tags followed to it, as git log takes a revision.
Result<git_oid> commitOf(git_object* object) {
  git_object* peeled = nullptr;
  if (int code = git_object_peel(&peeled, object, GIT_OBJECT_COMMIT); code < 0) {
    if (code == GIT_ENOTFOUND || code == GIT_EINVALIDSPEC || code == GIT_EPEEL) {
      return Fail("object is not a committish");
    }
    return Fail(git::LastError(code));
  }
  ObjectPtr commit(peeled);
  return *git_object_id(commit.get());
}

// A commit the walk starts from, or one whose ancestors it leaves out.
struct Revision {
  git_oid Commit{};
  bool Hide = false;
};

// Reads one revision argument of git log into revisions: "A..B" (what B
// reaches and A does not), a revision, or with words "^A" (leaving out what A
// reaches).
Status readRevision(git_repository* repository, const std::string& text, bool words, std::vector<Revision>& revisions) {
  if (text.find("..") != std::string::npos) {
    git_revspec spec{};
    if (int code = git_revparse(&spec, repository, text.c_str()); code < 0) return Fail(git::LastError(code));
    ObjectPtr from(spec.from);
    ObjectPtr to(spec.to);
    if (!to) return Fail("invalid revspec: range not provided");
    if ((spec.flags & GIT_REVSPEC_MERGE_BASE) != 0) return Fail("symmetric differences (A...B) are not supported");
    PLIX_TRY(hidden, commitOf(from.get()));
    PLIX_TRY(shown, commitOf(to.get()));
    revisions.push_back({hidden, true});
    revisions.push_back({shown, false});
    return {};
  }
  bool hide = words && text.starts_with('^');
  git_object* handle = nullptr;
  if (int code = git_revparse_single(&handle, repository, text.c_str() + (hide ? 1 : 0)); code < 0) {
    return Fail(git::LastError(code, "revision not found"));
  }
  ObjectPtr object(handle);
  PLIX_TRY(commit, commitOf(object.get()));
  revisions.push_back({commit, hide});
  return {};
}

// The revisions range names: "A..B" or one revision as git log reads it, or
// else, as git log reads its arguments, words of those and "^A".
Result<std::vector<Revision>> readRange(GitRepository& repository, const std::string& range) {
  std::vector<Revision> revisions;
  Status whole = readRevision(repository.Handle(), range, false, revisions);
  if (whole) return revisions;
  std::vector<std::string> words = Split(range, " ");
  std::erase(words, "");
  if (words.size() < 2 && !range.starts_with('^')) return Fail(whole.error());
  revisions.clear();
  for (const std::string& word : words) PLIX_CHECK(readRevision(repository.Handle(), word, true, revisions));
  return revisions;
}

// The commits range names, in git log's order; empty: the upcoming release's.
Status rangeCommits(GitRepository& repository, const std::string& range, CollectedCommits& commits) {
  if (range.empty()) return upcomingCommits(repository, commits);
  auto revisions = readRange(repository, range);
  if (!revisions) return Fail(fmt::format("bad range {}: {}", Quote(range), revisions.error().Text()));
  RangeWalk walk(repository.Commits());
  for (const Revision& revision : *revisions) PLIX_CHECK(walk.Push(revision.Commit, revision.Hide));
  return walk.Run(commits);
}

// What the rules said of one commit: its findings, a range of the list.
struct Verdict {
  uint32_t First = 0;
  uint32_t Count = 0;
  bool Skipped = false;  // a merge or git's own header, left alone
};

}  // namespace

Status checkRange(GitRepository& repository, const std::string& range, const CheckRules& rules, CheckReport& report) {
  // Each message is checked as the commit cache reads it, once, whichever
  // walk reads it; only the verdicts of the range's commits are reported.
  std::vector<Verdict> verdicts;
  std::vector<Finding> findings;
  CommitCache& cache = repository.Commits();
  // No changelog is written: the commits need no sorting into its sections.
  cache.SortKinds(false);
  cache.ObserveMessages([&](const CommitNode& node, std::string_view message) {
    if (node.Index >= verdicts.size()) verdicts.resize(node.Index + 1);
    auto first = static_cast<uint32_t>(findings.size());
    bool checked = checkMessage(message, node.ParentCount, rules, findings);
    verdicts[node.Index] = {first, static_cast<uint32_t>(findings.size()) - first, !checked};
  });
  struct StopObserving {
    CommitCache* Cache;
    ~StopObserving() {
      Cache->ObserveMessages(nullptr);
      Cache->SortKinds(true);
    }
  } stop{&cache};
  CollectedCommits commits;
  PLIX_CHECK(rangeCommits(repository, range, commits));
  for (const CommitNode* node : commits) {
    ++report.Checked;
    Verdict verdict = node->Index < verdicts.size() ? verdicts[node->Index] : Verdict{};
    if (verdict.Skipped) ++report.Skipped;
    if (verdict.Count == 0) continue;
    ++report.Broken;
    std::string hash = git::OidText(node->Id);
    for (Finding& finding : std::span(findings).subspan(verdict.First, verdict.Count)) {
      finding.Hash = hash;
      report.Findings.push_back(std::move(finding));
    }
  }
  report.Reads = cache.Reads();
  return {};
}

Result<CheckReport> checkCommits(const std::string& path, const CheckRequest& request) {
  CheckReport report;
  if (!request.Message) {
    PLIX_TRY(repository, GitRepository::Open(path, request.Releases));
    PLIX_CHECK(checkRange(*repository, request.Range, request.Rules, report));
    return report;
  }
  report.Messages = true;
  report.Checked = 1;
  std::string cleaned;
  std::string_view message = *request.Message;
  unsigned parents = 1;
  if (request.File) {
    cleaned = cleanMessage(message, *request.File);
    message = cleaned;
    if (request.File->Merging) parents = 2;
    // An empty message is git's to refuse, with its own words.
    if (TrimSpace(message).empty()) return report;
  }
  if (!checkMessage(message, parents, request.Rules, report.Findings)) report.Skipped = 1;
  if (!report.Findings.empty()) report.Broken = 1;
  return report;
}

}  // namespace plix::release

#include "release/resolver.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "release/fileversions.h"
#include "release/parser.h"
#include "release/recommend.h"
#include "release/reverts.h"

namespace plix::release {
namespace {

using conventions::Version;

constexpr std::string_view kTagsPrefix = "refs/tags/";
constexpr std::string_view kHeadsPrefix = "refs/heads/";

bool byAncestry(const History& history) { return history.Selected().Reading == HistoryReading::Ancestry; }

/// The release a version tag makes; no release when tag is nullptr.
PreviousRelease releaseOfTag(History& history, TagEntry* tag) {
  if (tag == nullptr) return PreviousRelease{conventions::emptyVersion, {}};
  PreviousRelease previous;
  static_cast<Version&>(previous.Version) = *tag->Version;
  // The reference's name, not the tag object's: the two may differ, and only
  // the reference's name finds the tag again.
  previous.Version.Tag = std::string(tag->Name);
  previous.Commit = *history.Tags().Commit(*tag);
  return previous;
}

/// The previous release of the release at commit hash of version (the zero
/// version for the upcoming release), in the selected reading.
Result<PreviousRelease> previousRelease(History& history, const git_oid& hash, const Version& version) {
  if (!byAncestry(history)) return getPreviousRelease(history, version);
  PLIX_CHECK(history.Tags().Load());
  PLIX_TRY(release, history.Commits().Read(hash));
  PLIX_TRY(best, history.ByAncestry().Previous(*release, version));
  return releaseOfTag(history, best);
}

/// The commits of the release at hash whose previous release is at stop, in the selected reading.
/// A release by ancestry keeps each commit only when no lower version tag contains it.
Status releaseCommits(History& history, const git_oid& stop, const git_oid& hash, const Version& version,
                      CollectedCommits& commits, WalkEnd* end = nullptr) {
  if (!byAncestry(history)) return collectCommits(history, stop, hash, commits, end);
  PLIX_TRY(release, history.Commits().Read(hash));
  PLIX_CHECK(history.ByAncestry().Range(stop, *release, commits));
  return history.ByAncestry().DropReleasedBelow(version, commits);
}

/// Says on the warnings stream when the first-parent walk from the release
/// of tag (HEAD when empty) ended before the previous release's commit.
void warnOfShortWalk(History& history, const std::string& tag, const std::string& previous, const WalkEnd& end) {
  OutStream* warnings = history.Selected().Warnings.get();
  if (warnings == nullptr || end.How == WalkEnd::Kind::Stop) return;
  std::string from = tag.empty() ? "HEAD" : tag;
  std::string at = git::OidText(end.At).substr(0, 8);
  if (end.How == WalkEnd::Kind::Merge) {
    warnings->Write(fmt::format(
        "warning: the walk from {} stopped at the merge {} before reaching {}; --history ancestry follows merges\n",
        from, at, previous));
  } else {
    warnings->Write(
        fmt::format("warning: the walk from {} reached the root commit {} without meeting {}; --history "
                    "ancestry follows merges\n",
                    from, at, previous));
  }
}

}  // namespace

Result<History> History::Open(const std::string& path, Selection selection) {
  PLIX_TRY(reader, ObjectReader::Open(path));
  for (auto& folder : selection.Paths) folder = TreePath(folder);
  // A folder that is the whole tree selects every commit.
  if (std::ranges::any_of(selection.Paths, [](const std::string& folder) { return folder.empty(); })) {
    selection.Paths.clear();
  }
  History history;
  history.reader_ = std::make_unique<ObjectReader>(std::move(reader));
  history.selection_ = std::move(selection);
  history.commits_ =
      std::make_unique<CommitCache>(*history.reader_, history.selection_.Paths, history.selection_.Conventions);
  history.tags_ = std::make_unique<TagIndex>(*history.reader_, *history.commits_, history.selection_.TagPrefix);
  history.ancestry_ = std::make_unique<Ancestry>(*history.commits_, *history.tags_);
  return history;
}

Result<git_oid> getHashForTag(History& history, const std::string& tag) {
  if (tag.empty()) return history.Reader().Head();
  if (history.Tags().Load()) {
    TagEntry* entry = history.Tags().Find(tag);
    if (entry == nullptr) return Fail("tag not found");
    auto commit = history.Tags().Commit(*entry);
    if (!commit) return Fail("the tag does not point at a commit");
    return *commit;
  }
  // The tag list cannot be read: look the one reference up by itself, so that
  // the failure is reported where the previous release is looked for.
  git_oid oid{};
  std::string name = std::string(kTagsPrefix) + tag;
  if (int code = git_reference_name_to_id(&oid, history.Handle(), name.c_str()); code < 0) {
    return Fail(git::LastError(code, "tag not found"));
  }
  git_tag* annotated = nullptr;
  if (git_tag_lookup(&annotated, history.Handle(), &oid) == 0) {
    git::TagPtr object(annotated);
    return *git_tag_target_id(object.get());
  }
  return oid;
}

Result<PreviousRelease> getPreviousRelease(History& history, const Version& version) {
  if (version.Empty()) {
    PLIX_TRY(greatest, history.Tags().Greatest());
    return releaseOfTag(history, greatest);
  }
  PLIX_CHECK(history.Tags().Load());
  return releaseOfTag(history, history.Tags().Previous(version));
}

Status collectCommits(History& history, const git_oid& stop, const git_oid& start, CollectedCommits& commits,
                      WalkEnd* end) {
  commits.clear();
  WalkEnd ended;
  CommitCache& cache = history.Commits();
  // Only first parents of commits with one parent are followed, so the walk
  // is a chain: it meets no commit twice.
  if (!git::OidEqual(start, stop)) {
    PLIX_TRY(node, cache.Read(start));
    for (;;) {
      // The walk does not pass a merge.
      if (node->ParentCount > 1) {
        ended = {WalkEnd::Kind::Merge, node->Id};
        break;
      }
      PLIX_TRY(touches, cache.Touches(*node));
      if (touches) commits.push_back(node);
      if (node->ParentCount == 0) {
        ended = {WalkEnd::Kind::Root, node->Id};
        break;
      }
      if (git::OidEqual(cache.ParentId(*node, 0), stop)) break;
      PLIX_TRY(parent, cache.Parent(*node, 0));
      node = parent;
    }
  }
  if (end != nullptr) *end = ended;
  return {};
}

Result<conventions::Commit> readRecord(History& history, const CommitNode& node) {
  PLIX_TRY(object, history.Reader().Read(node.Id));
  CommitFields fields;
  PLIX_CHECK(ReadCommitFields(node.Id, object.get(), fields));
  std::string hash = git::OidText(node.Id);
  // A commit that does not follow the conventions is kept without type and description.
  return std::move(parseCommit(CommitObject{fields.Message, hash, git::ParseSignature(fields.Author),
                                            git::ParseSignature(fields.Committer)})
                       .Commit);
}

Result<conventions::Commits> getCommits(History& history, const git_oid& stop, const git_oid& start) {
  CollectedCommits collected;
  PLIX_CHECK(collectCommits(history, stop, start, collected));
  conventions::Commits commits;
  commits.reserve(collected.size());
  for (const auto* node : collected) {
    PLIX_TRY(record, readRecord(history, *node));
    commits.push_back(std::move(record));
  }
  return commits;
}

std::string getBranch(History& history) {
  std::string branch;
  for (const char* variable : {"CI_COMMIT_BRANCH", "BUILD_SOURCEBRANCHNAME", "GIT_BRANCH"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      branch = value;
      break;
    }
  }
  if (branch.empty()) branch = history.Reader().HeadBranch();
  if (branch.find('/') != std::string::npos && branch.starts_with(kHeadsPrefix)) branch.erase(0, kHeadsPrefix.size());
  return branch;
}

Status resolveRelease(History& history, const std::string& tag, ReleaseView& view) {
  auto hash = getHashForTag(history, tag);
  if (!hash) return Fail(hash.error().Wrap("A git reference does not exit for tag: " + tag));

  const std::string& prefix = history.Selected().TagPrefix;
  std::string_view versionText = tag;
  if (versionText.starts_with(prefix)) versionText.remove_prefix(prefix.size());
  Version version;
  if (!tag.empty()) {
    PLIX_TRY(parsed, conventions::ParseTolerant(versionText));
    version = std::move(parsed);
  }

  auto previous = previousRelease(history, *hash, version);
  if (!previous) {
    return Fail(previous.error().Wrap("A git reference does not exist for a release before version: " + tag));
  }

  WalkEnd end;
  Status walked = releaseCommits(history, previous->Commit, *hash, version, view.Commits, &end);
  if (!walked) {
    return Fail(walked.error().Wrap(fmt::format("No conventional commits exist between: {} and {}",
                                                git::OidText(previous->Commit), git::OidText(*hash))));
  }
  if (!previous->Version.Empty()) warnOfShortWalk(history, tag, previous->Version.Tag, end);
  CancelReverts(history.Commits(), view.Commits, view.Cancelled);
  for (auto& bucket : view.Buckets) bucket.clear();
  for (size_t i = 0; i < view.Commits.size(); ++i) {
    const CommitNode* node = view.Commits[i];
    if (node->Kind != Bucket::None && view.Cancelled[i] == 0) {
      view.Buckets[static_cast<size_t>(node->Kind)].push_back(node);
    }
  }
  for (auto& bucket : view.Buckets) {
    conventions::SortByScope(bucket, [](const CommitNode* node) { return node->Scope(); });
  }
  view.RevertedIds.clear();
  for (const CommitNode* node : view.Buckets[static_cast<size_t>(Bucket::Reverts)]) {
    const git_oid* reverted = history.Commits().RevertedId(*node);
    view.RevertedIds.push_back(reverted != nullptr ? *reverted : git_oid{});
  }

  auto releaseCommit = history.Commits().Read(*hash);
  if (!releaseCommit) {
    return Fail(releaseCommit.error().Wrap("Could not retrieve commit for hash: " + git::OidText(*hash)));
  }

  if (tag.empty()) {
    std::string branch = getBranch(history);
    auto count = [&](Bucket bucket) { return static_cast<int64_t>(view.Buckets[static_cast<size_t>(bucket)].size()); };
    // Without a version tag, releases start from the version files' version.
    Version start = previous->Version;
    if (previous->Version.Empty()) {
      if (auto files = ReadFilesVersion(history.Selected())) {
        if (!files->Disagreement.empty()) {
          return Fail("the version files disagree, and no version tag says which is right: " + files->Disagreement +
                      "; write one version into all of them first");
        }
        start = files->Greatest;
      }
    }
    PLIX_TRY(recommended, recommendVersion(history.Conventions(), start, branch, count(Bucket::Breaking),
                                           count(Bucket::Features), static_cast<int64_t>(view.Commits.size())));
    version = std::move(recommended);
  }
  static_cast<Version&>(view.Version) = std::move(version);
  view.Version.Tag = tag;
  // A tag prefix names the package's releases; the "v" then follows how its
  // tags are written (api/v1.2.0, but @scope/ui@1.2.0).
  std::string_view styleTag = tag.empty() ? std::string_view(previous->Version.Tag) : std::string_view(tag);
  bool withV = true;
  if (!prefix.empty() && !styleTag.empty()) {
    styleTag.remove_prefix(std::min(prefix.size(), styleTag.size()));
    withV = styleTag.starts_with('v') || styleTag.starts_with('V');
  }
  view.Label = prefix + (withV ? "v" : "") + view.Version.String();
  view.PreviousVersion = std::move(previous->Version);
  view.PreviousCommit = previous->Commit;
  view.Date = (*releaseCommit)->Date;
  return {};
}

Status upcomingCommits(History& history, CollectedCommits& commits) {
  PLIX_TRY(head, history.Reader().Head());
  PLIX_TRY(previous, previousRelease(history, head, Version{}));
  return releaseCommits(history, previous.Commit, head, Version{}, commits);
}

Status ForEachRelease(History& history, const ChangelogRequest& request,
                      const std::function<Status(const ReleaseView&)>& consume) {
  ReleaseView view;  // one for all releases, so that its vectors keep their room
  std::string tag = request.Tag;
  // Newest first; each next release has a lower version, so this ends.
  for (;;) {
    PLIX_CHECK(resolveRelease(history, tag, view));
    PLIX_CHECK(consume(view));
    if (!request.All) return {};
    if (!byAncestry(history)) {
      if (view.PreviousVersion.Empty()) return {};
      tag = view.PreviousVersion.Tag;
      continue;
    }
    // By ancestry every release below this one is listed, each with its own
    // range, though its previous release may lie elsewhere.
    TagEntry* next = history.Tags().Previous(view.Version);
    if (next == nullptr || next->Name == tag) return {};
    tag = std::string(next->Name);
  }
}

Result<conventions::Release> getRelease(History& history, const std::string& tag, const std::string& commitURL) {
  ReleaseView view;
  PLIX_CHECK(resolveRelease(history, tag, view));
  conventions::Release release;
  release.Version = std::move(view.Version);
  release.PreviousVersion = std::move(view.PreviousVersion);
  release.Date = view.Date;
  release.CommitURL = commitURL;
  // The record has no list of reverts: they are the changelog's alone.
  for (auto [bucket, commits] : {std::pair{Bucket::Breaking, &release.Breaking},
                                 {Bucket::Features, &release.Features},
                                 {Bucket::Fixes, &release.Fixes},
                                 {Bucket::Patches, &release.Patches}}) {
    const auto& nodes = view.Buckets[static_cast<size_t>(bucket)];
    commits->reserve(nodes.size());
    for (const auto* node : nodes) {
      PLIX_TRY(record, readRecord(history, *node));
      commits->push_back(std::move(record));
    }
  }
  return release;
}

}  // namespace plix::release

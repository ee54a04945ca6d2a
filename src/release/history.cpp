#include "release/history.h"

#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "release/changelog.h"
#include "release/parser.h"
#include "release/recommend.h"
#include "release/remote.h"

namespace plix::release {
namespace {

using conventions::Version;

constexpr std::string_view tagsPrefix = "refs/tags/";
constexpr std::string_view headsPrefix = "refs/heads/";

}  // namespace

GitRepository::GitRepository(git::RepositoryPtr repository, Selection selection)
    : repository_(std::move(repository)), selection_(std::move(selection)) {}

namespace {

// A folder as a tree path: "./src/" becomes "src"; "." (the whole tree) becomes "".
std::string treePath(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path == ".") return {};
  return std::string(path);
}

}  // namespace

Result<std::unique_ptr<GitRepository>> GitRepository::Open(const std::string& path, Selection selection) {
  git::Init();
  git_repository* handle = nullptr;
  // Exactly at path: a sub-folder of a work tree is not a repository here.
  int code = git_repository_open_ext(&handle, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
  git::RepositoryPtr repository(handle);
  if (code < 0) return Fail(git::LastError(code, "repository does not exist"));
  for (auto& folder : selection.Paths) folder = treePath(folder);
  // A folder that is the whole tree selects every commit.
  if (std::ranges::any_of(selection.Paths, [](const std::string& folder) { return folder.empty(); })) {
    selection.Paths.clear();
  }
  auto result = std::unique_ptr<GitRepository>(new GitRepository(std::move(repository), std::move(selection)));
  git_odb* odb = nullptr;
  if (int odbCode = git_repository_odb(&odb, result->Handle()); odbCode < 0) return Fail(git::LastError(odbCode));
  result->odb_.reset(odb);
  return result;
}

Result<conventions::Release> GitRepository::GetRelease(const std::string& tag, const std::string& commitURL) {
  return getRelease(*this, tag, commitURL);
}

Result<conventions::SemanticVersion> GitRepository::GetUpcomingVersion() {
  ReleaseView view;
  if (auto status = resolveRelease(*this, "", view); !status) return Fail(status.error());
  return std::move(view.Version);
}

Status GitRepository::WriteChangelog(OutStream& out, const ChangelogRequest& request) {
  if (request.Format == "json") {
    return writeChangelogJSON(*this, out, request);
  }
  ChangelogWriter writer(out, request.CommitURL);
  Status written = writeReleases(writer, request);
  // The releases resolved before a failure are written all the same.
  Status finished = writer.Finish();
  return written ? finished : written;
}

Status GitRepository::writeReleases(ChangelogWriter& writer, const ChangelogRequest& request) {
  if (request.All) writer.Header();
  return ForEachRelease(request, [&](const ReleaseView& view) -> Status {
    if (request.All) writer.Separator();
    writer.Release(view);
    return writer.WriteStatus();
  });
}

Status GitRepository::ForEachRelease(const ChangelogRequest& request,
                                     const std::function<Status(const ReleaseView&)>& consume) {
  ReleaseView view;  // one for all releases, so that its vectors keep their room
  std::string tag = request.Tag;
  // Newest first; each previous release has a lower version, so this ends.
  for (;;) {
    if (auto status = resolveRelease(*this, tag, view); !status) return status;
    PLIX_CHECK(consume(view));
    if (!request.All || view.PreviousVersion.Empty()) return {};
    forgetCommits(view.PreviousCommit);
    tag = view.PreviousVersion.Tag;
  }
}

Result<std::string> GitRepository::RemoteCommitURL(const std::string& name) {
  // The one setting is read directly: looking the remote up reads all remote
  // settings through regular expressions, which leak in Debian's libgit2.
  git_config* handle = nullptr;
  if (int code = git_repository_config_snapshot(&handle, Handle()); code < 0) return Fail(git::LastError(code));
  std::unique_ptr<git_config, git::Deleter<git_config, git_config_free>> config(handle);
  const char* url = nullptr;
  const std::string key = "remote." + name + ".url";
  if (int code = git_config_get_string(&url, config.get(), key.c_str()); code < 0) {
    return Fail(git::LastError(code, fmt::format("the repository has no remote {}", Quote(name)).c_str()));
  }
  return commitURLForRemote(url);
}

Result<const GitRepository::CommitNode*> GitRepository::ReadCommit(const git_oid& oid) {
  if (auto found = commits_.find(oid); found != commits_.end()) return &found->second;
  git_odb_object* handle = nullptr;
  if (int code = git_odb_read(&handle, odb_.get(), &oid); code < 0) {
    if (code == GIT_ENOTFOUND && git_repository_is_shallow(Handle()) == 1) {
      return Fail(
          fmt::format("the history is shallow: commit {} lies beyond what was fetched; fetch the whole history with "
                      "\"git fetch --unshallow --tags\"",
                      git::OidText(oid)));
    }
    return Fail(git::LastError(code));
  }
  git::OdbObjectPtr object(handle);
  return addCommit(oid, handle);
}

std::string_view GitRepository::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > blockLeft_) {
    // The next block kept from before when the text fits, else a new one in its place.
    if (blocksUsed_ == blocks_.size() || blocks_[blocksUsed_].Size < text.size()) {
      blocks_.emplace(blocks_.begin() + static_cast<ptrdiff_t>(blocksUsed_), std::max(Block::defaultSize, text.size()));
    }
    Block& block = blocks_[blocksUsed_++];
    blockNext_ = block.Data;
    blockLeft_ = block.Size;
  }
  char* copy = blockNext_;
  std::memcpy(copy, text.data(), text.size());
  blockNext_ += text.size();
  blockLeft_ -= text.size();
  return {copy, text.size()};
}

void GitRepository::forgetCommits(const git_oid& next) {
  auto kept = commits_.extract(next);
  auto keptEntries = selectedEntries_.extract(next);
  commits_.clear();
  selectedEntries_.clear();
  // The blocks are written from the start again: the kept commit's texts move first.
  std::string scope, description, footer;
  if (kept) {
    CommitNode& node = kept.mapped();
    scope = node.Scope;
    description = node.Description;
    footer = node.Footer;
  }
  blocksUsed_ = 0;
  blockNext_ = nullptr;
  blockLeft_ = 0;
  if (kept) {
    CommitNode& node = kept.mapped();
    node.Scope = keep(scope);
    node.Description = keep(description);
    node.Footer = keep(footer);
    commits_.insert(std::move(kept));
  }
  if (keptEntries) selectedEntries_.insert(std::move(keptEntries));
}

GitRepository::Block::Block(size_t size) : Size(size) {
  // Mapped with its pages at once: one call instead of a fault per page.
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  Data = static_cast<char*>(memory);
}

GitRepository::Block::~Block() {
  if (Data != nullptr) munmap(Data, Size);
}

Result<const GitRepository::CommitNode*> GitRepository::addCommit(const git_oid& oid, git_odb_object* object) {
  ++commitReads_;
  auto fields = git::ReadCommitFields(oid, object);
  if (!fields) return Fail(fields.error());
  CommitNode node;
  node.Id = oid;
  node.Tree = fields->Tree;
  node.Parent = fields->Parent;
  node.ParentCount = fields->ParentCount;
  node.Date = git::ParseSignature(fields->Committer).When;
  // Only what a changelog entry shows is kept: whole messages of a long
  // history would take many times the memory of everything else.
  MessageSummary summary = summarizeMessage(fields->Message);
  const conventions::CommitConventions& conventions = Conventions();
  node.Kind = bucketOf(conventions, summary.Type, summary.Description, summary.Breaking);
  // A breaking change is always shown, whatever its type.
  node.Hidden = node.Kind != Bucket::Breaking && conventions.IsHidden(summary.Type);
  if (node.Kind == Bucket::None || node.Hidden) return &commits_.emplace(oid, node).first->second;
  node.Scope = keep(summary.Scope);
  node.Description = keep(summary.Description);
  if (node.Kind == Bucket::Breaking) {
    footer_.clear();
    appendFooter(fields->Message, footer_);
    node.Footer = keep(footer_);
  }
  return &commits_.emplace(oid, node).first->second;
}

Result<conventions::Commit> GitRepository::ReadRecord(const CommitNode& node) {
  git_odb_object* handle = nullptr;
  if (int code = git_odb_read(&handle, odb_.get(), &node.Id); code < 0) return Fail(git::LastError(code));
  git::OdbObjectPtr object(handle);
  auto fields = git::ReadCommitFields(node.Id, handle);
  if (!fields) return Fail(fields.error());
  std::string hash = git::OidText(node.Id);
  // A commit that does not follow the conventions is kept without type and description.
  return std::move(parseCommit(CommitObject{fields->Message, hash, git::ParseSignature(fields->Author),
                                            git::ParseSignature(fields->Committer)})
                       .Commit);
}

Status GitRepository::LoadTags() {
  if (tagsLoaded_) return {};
  std::deque<TagEntry> tags;
  git_reference_iterator* handle = nullptr;
  if (int code = git_reference_iterator_new(&handle, Handle()); code < 0) return Fail(git::LastError(code));
  git::ReferenceIteratorPtr iterator(handle);
  for (;;) {
    git_reference* next = nullptr;
    int code = git_reference_next(&next, iterator.get());
    if (code == GIT_ITEROVER) break;
    if (code < 0) return Fail(git::LastError(code));
    git::ReferencePtr reference(next);
    if (!git_reference_is_tag(reference.get())) continue;
    TagEntry tag;
    tag.Name = git_reference_shorthand(reference.get());
    if (const git_oid* target = git_reference_target(reference.get())) {
      tag.Target = *target;
    } else {
      git_reference* resolved = nullptr;
      // A symbolic tag that leads nowhere keeps the zero name; reading it fails later.
      if (git_reference_resolve(&resolved, reference.get()) == 0) {
        git::ReferencePtr guard(resolved);
        tag.Target = *git_reference_target(resolved);
      }
    }
    // Tags that are not versions (latest, release-5), or not of the selected
    // prefix, are never a previous release.
    if (std::string_view(tag.Name).starts_with(selection_.TagPrefix)) {
      if (auto version = conventions::ParseTolerant(tag.Name.substr(selection_.TagPrefix.size()))) {
        tag.Version = std::move(*version);
      }
    }
    tags.push_back(std::move(tag));
  }

  tags_ = std::move(tags);
  for (size_t i = 0; i < tags_.size(); ++i) {
    tagsByName_.push_back(i);
    if (!tags_[i].Version) continue;
    tagsByVersion_.push_back(i);
    if (tags_[i].Version->Compare(Version{}) <= 0) tagsAtMostZero_.push_back(i);
  }
  std::stable_sort(tagsByName_.begin(), tagsByName_.end(),
                   [this](size_t a, size_t b) { return tags_[a].Name < tags_[b].Name; });
  std::stable_sort(tagsByVersion_.begin(), tagsByVersion_.end(),
                   [this](size_t a, size_t b) { return tags_[a].Version->LT(*tags_[b].Version); });
  tagsLoaded_ = true;
  return {};
}

GitRepository::TagEntry* GitRepository::FindTag(const std::string& name) {
  auto found = std::lower_bound(tagsByName_.begin(), tagsByName_.end(), name,
                                [this](size_t index, const std::string& bound) { return tags_[index].Name < bound; });
  return found == tagsByName_.end() || tags_[*found].Name != name ? nullptr : &tags_[*found];
}

std::optional<git_oid> GitRepository::TagCommit(TagEntry& tag) {
  if (tag.Commit) return *tag.Commit;
  tag.Commit = tag.Target;
  // A commit already read is a lightweight tag's; otherwise the one read of
  // each object tells an annotated tag from a commit and, for a commit, fills
  // the cache. Tags of tags are followed down to what the last one names.
  constexpr int maxChain = 64;
  git_oid current = tag.Target;
  for (int depth = 0; depth < maxChain; ++depth) {
    if (commits_.contains(current)) break;
    git_odb_object* handle = nullptr;
    // An object that cannot be read (beyond a shallow history) is taken for a
    // commit: the walk reports it when it gets there.
    if (git_odb_read(&handle, odb_.get(), &current) < 0) break;
    git::OdbObjectPtr object(handle);
    std::string_view data(static_cast<const char*>(git_odb_object_data(handle)), git_odb_object_size(handle));
    git_object_t type = git_odb_object_type(handle);
    if (type == GIT_OBJECT_COMMIT) {
      (void)addCommit(current, handle);
      break;
    }
    git_oid target{};
    if (type != GIT_OBJECT_TAG || !data.starts_with("object ") || data.size() < 7 + GIT_OID_HEXSZ ||
        git_oid_fromstrn(&target, data.data() + 7, GIT_OID_HEXSZ) != 0) {
      tag.Commit = std::optional<git_oid>();  // a tree, a blob, or a broken tag
      return std::nullopt;
    }
    current = target;
    tag.Commit = current;
  }
  return *tag.Commit;
}

GitRepository::TagEntry* GitRepository::PreviousTag(const Version& version) {
  auto versionOf = [this](size_t index) -> const Version& { return *tags_[index].Version; };
  // Candidates are the tags below version, or all of them for the zero version.
  auto end = tagsByVersion_.end();
  if (!version.Empty()) {
    end = std::lower_bound(tagsByVersion_.begin(), end, version,
                           [&](size_t index, const Version& bound) { return versionOf(index).LT(bound); });
  }
  // Tags that do not end at a commit are no release; below them, the next greatest counts.
  while (end != tagsByVersion_.begin()) {
    const Version& greatest = versionOf(*(end - 1));
    if (greatest.Empty()) break;
    // A scan keeps the first tag it meets of the greatest version: once that is
    // the best, only a greater one could replace it.
    auto first = std::lower_bound(tagsByVersion_.begin(), end, greatest,
                                  [&](size_t index, const Version& bound) { return versionOf(index).LT(bound); });
    for (auto it = first; it != end; ++it) {
      if (TagCommit(tags_[*it])) return &tags_[*it];
    }
    end = first;
  }
  if (end == tagsByVersion_.begin()) return nullptr;
  // All candidates are 0.0.0 or below it. A best of 0.0.0 counts as no best,
  // so any candidate after it takes its place: follow the scan itself.
  TagEntry* best = nullptr;
  Version bestVersion;
  for (size_t index : tagsAtMostZero_) {
    const Version& candidate = versionOf(index);
    if (!version.Empty() && !candidate.LT(version)) continue;
    if (!TagCommit(tags_[index])) continue;
    if (bestVersion.Empty() || candidate.GT(bestVersion)) {
      best = &tags_[index];
      bestVersion = candidate;
    }
  }
  return best;
}

Result<bool> GitRepository::Touches(const CommitNode& node) {
  if (selection_.Paths.empty()) return true;
  auto mine = selectedEntries(node);
  if (!mine) return Fail(mine.error());
  if (node.ParentCount == 0) {
    return std::ranges::any_of(**mine, [](const git_oid& entry) { return !git::OidIsZero(entry); });
  }
  auto parent = ReadCommit(node.Parent);
  if (!parent) return Fail(parent.error());
  auto theirs = selectedEntries(**parent);
  if (!theirs) return Fail(theirs.error());
  // Equal object names mean equal contents: a folder whose name is unchanged changed nothing.
  for (size_t i = 0; i < (*mine)->size(); ++i) {
    if (!git::OidEqual((**mine)[i], (**theirs)[i])) return true;
  }
  return false;
}

Result<const std::vector<git_oid>*> GitRepository::selectedEntries(const CommitNode& node) {
  if (auto found = selectedEntries_.find(node.Id); found != selectedEntries_.end()) return &found->second;
  git_tree* handle = nullptr;
  if (int code = git_tree_lookup(&handle, Handle(), &node.Tree); code < 0) return Fail(git::LastError(code));
  std::unique_ptr<git_tree, git::Deleter<git_tree, git_tree_free>> tree(handle);
  std::vector<git_oid> entries(selection_.Paths.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    git_tree_entry* entry = nullptr;
    int code = git_tree_entry_bypath(&entry, tree.get(), selection_.Paths[i].c_str());
    if (code == GIT_ENOTFOUND) continue;
    if (code < 0) return Fail(git::LastError(code));
    entries[i] = *git_tree_entry_id(entry);
    git_tree_entry_free(entry);
  }
  // The walk reads each commit's entries twice, as a child and as a parent.
  return &selectedEntries_.emplace(node.Id, std::move(entries)).first->second;
}

Result<git_oid> getHashForTag(GitRepository& repository, const std::string& tag) {
  git_oid oid{};
  if (tag.empty()) {
    if (int code = git_reference_name_to_id(&oid, repository.Handle(), "HEAD"); code < 0) {
      return Fail(git::LastError(code, "reference not found"));
    }
    return oid;
  }
  if (repository.LoadTags()) {
    GitRepository::TagEntry* entry = repository.FindTag(tag);
    if (entry == nullptr) return Fail("tag not found");
    auto commit = repository.TagCommit(*entry);
    if (!commit) return Fail("the tag does not point at a commit");
    return *commit;
  }
  // The tag list cannot be read: look the one reference up by itself, so that
  // the failure is reported where the previous release is looked for.
  std::string name = std::string(tagsPrefix) + tag;
  if (int code = git_reference_name_to_id(&oid, repository.Handle(), name.c_str()); code < 0) {
    return Fail(git::LastError(code, "tag not found"));
  }
  git_tag* annotated = nullptr;
  if (git_tag_lookup(&annotated, repository.Handle(), &oid) == 0) {
    git::TagPtr object(annotated);
    return *git_tag_target_id(object.get());
  }
  return oid;
}

Result<PreviousRelease> getPreviousRelease(GitRepository& repository, const Version& version) {
  if (auto status = repository.LoadTags(); !status) return Fail(status.error());
  GitRepository::TagEntry* best = repository.PreviousTag(version);
  if (best == nullptr) return PreviousRelease{conventions::emptyVersion, {}};
  PreviousRelease previous;
  static_cast<Version&>(previous.Version) = *best->Version;
  // The reference's name, not the tag object's: the two may differ, and only
  // the reference's name finds the tag again.
  previous.Version.Tag = best->Name;
  previous.Commit = *repository.TagCommit(*best);
  return previous;
}

Status collectCommits(GitRepository& repository, const git_oid& stop, const git_oid& start, CollectedCommits& commits) {
  commits.clear();
  // Only first parents of commits with one parent are followed, so the walk
  // is a chain: it meets no commit twice.
  for (git_oid oid = start; !git::OidEqual(oid, stop);) {
    auto node = repository.ReadCommit(oid);
    if (!node) return Fail(node.error());
    // The walk does not pass a merge.
    if ((*node)->ParentCount > 1) break;
    auto touches = repository.Touches(**node);
    if (!touches) return Fail(touches.error());
    if (*touches) commits.push_back(*node);
    if ((*node)->ParentCount == 0) break;
    oid = (*node)->Parent;
  }
  return {};
}

Result<conventions::Commits> getCommits(GitRepository& repository, const git_oid& stop, const git_oid& start) {
  CollectedCommits collected;
  if (auto status = collectCommits(repository, stop, start, collected); !status) return Fail(status.error());
  conventions::Commits commits;
  commits.reserve(collected.size());
  for (const auto* node : collected) {
    auto record = repository.ReadRecord(*node);
    if (!record) return Fail(record.error());
    commits.push_back(std::move(*record));
  }
  return commits;
}

std::string getBranch(GitRepository& repository) {
  std::string branch;
  for (const char* variable : {"CI_COMMIT_BRANCH", "BUILD_SOURCEBRANCHNAME", "GIT_BRANCH"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      branch = value;
      break;
    }
  }
  if (branch.empty()) {
    git_reference* head = nullptr;
    if (git_reference_lookup(&head, repository.Handle(), "HEAD") == 0) {
      git::ReferencePtr headGuard(head);
      git_reference* resolved = nullptr;
      if (git_reference_resolve(&resolved, head) == 0) {
        git::ReferencePtr resolvedGuard(resolved);
        if (std::string_view(git_reference_name(resolved)).starts_with(headsPrefix)) {
          branch = git_reference_shorthand(resolved);
        }
      }
    }
  }
  if (branch.find('/') != std::string::npos && branch.starts_with(headsPrefix)) branch.erase(0, headsPrefix.size());
  return branch;
}

Status resolveRelease(GitRepository& repository, const std::string& tag, ReleaseView& view) {
  auto hash = getHashForTag(repository, tag);
  if (!hash) return Fail(hash.error().Wrap("A git reference does not exit for tag: " + tag));

  const std::string& prefix = repository.Selected().TagPrefix;
  std::string_view versionText = tag;
  if (versionText.starts_with(prefix)) versionText.remove_prefix(prefix.size());
  Version version;
  if (!tag.empty()) {
    auto parsed = conventions::ParseTolerant(versionText);
    if (!parsed) return Fail(parsed.error());
    version = std::move(*parsed);
  }

  auto previous = getPreviousRelease(repository, version);
  if (!previous) {
    return Fail(previous.error().Wrap("A git reference does not exist for a release before version: " + tag));
  }

  if (auto status = collectCommits(repository, previous->Commit, *hash, view.Commits); !status) {
    return Fail(status.error().Wrap(fmt::format("No conventional commits exist between: {} and {}",
                                                git::OidText(previous->Commit), git::OidText(*hash))));
  }
  for (auto& bucket : view.Buckets) bucket.clear();
  for (const auto* node : view.Commits) {
    if (node->Kind != Bucket::None) view.Buckets[static_cast<size_t>(node->Kind)].push_back(node);
  }
  // Ordered by scope; commits of one scope keep their walk order. Most
  // buckets are in order already, and checking costs no buffer.
  auto scopeLess = [](const auto* a, const auto* b) { return a->Scope < b->Scope; };
  for (auto& bucket : view.Buckets) {
    if (!std::is_sorted(bucket.begin(), bucket.end(), scopeLess)) {
      std::stable_sort(bucket.begin(), bucket.end(), scopeLess);
    }
  }

  auto releaseCommit = repository.ReadCommit(*hash);
  if (!releaseCommit) {
    return Fail(releaseCommit.error().Wrap("Could not retrieve commit for hash: " + git::OidText(*hash)));
  }

  if (tag.empty()) {
    std::string branch = getBranch(repository);
    auto count = [&](Bucket bucket) { return static_cast<int64_t>(view.Buckets[static_cast<size_t>(bucket)].size()); };
    auto recommended = recommendVersion(repository.Conventions(), previous->Version, branch, count(Bucket::Breaking),
                                        count(Bucket::Features), static_cast<int64_t>(view.Commits.size()));
    if (!recommended) return Fail(recommended.error());
    version = std::move(*recommended);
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

Result<conventions::Release> getRelease(GitRepository& repository, const std::string& tag,
                                        const std::string& commitURL) {
  ReleaseView view;
  if (auto status = resolveRelease(repository, tag, view); !status) return Fail(status.error());
  conventions::Release release;
  release.Version = std::move(view.Version);
  release.PreviousVersion = std::move(view.PreviousVersion);
  release.Date = view.Date;
  release.CommitURL = commitURL;
  for (auto [bucket, commits] : {std::pair{Bucket::Breaking, &release.Breaking},
                                 {Bucket::Features, &release.Features},
                                 {Bucket::Fixes, &release.Fixes},
                                 {Bucket::Patches, &release.Patches}}) {
    const auto& nodes = view.Buckets[static_cast<size_t>(bucket)];
    commits->reserve(nodes.size());
    for (const auto* node : nodes) {
      auto record = repository.ReadRecord(*node);
      if (!record) return Fail(record.error());
      commits->push_back(std::move(*record));
    }
  }
  return release;
}

}  // namespace plix::release

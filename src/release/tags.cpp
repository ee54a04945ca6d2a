#include "release/tags.h"

#include <algorithm>

namespace plix::release {

using conventions::Version;

Status TagIndex::Load() {
  if (loaded_) return {};
  std::deque<TagEntry> tags;
  git_reference_iterator* handle = nullptr;
  if (int code = git_reference_iterator_new(&handle, reader_->Handle()); code < 0) return Fail(git::LastError(code));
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
    tag.Listing = tags.size();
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
    if (std::string_view(tag.Name).starts_with(prefix_)) {
      if (auto version = conventions::ParseTolerant(tag.Name.substr(prefix_.size()))) {
        tag.Version = std::move(*version);
      }
    }
    tags.push_back(std::move(tag));
  }

  tags_ = std::move(tags);
  for (size_t i = 0; i < tags_.size(); ++i) {
    byName_.push_back(i);
    if (!tags_[i].Version) continue;
    byVersion_.push_back(i);
    if (tags_[i].Version->Compare(Version{}) <= 0) atMostZero_.push_back(i);
  }
  std::stable_sort(byName_.begin(), byName_.end(),
                   [this](size_t a, size_t b) { return tags_[a].Name < tags_[b].Name; });
  std::stable_sort(byVersion_.begin(), byVersion_.end(),
                   [this](size_t a, size_t b) { return tags_[a].Version->LT(*tags_[b].Version); });
  loaded_ = true;
  return {};
}

TagEntry* TagIndex::Find(const std::string& name) {
  auto found = std::lower_bound(byName_.begin(), byName_.end(), name,
                                [this](size_t index, const std::string& bound) { return tags_[index].Name < bound; });
  return found == byName_.end() || tags_[*found].Name != name ? nullptr : &tags_[*found];
}

std::optional<git_oid> TagIndex::Commit(TagEntry& tag) {
  if (tag.Commit) return *tag.Commit;
  tag.Commit = tag.Target;
  // A commit already read is a lightweight tag's; otherwise the one read of
  // each object tells an annotated tag from a commit and, for a commit, fills
  // the cache. Tags of tags are followed down to what the last one names.
  constexpr int kMaxChain = 64;
  git_oid current = tag.Target;
  for (int depth = 0; depth < kMaxChain; ++depth) {
    if (commits_->Find(current) != nullptr) break;
    // An object that cannot be read (beyond a shallow history) is taken for a
    // commit: the walk reports it when it gets there.
    git::OdbObjectPtr object = reader_->TryRead(current);
    if (!object) break;
    std::string_view data(static_cast<const char*>(git_odb_object_data(object.get())),
                          git_odb_object_size(object.get()));
    git_object_t type = git_odb_object_type(object.get());
    if (type == GIT_OBJECT_COMMIT) {
      (void)commits_->Add(current, object.get());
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

TagEntry* TagIndex::Previous(const Version& version) {
  auto versionOf = [this](size_t index) -> const Version& { return *tags_[index].Version; };
  // Candidates are the tags below version, or all of them for the zero version.
  auto end = byVersion_.end();
  if (!version.Empty()) {
    end = std::lower_bound(byVersion_.begin(), end, version,
                           [&](size_t index, const Version& bound) { return versionOf(index).LT(bound); });
  }
  // Tags that do not end at a commit are no release; below them, the next greatest counts.
  while (end != byVersion_.begin()) {
    const Version& greatest = versionOf(*(end - 1));
    if (greatest.Empty()) break;
    // A scan keeps the first tag it meets of the greatest version: once that is
    // the best, only a greater one could replace it.
    auto first = std::lower_bound(byVersion_.begin(), end, greatest,
                                  [&](size_t index, const Version& bound) { return versionOf(index).LT(bound); });
    for (auto it = first; it != end; ++it) {
      if (Commit(tags_[*it])) return &tags_[*it];
    }
    end = first;
  }
  if (end == byVersion_.begin()) return nullptr;
  // All candidates are 0.0.0 or below it. A best of 0.0.0 counts as no best,
  // so any candidate after it takes its place: follow the scan itself.
  TagEntry* best = nullptr;
  Version bestVersion;
  for (size_t index : atMostZero_) {
    const Version& candidate = versionOf(index);
    if (!version.Empty() && !candidate.LT(version)) continue;
    if (!Commit(tags_[index])) continue;
    if (bestVersion.Empty() || candidate.GT(bestVersion)) {
      best = &tags_[index];
      bestVersion = candidate;
    }
  }
  return best;
}

}  // namespace plix::release

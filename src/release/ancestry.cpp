#include "release/ancestry.h"

#include <algorithm>

namespace plix::release {
namespace {

constexpr uint8_t kQueued = 1;

// Whether tag a is a lower version than tag b (either may be null, which is none).
bool lower(const TagEntry* a, const TagEntry* b) {
  return a != nullptr && (b == nullptr || a->Version->LT(*b->Version));
}

}  // namespace

void Ancestry::grow() {
  if (generation_.size() >= commits_->Size()) return;
  generation_.resize(commits_->Size(), 0);
  best_.resize(commits_->Size(), nullptr);
  lowest_.resize(commits_->Size(), nullptr);
  marks_.resize(commits_->Size(), 0);
}

bool Ancestry::better(const TagEntry* a, const TagEntry* b) const {
  if (a == nullptr) return false;
  if (b == nullptr) return true;
  int order = a->Version->Compare(*b->Version);
  return order > 0 || (order == 0 && a->Listing < b->Listing);
}

Status Ancestry::indexTags() {
  if (tagsIndexed_) return {};
  PLIX_CHECK(tags_->Load());
  // Any order: among equal versions the first listed wins by its place.
  for (TagEntry& tag : tags_->Tags()) {
    // As in the reading by versions, the zero version is no release.
    if (!tag.Version || tag.Version->Empty()) continue;
    auto commit = tags_->Commit(tag);
    if (!commit) continue;
    // A commit that cannot be read is no ancestor any walk reads.
    if (const CommitNode* node = commits_->Find(*commit)) tagsAt_.emplace_back(node->Index, &tag);
  }
  std::ranges::sort(tagsAt_, {}, &std::pair<uint32_t, TagEntry*>::first);
  tagsIndexed_ = true;
  return {};
}

std::span<const std::pair<uint32_t, TagEntry*>> Ancestry::tagsAt(const CommitNode& node) const {
  auto [first, last] = std::ranges::equal_range(tagsAt_, node.Index, {}, &std::pair<uint32_t, TagEntry*>::first);
  return {first, last};
}

Status Ancestry::prepare(const CommitNode& start) {
  PLIX_CHECK(indexTags());
  grow();
  if (generation_[start.Index] != 0) return {};
  // Depth first without recursion: histories are tens of thousands of commits deep.
  std::vector<const CommitNode*> stack{&start};
  while (!stack.empty()) {
    const CommitNode& node = *stack.back();
    if (generation_[node.Index] != 0) {
      stack.pop_back();
      continue;
    }
    bool waiting = false;
    for (unsigned i = 0; i < node.ParentCount; ++i) {
      PLIX_TRY(parent, commits_->Parent(node, i));
      grow();
      if (generation_[parent->Index] == 0) {
        stack.push_back(parent);
        waiting = true;
      }
    }
    if (waiting) continue;
    uint32_t generation = 1;
    TagEntry* best = nullptr;
    for (const auto& [index, tag] : tagsAt(node)) best = better(tag, best) ? tag : best;
    for (unsigned i = 0; i < node.ParentCount; ++i) {
      PLIX_TRY(parent, commits_->Parent(node, i));
      generation = std::max(generation, generation_[parent->Index] + 1);
      if (better(best_[parent->Index], best)) best = best_[parent->Index];
    }
    generation_[node.Index] = generation;
    best_[node.Index] = best;
    stack.pop_back();
  }
  return {};
}

Result<TagEntry*> Ancestry::Previous(const CommitNode& release, const conventions::Version& version) {
  PLIX_CHECK(prepare(release));
  if (version.Empty()) return best_[release.Index];
  // Below a given version: a part of the history whose greatest tag is below
  // it gives that tag; only parts with greater tags are searched further.
  TagEntry* best = nullptr;
  std::vector<uint32_t> touched{release.Index};
  std::vector<const CommitNode*> stack{&release};
  marks_[release.Index] = kQueued;
  while (!stack.empty()) {
    const CommitNode& node = *stack.back();
    stack.pop_back();
    TagEntry* greatest = best_[node.Index];
    if (greatest == nullptr) continue;
    if (greatest->Version->LT(version)) {
      if (better(greatest, best)) best = greatest;
      continue;
    }
    for (const auto& [index, tag] : tagsAt(node)) {
      if (tag->Version->LT(version) && better(tag, best)) best = tag;
    }
    for (unsigned i = 0; i < node.ParentCount; ++i) {
      PLIX_TRY(parent, commits_->Parent(node, i));
      if (marks_[parent->Index] != 0) continue;
      marks_[parent->Index] = kQueued;
      touched.push_back(parent->Index);
      stack.push_back(parent);
    }
  }
  for (uint32_t index : touched) marks_[index] = 0;
  return best;
}

Status Ancestry::Range(const git_oid& stop, const CommitNode& start, std::vector<const CommitNode*>& out) {
  out.clear();
  PLIX_CHECK(walk_.Push(start.Id, false));
  if (!git::OidIsZero(stop)) PLIX_CHECK(walk_.Push(stop, true));
  PLIX_CHECK(walk_.Run(range_));
  for (const CommitNode* node : range_) {
    if (node->ParentCount > 1) continue;
    PLIX_TRY(touches, commits_->Touches(*node));
    if (touches) out.push_back(node);
  }
  return {};
}

Status Ancestry::findLowest() {
  if (lowestFound_) return {};
  PLIX_CHECK(indexTags());
  for (const auto& [index, tag] : tagsAt_) PLIX_CHECK(prepare(commits_->At(index)));
  grow();
  // Children before parents: by generation, greatest first. A commit no tag
  // reaches has no generation yet, or keeps no tag.
  std::vector<uint32_t> order;
  for (uint32_t index = 0; index < generation_.size(); ++index) {
    if (generation_[index] != 0) order.push_back(index);
  }
  std::ranges::sort(order, std::ranges::greater{}, [this](uint32_t index) { return generation_[index]; });
  for (const auto& [index, tag] : tagsAt_) {
    if (lower(tag, lowest_[index])) lowest_[index] = tag;
  }
  for (uint32_t index : order) {
    TagEntry* tag = lowest_[index];
    if (tag == nullptr) continue;
    const CommitNode& node = commits_->At(index);
    for (unsigned i = 0; i < node.ParentCount; ++i) {
      PLIX_TRY(parent, commits_->Parent(node, i));
      if (lower(tag, lowest_[parent->Index])) lowest_[parent->Index] = tag;
    }
  }
  lowestFound_ = true;
  return {};
}

Status Ancestry::DropReleasedBelow(const conventions::Version& version, std::vector<const CommitNode*>& commits) {
  PLIX_CHECK(findLowest());
  grow();  // commits read since are on no tag's history
  std::erase_if(commits, [&](const CommitNode* node) {
    const TagEntry* lowest = lowest_[node->Index];
    return lowest != nullptr && (version.Empty() || lowest->Version->LT(version));
  });
  return {};
}

}  // namespace plix::release

#include "release/walk.h"

#include <limits>

namespace plix::release {

uint8_t& RangeWalk::marks(const CommitNode& node) {
  if (node.Index >= marks_.size()) marks_.resize(commits_->Size(), 0);
  return marks_[node.Index];
}

void RangeWalk::set(const CommitNode& node, uint8_t mark) {
  uint8_t& current = marks(node);
  if (current == 0) touched_.push_back(node.Index);
  current |= mark;
}

Result<const CommitNode*> RangeWalk::meet(Result<const CommitNode*> read) {
  if (!read) return read;
  const CommitNode& node = **read;
  set(node, kMet);
  if (!hiddenUnread_.empty()) {
    if (auto owed = hiddenUnread_.find(node.Id); owed != hiddenUnread_.end()) {
      set(node, kHidden);
      hiddenUnread_.erase(owed);
    }
  }
  return read;
}

Status RangeWalk::Push(const git_oid& id, bool hide) {
  auto node = meet(commits_->Read(id));
  if (!node) {
    // A walk that cannot start forgets what it was given.
    reset();
    return Fail(node.error());
  }
  if (has(**node, kHidden)) return {};
  (hide ? limited_ : pushed_) = true;
  if (hide) set(**node, kHidden);
  starts_.push_back(*node);
  return {};
}

Status RangeWalk::Run(std::vector<const CommitNode*>& out) {
  out.clear();
  // The marks go whatever the outcome, so that the next walk starts clean.
  struct Forget {
    RangeWalk* Walk;
    ~Forget() { Walk->reset(); }
  } forget{this};
  if (!pushed_) return {};
  // The starting commits in the reverse of the order they were given, as git takes them.
  for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
    const CommitNode& start = **it;
    if (has(start, kHidden)) hideParents(start);
    if (!has(start, kSeen)) {
      set(start, kSeen);
      append(start);
    }
  }
  if (!limited_) {
    // Nothing is hidden: each commit can be shown as it leaves the list.
    while (head_ != kNone) {
      const CommitNode& node = pop();
      PLIX_CHECK(addParents(node));
      out.push_back(&node);
    }
    return {};
  }
  int slop = kSlop;
  int64_t time = std::numeric_limits<int64_t>::max();
  while (head_ != kNone) {
    const CommitNode& node = pop();
    PLIX_CHECK(addParents(node));
    if (has(node, kHidden)) {
      hideParents(node);
      slop = stillInteresting(time, slop);
      if (slop == 0) break;
      continue;
    }
    time = node.Date.Seconds;
    shown_.push_back(&node);
  }
  // A commit shown early may have turned out hidden since.
  for (const CommitNode* node : shown_) {
    if (!has(*node, kHidden)) out.push_back(node);
  }
  return {};
}

// Puts the parents of a commit leaving the list in; a hidden commit's parents
// are hidden too and go in even when they were in before, so that the mark
// reaches their ancestors.
Status RangeWalk::addParents(const CommitNode& node) {
  if (has(node, kAdded)) return {};
  set(node, kAdded);
  bool hidden = has(node, kHidden);
  for (unsigned i = 0; i < node.ParentCount; ++i) {
    PLIX_TRY(parent, meet(commits_->Parent(node, i)));
    if (hidden) {
      set(*parent, kHidden);
      hideParents(*parent);
      set(*parent, kSeen);
      insertByDate(*parent);
      continue;
    }
    if (!has(*parent, kSeen)) {
      set(*parent, kSeen);
      insertByDate(*parent);
    }
  }
  return {};
}

// Hides every ancestor of a hidden commit that this walk met already, and the
// parents of those, as far as the marks are not there yet; a commit not read
// yet gets its mark when the walk reads it.
void RangeWalk::hideParents(const CommitNode& node) {
  auto parentOf = [&](const CommitNode& child, unsigned i) -> const CommitNode* {
    const git_oid& id = commits_->ParentId(child, i);
    const CommitNode* parent = commits_->Find(id);
    if (parent == nullptr) hiddenUnread_.insert(id);
    return parent;
  };
  stack_.clear();
  for (unsigned i = 0; i < node.ParentCount; ++i) {
    if (const CommitNode* parent = parentOf(node, i)) stack_.push_back(parent);
  }
  while (!stack_.empty()) {
    const CommitNode* next = stack_.back();
    stack_.pop_back();
    while (next != nullptr && !has(*next, kHidden)) {
      set(*next, kHidden);
      if (!has(*next, kMet) || next->ParentCount == 0) break;
      for (unsigned i = 1; i < next->ParentCount; ++i) {
        if (const CommitNode* parent = parentOf(*next, i)) stack_.push_back(parent);
      }
      next = parentOf(*next, 0);
    }
  }
}

// Whether the walk must go on after a hidden commit left the list: kSlop while
// a commit in it is to be shown or not older than the last commit shown, else
// one less than slop; 0 ends the walk.
int RangeWalk::stillInteresting(int64_t time, int slop) {
  if (head_ == kNone) return 0;
  if (time <= commits_->At(cells_[head_].Node).Date.Seconds) return kSlop;
  for (uint32_t cell = head_; cell != kNone; cell = cells_[cell].Next) {
    const CommitNode& node = commits_->At(cells_[cell].Node);
    if (!has(node, kHidden) || node.Date.Seconds > time) return kSlop;
  }
  return slop - 1;
}

uint32_t RangeWalk::newCell(uint32_t node, uint32_t next) {
  if (freeCells_ == kNone) {
    cells_.push_back({node, next});
    return static_cast<uint32_t>(cells_.size() - 1);
  }
  uint32_t cell = freeCells_;
  freeCells_ = cells_[cell].Next;
  cells_[cell] = {node, next};
  return cell;
}

void RangeWalk::append(const CommitNode& node) {
  uint32_t cell = newCell(node.Index, kNone);
  (tail_ == kNone ? head_ : cells_[tail_].Next) = cell;
  tail_ = cell;
}

// Before the first commit older than node, after those of its date.
void RangeWalk::insertByDate(const CommitNode& node) {
  int64_t time = node.Date.Seconds;
  uint32_t previous = kNone;
  uint32_t next = head_;
  while (next != kNone && commits_->At(cells_[next].Node).Date.Seconds >= time) {
    previous = next;
    next = cells_[next].Next;
  }
  uint32_t cell = newCell(node.Index, next);
  (previous == kNone ? head_ : cells_[previous].Next) = cell;
  if (next == kNone) tail_ = cell;
}

const CommitNode& RangeWalk::pop() {
  uint32_t cell = head_;
  head_ = cells_[cell].Next;
  if (head_ == kNone) tail_ = kNone;
  cells_[cell].Next = freeCells_;
  freeCells_ = cell;
  return commits_->At(cells_[cell].Node);
}

void RangeWalk::reset() {
  for (uint32_t index : touched_) marks_[index] = 0;
  touched_.clear();
  hiddenUnread_.clear();
  starts_.clear();
  shown_.clear();
  cells_.clear();
  head_ = tail_ = freeCells_ = kNone;
  pushed_ = limited_ = false;
}

}  // namespace plix::release

#include "release/commits.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "release/parser.h"

namespace plix::release {

TextArena::Block::Block(size_t size) : Size(size) {
  // Mapped with its pages at once: one call instead of a fault per page.
  void* memory = MapPopulated(size);
  if (memory == nullptr) throw std::bad_alloc();
  Data = static_cast<char*>(memory);
}

TextArena::Block::~Block() {
  if (Data != nullptr) munmap(Data, Size);
}

std::string_view TextArena::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    Block& block = blocks_.emplace_back(std::max(Block::kDefaultSize, text.size()));
    next_ = block.Data;
    left_ = block.Size;
  }
  char* copy = next_;
  std::memcpy(copy, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return {copy, text.size()};
}

const CommitNode* CommitCache::Find(const git_oid& oid) const {
  auto found = byId_.find(oid);
  return found == byId_.end() ? nullptr : &nodes_[found->second];
}

Result<const CommitNode*> CommitCache::Read(const git_oid& oid) {
  if (const CommitNode* found = Find(oid)) return found;
  PLIX_TRY(object, reader_->Read(oid));
  return Add(oid, object.get());
}

Result<const CommitNode*> CommitCache::Add(const git_oid& name, git_odb_object* object) {
  if (const CommitNode* found = Find(name)) return found;
  // A copy: name may be one of the parents that reading this commit moves.
  const git_oid oid = name;
  ++reads_;
  size_t parentsAt = parentIds_.size();
  CommitFields fields{.Parents = &parentIds_};
  if (auto status = ReadCommitFields(oid, object, fields); !status) {
    parentIds_.resize(parentsAt);
    return Fail(status.error());
  }
  parentNodes_.resize(parentIds_.size(), 0);
  CommitNode& node = nodes_.emplace_back();
  node.Id = oid;
  node.Tree = fields.Tree;
  node.Index = static_cast<uint32_t>(nodes_.size() - 1);
  node.ParentCount = fields.ParentCount;
  node.Parents = static_cast<uint32_t>(parentsAt);
  node.Date = git::ParseSignature(fields.Committer).When;
  byId_.emplace(oid, node.Index);
  // Only what a changelog entry shows is kept: whole messages of a long
  // history would take many times the memory of everything else.
  MessageSummary summary = summarizeMessage(fields.Message);
  node.Kind = bucketOf(conventions_, summary.Type, summary.Description, summary.Breaking);
  // A breaking change is always shown, whatever its type.
  node.Hidden = node.Kind != Bucket::Breaking && conventions_.IsHidden(summary.Type);
  if (node.Kind == Bucket::None || node.Hidden) return &node;
  node.Type = texts_.Keep(summary.Type);
  node.Scope = texts_.Keep(summary.Scope);
  node.Description = texts_.Keep(summary.Description);
  if (node.Kind == Bucket::Breaking) {
    footer_.clear();
    appendFooter(fields.Message, footer_);
    node.Footer = texts_.Keep(footer_);
  }
  return &node;
}

Result<const CommitNode*> CommitCache::Parent(const CommitNode& node, unsigned i) {
  uint32_t& known = parentNodes_[node.Parents + i];
  if (known != 0) return &nodes_[known - 1];
  PLIX_TRY(parent, Read(parentIds_[node.Parents + i]));
  parentNodes_[node.Parents + i] = parent->Index + 1;
  return parent;
}

Result<bool> CommitCache::Touches(const CommitNode& node) {
  if (paths_.empty()) return true;
  PLIX_TRY(mine, selectedEntries(node));
  if (node.ParentCount == 0) {
    return std::ranges::any_of(*mine, [](const git_oid& entry) { return !git::OidIsZero(entry); });
  }
  PLIX_TRY(parent, Parent(node, 0));
  PLIX_TRY(theirs, selectedEntries(*parent));
  // Equal object names mean equal contents: a folder whose name is unchanged changed nothing.
  for (size_t i = 0; i < mine->size(); ++i) {
    if (!git::OidEqual((*mine)[i], (*theirs)[i])) return true;
  }
  return false;
}

Result<const std::vector<git_oid>*> CommitCache::selectedEntries(const CommitNode& node) {
  if (auto found = selectedEntries_.find(node.Index); found != selectedEntries_.end()) return &found->second;
  std::vector<git_oid> entries;
  PLIX_CHECK(reader_->TreeEntries(node.Tree, paths_, entries));
  // Kept: a walk reads each commit's entries twice, as a child and as a parent.
  return &selectedEntries_.emplace(node.Index, std::move(entries)).first->second;
}

}  // namespace plix::release

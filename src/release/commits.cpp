/*
 * Turns commit objects into small nodes that walks look up by name, parent number or index. Add
 * does the work: it appends the node and its parents to growing lists, registers the name in a
 * hash index, then sorts the message into a changelog bucket and copies the texts to show into an
 * arena. Read and Parent load an object only when the index lacks its name. Nodes sit in a deque
 * that is only appended to, so pointers to them stay valid as the cache grows.
 */
#include "release/commits.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "base/platform.h"
#include "release/parser.h"

namespace plix::release {

TextArena::Block::Block(size_t size) : Size(size) {
  // Mapped with its pages at once: one call instead of a fault per page.
  void* memory = MapPopulated(size);
  if (memory == nullptr) throw std::bad_alloc();
  Data = static_cast<char*>(memory);
}

// A moved-from block has null Data, so only the block that holds the mapping last unmaps it.
TextArena::Block::~Block() {
  if (Data != nullptr) munmap(Data, Size);
}

// Packs the texts into one unbroken run, which lets a node manage with one pointer and four sizes.
// When all are empty it takes no room and returns nullptr.
const char* TextArena::Keep(std::initializer_list<std::string_view> texts) {
  size_t size = 0;
  for (std::string_view text : texts) size += text.size();
  if (size == 0) return nullptr;
  // A run never spans two blocks, so what is left of the current one is given up. Blocks grow from
  // 16 KiB to 32 KiB and on up to 256 KiB; a longer run gets a block of its own size.
  if (size > left_) {
    size_t blockSize = blocks_.empty() ? Block::kFirstSize : std::min(Block::kLargestSize, blocks_.back().Size * 2);
    Block& block = blocks_.emplace_back(std::max(blockSize, size));
    next_ = block.Data;
    left_ = block.Size;
  }
  char* start = next_;
  for (std::string_view text : texts) {
    if (text.empty()) continue;
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
  }
  left_ -= size;
  return start;
}

void CommitNode::KeepTexts(TextArena& arena, std::string_view type, std::string_view scope,
                           std::string_view description, std::string_view footer) {
  // The order here must match the offsets that the node's accessors add up: type, scope,
  // description, footer.
  texts_ = arena.Keep({type, scope, description, footer});
  typeSize_ = static_cast<uint32_t>(type.size());
  scopeSize_ = static_cast<uint32_t>(scope.size());
  descriptionSize_ = static_cast<uint32_t>(description.size());
  footerSize_ = static_cast<uint32_t>(footer.size());
}

// The mask works as a remainder because the slot count is a power of two: 1024, then doubled.
size_t CommitCache::IdIndex::slotOf(const git_oid& oid, size_t mask) { return git::OidHash{}(oid)&mask; }

const uint32_t* CommitCache::IdIndex::Find(const git_oid& oid, const std::deque<CommitNode>& nodes) const {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  // Linear probing: a taken slot sends the search to the next one, wrapping at the end. It stops
  // because Add leaves at least half of the slots empty.
  for (size_t slot = slotOf(oid, mask);; slot = (slot + 1) & mask) {
    uint32_t entry = slots_[slot];
    if (entry == 0) return nullptr;
    if (git::OidEqual(nodes[entry - 1].Id, oid)) return &slots_[slot];
  }
}

void CommitCache::IdIndex::Add(const CommitNode& node, const std::deque<CommitNode>& nodes) {
  // At most half full, so that a search meets an empty slot soon.
  if ((used_ + 1) * 2 > slots_.size()) {
    // The 513th commit makes 513 * 2 = 1026 exceed 1024, so the table grows to 2048. Every entry
    // is placed anew, since its slot depends on the mask; these nested calls find room enough and
    // do not grow the table again.
    std::vector<uint32_t> old = std::exchange(slots_, std::vector<uint32_t>(std::max<size_t>(1024, slots_.size() * 2)));
    used_ = 0;
    for (uint32_t entry : old) {
      if (entry != 0) Add(nodes[entry - 1], nodes);
    }
  }
  size_t mask = slots_.size() - 1;
  size_t slot = slotOf(node.Id, mask);
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = node.Index + 1;
  ++used_;
}

const CommitNode* CommitCache::Find(const git_oid& oid) const {
  const uint32_t* found = byId_.Find(oid, nodes_);
  return found == nullptr ? nullptr : &nodes_[*found - 1];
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
  readParents_.clear();
  CommitFields fields{.Parents = &readParents_};
  // Failing here leaves the lists as they were, so positions in them still match commit indexes.
  PLIX_CHECK(ReadCommitFields(oid, object, fields));
  CommitNode& node = nodes_.emplace_back();
  node.Id = oid;
  node.Index = static_cast<uint32_t>(nodes_.size() - 1);
  node.ParentCount = fields.ParentCount;
  node.Parents = static_cast<uint32_t>(parentIds_.size());
  node.Date = git::ParseSignature(fields.Committer).When;
  parentIds_.insert(parentIds_.end(), readParents_.begin(), readParents_.end());
  // Grows in step with parentIds_; the zeros mark the new parents as not yet looked up.
  parentNodes_.resize(parentIds_.size(), 0);
  if (!paths_.empty()) trees_.push_back(fields.Tree);
  byId_.Add(node, nodes_);
  if (!sortKinds_) {
    if (observer_) observer_(node, fields.Message);
    return &node;
  }
  // Only what a changelog entry shows is kept: whole messages of a long
  // history would take many times the memory of everything else.
  MessageSummary summary = summarizeMessage(fields.Message);
  const RevertReading& revert = summary.Revert;
  node.RevertLayers = revert.Layers;
  // A commit "feat: x" and a revert of it hash the same text, so their subjects are equal.
  node.Subject = std::hash<std::string_view>{}(revert.Layers > 0 ? revert.Change : summary.Header);
  if (!revert.Hash.empty()) {
    git_oid reverted{};
    // A name that does not parse is passed over; the commit can still be matched by Subject.
    if (git_oid_fromstrn(&reverted, revert.Hash.data(), revert.Hash.size()) == 0) {
      revertedIds_.emplace_back(node.Index, reverted);
    }
  }
  // A revert that is itself breaking goes on to the ordinary sorting below, under its own type and
  // description.
  if (revert.Layers > 0 && !summary.Breaking) {
    keepRevert(node, revert);
    return &node;
  }
  node.Kind = bucketOf(conventions_, summary.Type, summary.Description, summary.Breaking);
  // A breaking change is always shown, whatever its type.
  node.Hidden = node.Kind != Bucket::Breaking && conventions_.IsHidden(summary.Type);
  if (observer_) observer_(node, fields.Message);
  // Commits that no changelog lists keep no texts, so their accessors return empty views.
  if (node.Kind == Bucket::None || node.Hidden) return &node;
  footer_.clear();
  if (node.Kind == Bucket::Breaking) appendFooter(fields.Message, footer_);
  node.KeepTexts(texts_, summary.Type, summary.Scope, summary.Description, footer_);
  return &node;
}

// Decides by the parity of the layers: an odd count takes the change back, an even count restores
// it. With two layers over "feat: x" the node is sorted as that feature; with one it goes under
// Reverts and keeps the reverted header as its footer.
void CommitCache::keepRevert(CommitNode& node, const RevertReading& revert) {
  const HeaderParts& change = revert.ChangeParts;
  std::string_view type = revert.ChangeMatches ? change.Type : std::string_view();
  std::string_view scope = change.Scope.empty() ? std::string_view(conventions_.DefaultScope) : change.Scope;
  if (!revert.ChangeMatches) scope = {};
  if (revert.Layers % 2 == 0) {
    // Reverted twice: the change is made again, and listed as what it is.
    if (!revert.ChangeMatches) return;
    node.Kind = bucketOf(conventions_, type, change.Description, !change.Breaking.empty());
    node.Hidden = node.Kind != Bucket::Breaking && conventions_.IsHidden(type);
    if (node.Kind == Bucket::None || node.Hidden) return;
    node.KeepTexts(texts_, type, scope, change.Description, {});
    return;
  }
  // A revert of a change that was never shown, or of a release commit, shows
  // what it reverts all the same: the release takes something back.
  node.Kind = Bucket::Reverts;
  // Hiding either the revert type or the type of the reverted change hides the entry.
  node.Hidden = conventions_.IsHidden(kRevertType) || (revert.ChangeMatches && conventions_.IsHidden(type));
  if (node.Hidden) return;
  node.KeepTexts(texts_, type, scope, revert.ChangeMatches ? change.Description : std::string_view(), revert.Change);
}

const git_oid* CommitCache::RevertedId(const CommitNode& node) const {
  // Binary search works because Add appends these pairs while indexes rise. Commits without a
  // recorded name have no pair, hence the check for an exact match.
  auto found = std::ranges::lower_bound(revertedIds_, node.Index, {}, &std::pair<uint32_t, git_oid>::first);
  return found != revertedIds_.end() && found->first == node.Index ? &found->second : nullptr;
}

// Remembers the parent's index after the first call, so later calls skip the hash lookup. The
// caller must keep i below ParentCount, which is not checked here.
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
  // A merge is compared with its first parent alone, so it counts as touching the folders when it
  // brings changes in from the side branch.
  PLIX_TRY(parent, Parent(node, 0));
  PLIX_TRY(theirs, selectedEntries(*parent));
  // Equal object names mean equal contents: a folder whose name is unchanged changed nothing.
  for (size_t i = 0; i < mine->size(); ++i) {
    if (!git::OidEqual((*mine)[i], (*theirs)[i])) return true;
  }
  return false;
}

Result<const std::vector<git_oid>*> CommitCache::selectedEntries(const CommitNode& node) {
  // The pointer returned stays good while further entries are added, as an unordered_map does not
  // move its elements. Touches relies on this when it holds two results at once.
  if (auto found = selectedEntries_.find(node.Index); found != selectedEntries_.end()) return &found->second;
  std::vector<git_oid> entries;
  PLIX_CHECK(reader_->TreeEntries(trees_[node.Index], paths_, entries));
  // Kept: a walk reads each commit's entries twice, as a child and as a parent.
  return &selectedEntries_.emplace(node.Index, std::move(entries)).first->second;
}

}  // namespace plix::release

#pragma once

#include <git2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "conventions/commit.h"
#include "release/reader.h"
#include "release/recommend.h"

/// The commit cache: every commit a run reads, summarised to what a
/// changelog shows, with the texts in an arena.
namespace plix::release {

class TextArena;
struct RevertReading;

/// A commit as walks and changelog entries need it, read once per run and
/// kept small: a long history holds tens of thousands.
/// Entries keep their text; the whole message is read again only for a record.
struct CommitNode {
  git_oid Id{};
  uint32_t Index = 0;  // in the order the cache read the commits
  uint32_t ParentCount = 0;
  uint32_t Parents = 0;    // where its parents start in the cache's list of parents
  conventions::Time Date;  // the committer's
  Bucket Kind = Bucket::None;
  bool Hidden = false;  // left out of changelogs by its type
  /// How many reverts its header stacks on the header it reverts (see
  /// RevertReading): 0 for a commit that reverts nothing.
  uint32_t RevertLayers = 0;
  /// Its header, or the header at the bottom of its reverts, hashed: a
  /// revert without the reverted commit's name finds it by header.
  uint64_t Subject = 0;

  // Set for commits that go into a changelog; kept one after another in an arena.
  std::string_view Type() const { return {texts_, typeSize_}; }
  std::string_view Scope() const { return {texts_ + typeSize_, scopeSize_}; }
  std::string_view Description() const { return {texts_ + typeSize_ + scopeSize_, descriptionSize_}; }
  /// Of breaking changes: the footer. Of reverts: the reverted header.
  std::string_view Footer() const { return {texts_ + typeSize_ + scopeSize_ + descriptionSize_, footerSize_}; }
  std::string_view RevertedHeader() const { return Footer(); }
  void KeepTexts(TextArena& arena, std::string_view type, std::string_view scope, std::string_view description,
                 std::string_view footer);

 private:
  const char* texts_ = nullptr;
  uint32_t typeSize_ = 0;
  uint32_t scopeSize_ = 0;
  uint32_t descriptionSize_ = 0;
  uint32_t footerSize_ = 0;
};

/// Lasting copies of short texts in large blocks: keeping libgit2's own
/// buffers instead would scatter them over the heap between its working
/// buffers, which then keep taking fresh pages.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  TextArena(TextArena&&) noexcept = default;
  TextArena& operator=(TextArena&&) noexcept = default;

  /// Keeps the texts one after another; the start of the first.
  const char* Keep(std::initializer_list<std::string_view> texts);

 private:
  struct Block {
    // Blocks double from a small first one: most runs keep a few commits'
    // texts, long histories tens of megabytes.
    static constexpr size_t kFirstSize = 16 << 10;
    static constexpr size_t kLargestSize = 256 << 10;
    explicit Block(size_t size);
    Block(Block&& other) noexcept : Data(std::exchange(other.Data, nullptr)), Size(other.Size) {}
    Block& operator=(Block&& other) noexcept {
      std::swap(Data, other.Data);
      std::swap(Size, other.Size);
      return *this;
    }
    Block(const Block&) = delete;
    ~Block();
    char* Data = nullptr;
    size_t Size = 0;
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

/// Reads each commit object at most once per run, whatever order the walks
/// ask for them in, and keeps only its summary.
class CommitCache {
 public:
  CommitCache(const ObjectReader& reader, std::vector<std::string> paths, conventions::CommitConventions conventions)
      : reader_(&reader), paths_(std::move(paths)), conventions_(std::move(conventions)) {}

  /// The commit, read on first use.
  Result<const CommitNode*> Read(const git_oid& oid);
  /// The commit when it was read already, else nullptr.
  const CommitNode* Find(const git_oid& oid) const;
  /// Summarises a commit object read by someone else (a tag's target).
  Result<const CommitNode*> Add(const git_oid& oid, git_odb_object* object);
  /// The commit's parent number i (0 is the first), read on first use.
  Result<const CommitNode*> Parent(const CommitNode& node, unsigned i);
  const git_oid& ParentId(const CommitNode& node, unsigned i) const { return parentIds_[node.Parents + i]; }
  /// Whether the commit changes something under the selected folders (always,
  /// without any): its first parent's entries differ, or it is a root with any.
  Result<bool> Touches(const CommitNode& node);
  /// The commit a revert names as the one it reverts, or nullptr.
  const git_oid* RevertedId(const CommitNode& node) const;
  /// How many commit objects were read from the repository so far.
  size_t Reads() const { return reads_; }
  size_t Size() const { return nodes_.size(); }
  /// Sees the message of each commit as the cache reads it, once: a check of
  /// messages needs nothing of them later, so the cache keeps nothing more.
  using MessageObserver = std::function<void(const CommitNode&, std::string_view message)>;
  void ObserveMessages(MessageObserver observer) { observer_ = std::move(observer); }
  /// Whether commits are sorted into changelog kinds as they are read (the
  /// default); a run that writes no changelog saves that work.
  void SortKinds(bool sort) { sortKinds_ = sort; }
  const CommitNode& At(uint32_t index) const { return nodes_[index]; }

 private:
  Result<const std::vector<git_oid>*> selectedEntries(const CommitNode& node);
  /// Sorts a revert and keeps what its changelog entry shows.
  void keepRevert(CommitNode& node, const RevertReading& revert);

  const ObjectReader* reader_;
  std::vector<std::string> paths_;
  conventions::CommitConventions conventions_;
  /// Finds a commit's index by its name: open addressing over the indexes,
  /// a tenth of the room of a node-based map.
  class IdIndex {
   public:
    const uint32_t* Find(const git_oid& oid, const std::deque<CommitNode>& nodes) const;
    void Add(const CommitNode& node, const std::deque<CommitNode>& nodes);

   private:
    static size_t slotOf(const git_oid& oid, size_t mask);
    std::vector<uint32_t> slots_;  // index + 1; 0 for an empty slot
    size_t used_ = 0;
  };

  std::deque<CommitNode> nodes_;  // grows without moving what it holds
  IdIndex byId_;
  std::deque<git_oid> trees_;         // by commit index, kept only when folders are selected
  std::deque<git_oid> parentIds_;     // grows without copying what it holds
  std::deque<uint32_t> parentNodes_;  // index + 1 of each parent, 0 until it is read
  std::vector<git_oid> readParents_;  // room for one commit's parents
  std::unordered_map<uint32_t, std::vector<git_oid>> selectedEntries_;
  std::vector<std::pair<uint32_t, git_oid>> revertedIds_;  // by commit index, ascending
  TextArena texts_;
  std::string footer_;  // room to build a footer in before it is kept
  MessageObserver observer_;
  bool sortKinds_ = true;
  size_t reads_ = 0;
};

}  // namespace plix::release

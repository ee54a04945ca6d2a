#pragma once

#include <git2.h>

#include <cstdint>
#include <deque>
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

/// A commit as walks and changelog entries need it, read once per run.
/// Entries keep their text; the whole message is read again only for a record.
struct CommitNode {
  git_oid Id{};
  git_oid Tree{};
  conventions::Time Date;  // the committer's
  uint32_t Index = 0;      // in the order the cache read the commits
  uint32_t ParentCount = 0;
  uint32_t Parents = 0;  // where its parents start in the cache's list of parents
  Bucket Kind = Bucket::None;
  bool Hidden = false;  // left out of changelogs by its type
  // Set for commits that go into a changelog; the views point into the cache's arena.
  std::string_view Type;
  std::string_view Scope;
  std::string_view Description;
  std::string_view Footer;  // of breaking changes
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

  std::string_view Keep(std::string_view text);

 private:
  struct Block {
    static constexpr size_t kDefaultSize = 256 << 10;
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
  /// How many commit objects were read from the repository so far.
  size_t Reads() const { return reads_; }
  size_t Size() const { return nodes_.size(); }
  const CommitNode& At(uint32_t index) const { return nodes_[index]; }

 private:
  Result<const std::vector<git_oid>*> selectedEntries(const CommitNode& node);

  const ObjectReader* reader_;
  std::vector<std::string> paths_;
  conventions::CommitConventions conventions_;
  std::deque<CommitNode> nodes_;  // grows without moving what it holds
  std::unordered_map<git_oid, uint32_t, git::OidHash, git::OidEq> byId_;
  std::vector<git_oid> parentIds_;
  std::vector<uint32_t> parentNodes_;  // index + 1 of each parent, 0 until it is read
  std::unordered_map<uint32_t, std::vector<git_oid>> selectedEntries_;
  TextArena texts_;
  std::string footer_;  // room to build a footer in before it is kept
  size_t reads_ = 0;
};

}  // namespace plix::release

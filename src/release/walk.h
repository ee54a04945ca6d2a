#pragma once

#include <git2.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "release/commits.h"
#include "release/git.h"

/// git log's walk of a range over the commit cache: the commits that the
/// shown starting commits reach and no hidden one does ("A..B", "^A B"),
/// in the order git log lists them. It serves every reading of a range, so
/// that the commits checked and the commits a release reads are one set.
namespace plix::release {

class RangeWalk {
 public:
  explicit RangeWalk(CommitCache& commits) : commits_(&commits) {}

  /// Adds a commit the walk starts from, or (hide) one whose ancestors it
  /// leaves out; a commit hidden once stays hidden.
  Status Push(const git_oid& id, bool hide);

  /// The commits of the range, newest first as git log lists them, into out;
  /// then forgets the starting commits. Each commit is read once, through the
  /// cache, however many walks a run makes.
  Status Run(std::vector<const CommitNode*>& out);

 private:
  // A commit's marks for one walk, by its index in the cache.
  static constexpr uint8_t kSeen = 1;    // in the list, or has been
  static constexpr uint8_t kAdded = 2;   // its parents were put in the list
  static constexpr uint8_t kHidden = 4;  // reachable from a hidden commit
  static constexpr uint8_t kMet = 8;     // read or found by this walk
  static constexpr uint32_t kNone = UINT32_MAX;
  // How many hidden commits the walk takes after the last one that could
  // still reach a commit to be shown (git's "slop").
  static constexpr int kSlop = 5;

  // An entry of the list of commits to take, newest first: linked, as commits
  // join it near its head in a history without merges and leave it at the head.
  struct Cell {
    uint32_t Node;
    uint32_t Next;
  };

  uint8_t& marks(const CommitNode& node);
  bool has(const CommitNode& node, uint8_t mark) { return (marks(node) & mark) != 0; }
  void set(const CommitNode& node, uint8_t mark);
  /// The commit as the walk meets it, with a hidden mark it was owed before it was read.
  Result<const CommitNode*> meet(Result<const CommitNode*> read);
  Status addParents(const CommitNode& node);
  void hideParents(const CommitNode& node);
  int stillInteresting(int64_t time, int slop);
  void append(const CommitNode& node);
  void insertByDate(const CommitNode& node);
  uint32_t newCell(uint32_t node, uint32_t next);
  const CommitNode& pop();
  void reset();

  CommitCache* commits_;
  std::vector<uint8_t> marks_;     // by commit index
  std::vector<uint32_t> touched_;  // indexes with marks, cleared by reset
  // Hidden commits not read yet: they are marked once the walk reads them.
  std::unordered_set<git_oid, git::OidHash, git::OidEq> hiddenUnread_;
  std::vector<const CommitNode*> starts_;
  std::vector<const CommitNode*> stack_;
  std::vector<const CommitNode*> shown_;
  std::vector<Cell> cells_;
  uint32_t head_ = kNone;
  uint32_t tail_ = kNone;
  uint32_t freeCells_ = kNone;
  bool pushed_ = false;
  bool limited_ = false;
};

}  // namespace plix::release

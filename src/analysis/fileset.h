#pragma once

// The files an analyzer looks at, and positions within them that findings point to.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plix::analysis {

/// A position handed out by a FileSet; 0 is no position.
using Pos = int64_t;
inline constexpr Pos NoPos = 0;

/// A resolved position. Entries carry no line information, so every entry
/// is one line long: the line is 1 and the column is offset + 1.
struct Position {
  std::string Filename;
  int64_t Offset = 0;
  int64_t Line = 0;  // 0 when the position is invalid
  int64_t Column = 0;

  bool IsValid() const { return Line > 0; }
  /// "name:line:column" ("line:column" without a name), or "-" when invalid.
  std::string String() const;
};

/// One entry of a FileSet: it owns the positions base..base+size.
class File {
 public:
  File(std::string name, Pos base, int64_t size) : name_(std::move(name)), base_(base), size_(size) {}
  const std::string& Name() const { return name_; }
  Pos Base() const { return base_; }
  int64_t Size() const { return size_; }
  /// The position of offset, for an offset from 0 to Size(); NoPos otherwise.
  Pos Position(int64_t offset) const;

 private:
  std::string name_;
  Pos base_;
  int64_t size_;
};

/// An ordered table of file entries that hands out positions. Used by one
/// task at a time.
class FileSet {
 public:
  /// The next free base; 1 for a new set.
  Pos Base() const { return base_; }
  /// Adds an entry; a base of -1 (or one below the next free base) takes the
  /// next free base. Entry references stay valid as long as the set.
  File& AddFile(std::string name, Pos base, int64_t size);
  /// Visits the entries in the order added until visit returns false.
  void Iterate(const std::function<bool(const File&)>& visit) const;
  /// The entry that covers pos, or nullptr.
  const File* FileOf(Pos pos) const;
  /// Resolves pos; an invalid Position when no entry covers it.
  analysis::Position Position(Pos pos) const;

 private:
  Pos base_ = 1;
  std::vector<std::unique_ptr<File>> files_;
};

}  // namespace plix::analysis

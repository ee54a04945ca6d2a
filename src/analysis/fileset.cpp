/*
 * Gives each file entry its own range of integer positions and turns a position back into a name,
 * line and column. AddFile keeps the ranges ascending and disjoint, which the binary search in
 * FileOf depends on. Position builds on FileOf, and a position that no entry covers stays invalid
 * and prints as "-".
 */
#include "analysis/fileset.h"

#include <algorithm>

namespace plix::analysis {

std::string Position::String() const {
  if (!IsValid()) return "-";
  std::string text = Filename;
  if (!text.empty()) text += ':';
  text += std::to_string(Line);
  if (Column != 0) text += ':' + std::to_string(Column);
  return text;
}

Pos File::Position(int64_t offset) const {
  // The offset equal to the size is accepted, so even an empty entry has one position.
  if (offset < 0 || offset > size_) return NoPos;
  return base_ + offset;
}

File& FileSet::AddFile(std::string name, Pos base, int64_t size) {
  if (base < base_) base = base_;
  size = std::max<int64_t>(size, 0);
  files_.push_back(std::make_unique<File>(std::move(name), base, size));
  base_ = base + size + 1;
  return *files_.back();
}

void FileSet::Iterate(const std::function<bool(const File&)>& visit) const {
  for (const auto& file : files_) {
    if (!visit(*file)) return;
  }
}

const File* FileSet::FileOf(Pos pos) const {
  if (pos <= NoPos) return nullptr;
  // Bases grow with every entry, so the candidate is the last entry whose
  // base is not above pos.
  auto after = std::upper_bound(files_.begin(), files_.end(), pos,
                                [](Pos value, const std::unique_ptr<File>& file) { return value < file->Base(); });
  if (after == files_.begin()) return nullptr;
  const File& file = **(after - 1);
  // The candidate can still end before pos, in a gap between entries or past the last one.
  return pos <= file.Base() + file.Size() ? &file : nullptr;
}

Position FileSet::Position(Pos pos) const {
  analysis::Position position;
  if (const File* file = FileOf(pos)) {
    position.Filename = file->Name();
    position.Offset = pos - file->Base();
    position.Line = 1;
    position.Column = position.Offset + 1;
  }
  return position;
}

}  // namespace plix::analysis

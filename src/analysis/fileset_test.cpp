/*
 * Checks how a FileSet numbers its entries and resolves positions back to text, including the
 * cases that resolve to nothing: zero, negative values, gaps and positions past the last entry. It
 * also covers unnamed entries and stopping an iteration early.
 */
#include "analysis/fileset.h"

#include <gtest/gtest.h>

namespace plix::analysis {
namespace {

TEST(FileSetTest, HandsOutPositionsInOrder) {
  FileSet set;
  EXPECT_EQ(set.Base(), 1);
  File& a = set.AddFile("a.go", -1, 10);
  EXPECT_EQ(a.Base(), 1);
  EXPECT_EQ(set.Base(), 12);  // base + size + 1
  File& empty = set.AddFile("LICENSE", set.Base(), 0);
  EXPECT_EQ(empty.Base(), 12);
  EXPECT_EQ(set.Base(), 13);  // an empty entry still owns one position

  EXPECT_EQ(a.Position(0), 1);
  EXPECT_EQ(a.Position(10), 11);
  EXPECT_EQ(a.Position(11), NoPos);
  EXPECT_EQ(empty.Position(0), 12);

  EXPECT_EQ(set.Position(1).String(), "a.go:1:1");
  EXPECT_EQ(set.Position(11).String(), "a.go:1:11");
  EXPECT_EQ(set.Position(12).String(), "LICENSE:1:1");
  EXPECT_EQ(set.Position(12).Offset, 0);
  EXPECT_EQ(set.Position(NoPos).String(), "-");
  // 13 is the next free base, so no entry owns it yet.
  EXPECT_EQ(set.Position(13).String(), "-");
  EXPECT_EQ(set.Position(-4).String(), "-");
}

TEST(FileSetTest, EmptyNameLeavesOutFirstColon) {
  FileSet set;
  set.AddFile("", -1, 3);
  // The entry starts at base 1, so position 3 is offset 2, which is column 3.
  EXPECT_EQ(set.Position(3).String(), "1:3");
}

TEST(FileSetTest, IterateStopsWhenAsked) {
  FileSet set;
  for (const char* name : {"a", "b", "c"}) set.AddFile(name, -1, 1);
  std::vector<std::string> seen;
  set.Iterate([&](const File& file) {
    seen.push_back(file.Name());
    return file.Name() != "b";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(FileSetTest, BaseAboveNextFreeLeavesAGap) {
  FileSet set;
  set.AddFile("a", -1, 0);
  set.AddFile("b", 10, 2);
  // "a" owns only position 1 and "b" owns 10 to 12, so 5 falls between them.
  EXPECT_EQ(set.Position(5).String(), "-");
  EXPECT_EQ(set.Position(12).String(), "b:1:3");
  EXPECT_EQ(set.Base(), 13);
}

}  // namespace
}  // namespace plix::analysis

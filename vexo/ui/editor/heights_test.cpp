/*
 * Checks heights and its wrapRows against positions worked out by hand, with rows 20 units high so
 * that each expected number can be recomputed. Each test starts from make() and then changes
 * wraps, folds or blocks before asking for tops and lines.
 */
#include "vexo/ui/editor/heights.h"

#include <gtest/gtest.h>

namespace vexo::editor {
namespace {

// The count goes in twice because heights and wrapRows each keep their own.
heights make(int64_t lines, bool wrap) {
  heights h;
  h.lh = 20;
  h.setLines(lines);
  h.wraps.reset(lines, wrap);
  return h;
}

TEST(Heights, PlainLinesAreEvenlySpaced) {
  heights h = make(100, false);
  EXPECT_EQ(h.top(7), 140);
  EXPECT_EQ(h.lineAt(139.9), 6);
  EXPECT_EQ(h.lineAt(-50), 0);
  EXPECT_EQ(h.lineAt(1e9), 99);
  EXPECT_EQ(h.total(), 2000);
  heights one = make(1, false);
  EXPECT_EQ(one.lineAt(-1), 0);
  EXPECT_EQ(one.lineAt(500), 0);
}

TEST(Heights, WrapRowsMoveTheLinesBelow) {
  heights h = make(50, true);
  EXPECT_EQ(h.top(10), 200);  // unmeasured lines count one row
  h.wraps.set(3, 4);
  EXPECT_EQ(h.top(3), 60);
  EXPECT_EQ(h.top(4), 140);
  EXPECT_EQ(h.lineAt(139), 3);
  // A count of 0 is stored as one row and still makes the line measured.
  h.wraps.set(5, 0);
  EXPECT_EQ(h.wraps.rows(5), 1);
  EXPECT_EQ(h.wraps.known, 2);

  // Splicing 2 lines into 5 at line 10: the lines around keep their counts.
  h.wraps.set(9, 2);
  h.wraps.set(11, 3);
  h.wraps.set(16, 2);
  h.wraps.splice(10, 2, 5);
  EXPECT_EQ(h.wraps.known, 4);
  EXPECT_EQ(h.wraps.rows(9), 2);
  for (int64_t l = 10; l < 15; l++) EXPECT_FALSE(h.wraps.measured(l)) << l;
  EXPECT_EQ(h.wraps.rows(19), 2);
}

TEST(Heights, RowCountsPastSixteenBitsStayExact) {
  heights h = make(3, true);
  h.wraps.set(0, 70'000);
  // 65,535 rows is the smallest count that goes to the side list: 65,534 extra rows equals kWide.
  h.wraps.set(1, 65'535);
  EXPECT_EQ(h.wraps.rows(0), 70'000);
  EXPECT_EQ(h.top(1), 20.0 * 70'000);
  EXPECT_EQ(h.top(2), 20.0 * (70'000 + 65'535));
  EXPECT_EQ(h.lineAt(20.0 * 70'000 - 1), 0);
  EXPECT_EQ(h.lineAt(20.0 * 70'000), 1);
  // A splice before the long line moves its count with it.
  h.wraps.splice(0, 0, 2);
  // splice changes only the wraps; with n still 3, top(4) would be clamped to top(3).
  h.setLines(5);
  EXPECT_EQ(h.wraps.rows(2), 70'000);
  EXPECT_EQ(h.top(4), 20.0 * (2 + 70'000 + 65'535));
  h.wraps.set(2, 3);
  EXPECT_EQ(h.top(4), 20.0 * (2 + 3 + 65'535));
  EXPECT_TRUE(h.wraps.wide.size() == 1 && h.wraps.wide[0].first == 3);
}

TEST(Heights, FoldsHideTheirLinesButTheFirst) {
  heights h = make(40, false);
  h.setHidden({{11, 20}});
  EXPECT_TRUE(h.isHidden(11));
  EXPECT_FALSE(h.isHidden(10));
  EXPECT_FALSE(h.isHidden(21));
  EXPECT_EQ(h.top(11), h.top(15));
  EXPECT_EQ(h.top(11), h.top(21));
  EXPECT_EQ(h.top(11), h.top(10) + 20);
  for (double y = h.top(10); y < h.top(21); y += 3) EXPECT_EQ(h.lineAt(y), 10) << y;
  EXPECT_EQ(h.lineAt(h.top(21)), 21);
}

TEST(Heights, BlocksSitAboveOrBelowTheirLine) {
  heights h = make(20, false);
  std::vector<block> below{{.line = 5, .below = true, .height = 30}};
  h.setBlocks(below);
  EXPECT_EQ(h.top(5), 100);
  EXPECT_EQ(h.top(6), 150);
  lineGeometry g = h.geometry(5);
  EXPECT_EQ(g.textTop, 100);
  EXPECT_EQ(g.bottom, 150);

  // A second vector, as setBlocks would take the same address and length for the old list.
  std::vector<block> above{{.line = 5, .below = false, .height = 30}};
  h.setBlocks(above);
  EXPECT_EQ(h.top(5), 100);
  EXPECT_EQ(h.geometry(5).textTop, 130);
  EXPECT_EQ(h.top(6), 150);

  // On a folded line only sticky blocks count.
  std::vector<block> folded{{.line = 12, .height = 30}, {.line = 13, .height = 7, .sticky = true}};
  h.setBlocks(folded);
  h.setHidden({{11, 14}});
  EXPECT_TRUE(h.blocksOf(12).first.empty());
  EXPECT_EQ(h.blocksOf(13).first.size(), 1u);
  EXPECT_EQ(h.top(15), 11 * 20 + 7);
}

TEST(Heights, TheSameBlockListIsNotSortedAgain) {
  heights h = make(20, false);
  std::vector<block> list{{.line = 3, .height = 10}};
  h.setBlocks(list);
  // Clears dirty, so that the checks below show what setBlocks does to it.
  h.update();
  h.setBlocks(list);
  EXPECT_FALSE(h.dirty);
  std::vector<block> equal = list;
  h.setBlocks(equal);  // another object with equal blocks
  EXPECT_FALSE(h.dirty);
}

}  // namespace
}  // namespace vexo::editor

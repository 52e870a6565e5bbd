// The row heights of a virtualised list: the heights measured so far, kept sparsely in blocks
// of 64 rows with prefix sums over the blocks, and the mean of them as the estimate for every
// row never measured. The top of any row and the row at any offset cost a binary search over
// the blocks plus at most 64 steps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vexo::ui::detail {

// The heights of the 64 rows 64k to 64k+63. Bit j of known: row 64k+j is measured; sum adds
// the known heights and count counts them (kept, so that rebuilding the prefix sums reads two
// numbers a block).
struct heightBlock {
  float h[64] = {};
  uint64_t known = 0;
  double sum = 0;
  int count = 0;
};

struct listHeights {
  int n = 0;                       // the row count covered
  std::vector<int> ids;            // the existing blocks, ascending
  // Parallel to ids; pointers, so that a block inserted in the middle moves 8 bytes a block.
  std::vector<std::unique_ptr<heightBlock>> blocks;
  double def = 32;                 // assumed while no row is measured
  std::vector<double> psum;        // known heights of blocks [0, k), one longer than blocks
  std::vector<int64_t> pcount;     // known rows of blocks [0, k)
  bool dirty = false;

  // Rebuilds the prefix sums when they are stale.
  void index();
  // The mean of the known heights; def while none is known.
  double estimate();
  // The stored height of a known row, the estimate for any other.
  double height(int row);
  // The sum of height(j) + gap over the rows j < row, row clamped to [0, n].
  double top(int row, double gap);
  // The row whose band [top, next top) holds y; 0 for an empty table, the last row below the
  // end, the lower row exactly on a boundary.
  int rowAt(double y, double gap);
  // Stores a measured height; rows outside [0, n) are ignored.
  void set(int row, float height);
  // Covers count rows, forgetting the heights of rows at and beyond it.
  void resize(int count);
  // Moves every known height by d rows; those leaving [0, n) are dropped.
  void shift(int d);
  // Forgets every height (the row width changed); the count stays.
  void clear();

 private:
  // The position of block b in ids, or -1.
  int find(int b) const;
  static void resum(heightBlock& blk);
};

}  // namespace vexo::ui::detail

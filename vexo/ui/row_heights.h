// The row heights of a virtualised list: the heights measured so far, kept sparsely in blocks
// of 64 rows, and the mean of them as the estimate for every row never measured. Sums over the
// blocks are kept in a tree by block number, so the top of any row and the row at any offset
// cost O(log n) plus at most 64 steps inside one block, whatever was measured before.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vexo::ui::detail {

// The heights of the 64 rows 64k to 64k+63. Bit j of known: row 64k+j is measured; sum adds
// the known heights and count counts them.
inline constexpr int heightBlockRows = 64;
struct heightBlock {
  float h[heightBlockRows] = {};
  uint64_t known = 0;
  double sum = 0;
  int count = 0;
  bool stale = false;  // changed since sum and count were last taken into the totals
};

// Known heights and known rows of blocks by block number: a Fenwick tree whose nodes live in
// pages made on first use, so that a long list measured in a few places stays small.
class blockSums {
 public:
  // Empties the tree and sizes it for blocks [0, blocks).
  void reset(int blocks);
  int capacity() const { return cap_; }
  void add(int block, double sum, int64_t count);
  // The sums of blocks [0, block).
  std::pair<double, int64_t> before(int block) const;
  // The largest b in [0, limit] for which fits(sum, count, b) holds of blocks [0, b), when
  // fits only ever turns from true to false as b grows.
  template <typename F>
  int last(int limit, F fits) const;

 private:
  struct entry {
    double sum = 0;
    int64_t count = 0;
  };
  static constexpr int pageBits = 10;
  const entry* at(int i) const;
  entry& make(int i);
  int cap_ = 0;  // a power of two; Fenwick indices run 1..cap_
  std::vector<std::unique_ptr<entry[]>> pages_;
};

template <typename F>
int blockSums::last(int limit, F fits) const {
  int pos = 0;
  double s = 0;
  int64_t c = 0;
  for (int step = cap_; step > 0; step >>= 1) {
    int next = pos + step;
    if (next > limit) continue;
    const entry* e = at(next);
    double ns = s + (e ? e->sum : 0);
    int64_t nc = c + (e ? e->count : 0);
    if (fits(ns, nc, next)) {
      pos = next;
      s = ns;
      c = nc;
    }
  }
  return pos;
}

struct listHeights {
  int n = 0;          // the row count covered
  double def = 32;    // assumed while no row is measured
  // The blocks that exist, in the order made, the block number of each, and where each block
  // number's block is (0 for none, else its place in blocks plus one): a jump finds its block
  // without hashing.
  std::vector<heightBlock> blocks;
  std::vector<int> blockOf;
  std::vector<uint32_t> slots;
  blockSums sums;
  double total = 0;     // all known heights
  int64_t known = 0;    // all known rows
  bool dirty = false;   // a height changed since the last index
  // The blocks whose heights changed since their sums went into the totals and the tree: a
  // layout measures many rows of one block and sums the block once, at the next question.
  std::vector<int> stale;

  // Marks the table seen; the sums are always up to date.
  void index() { dirty = false; }
  // The mean of the known heights; def while none is known.
  double estimate() {
    settle();
    return known == 0 ? def : total / double(known);
  }
  // The stored height of a known row, the estimate for any other. Inline: a layout asks it
  // of every row in view several times.
  double height(int row) {
    if (row >= 0 && row < n) {
      if (const heightBlock* blk = block(row / heightBlockRows)) {
        int j = row % heightBlockRows;
        if (blk->known >> j & 1) return blk->h[j];
      }
    }
    return estimate();
  }
  // The sum of height(j) + gap over the rows j < row, row clamped to [0, n].
  double top(int row, double gap);
  // The row whose band [top, next top) holds y; 0 for an empty table, the last row below the
  // end, the lower row exactly on a boundary.
  int rowAt(double y, double gap);
  // Stores a measured height; rows outside [0, n) are ignored. Inline for a height already
  // stored, as a layout mostly measures rows it measured before.
  void set(int row, float height) {
    if (row >= 0 && row < n) {
      const heightBlock* blk = block(row / heightBlockRows);
      if (blk && (blk->known >> (row % heightBlockRows) & 1) &&
          blk->h[row % heightBlockRows] == height) {
        return;
      }
    }
    store(row, height);
  }
  // Covers count rows, forgetting the heights of rows at and beyond it.
  void resize(int count);
  // Moves every known height by d rows; those leaving [0, n) are dropped.
  void shift(int d);
  // Forgets every height (the row width changed); the count stays.
  void clear();

 private:
  const heightBlock* block(int b) const {
    uint32_t k = size_t(b) < slots.size() ? slots[size_t(b)] : 0;
    return k == 0 ? nullptr : &blocks[k - 1];
  }
  // The block, made on first use; a block already made is found inline.
  heightBlock& makeBlock(int b) {
    if (size_t(b) < slots.size() && slots[size_t(b)] != 0) return blocks[slots[size_t(b)] - 1];
    return addBlock(b);
  }
  heightBlock& addBlock(int b);
  void store(int row, float height);
  // Keeps the blocks whose number passes keep, in their order.
  template <typename F>
  void keepBlocks(F keep);
  // Puts a block's changed sum and count into the totals and the tree.
  void account(int b, heightBlock& blk);
  // Accounts for the stale blocks.
  void settle() {
    if (!stale.empty()) settleBlocks();
  }
  void settleBlocks();
  // Sizes the tree for the row count and fills it from the blocks.
  void rebuild();
  static void resum(heightBlock& blk);
};

}  // namespace vexo::ui::detail

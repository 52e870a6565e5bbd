// The row heights of a virtualised list: the heights measured so far, kept sparsely in blocks
// of 64 rows, and the mean of them as the estimate for every row never measured. Sums over the
// blocks are kept by block number (blockSums), so the top of any row and the row at any offset
// cost O(log n) plus at most 64 steps inside one block, whatever was measured before.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vexo::ui::detail {

// The heights of the 64 rows 64k to 64k+63. Bit j of known: row 64k+j is measured; sum adds
// the known heights and count counts them. The mask and the sums fill the first line, the
// heights the next four: a top inside the block reads the first and one other.
inline constexpr int heightBlockRows = 64;
struct alignas(64) heightBlock {
  uint64_t known = 0;
  // The known heights of rows [0, 16), [0, 32) and [0, 48) as of the last sum: a top inside the
  // block adds at most 15 rows to one of them, read with the mask from the block's first line.
  double below[3] = {};
  double sum = 0;
  int count = 0;
  bool stale = false;  // changed since sum and count were last taken into the totals
  // Read only where known has the row's bit: a group's blocks are made without clearing them.
  alignas(64) float h[heightBlockRows];
};

// Blocks are grouped by 64, for their storage and their sums.
inline constexpr int heightGroupBits = 6;
inline constexpr int heightGroupBlocks = 1 << heightGroupBits;

// Known heights and known rows of blocks by block number, in two levels: each group of 64
// blocks keeps running sums over its blocks in a page made on first use, and a Fenwick tree
// over the groups adds whole groups. A jump to a far row then reads one line of a page and a
// tree that stays small; a tree over every block reads a far line a level, lines that the
// frame's own work has pushed out of the caches since the last jump.
class blockSums {
 public:
  int capacity() const { return cap_; }
  void add(int block, double sum, int64_t count);
  // Empties the sums for blocks [0, blocks) and fills them with what each(put) puts, put
  // taking (block, sum, count): the running sums and the tree made once, not an add a block.
  template <typename F>
  void fill(int blocks, F each);
  // The sums of blocks [0, block).
  std::pair<double, int64_t> before(int block) const;
  // Asks for the lines before(block) reads, without waiting for them.
  void prefetch(int block) const;
  // The largest b in [0, limit] for which fits(sum, count, b) holds of blocks [0, b), when
  // fits only ever turns from true to false as b grows.
  template <typename F>
  int last(int limit, F fits) const;

 private:
  // The count is held as a double, exact to 2^53 rows, so that adding to an entry is one
  // two-lane add: with an integer count the compiler mixed two entries' halves in one load,
  // which waited for the stores just made to them.
  struct entry {
    double sum = 0;
    double count = 0;
  };
  static constexpr int groupBits = heightGroupBits;
  static constexpr int groupBlocks = heightGroupBlocks;
  // Empties the sums and sizes them for blocks [0, blocks).
  void reset(int blocks);
  // run[j]: blocks 0 to j of the group.
  struct page {
    entry run[groupBlocks];
  };
  page& make(int group);
  const page* pageOf(int group) const {
    return size_t(group) < pages_.size() ? pages_[size_t(group)].get() : nullptr;
  }
  int cap_ = 0;   // blocks covered
  int tcap_ = 0;  // a power of two; the tree's indices run 1..tcap_, one a group
  std::vector<entry> tree_;
  std::vector<std::unique_ptr<page>> pages_;
};

template <typename F>
void blockSums::fill(int blocks, F each) {
  reset(blocks);
  each([&](int b, double sum, int64_t count) {
    entry& e = make(b >> groupBits).run[b & (groupBlocks - 1)];
    e.sum += sum;
    e.count += double(count);
  });
  for (size_t g = 0; g < pages_.size(); ++g) {
    page* p = pages_[g].get();
    if (p == nullptr) continue;
    for (int j = 1; j < groupBlocks; ++j) {
      p->run[j].sum += p->run[j - 1].sum;
      p->run[j].count += p->run[j - 1].count;
    }
    tree_[g + 1] = p->run[groupBlocks - 1];
  }
  for (int i = 1; i <= tcap_; ++i) {
    if (int up = i + (i & -i); up <= tcap_) {
      tree_[size_t(up)].sum += tree_[size_t(i)].sum;
      tree_[size_t(up)].count += tree_[size_t(i)].count;
    }
  }
}

template <typename F>
int blockSums::last(int limit, F fits) const {
  // The last group boundary that fits, by the tree.
  int g = 0;
  double s = 0;
  int64_t c = 0;
  for (int step = tcap_; step > 0; step >>= 1) {
    int next = g + step;
    if (int64_t(next) << groupBits > limit) continue;
    const entry& e = tree_[size_t(next)];
    double ns = s + e.sum;
    int64_t nc = c + int64_t(e.count);
    if (fits(ns, nc, next << groupBits)) {
      g = next;
      s = ns;
      c = nc;
    }
  }
  // Then the blocks of that group, whose running sums rise with the block.
  int first = g << groupBits;
  const page* p = pageOf(g);
  int lo = 0, hi = std::min(groupBlocks - 1, limit - first);
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    const entry* e = p ? &p->run[mid - 1] : nullptr;
    if (fits(s + (e ? e->sum : 0), c + (e ? int64_t(e->count) : 0), first + mid)) lo = mid;
    else hi = mid - 1;
  }
  return first + lo;
}

struct listHeights {
  int n = 0;          // the row count covered
  double def = 32;    // assumed while no row is measured
  // The blocks by group of 64 (20 KiB), a group made on first use with all its blocks: a
  // block's address follows from its number and its group's entry in this short list (4 KiB
  // for a million rows), so a jump asks for the block without first waiting for a far slot.
  struct blockGroup {
    std::unique_ptr<heightBlock[]> blocks;
    int size = 0;
  };
  std::vector<blockGroup> groups;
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
    if (row < 0 || row >= n) return;
    int b = row / heightBlockRows, j = row % heightBlockRows;
    heightBlock* blk = block(b);
    if (blk && (blk->known >> j & 1) && blk->h[j] == height) return;
    store(blk ? *blk : addBlock(b), b, j, height);
  }
  // Asks for the lines that questions about rows [from, to] read (at most maxPrefetch rows
  // from from), without waiting for them: a jump to a far row then waits for them together,
  // not one after another.
  void prefetch(int from, int to) const;
  static constexpr int maxPrefetch = 256;
  // Covers count rows, forgetting the heights of rows at and beyond it.
  void resize(int count);
  // Moves every known height by d rows; those leaving [0, n) are dropped.
  void shift(int d);
  // Forgets every height (the row width changed); the count stays.
  void clear();

 private:
  // The block; null when its group is not made, which holds no height, as a block of a made
  // group holds none until one is stored.
  const heightBlock* block(int b) const {
    size_t g = size_t(b) >> heightGroupBits, j = size_t(b) & (heightGroupBlocks - 1);
    return g < groups.size() && j < size_t(groups[g].size) ? &groups[g].blocks[j] : nullptr;
  }
  heightBlock* block(int b) { return const_cast<heightBlock*>(std::as_const(*this).block(b)); }
  // The block, its group made on first use; a block already made is found inline.
  heightBlock& makeBlock(int b) {
    if (heightBlock* blk = block(b)) return *blk;
    return addBlock(b);
  }
  heightBlock& addBlock(int b);
  // Stores the height of row j of block b, which is blk.
  void store(heightBlock& blk, int b, int j, float height);
  // Calls each(block number, block) for every block of every group made.
  template <typename F>
  void eachBlock(F each);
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

#include "vexo/ui/row_heights.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace vexo::ui::detail {

namespace {
constexpr int blockRows = heightBlockRows;
int blocksFor(int rows) { return int((int64_t(rows) + blockRows - 1) / blockRows); }
// A function that only prefetches has no effect the compiler sees: it finds it pure and drops
// every call to it. An empty volatile asm is an effect it keeps.
inline void keepPrefetches() { asm volatile(""); }
}  // namespace

// ---- blockSums ----------------------------------------------------------------------------

void blockSums::reset(int blocks) {
  cap_ = std::max(blocks, 1);
  int groups = (cap_ + groupBlocks - 1) >> groupBits;
  tcap_ = int(std::bit_ceil(unsigned(groups)));
  tree_.assign(size_t(tcap_) + 1, entry{});
  pages_.clear();
  pages_.resize(size_t(groups));
}

blockSums::page& blockSums::make(int group) {
  auto& p = pages_[size_t(group)];
  if (!p) p = std::make_unique<page>();
  return *p;
}

void blockSums::add(int block, double sum, int64_t count) {
  int g = block >> groupBits;
  page& p = make(g);
  const double n = double(count);
  for (int j = block & (groupBlocks - 1); j < groupBlocks; ++j) {
    p.run[j].sum += sum;
    p.run[j].count += n;
  }
  for (int i = g + 1; i <= tcap_; i += i & -i) {
    tree_[size_t(i)].sum += sum;
    tree_[size_t(i)].count += n;
  }
}

std::pair<double, int64_t> blockSums::before(int block) const {
  block = std::clamp(block, 0, cap_);
  int g = block >> groupBits, j = block & (groupBlocks - 1);
  double s = 0, c = 0;
  for (int i = std::min(g, tcap_); i > 0; i -= i & -i) {
    s += tree_[size_t(i)].sum;
    c += tree_[size_t(i)].count;
  }
  if (const page* p = j > 0 ? pageOf(g) : nullptr) {
    s += p->run[j - 1].sum;
    c += p->run[j - 1].count;
  }
  return {s, int64_t(c)};
}

void blockSums::prefetch(int block) const {
  block = std::clamp(block, 0, cap_);
  int g = block >> groupBits, j = block & (groupBlocks - 1);
  for (int i = std::min(g, tcap_); i > 0; i -= i & -i) __builtin_prefetch(&tree_[size_t(i)]);
  if (const page* p = j > 0 ? pageOf(g) : nullptr) __builtin_prefetch(&p->run[j - 1]);
  keepPrefetches();
}

// ---- listHeights --------------------------------------------------------------------------

void listHeights::resum(heightBlock& blk) {
  double s = 0;
  for (int q = 0; q < 4; ++q) {
    for (uint64_t m = blk.known & (uint64_t(0xFFFF) << (16 * q)); m != 0; m &= m - 1) {
      s += blk.h[std::countr_zero(m)];
    }
    if (q < 3) blk.below[q] = s;
  }
  blk.sum = s;
  blk.count = std::popcount(blk.known);
}

heightBlock& listHeights::addBlock(int b) {
  size_t g = size_t(b) >> heightGroupBits;
  if (g >= groups.size()) groups.resize(g + 1);
  blockGroup& k = groups[g];
  // Sized to the rows the table covers; one made while the table was shorter grows here when
  // a block past its end is first stored in.
  int size = std::min(heightGroupBlocks, blocksFor(n) - int(g) * heightGroupBlocks);
  if (k.size < size) {
    // A jump to a far row makes a group: its first lines are set, not its 20 KiB cleared.
    auto blocks = std::make_unique_for_overwrite<heightBlock[]>(size_t(size));
    if (k.size > 0) std::memcpy(blocks.get(), k.blocks.get(), size_t(k.size) * sizeof(heightBlock));
    k.blocks = std::move(blocks);
    k.size = size;
  }
  return k.blocks[size_t(b) & (heightGroupBlocks - 1)];
}

template <typename F>
void listHeights::eachBlock(F each) {
  for (size_t g = 0; g < groups.size(); ++g) {
    for (int j = 0; j < groups[g].size; ++j) {
      each(int(g) * heightGroupBlocks + j, groups[g].blocks[size_t(j)]);
    }
  }
}

void listHeights::account(int b, heightBlock& blk) {
  double was = blk.sum;
  int wasCount = blk.count;
  resum(blk);
  total += blk.sum - was;
  known += blk.count - wasCount;
  if (blk.sum != was || blk.count != wasCount) sums.add(b, blk.sum - was, blk.count - wasCount);
  dirty = true;
}

void listHeights::rebuild() {
  total = 0;
  known = 0;
  sums.fill(blocksFor(n), [&](auto put) {
    eachBlock([&](int b, const heightBlock& blk) {
      if (blk.count == 0) return;
      put(b, blk.sum, blk.count);
      total += blk.sum;
      known += blk.count;
    });
  });
  dirty = true;
}

double listHeights::top(int row, double gap) {
  row = std::clamp(row, 0, n);
  double est = estimate();
  int b = row / blockRows;
  auto [s, c] = sums.capacity() > 0 ? sums.before(b) : std::pair<double, int64_t>{0, 0};
  // Whole blocks before b: their known heights, and the estimate for the rest.
  double y = s + double(int64_t(b) * blockRows - c) * est;
  int j = row % blockRows;
  if (const heightBlock* blk = j > 0 ? block(b) : nullptr) {
    // The block's sum of the quarters above, estimate() having settled it, then the rows of
    // row's own quarter: the known ones, and the estimate for the rest of the rows above.
    int from = j & ~15;
    uint64_t above = (uint64_t(1) << j) - 1;
    if (from > 0) y += blk->below[from / 16 - 1];
    for (uint64_t m = blk->known & above & ~((uint64_t(1) << from) - 1); m != 0; m &= m - 1) {
      y += double(blk->h[std::countr_zero(m)]);
    }
    y += double(j - std::popcount(blk->known & above)) * est;
  } else {
    y += double(j) * est;
  }
  return y + double(row) * gap;
}

int listHeights::rowAt(double y, double gap) {
  if (n <= 0) return 0;
  double est = estimate();
  int lastBlock = (n - 1) / blockRows;
  // The last block whose first row starts at or above y.
  int b = 0;
  if (sums.capacity() > 0) {
    b = sums.last(lastBlock, [&](double s, int64_t c, int k) {
      int64_t rows = int64_t(k) * blockRows;
      return s + double(rows - c) * est + double(rows) * gap <= y;
    });
  }
  // The tree adds in another order than top: settle a boundary by top itself.
  while (b > 0 && top(b * blockRows, gap) > y) --b;
  while (b < lastBlock && top((b + 1) * blockRows, gap) <= y) ++b;
  int r = b * blockRows;
  int last = std::min(r + blockRows - 1, n - 1);
  double t = top(r, gap);
  const heightBlock* blk = block(b);
  while (r < last) {
    int j = r % blockRows;
    double h = blk && (blk->known >> j & 1) ? double(blk->h[j]) : est;
    double next = t + h + gap;
    if (next > y) break;
    t = next;
    ++r;
  }
  return r;
}

void listHeights::prefetch(int from, int to) const {
  from = std::max(from, 0);
  to = std::min({to, n - 1, from + maxPrefetch - 1});
  if (from > to) return;
  int b0 = from / blockRows, b1 = to / blockRows;
  // For each block, its sums, its first line with the mask and the block's own sums, and the
  // lines of the heights in the range.
  for (int b = b0; b <= b1; ++b) {
    sums.prefetch(b);
    const heightBlock* blk = block(b);
    if (blk == nullptr) continue;
    __builtin_prefetch(blk);
    const float* first = &blk->h[b == b0 ? from % blockRows : 0];
    const float* last = &blk->h[b == b1 ? to % blockRows : blockRows - 1];
    for (const float* p = first; p < last; p += 16) __builtin_prefetch(p);
    __builtin_prefetch(last);
  }
  keepPrefetches();
}

void listHeights::store(heightBlock& blk, int b, int j, float height) {
  blk.h[j] = height;
  blk.known |= uint64_t(1) << j;
  dirty = true;
  if (!blk.stale) {
    blk.stale = true;
    stale.push_back(b);
  }
}

void listHeights::settleBlocks() {
  for (int b : stale) {
    heightBlock& blk = *block(b);
    blk.stale = false;
    account(b, blk);
  }
  stale.clear();
}

void listHeights::resize(int count) {
  settle();
  count = std::max(count, 0);
  int keep = blocksFor(count);  // blocks starting below count
  size_t keepGroups = size_t(keep + heightGroupBlocks - 1) >> heightGroupBits;
  groups.resize(std::min(groups.size(), keepGroups));
  if (!groups.empty()) {
    // The last group's blocks from the first at or beyond count are forgotten, and so are the
    // rows at or beyond it in the block that holds it.
    blockGroup& k = groups.back();
    int first = int(groups.size() - 1) * heightGroupBlocks;
    for (int j = std::max(0, keep - first); j < k.size; ++j) k.blocks[size_t(j)] = heightBlock{};
    if (count % blockRows != 0) {
      if (heightBlock* blk = block(count / blockRows)) {
        blk->known &= (uint64_t(1) << (count % blockRows)) - 1;
        resum(*blk);
      }
    }
  }
  n = count;
  rebuild();
}

void listHeights::shift(int d) {
  if (d == 0) return;
  settle();
  std::vector<std::pair<int, float>> moved;
  eachBlock([&](int b, const heightBlock& blk) {
    for (uint64_t m = blk.known; m != 0; m &= m - 1) {
      int j = std::countr_zero(m);
      int64_t to = int64_t(b) * blockRows + j + d;
      if (to >= 0 && to < n) moved.emplace_back(int(to), blk.h[j]);
    }
  });
  groups.clear();
  for (auto [row, h] : moved) {
    heightBlock& blk = makeBlock(row / blockRows);
    blk.h[row % blockRows] = h;
    blk.known |= uint64_t(1) << (row % blockRows);
  }
  eachBlock([](int, heightBlock& blk) {
    if (blk.known != 0) resum(blk);
  });
  rebuild();
}

void listHeights::clear() {
  settle();
  groups.clear();
  rebuild();
}

}  // namespace vexo::ui::detail

/*
 * Works out where a row starts and which row lies at an offset, counting each unmeasured row as
 * the mean of the measured ones. The vectors ids and blocks run in parallel, with ids ascending
 * for the binary searches, so they must change together. Changes to the heights mark the prefix
 * sums dirty, and estimate has index rebuild them before top or rowAt relies on them. One new
 * measurement can therefore move rows far below it.
 */
#include "vexo/ui/row_heights.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vexo::ui::detail {

namespace {
// Must not exceed 64, as a block marks its known rows in one 64-bit mask.
constexpr int blockRows = 64;
}  // namespace

int listHeights::find(int b) const {
  auto it = std::lower_bound(ids.begin(), ids.end(), b);
  return it != ids.end() && *it == b ? int(it - ids.begin()) : -1;
}

void listHeights::resum(heightBlock& blk) {
  double s = 0;
  for (uint64_t m = blk.known; m != 0; m &= m - 1) s += blk.h[std::countr_zero(m)];
  blk.sum = s;
  blk.count = std::popcount(blk.known);
}

void listHeights::index() {
  // The size test catches the first call, when the sums are still empty; the extra leading entry
  // lets back() work with no blocks.
  if (!dirty && psum.size() == blocks.size() + 1) return;
  psum.assign(blocks.size() + 1, 0);
  pcount.assign(blocks.size() + 1, 0);
  for (size_t k = 0; k < blocks.size(); ++k) {
    psum[k + 1] = psum[k] + blocks[k]->sum;
    pcount[k + 1] = pcount[k] + blocks[k]->count;
  }
  dirty = false;
}

double listHeights::estimate() {
  index();
  return pcount.back() == 0 ? def : psum.back() / double(pcount.back());
}

double listHeights::height(int row) {
  if (row >= 0 && row < n) {
    int k = find(row / blockRows);
    int j = row % blockRows;
    if (k >= 0 && (blocks[size_t(k)]->known >> j & 1)) return blocks[size_t(k)]->h[j];
  }
  return estimate();
}

// With rows 0 and 1 measured at 100 together, the estimate is 50. Row 130 then starts at 100 + 126
// * 50 for two whole blocks, plus 2 * 50, which is 6500 before gaps.
double listHeights::top(int row, double gap) {
  row = std::clamp(row, 0, n);
  double est = estimate();
  int b = row / blockRows;
  size_t k = size_t(std::lower_bound(ids.begin(), ids.end(), b) - ids.begin());
  // Whole blocks before b: their known heights, and the estimate for the rest.
  double y = psum[k] + double(int64_t(b) * blockRows - pcount[k]) * est;
  int j = row % blockRows;
  if (k < ids.size() && ids[k] == b) {
    const heightBlock& blk = *blocks[k];
    for (int i = 0; i < j; ++i) y += (blk.known >> i & 1) ? double(blk.h[i]) : est;
  } else {
    y += double(j) * est;
  }
  return y + double(row) * gap;
}

int listHeights::rowAt(double y, double gap) {
  if (n <= 0) return 0;
  int lo = 0, hi = (n - 1) / blockRows;
  while (lo < hi) {  // the last block whose first row starts at or above y
    int mid = lo + (hi - lo + 1) / 2;
    if (top(mid * blockRows, gap) <= y) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  int r = lo * blockRows;
  int last = std::min(r + blockRows - 1, n - 1);
  double t = top(r, gap);
  while (r < last) {
    double next = t + height(r) + gap;
    // A y equal to next belongs to the row that starts there.
    if (next > y) break;
    t = next;
    ++r;
  }
  return r;
}

void listHeights::set(int row, float height) {
  if (row < 0 || row >= n) return;
  int b = row / blockRows, j = row % blockRows;
  auto it = std::lower_bound(ids.begin(), ids.end(), b);
  size_t k = size_t(it - ids.begin());
  if (it == ids.end() || *it != b) {
    // Inserting invalidates it, so the position was saved in k first.
    ids.insert(it, b);
    blocks.insert(blocks.begin() + std::ptrdiff_t(k), std::make_unique<heightBlock>());
    dirty = true;
  }
  heightBlock& blk = *blocks[k];
  if ((blk.known >> j & 1) && blk.h[j] == height) return;
  blk.h[j] = height;
  blk.known |= uint64_t(1) << j;
  resum(blk);
  dirty = true;
}

void listHeights::resize(int count) {
  count = std::max(count, 0);
  int keep = (count + blockRows - 1) / blockRows;  // blocks starting below count
  size_t k = size_t(std::lower_bound(ids.begin(), ids.end(), keep) - ids.begin());
  ids.resize(k);
  blocks.resize(k);
  if (count % blockRows != 0 && !ids.empty() && ids.back() == count / blockRows) {
    heightBlock& blk = *blocks.back();
    // For a count of 130 the mask is binary 11, keeping rows 128 and 129.
    blk.known &= (uint64_t(1) << (count % blockRows)) - 1;
    resum(blk);
  }
  n = count;
  dirty = true;
}

void listHeights::shift(int d) {
  if (d == 0) return;
  // Collected first, because moving in place could overwrite heights not yet read.
  std::vector<std::pair<int, float>> moved;
  for (size_t k = 0; k < blocks.size(); ++k) {
    for (uint64_t m = blocks[k]->known; m != 0; m &= m - 1) {
      int j = std::countr_zero(m);
      int64_t to = int64_t(ids[k]) * blockRows + j + d;
      if (to >= 0 && to < n) moved.emplace_back(int(to), blocks[k]->h[j]);
    }
  }
  clear();
  for (auto [row, h] : moved) set(row, h);
}

void listHeights::clear() {
  ids.clear();
  blocks.clear();
  dirty = true;
}

}  // namespace vexo::ui::detail

/*
 * Finds the boxes at a point or touching a rectangle through a uniform grid, so a query looks at
 * nearby cells instead of the whole list. Build copies the boxes and lays out the grid; At and In
 * answer for that copy, so moved boxes need a new Build. Boxes unfit for the grid go to a separate
 * list that both queries return untested, which makes those results candidates and not proven
 * hits. Results are positions in the span given to Build, falling from At and rising from In.
 */
#include "internal/editor/index.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace plenith::editor {

namespace {

// A box wider than this many cells either way is cheaper to test on every query.
constexpr int64_t kMaxSpan = 16;

// NaN or infinity would spoil the grid's bounds, and a negative size would turn a cell range
// round.
bool finiteBox(const Box& b) {
  return std::isfinite(b.X) && std::isfinite(b.Y) && std::isfinite(b.W) && std::isfinite(b.H) &&
         b.W >= 0 && b.H >= 0;
}

}  // namespace

void BoxIndex::Build(std::span<const Box> boxes, const std::vector<bool>& apart) {
  boxes_.assign(boxes.begin(), boxes.end());
  apart_.clear();
  items_.clear();
  start_.clear();
  cols_ = rows_ = 0;
  std::vector<bool> gridded(boxes.size(), false);
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, area = 0;
  size_t n = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    if ((i < apart.size() && apart[i]) || !finiteBox(b)) continue;
    gridded[i] = true;
    minX = std::min(minX, b.X);
    minY = std::min(minY, b.Y);
    maxX = std::max(maxX, b.Right());
    maxY = std::max(maxY, b.Bottom());
    area += std::max(b.W, 1.0) * std::max(b.H, 1.0);
    ++n;
  }
  if (n > 0) {
    // About one box per cell, cells no smaller than a typical box.
    double span = std::max(maxX - minX, 1.0) * std::max(maxY - minY, 1.0);
    // 100 boxes spread over 1000 x 1000 give cells of 100; if their mean area is 40000, the cells
    // grow to 200.
    cell_ = std::max({std::sqrt(span / double(n)), std::sqrt(area / double(n)), 1.0});
    x0_ = minX;
    y0_ = minY;
    cols_ = std::min<int64_t>(int64_t((maxX - minX) / cell_) + 1, 4096);
    rows_ = std::min<int64_t>(int64_t((maxY - minY) / cell_) + 1, 4096);
    // The cap of 4096 can leave the grid short of the far edge, so cells are widened to cover it,
    // with a little extra against rounding.
    cell_ = std::max(cell_, std::max((maxX - minX) / double(cols_), (maxY - minY) / double(rows_)) * 1.000001);
  }
  // Counts per cell become start offsets, then a second pass fills the items. The extra slot lets
  // the last cell read its end at start_[k + 1].
  std::vector<uint32_t> count(size_t(cols_ * rows_) + 1, 0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (!gridded[i]) continue;
    const cellRange g = cellsOf(boxes[i]);
    if (g.c1 - g.c0 >= kMaxSpan || g.r1 - g.r0 >= kMaxSpan) {
      // Clearing the flag before counting makes the fill pass skip this box as well; both passes
      // must agree or items would overrun their cell.
      gridded[i] = false;
      continue;
    }
    for (int64_t r = g.r0; r <= g.r1; ++r) {
      for (int64_t c = g.c0; c <= g.c1; ++c) ++count[size_t(r * cols_ + c)];
    }
  }
  start_.assign(count.size(), 0);
  // Counts 2, 0, 3, 0 give starts 0, 2, 2, 5.
  for (size_t c = 1; c < count.size(); ++c) start_[c] = start_[c - 1] + count[c - 1];
  items_.resize(start_.empty() ? 0 : start_.back());
  std::vector<uint32_t> fill(start_.begin(), start_.end());
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (!gridded[i]) {
      apart_.push_back(uint32_t(i));
      continue;
    }
    const cellRange g = cellsOf(boxes[i]);
    for (int64_t r = g.r0; r <= g.r1; ++r) {
      for (int64_t c = g.c0; c <= g.c1; ++c) items_[fill[size_t(r * cols_ + c)]++] = uint32_t(i);
    }
  }
}

BoxIndex::cellRange BoxIndex::cellsOf(double x0, double x1, double y0, double y1) const {
  // Clamped as doubles first: a far box's cell number may not fit an integer.
  auto cell = [&](double v, double origin, int64_t n) {
    // Values beyond the grid land in its border cells, so callers still need the exact box test.
    return int64_t(std::clamp(std::floor((v - origin) / cell_), 0.0, double(n - 1)));
  };
  return {cell(x0, x0_, cols_), cell(x1, x0_, cols_), cell(y0, y0_, rows_), cell(y1, y0_, rows_)};
}

template <typename F>
void BoxIndex::eachInCells(const cellRange& g, F f) const {
  for (int64_t r = g.r0; r <= g.r1; ++r) {
    for (int64_t c = g.c0; c <= g.c1; ++c) {
      const size_t k = size_t(r * cols_ + c);
      for (uint32_t q = start_[k]; q < start_[k + 1]; ++q) f(items_[q]);
    }
  }
}

void BoxIndex::At(Vec p, double margin, std::vector<size_t>& out) const {
  out.clear();
  for (uint32_t i : apart_) out.push_back(i);
  if (cols_ > 0 && std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(margin)) {
    eachInCells(cellsOf(p.X - margin, p.X + margin, p.Y - margin, p.Y + margin), [&](uint32_t i) {
      const Box& b = boxes_[i];
      if (b.X - margin <= p.X && p.X <= b.Right() + margin && b.Y - margin <= p.Y && p.Y <= b.Bottom() + margin) {
        out.push_back(i);
      }
    });
  }
  // Sorting brings repeats from neighbouring cells together, which unique needs in order to remove
  // them.
  std::sort(out.begin(), out.end(), std::greater<>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void BoxIndex::In(const Box& r, std::vector<size_t>& out) const {
  out.clear();
  // A box over several cells comes up once for each: marks in stacking order, read out rising,
  // where a sort of a large marquee's thousands of hits took most of its time.
  std::vector<uint64_t> marks((boxes_.size() + 63) / 64, 0);
  auto mark = [&](size_t i) { marks[i >> 6] |= uint64_t{1} << (i & 63); };
  for (uint32_t i : apart_) mark(i);
  if (cols_ > 0 && finiteBox(r)) {
    eachInCells(cellsOf(r), [&](uint32_t i) {
      const Box& b = boxes_[i];
      if (b.X <= r.Right() && r.X <= b.Right() && b.Y <= r.Bottom() && r.Y <= b.Bottom()) mark(i);
    });
  } else if (cols_ > 0) {
    // Such a rectangle has no usable cell range, so all boxes are returned as candidates.
    for (size_t i = 0; i < boxes_.size(); ++i) mark(i);
  }
  for (size_t w = 0; w < marks.size(); ++w) {
    // Clearing the lowest set bit makes one pass per hit: binary 1010 gives 1, then 3.
    for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) out.push_back(w * 64 + size_t(std::countr_zero(bits)));
  }
}

}  // namespace plenith::editor

// A grid over the boxes of a space's nodes, so that what lies under a point is found without
// walking every node. Boxes the grid does not keep (those that measure themselves, frames and
// mind maps, boxes reaching over many cells, broken numbers) are listed apart and are always
// candidates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/editor/geometry.h"

namespace plenith::editor {

class BoxIndex {
 public:
  // One entry per node in stacking order; apart[i] keeps node i out of the grid.
  void Build(std::span<const Box> boxes, const std::vector<bool>& apart);
  // The stacking positions, highest first, of the boxes that, grown by margin on every side,
  // hold p, and of every node kept apart.
  void At(Vec p, double margin, std::vector<size_t>& out) const;
  // The stacking positions, rising, of the boxes that meet r (touching counts) and of every
  // node kept apart.
  void In(const Box& r, std::vector<size_t>& out) const;
  size_t Size() const { return boxes_.size(); }

 private:
  struct cellRange {
    int64_t c0, c1, r0, r1;
  };
  // The cells that x0 … x1 by y0 … y1 covers, clamped to the grid.
  cellRange cellsOf(double x0, double x1, double y0, double y1) const;
  cellRange cellsOf(const Box& b) const { return cellsOf(b.X, b.Right(), b.Y, b.Bottom()); }
  // f(item) for each item listed in the cells of g (an item over several cells once for each).
  template <typename F>
  void eachInCells(const cellRange& g, F f) const;

  double x0_ = 0, y0_ = 0, cell_ = 1;
  int64_t cols_ = 0, rows_ = 0;
  // Cell c holds items_[start_[c] .. start_[c + 1]), rising.
  std::vector<uint32_t> start_, items_;
  std::vector<Box> boxes_;
  std::vector<uint32_t> apart_;
};

}  // namespace plenith::editor

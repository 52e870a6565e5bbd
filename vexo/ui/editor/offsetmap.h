// Several change lists folded into one map of offsets, so that the selection history keeps a
// size that follows the places edited rather than the number of edits.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/selection.h"

namespace vexo::editor {

// Offsets from `from` up to the next piece's `from` either shift by `to` or all go to `to`.
struct offsetPiece {
  int64_t from : 63 = 0;
  uint64_t fixed : 1 = 0;
  int64_t to = 0;
  friend bool operator==(const offsetPiece&, const offsetPiece&) = default;
};
static_assert(sizeof(offsetPiece) == 16);
inline offsetPiece piece(int64_t from, int64_t to, bool fixed) {
  offsetPiece p;
  p.from = from;
  p.fixed = fixed;
  p.to = to;
  return p;
}

// mapOffset through a run of change lists, for either bias: pieces sorted by `from`, the
// first at 0. Selections mapped through it land exactly where mapping them through each list
// in turn puts them.
struct offsetMap {
  std::vector<offsetPiece> after, before;
  int64_t bytes() const {
    return static_cast<int64_t>((after.capacity() + before.capacity()) * sizeof(offsetPiece));
  }
};

// The map of one list.
void mapOfList(const changeList& list, offsetMap& out);
// The map through first and then next; out may not be either of them.
void composeMaps(const offsetMap& first, const offsetMap& next, offsetMap& out);
// Every selection of a list, in one walk over the pieces when the list is sorted.
void mapSels(std::vector<sel>& list, const offsetMap& map);

}  // namespace vexo::editor

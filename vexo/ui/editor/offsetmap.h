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
  int64_t from = 0;
  int64_t to = 0;
  bool fixed = false;
  friend bool operator==(const offsetPiece&, const offsetPiece&) = default;
};

// mapOffset through a run of change lists, for either bias: pieces sorted by `from`, the
// first at 0. Selections mapped through it land exactly where mapping them through each list
// in turn puts them.
struct offsetMap {
  std::vector<offsetPiece> after, before;
  int64_t bytes() const {
    return static_cast<int64_t>((after.capacity() + before.capacity()) * sizeof(offsetPiece));
  }
};

// The map of one list; without before, only its after bias.
void mapOfList(const changeList& list, offsetMap& out, bool before = true);
// The map through first and then next; out may not be either of them.
void composeMaps(const offsetMap& first, const offsetMap& next, offsetMap& out, bool before = true);
// Every selection of a list, in one walk over the pieces when the list is sorted; a map
// without its before bias moves carets only.
void mapSels(std::vector<sel>& list, const offsetMap& map);

}  // namespace vexo::editor

#include "vexo/ui/editor/offsetmap.h"

#include <algorithm>
#include <limits>

namespace vexo::editor {

namespace {

// A later piece starting at or before the last one replaces it; one that maps as the piece
// before it joins that piece.
void push(std::vector<offsetPiece>& out, offsetPiece p) {
  while (!out.empty() && out.back().from >= p.from) out.pop_back();
  if (!out.empty() && out.back().fixed == p.fixed && out.back().to == p.to) return;
  out.push_back(p);
}

// mapOffset's cases as pieces. After: a change's old range, both ends included, goes to its
// new end. Before: the range without its end goes to its new start; at a start shared by
// several changes the first of them decides, past it the last.
void piecesOf(const changeList& list, bool after, std::vector<offsetPiece>& out) {
  out.clear();
  out.push_back(piece(0, 0, false));
  int64_t prevStart = -1;
  for (const change& c : list) {
    int64_t shift = c.newEnd - c.oldEnd;
    if (after) {
      push(out, piece(c.oldStart, c.newEnd, true));
      push(out, piece(c.oldEnd + 1, shift, false));
    } else {
      bool first = c.oldStart != prevStart;
      if (c.oldStart < c.oldEnd) {
        int64_t at = first ? c.oldStart : c.oldStart + 1;
        if (at < c.oldEnd) push(out, piece(at, c.newStart, true));
        push(out, piece(c.oldEnd, shift, false));
      } else {
        if (first) push(out, piece(c.oldStart, c.newStart, true));
        push(out, piece(c.oldStart + 1, shift, false));
      }
    }
    prevStart = c.oldStart;
  }
}

// f then g. f never decreases, so g is walked once.
void compose(const std::vector<offsetPiece>& f, const std::vector<offsetPiece>& g,
             std::vector<offsetPiece>& out) {
  out.clear();
  // No reserve: the two maps a span alternates between keep their room, which settles at the
  // size of the composed map; fresh memory per list would cost a fault every 256 pieces.
  size_t j = 0;
  auto seek = [&](int64_t v) {
    while (j + 1 < g.size() && g[j + 1].from <= v) j++;
  };
  for (size_t i = 0; i < f.size(); i++) {
    const offsetPiece& p = f[i];
    if (p.fixed) {
      seek(p.to);
      const offsetPiece& q = g[j];
      push(out, piece(p.from, q.fixed ? q.to : p.to + q.to, true));
      continue;
    }
    int64_t end = i + 1 < f.size() ? f[i + 1].from : std::numeric_limits<int64_t>::max();
    seek(p.from + p.to);
    for (;;) {
      const offsetPiece& q = g[j];
      int64_t at = std::max(p.from, q.from - p.to);
      push(out, q.fixed ? piece(at, q.to, true) : piece(at, p.to + q.to, false));
      if (j + 1 >= g.size() || g[j + 1].from - p.to >= end) break;
      j++;
    }
  }
}

}  // namespace

void mapOfList(const changeList& list, offsetMap& out) {
  piecesOf(list, true, out.after);
  piecesOf(list, false, out.before);
}

void composeMaps(const offsetMap& first, const offsetMap& next, offsetMap& out) {
  compose(first.after, next.after, out.after);
  compose(first.before, next.before, out.before);
}

}  // namespace vexo::editor

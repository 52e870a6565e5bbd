#include "vexo/ui/editor/offsetmap.h"

#include <algorithm>
#include <limits>

namespace vexo::editor {

namespace {

// A later piece starting at or before the last one replaces it; one that maps as the piece
// before it joins that piece.
inline void push(std::vector<offsetPiece>& out, offsetPiece p) {
  while (!out.empty() && out.back().from >= p.from) out.pop_back();
  if (!out.empty() && out.back().fixed == p.fixed && out.back().to == p.to) return;
  out.push_back(p);
}

// mapOffset's cases as pieces. After: a change's old range, both ends included, goes to its
// new end. Before: the range without its end goes to its new start; at a start shared by
// several changes the first of them decides, past it the last.
void piecesOf(const changeList& list, bool after, std::vector<offsetPiece>& out) {
  out.clear();
  out.push_back(offsetPiece{0, 0, false});
  int64_t prevStart = -1;
  for (const change& c : list) {
    int64_t shift = c.newEnd - c.oldEnd;
    if (after) {
      push(out, offsetPiece{c.oldStart, c.newEnd, true});
      push(out, offsetPiece{c.oldEnd + 1, shift, false});
    } else {
      bool first = c.oldStart != prevStart;
      if (c.oldStart < c.oldEnd) {
        int64_t at = first ? c.oldStart : c.oldStart + 1;
        if (at < c.oldEnd) push(out, offsetPiece{at, c.newStart, true});
        push(out, offsetPiece{c.oldEnd, shift, false});
      } else {
        if (first) push(out, offsetPiece{c.oldStart, c.newStart, true});
        push(out, offsetPiece{c.oldStart + 1, shift, false});
      }
    }
    prevStart = c.oldStart;
  }
}

// f then g. f never decreases, so g is walked once; what f gives out rises, so nothing the
// walk gives out replaces an earlier piece. No reserve: the two maps a span alternates between
// keep their room, which settles at the size of the composed map.
void compose(const std::vector<offsetPiece>& f, const std::vector<offsetPiece>& g,
             std::vector<offsetPiece>& out) {
  out.clear();
  const offsetPiece* q = g.data();
  const offsetPiece* last = g.data() + g.size() - 1;
  auto emit = [&out](int64_t from, int64_t to, bool fixed) {
    if (!out.empty() && out.back().fixed == fixed && out.back().to == to) return;
    out.push_back({from, to, fixed});
  };
  for (size_t i = 0, n = f.size(); i < n; i++) {
    const offsetPiece& p = f[i];
    if (p.fixed) {
      while (q < last && q[1].from <= p.to) ++q;
      emit(p.from, q->fixed ? q->to : p.to + q->to, true);
      continue;
    }
    int64_t end = i + 1 < n ? f[i + 1].from : std::numeric_limits<int64_t>::max();
    while (q < last && q[1].from <= p.from + p.to) ++q;
    for (;;) {
      emit(std::max(p.from, q->from - p.to), q->fixed ? q->to : p.to + q->to, q->fixed);
      if (q == last || q[1].from - p.to >= end) break;
      ++q;
    }
  }
}

}  // namespace

void mapOfList(const changeList& list, offsetMap& out, bool before) {
  piecesOf(list, true, out.after);
  out.before.clear();
  if (before) piecesOf(list, false, out.before);
}

void composeMaps(const offsetMap& first, const offsetMap& next, offsetMap& out, bool before) {
  compose(first.after, next.after, out.after);
  out.before.clear();
  if (before) compose(first.before, next.before, out.before);
}

}  // namespace vexo::editor

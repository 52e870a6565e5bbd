// Cell selection in table lists and drag selection in every list with a multiple selection:
// the block of adjacent columns that narrows the selected rows (its keys, its drag and the
// accessors of ListState), the press-drag across rows, and the scroll near a list's edges
// while such a drag goes on.
#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/lists/internal.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;
using platform::ModCtrl;
using platform::ModShift;

namespace {

// Gives the position among the visible columns, which differs from the caller's column index in
// col. A column that is not visible gives -1.
int columnPos(const listCore& k, const std::string& id) {
  for (size_t i = 0; i < k.tableCols.size(); ++i) {
    if (k.tableCols[i].id == id) return int(i);
  }
  return -1;
}

// The block as positions among the visible columns; (0, -1) when empty.
std::pair<int, int> block(const listCore& k, const ColumnRange& c) {
  // With no columns this also gives (0, -1), the empty block.
  if (c.All) return {0, int(k.tableCols.size()) - 1};
  int a = columnPos(k, c.Anchor), b = columnPos(k, c.Cursor);
  if (a < 0 || b < 0) return {0, -1};
  return {std::min(a, b), std::max(a, b)};
}

bool inBlock(const listCore& k, const ColumnRange& c, int pos) {
  auto [lo, hi] = block(k, c);
  // The range test comes first, since only a position inside the block is sure to be a valid
  // index. Row headers are left out even when All is set.
  return pos >= lo && pos <= hi && !k.tableCols[size_t(pos)].rowHeader;
}

bool sameRange(const ColumnRange& a, const ColumnRange& b) {
  return a.Cursor == b.Cursor && a.Anchor == b.Anchor && a.All == b.All;
}

}  // namespace

// ---- ListState ----------------------------------------------------------------------------

bool ListState::CellSelected(int row, int column) const {
  if ((Selected == nullptr && Selection == nullptr) || !core_) return false;
  const listCore& k = *core_;
  // The row is checked against the count of the last build, so Key and Header are not asked about
  // rows beyond it.
  if (row < 0 || row >= k.lastN || (Header && Header(row))) return false;
  bool chosen = Selection ? Selection->has(Key ? Key(row) : ElementKey(row)) : *Selected == row;
  if (!chosen) return false;
  // Without cell selection the row alone decides, and the column is not even looked up.
  if (!CellSelect || Selection == nullptr) return true;
  for (size_t p = 0; p < k.tableCols.size(); ++p) {
    if (k.tableCols[p].col != column) continue;
    // A row header cell belongs to no block of columns, so it is selected only when All is.
    return k.tableCols[p].rowHeader ? Cells.All : inBlock(k, Cells, int(p));
  }
  return false;
}

std::vector<std::string> ListState::SelectedColumns() const {
  std::vector<std::string> ids;
  if (!core_) return ids;
  const listCore& k = *core_;
  for (size_t p = 0; p < k.tableCols.size(); ++p) {
    if (inBlock(k, Cells, int(p))) ids.push_back(k.tableCols[p].id);
  }
  return ids;
}

void ListState::SelectColumns(const std::string& anchor, const std::string& cursor) {
  if (!core_) return;
  listFrame& f = core_->frame;
  // Does nothing until the list has been shown as a table with cell selection.
  if (f.rt == nullptr || !f.flat || !f.cellSelecting()) return;
  f.chooseAll();
  ColumnRange was = Cells;
  // The fields are in the order cursor, anchor, All, the reverse of this method's parameters.
  Cells = {cursor, anchor, false};
  if (!sameRange(was, Cells)) f.changed();
}

bool ListState::DragSelecting() const {
  if (!core_) return false;
  const listCore& k = *core_;
  // The flag can stay on after the release until the next pass clears it. Comparing the pressed
  // element makes the answer false at once.
  return k.dragSel.on && k.frame.rt != nullptr && k.frame.rt->pressed == k.dragSel.id;
}

namespace detail {

// ---- Cells --------------------------------------------------------------------------------

bool listFrame::cellSelecting() const {
  return flat && s->CellSelect && s->Selection != nullptr;
}

bool listFrame::dragSelecting() const {
  return s->Selection != nullptr && (s->DragSelect || cellSelecting());
}

void listFrame::chooseAllColumns() {
  if (s->Cells.All) return;
  s->Cells.All = true;
  changed();
}

// Finds the column whose head is nearest sideways; the height of the point plays no part. A point
// beyond the table therefore gives the outermost column.
int listFrame::columnAt(Point p) const {
  const listCore& k = s->core();
  int best = -1;
  float bestD = 0;
  for (size_t i = 0; i < k.tableCols.size(); ++i) {
    const state* h = rt->existing(k.tableCols[i].head);
    if (h == nullptr) continue;
    float x = h->local(p.X, p.Y).X;
    // Zero inside the head, otherwise the distance to its closer edge. For a head 80 wide, x = -5
    // gives 5 and x = 95 gives 15. On a tie the earlier column stays.
    float d = x < 0 ? -x : (x > h->w ? x - h->w : 0);
    if (best < 0 || d < bestD) {
      best = int(i);
      bestD = d;
    }
  }
  return best;
}

void listFrame::revealColumn(int pos) {
  const listCore& k = s->core();
  if (pos < 0 || pos >= int(k.tableCols.size()) || owner->st == nullptr) return;
  const state* h = rt->existing(k.tableCols[size_t(pos)].head);
  state& l = *owner->st;
  if (h == nullptr) return;
  float dx = 0;
  if (h->x < l.x) {
    dx = h->x - l.x;
  } else if (h->x + h->w > l.x + l.w) {
    // Scrolls just far enough to show the right edge, but never past the left one. In a list from
    // 0 to 200, a head at 180 scrolls by 40 if it is 60 wide, and by 180 if it is 260 wide.
    dx = std::min(h->x + h->w - (l.x + l.w), h->x - l.x);
  }
  if (dx != 0 && scrollBy(*rt, l, dx, 0)) rt->consumed = true;
}

void listFrame::cellKeys(bool collapse, bool all) {
  listCore& k = s->core();
  Element list = wrapElement(owner);
  ColumnRange was = s->Cells;
  int d = 0;
  bool extend = false;
  // In a tree the Left and Right keys are not taken here.
  if (!tree) {
    if (list.Shortcut(0, Key::Left)) {
      d = -1;
    } else if (list.Shortcut(0, Key::Right)) {
      d = 1;
    } else if (list.Shortcut(ModShift, Key::Left)) {
      d = -1;
      extend = true;
    } else if (list.Shortcut(ModShift, Key::Right)) {
      d = 1;
      extend = true;
    }
    // The step counts positions in column order, which runs the other way on screen from right to
    // left.
    if (owner->dir & dirRTL) d = -d;
  }
  if (d != 0) {
    int at = columnPos(k, s->Cells.Cursor);
    if (at >= 0) {
      int m = int(k.tableCols.size());
      // Steps over row headers. If no other column follows, the cursor stays, yet a plain key
      // still chooses the row and collapses the block below.
      for (int p = at + d; p >= 0 && p < m; p += d) {
        if (k.tableCols[size_t(p)].rowHeader) continue;
        s->Cells.Cursor = k.tableCols[size_t(p)].id;
        revealColumn(p);
        break;
      }
    }
    int c = cursor();
    if (!extend && c >= 0 && c < n && !isHeader(c)) choose(c);
  }
  if (collapse || (d != 0 && !extend)) {
    s->Cells.Anchor = s->Cells.Cursor;
    s->Cells.All = false;
  }
  // Comes after the collapse, which clears All. Cursor and anchor stay as they are.
  if (all) s->Cells.All = true;
  if (!sameRange(was, s->Cells)) changed();
}

void listFrame::startDragCells(bool keepAnchor, Point p) {
  listCore& k = s->core();
  // A press with Shift goes on from the old anchor, provided that its column is still visible.
  if (keepAnchor && columnPos(k, s->Cells.Anchor) >= 0) {
    k.dragSel.fromCol = s->Cells.Anchor;
    return;
  }
  k.dragSel.fromCol.clear();
  int at = columnAt(p);
  if (at < 0) return;
  if (k.tableCols[size_t(at)].rowHeader) {
    // A press on a row header chooses all columns and records no column to drag from.
    chooseAllColumns();
  } else {
    k.dragSel.fromCol = k.tableCols[size_t(at)].id;
  }
}

void listFrame::dragCells() {
  listCore& k = s->core();
  int from = columnPos(k, k.dragSel.fromCol);
  if (from < 0 || k.tableCols[size_t(from)].rowHeader) return;
  int at = columnAt({rt->pointerX, rt->pointerY});
  if (at < 0) return;
  int d = at < from ? 1 : -1;
  while (at != from && k.tableCols[size_t(at)].rowHeader) at += d;
  ColumnRange was = s->Cells;
  s->Cells = {k.tableCols[size_t(at)].id, k.dragSel.fromCol, false};
  if (!sameRange(was, s->Cells)) changed();
}

// ---- Drag selection -----------------------------------------------------------------------

int listFrame::rowAtPointer() const {
  // A row under the pointer wins. Otherwise the topmost and lowest rows are kept, to answer for a
  // pointer above or below all of them.
  const state *top = nullptr, *bottom = nullptr;
  int topRow = -1, bottomRow = -1;
  for (const listRow& r : rows) {
    const state* st = r.e->st;
    if (st == nullptr || r.i >= n || st->seen == 0) continue;
    float y = st->local(rt->pointerX, rt->pointerY).Y;
    if (y >= 0 && y < st->h) return r.i;
    if (top == nullptr || st->y < top->y) top = st, topRow = r.i;
    if (bottom == nullptr || st->y + st->h > bottom->y + bottom->h) bottom = st, bottomRow = r.i;
  }
  if (top == nullptr) return -1;
  if (top->local(rt->pointerX, rt->pointerY).Y < 0) return topRow;
  if (bottom->local(rt->pointerX, rt->pointerY).Y >= bottom->h) return bottomRow;
  // The pointer is between two rows, in a gap, and the caller leaves the selection as it is.
  return -1;
}

void listFrame::dragSelect() {
  if (!dragSelecting()) return;
  listCore& k = s->core();
  engine& e = *rt;
  if (e.pressed != 0 && e.in.pressButton == 0) {
    const listRow* pressed = nullptr;
    for (const listRow& r : rows) {
      if (r.e->id == e.pressed) pressed = &r;
    }
    if (pressed == nullptr) return;
    if (!k.dragSel.on) {
      int i = pressed->i;
      // A press becomes a drag only after the pointer has moved far enough, so a plain click never
      // gets here. Headers cannot start one.
      if (!e.in.drag.far || i >= n || isHeader(i)) return;
      platform::Modifiers mods = e.in.pressMods;
      k.dragSel = {true, (mods & ModCtrl) != 0, i, e.pressed, {}};
      // A plain press chooses this row alone as the start, and Ctrl moves the lead here. Shift
      // does neither, so the drag extends what was there before.
      if (!(mods & ModShift)) {
        if (mods & ModCtrl) {
          lead(i, true);
        } else {
          choose(i);
        }
      }
      if (cellSelecting() && pressed->e->st) {
        startDragCells((mods & ModShift) != 0,
                       toWindowPoint(*pressed->e->st, e.in.pressX, e.in.pressY));
      }
    }
    if (k.dragSel.id != e.pressed) return;
    int r = rowAtPointer();
    // Over a header or a gap the selection keeps its last extent.
    if (r >= 0 && !isHeader(r)) extendBy(r, k.dragSel.add, k.dragSel.add);
    if (cellSelecting()) dragCells();
    return;
  }
  // Normally build ends a finished drag when it reaches the row. This covers a pass in which that
  // row was not built.
  if (k.dragSel.on && e.pressed == 0 &&
      std::none_of(rows.begin(), rows.end(),
                   [&](const listRow& r) { return r.e->id == k.dragSel.id; })) {
    k.dragSel.on = false;
  }
}

void scrollDragSelect(engine& e) {
  if (e.pressed == 0 || e.in.pressButton != 0) return;
  const state* row = e.existing(e.pressed);
  // Only states are used here: the pressed row's parent is the list element, and shownList leads
  // back to its ListState.
  state* list = row && row->parent ? e.existing(row->parent) : nullptr;
  ListState* s = list ? list->shownList : nullptr;
  if (s == nullptr || !s->core_) return;
  listCore& k = *s->core_;
  if (!k.dragSel.on || k.dragSel.id != e.pressed || !k.frame.dragSelecting()) return;
  Point p = list->local(e.pointerX, e.pointerY);
  auto edge = [](float at, float size) {
    // Half the size at most, so that the two zones of a short list do not overlap.
    float zone = std::min(32.0f, size / 2);
    if (at < zone) return -0.5f * std::min(zone - at, 64.0f);
    // In a list 200 high the lower zone starts at 168, so a pointer at 195 is 27 inside and
    // scrolls by 13.5. The cap of 64 limits a step to 32.
    if (at > size - zone) return 0.5f * std::min(at - (size - zone), 64.0f);
    return 0.0f;
  };
  float dy = edge(p.Y, list->h);
  float dx = k.frame.cellSelecting() ? edge(p.X, list->w) : 0;
  // Another frame is asked for only if the list did move. The scroll thus goes on under a pointer
  // at rest and ends where the content does.
  if ((dx != 0 || dy != 0) && scrollBy(e, *list, dx, dy)) askFrame(e);
}

}  // namespace detail
}  // namespace vexo::ui

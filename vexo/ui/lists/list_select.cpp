// List selection and keyboard navigation: clicks with Shift and Ctrl, the arrow, Home, End
// and page keys, select-all, Ctrl+Space, type-ahead and Enter. Every selection change raises
// the list element's change notice and marks the input consumed, so that the engine runs
// another pass and the view shows the change in the same frame.
#include <algorithm>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/lists/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::detail {

using platform::Key;
using platform::ModCtrl;
using platform::ModShift;

namespace {

// Whether text begins with prefix, rune by rune under simple case folding.
bool foldedPrefix(std::string_view text, std::string_view prefix) {
  // Each side advances by its own rune size, because two runes that fold alike may differ in byte
  // length. An empty prefix matches every text.
  while (!prefix.empty()) {
    if (text.empty()) return false;
    base::DecodedRune a = base::DecodeRune(text), b = base::DecodeRune(prefix);
    if (base::FoldCase(a.rune) != base::FoldCase(b.rune)) return false;
    text.remove_prefix(size_t(a.size));
    prefix.remove_prefix(size_t(b.size));
  }
  return true;
}

}  // namespace

int listFrame::cursor() const {
  // With both bound, Selected supplies the cursor, and -1 means that neither is. chosen() prefers
  // Selection instead.
  if (s->Selected != nullptr) return *s->Selected;
  if (s->Selection != nullptr) return s->core().lead;
  return -1;
}

void listFrame::setCursor(int i) {
  if (s->Selected != nullptr) {
    *s->Selected = i;
  } else {
    s->core().lead = i;
  }
}

void listFrame::changed() {
  if (rt == nullptr) return;
  // The owner may have no state yet; the input still counts as consumed.
  if (state* st = rt->existing(ownerID)) rt->markChanged(st);
  rt->consumed = true;
}

// Moves the cursor without touching the selection set, so a notice is raised here only when the
// cursor is itself the caller's Selected value.
void listFrame::lead(int i, bool setPivot) {
  listCore& k = s->core();
  if (cursor() != i) {
    setCursor(i);
    if (s->Selected != nullptr) changed();
  }
  if (rt) rt->consumed = true;
  // A new pivot starts an empty range; extendBy() passes false to keep the origin of its range.
  if (setPivot) {
    k.pivot = i;
    k.span = 0;
  }
  // A near request leaves the row where it is if it already shows in full, and otherwise brings it
  // to the closer edge.
  k.req = {.set = true, .near = true, .row = i};
  k.scrolled = true;
}

void listFrame::choose(int i) {
  if (Selector* sel = s->Selection) {
    ElementKey key = keyOf(i);
    // Choosing the sole chosen row again raises no change notice, but the cursor, pivot and scroll
    // request are still renewed below.
    if (!(sel->size() == 1 && sel->has(key))) {
      sel->clear();
      sel->set(key, true);
      changed();
    }
  }
  lead(i, true);
}

void listFrame::toggle(int i) {
  Selector* sel = s->Selection;
  ElementKey key = keyOf(i);
  sel->set(key, !sel->has(key));
  changed();
  lead(i, true);
}

// Selects from the pivot to i. With shrink, rows of the previous range that fall outside the new
// one are dropped; with add, nothing is dropped; with neither, the range replaces the selection.
// Without a usable pivot it acts as a plain choice.
void listFrame::extendBy(int i, bool add, bool shrink) {
  listCore& k = s->core();
  Selector* sel = s->Selection;
  int p = k.pivot;
  if (sel == nullptr || p < 0 || p >= n || isHeader(p)) {
    choose(i);
    return;
  }
  int lo = std::min(i, p), hi = std::max(i, p);
  bool any = false;
  if (shrink) {
    // The previous range ran from p to p + span. With pivot 3, span 4 and i = 5, rows 6 and 7 are
    // deselected and the span becomes 2. The clamp covers a row count that has since fallen.
    int c = std::clamp(p + k.span, 0, n - 1);
    for (int j = std::min(c, p); j <= std::max(c, p); ++j) {
      if ((j < lo || j > hi) && !isHeader(j)) any = sel->set(keyOf(j), false) || any;
    }
  } else if (!add) {
    // Clear only if something outside the range is chosen. With 2 to 4 chosen and the range grown
    // to 5, size and inside are both 3, so only row 5 is added.
    int inside = 0;
    for (int j = lo; j <= hi; ++j) inside += !isHeader(j) && sel->has(keyOf(j));
    if (sel->size() > inside) any = sel->clear() || any;
  }
  for (int j = lo; j <= hi; ++j) {
    // The set() call stands before "|| any" so that short-circuiting cannot skip it once a change
    // has been seen.
    if (!isHeader(j)) any = sel->set(keyOf(j), true) || any;
  }
  if (any) changed();
  // Stored as a signed distance from the pivot, so a range above it has a negative span.
  k.span = i - p;
  lead(i, false);
}

void listFrame::click(int i, platform::Modifiers mods) {
  if (s->Selection == nullptr) {
    choose(i);
  } else if (mods & ModShift) {
    // Ctrl together with Shift adds the range to what is already chosen.
    extendBy(i, (mods & ModCtrl) != 0, false);
  } else if (mods & ModCtrl) {
    toggle(i);
  } else {
    choose(i);
  }
}

bool listFrame::chosen(int i) const {
  if (s->Selection != nullptr) return s->Selection->has(keyOf(i));
  return s->Selected != nullptr && *s->Selected == i;
}

void listFrame::chooseAll() {
  bool any = false;
  // Cursor and pivot stay put, so the view does not scroll. The caller must have checked that
  // Selection is set.
  for (int j = 0; j < n; ++j) {
    if (!isHeader(j)) any = s->Selection->set(keyOf(j), true) || any;
  }
  if (any) changed();
}

int listFrame::step(int from, int d) const {
  // The start is excluded and may lie just outside the rows: step(-1, 1) finds the first
  // selectable row and step(n, -1) the last. With headers at 0 and 3 of 5 rows, step(2, 1) gives 4
  // and step(1, -1) gives -1.
  for (int64_t j = int64_t(from) + d; j >= 0 && j < n; j += d) {
    if (!isHeader(int(j))) return int(j);
  }
  return -1;
}

int listFrame::page(int d) {
  listCore& k = s->core();
  int c = cursor();
  state* st = rt ? rt->existing(ownerID) : nullptr;
  double h = st ? st->h : 0;
  // Without a cursor or a measured view there is no page to move by, so the first selectable row
  // is taken.
  if (c < 0 || c >= n || !k.laidOut || !(h > 0)) return step(-1, 1);
  int e = k.heights.rowAt(std::max(0.0, k.heights.top(c, k.gap) + d * h), k.gap);
  int t = e;
  // The first press goes to the edge of the visible rows, later ones a view height further. With
  // rows 10 to 19 showing and the cursor on 12, PageDown gives 19.
  if (d > 0 && k.first <= c && c < k.last) t = k.last;
  if (d < 0 && k.first < c && c <= k.last) t = k.first;
  t = std::clamp(t, 0, n - 1);
  // Look past a header in the direction of travel, then back. If every row is a header the result
  // is -1, which navigate() ignores.
  if (isHeader(t)) {
    int u = step(t, d);
    t = u >= 0 ? u : step(t, -d);
  }
  return t;
}

int listFrame::typed(const std::string& text) const {
  if (text.empty() || !s->Label || n == 0) return -1;
  // A repeated character cycles through the rows that start with it, beginning after the cursor.
  // Other text begins at the cursor, so a row that still matches a growing prefix is kept.
  // Multi-byte characters never count as repeated, since their bytes differ.
  bool same = std::all_of(text.begin(), text.end(), [&](char ch) { return ch == text[0]; });
  std::string_view cmp = same ? std::string_view(text).substr(0, 1) : std::string_view(text);
  int c = cursor();
  int start = c >= 0 && c < n ? (same ? c + 1 : c) : 0;
  for (int j = 0; j < n; ++j) {
    // The search wraps: with 6 rows and a start of 5 it tries 5, 0, 1, 2, 3, 4.
    int r = int((int64_t(start) + j) % n);
    if (!isHeader(r) && foldedPrefix(s->Label(r), cmp)) return r;
  }
  return -1;
}

void listFrame::navigate() {
  Element list = wrapElement(owner);
  if (s->Label) list.TypeAhead();
  if (n == 0) return;
  bool multi = s->Selection != nullptr;
  static constexpr Key keys[] = {Key::Down, Key::Up, Key::Home, Key::End, Key::PageDown,
                                 Key::PageUp};
  enum { none, move, extend, cursorOnly } mode = none;
  Key pressed = Key::None;
  for (Key key : keys) {
    if (list.Shortcut(0, key)) {
      pressed = key;
      mode = move;
    }
    if (!multi) continue;
    if (list.Shortcut(ModShift, key)) {
      pressed = key;
      mode = extend;
    }
    if (list.Shortcut(ModCtrl, key)) {
      pressed = key;
      mode = cursorOnly;
    }
  }
  bool all = multi && list.Shortcut(ModCtrl, Key::A);
  bool space = multi && list.Shortcut(ModCtrl, Key::Space);
  bool enter = list.Shortcut(0, Key::Enter);
  int c = cursor();
  bool inRange = c >= 0 && c < n;
  // Enter submits for the cursor as it was before any move made below.
  if (enter && inRange && owner->st) rt->markSubmitted(owner->st);
  if (mode != none) {
    int t = -1;
    switch (pressed) {
      // With no cursor, both Down and Up land on the first selectable row.
      case Key::Down: t = step(std::max(c, -1), 1); break;
      case Key::Up: t = inRange ? step(c, -1) : step(-1, 1); break;
      case Key::Home: t = step(-1, 1); break;
      case Key::End: t = step(n, -1); break;
      case Key::PageDown: t = page(1); break;
      case Key::PageUp: t = page(-1); break;
      default: break;
    }
    if (t >= 0) {
      if (mode == move) {
        choose(t);
      } else if (mode == extend) {
        extendBy(t, false, false);
      } else {
        lead(t, false);
      }
    } else if (inRange) {
      // There is nowhere to go, as with Down on the last row, but the cursor's row is still
      // scrolled back into view.
      listCore& k = s->core();
      k.req = {.set = true, .near = true, .row = c};
      k.scrolled = true;
    }
  }
  if (cellSelecting()) {
    bool vertical = mode == move || mode == cursorOnly;
    cellKeys(vertical, all);
  }
  if (all) chooseAll();
  // The moves above may have changed the cursor, and Ctrl+Space must toggle the row it is on now.
  c = cursor();
  if (space && c >= 0 && c < n && !isHeader(c)) toggle(c);
  if (s->Label && owner->st && owner->st->typing) {
    int r = typed(owner->st->typed);
    if (r >= 0) choose(r);
  }
}

std::vector<int> listFrame::dragged(int i) const {
  // A row outside the selection is dragged alone; a chosen one takes all chosen rows along, in
  // ascending order.
  if (s->Selection == nullptr || !chosen(i)) return {i};
  std::vector<int> rows;
  for (int j = 0; j < n; ++j) {
    if (!isHeader(j) && chosen(j)) rows.push_back(j);
  }
  return rows;
}

int listFrame::dropAt(double y) const {
  const state* ls = e->st;
  if (ls == nullptr) return 0;
  // The result is an insertion slot from 0 to n, decided by row midpoints. For rows 20 high at 0,
  // 20 and 40, y = 25 gives slot 1 and y = 55 gives slot 3. Taking the minimum and maximum makes
  // the map's order irrelevant.
  int below = -1, above = -1;
  for (const auto& [id, r] : s->core().rows) {
    const state* st = rt->existing(id);
    // The rows come from the last layout, so an index may be past the current count.
    if (st == nullptr || r.row >= n || isHeader(r.row)) continue;
    double mid = st->y - ls->y + st->h / 2;
    if (mid > y) {
      if (below < 0 || r.row < below) below = r.row;
    } else {
      above = std::max(above, r.row);
    }
  }
  if (below >= 0) return below;
  return above < 0 ? 0 : std::min(above + 1, n);
}

void listFrame::reorder() {
  if (!s->Reorder || e->st == nullptr) return;
  Element list = wrapElement(e);
  if (auto dropped = list.dropOf(typeid(rowDrag))) {
    const rowDrag& d = std::any_cast<const rowDrag&>(*dropped);
    if (d.s != s || d.row < 0 || d.row >= n) return;
    int t = dropAt(list.DropPoint().Y);
    std::vector<int> rows = dragged(d.row);
    // Slots t and t + 1 both leave a single row where it is: row 3 dropped at 3 or 4 does not
    // move.
    if (rows.size() == 1 && (t == rows[0] || t == rows[0] + 1)) return;
    s->Reorder(rows, t);
    rt->consumed = true;
    return;
  }
  auto over = list.dragOverOf(typeid(rowDrag));
  if (!over || std::any_cast<const rowDrag&>(*over).s != s) return;
  const state* ls = e->st;
  double y = ls->local(rt->pointerX, rt->pointerY).Y;
  int t = dropAt(y);
  // The indicator: half a gap above row t, else below row t-1.
  double gap = std::max(0.0, s->core().gap), at = 0;
  bool found = false;
  for (const auto& [id, r] : s->core().rows) {
    const state* st = rt->existing(id);
    if (st == nullptr) continue;
    // Row t settles the place and ends the search; a hit on t - 1 stands only if t was not found,
    // as when dropping after the last row.
    if (r.row == t) {
      at = st->y - ls->y - gap / 2;
      found = true;
      break;
    }
    if (r.row == t - 1) {
      at = st->y - ls->y + st->h + gap / 2;
      found = true;
    }
  }
  if (!found || theme == nullptr) return;
  Color accent = theme->Accent;
  float left = e->ls().border[3] + e->ls().pad[3], right = e->ls().border[1] + e->ls().pad[1];
  // Captured by value, so the painter holds no reference to this function's locals.
  list.DrawOver([accent, at, left, right](Painter& p, Rect box) {
    float y = box.Y + float(at);
    p.Fill({box.X + left + 4, y - 1, box.W - left - right - 4, 2}, accent, 1);
    // The dot's centre is at the line's height, and its right edge meets the line's left end.
    p.Fill({box.X + left - 4, y - 4, 8, 8}, accent, 4);
  });
}

int64_t rowDrag::dragCount() const {
  if (s == nullptr || !s->core_) return 1;
  const listFrame& f = s->core_->frame;
  // The chosen rows' count without visiting every row: headers are never chosen.
  if (s->Selection == nullptr || row < 0 || row >= f.n || !f.chosen(row)) return 1;
  return std::max(1, s->Selection->size());
}

// ---- The input core's side ----------------------------------------------------------------

int listFrame::rowAtPoint(Point p) const {
  for (const listRow& r : rows) {
    const state* st = r.e->st;
    if (st == nullptr) continue;
    Point at = st->local(p.X, p.Y);
    // The far edges are excluded, so a point on the border of two touching rows belongs to one of
    // them. Headers can be returned too; clickAt() filters them.
    if (at.X >= 0 && at.Y >= 0 && at.X < st->w && at.Y < st->h) return r.i;
  }
  return -1;
}

void listFrame::clickAtRow(int i, platform::Modifiers mods, Point p) {
  click(i, mods);
  // The row click comes first, so the cell hook sees the updated selection.
  if (flat && s->CellSelect && s->Selection && rt && rt->cellClick) rt->cellClick(*this, i, p);
}

bool listFrame::chosenAtRow(int i, Point p) const {
  if (!chosen(i)) return false;
  if (flat && s->CellSelect && s->Selection && rt && rt->cellInBlock) {
    return rt->cellInBlock(*this, i, p);
  }
  return true;
}

bool listFrame::choosesOnPress() {
  return s->Selection != nullptr && (s->DragSelect || (flat && s->CellSelect));
}

bool listFrame::chosenAt(Point p) {
  int i = rowAtPoint(p);
  return i >= 0 && chosenAtRow(i, p);
}

void listFrame::clickAt(Point p, platform::Modifiers mods) {
  int i = rowAtPoint(p);
  if (i >= 0 && i < n && !isHeader(i)) clickAtRow(i, mods, p);
}

void listFrame::click(int64_t row, platform::Modifiers mods) {
  // The range is checked in 64 bits before the row is narrowed to int.
  if (row >= 0 && row < n && !isHeader(int(row))) click(int(row), mods);
}

void listFrame::input() {
  if (s == nullptr || grid) return;
  if (s->Selected != nullptr || s->Selection != nullptr) navigate();
  dragSelect();
  reorder();
}

// ---- The context-menu pick ----------------------------------------------------------------

void chooseRowAt(engine& e, const std::vector<uint64_t>& chain, float x, float y) {
  for (uint64_t id : chain) {
    const state* st = e.existing(id);
    // The first enabled choosable element in the chain decides: if it is not a row of a list, the
    // search ends without a pick.
    if (st == nullptr || (st->flags & flagDisabled) || !(st->flags & flagChoosable)) continue;
    const state* list = st->parent ? e.existing(st->parent) : nullptr;
    ListState* s = list ? list->shownList : nullptr;
    if (s == nullptr || !s->core_ || !s->core_->rows.contains(id)) return;
    if (s->Selection == nullptr || s->MenuKeepsSelection) return;
    // Only noted here; pickForMenu() applies it in the next frame, which is requested below when
    // none is running.
    s->core_->menuPick = {true, id, x, y, e.frame};
    if (!e.inFrame) e.requestFrame();
    return;
  }
}

void listFrame::pickForMenu() {
  listCore& k = s->core();
  auto pick = k.menuPick;
  // Cleared before any check, so a pick is tried at most once. One noted in frame 41 counts in
  // frame 42 only.
  k.menuPick = {};
  if (!pick.set || pick.frame + 1 != frame || s->Selection == nullptr || s->MenuKeepsSelection) {
    return;
  }
  auto it = k.rows.find(pick.id);
  if (it == k.rows.end()) return;
  // With keys the row is looked up again, as it may have moved since the layout that recorded it.
  int i = s->Key ? findKey(*s, it->second.key, it->second.row, n) : it->second.row;
  if (i < 0 || i >= n || isHeader(i)) return;
  Point p{pick.x, pick.y};
  // An already chosen row keeps the whole selection, so the menu can act on several rows.
  if (!chosenAtRow(i, p)) clickAtRow(i, 0, p);
}

// ---- Scrolling ----------------------------------------------------------------------------

bool listScroll::scrolled() const { return s != nullptr && s->core_ && s->core_->scrolled; }
void listScroll::clearScrolled() {
  if (s != nullptr && s->core_) s->core_->scrolled = false;
}

}  // namespace vexo::ui::detail

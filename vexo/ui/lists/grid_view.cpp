// The grid view over the list machinery: columns from the width of the last layout, rows of
// cells, selection by clicks, the arrow keys in two dimensions, Home, End, Ctrl+A, Enter and
// type-ahead.
#include "vexo/ui/grid_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_core.h"
#include "vexo/ui/lists/internal.h"
#include "vexo/ui/local.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;
using platform::ModCtrl;
using platform::ModShift;

namespace {

// Integer division gives the row, so with 4 columns item 9 lies in row 2. The column count is
// raised to at least 1 because a grid state holds no positive count before its first build.
int rowOfItem(const GridState& g, int index) { return index / std::max(g.cols, 1); }

// The payload of a reorder drag: the grid and the item pressed; the items it carries are
// taken at the drop.
struct itemDrag {
  GridState* s = nullptr;
  int item = 0;
  // The selected items' count when the drag began on one of them.
  int64_t dragCount() const {
    if (s == nullptr || s->Selection == nullptr) return 1;
    ElementKey k = s->Key ? s->Key(item) : ElementKey(item);
    // Pressing an item outside the selection counts as one, in step with dragged(), which then
    // carries that item alone.
    return s->Selection->has(k) ? std::max(1, s->Selection->size()) : 1;
  }
};

// Where a drop would insert: the index, the cell beside it and whether it goes after it.
struct dropSpot {
  int at = 0;
  uint64_t cell = 0;
  bool after = false;
};

// A short-lived handle on one grid's state, engine, element and item count. GridView makes one to
// build cells, and the input handlers make their own, so nothing may be stored here that has to
// last between passes.
struct grid {
  GridState& g;
  engine& e;
  node* el;
  int n;

  ElementKey keyOf(int i) const { return g.Key ? g.Key(i) : ElementKey(i); }
  void changed() {
    if (el->st) e.markChanged(el->st);
    e.consumed = true;
  }
  bool chosen(int i) const {
    if (g.Selection) return g.Selection->has(keyOf(i));
    return g.Selected && *g.Selected == i;
  }
  // Makes i the sole choice. The change notice goes out only if the set or the current item really
  // changed, but the pivot moves either way, so that the next Shift range starts here. Selected
  // must not be null.
  void choose(int i) {
    bool any = false;
    if (g.Selection && !(g.Selection->size() == 1 && g.Selection->has(keyOf(i)))) {
      g.Selection->clear();
      g.Selection->set(keyOf(i), true);
      any = true;
    }
    if (*g.Selected != i) any = true;
    *g.Selected = i;
    g.pivot = i;
    if (any) changed();
  }
  // Rebuilds the selection as the whole range between the pivot and i. The pivot stays put, so
  // repeated calls grow or shrink from one end: with pivot 2, going to 5 chooses 2 to 5, and then
  // going to 1 chooses 1 to 2.
  void extend(int i) {
    if (g.pivot < 0 || !g.Selection) {
      choose(i);
      return;
    }
    g.Selection->clear();
    for (int j = std::min(g.pivot, i); j <= std::max(g.pivot, i); ++j) {
      g.Selection->set(keyOf(j), true);
    }
    *g.Selected = i;
    changed();
  }
  void click(int i, platform::Modifiers mods) {
    if (g.Selection && (mods & ModShift)) {
      extend(i);
    } else if (g.Selection && (mods & ModCtrl)) {
      // A toggle makes the item current even when it takes it out of the set, so the current item
      // can be unchosen; cell() draws a ring for that case.
      g.Selection->set(keyOf(i), !g.Selection->has(keyOf(i)));
      *g.Selected = i;
      g.pivot = i;
      changed();
    } else {
      choose(i);
    }
  }

  // Gathers one target from the arrows, Home, End and type-ahead, later matches overriding earlier
  // ones, and moves once at the end. Ctrl+A and Enter act directly and set no target; -1 means no
  // move.
  void keys() {
    if (g.Selected == nullptr || n == 0) return;
    Element grid = wrapElement(el);
    int a = *g.Selected;
    bool valid = a >= 0 && a < n, multi = g.Selection != nullptr;
    bool rtl = el->dir & dirRTL;
    int cols = std::max(g.cols, 1);
    struct arrow {
      Key key;
      int target;
    };
    int down = a + cols;
    // Down from above a missing cell goes to the last item: with 10 items in 4 columns, 6 leads to
    // 10, which becomes 9. From 9 itself the target 13 stays out of range, so nothing moves.
    if (down >= n && rowOfItem(g, a) < rowOfItem(g, n - 1)) down = n - 1;
    arrow arrows[] = {{rtl ? Key::Left : Key::Right, a + 1},
                      {rtl ? Key::Right : Key::Left, a - 1},
                      {Key::Down, down},
                      {Key::Up, a - cols}};
    int target = -1;
    bool shift = false;
    for (const arrow& ar : arrows) {
      bool plain = grid.Shortcut(0, ar.key);
      bool extend = multi && grid.Shortcut(ModShift, ar.key);
      if (!plain && !extend) continue;
      shift = extend && !plain;
      // With no valid current item, an arrow in any direction starts at the first item.
      if (!valid) {
        target = 0;
      } else if (ar.target >= 0 && ar.target < n) {
        target = ar.target;
      } else {
        target = -1;
      }
    }
    if (grid.Shortcut(0, Key::Home)) target = 0, shift = false;
    if (grid.Shortcut(0, Key::End)) target = n - 1, shift = false;
    if (multi && grid.Shortcut(ModCtrl, Key::A)) {
      for (int j = 0; j < n; ++j) g.Selection->set(keyOf(j), true);
      changed();
    }
    if (grid.Shortcut(0, Key::Enter) && valid && el->st) e.markSubmitted(el->st);
    if (g.Label && el->st && el->st->typing && !el->st->typed.empty()) {
      std::string text = el->st->typed;
      for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      // A single letter searches from the item after the current one, so that repeating it in a
      // new search moves on; a longer text tries the current item first, so that typing a word can
      // stay on it. With item 2 current, "ru" tests 2 and then 3.
      int k = text.size() > 1 ? 1 : 0;
      for (int j = 1; j <= n; ++j) {
        // Wraps past the end to the start. The widened sum cannot overflow.
        int i = int(((int64_t(std::max(a, 0)) + j - k) % n + n) % n);
        std::string label = g.Label(i);
        for (char& ch : label) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (label.starts_with(text)) {
          target = i;
          shift = false;
          break;
        }
      }
    }
    if (target < 0) return;
    if (shift) {
      // Without a pivot, extend() would fall back to a plain choice, so the range is anchored at
      // the current item first.
      if (g.pivot < 0 || !valid) g.pivot = std::max(a, 0);
      extend(target);
    } else {
      choose(target);
    }
    g.ScrollIntoView(target);
    // Set here as well because choose() stays silent when the target was already the sole choice,
    // as with Home on the first item.
    e.consumed = true;
  }

  // Yields the items in ascending order, whatever order they were chosen in.
  std::vector<int> dragged(int i) const {
    if (!g.Selection || !chosen(i)) return {i};
    std::vector<int> items;
    for (int j = 0; j < n; ++j) {
      if (chosen(j)) items.push_back(j);
    }
    return items;
  }

  // Over the cells of the last pass, at a point in the grid element's layout space.
  dropSpot dropAt(Point p) const {
    const state* gs = el->st;
    const state* best = nullptr;
    int bestItem = -1;
    float bestD = 0;
    for (const auto& [id, i] : g.cells) {
      const state* st = e.existing(id);
      if (st == nullptr || gs == nullptr) continue;
      float top = st->y - gs->y, left = st->x - gs->x;
      // Only cells whose vertical span holds the point compete; among them the nearest horizontal
      // centre wins, so a point in the gap between two columns still finds a cell.
      if (p.Y < top || p.Y >= top + st->h) continue;
      float d = std::abs(left + st->w / 2 - p.X);
      if (best == nullptr || d < bestD) {
        best = st;
        bestItem = i;
        bestD = d;
      }
    }
    // No cell spans this height, as below the last row: the drop appends. The mark needs a cell,
    // so it appears only if the last item was among those built.
    if (best == nullptr) {
      for (const auto& [id, i] : g.cells) {
        if (i == n - 1) return {n, id, true};
      }
      return {n, 0, false};
    }
    bool trailing = p.X >= best->x - gs->x + best->w / 2;
    // The right half means after in left-to-right layout and before in right-to-left. Left to
    // right, the right half of cell 6 gives index 7, its left half index 6.
    if (trailing == best->rtl) return {bestItem, best->id, false};
    return {bestItem + 1, best->id, true};
  }

  void reorder() {
    if (!g.Reorder || el->st == nullptr) return;
    Element ge = wrapElement(el);
    if (auto dropped = ge.dropOf(typeid(itemDrag))) {
      const itemDrag& d = std::any_cast<const itemDrag&>(*dropped);
      // The item is checked against the present count, since the list may have shrunk during the
      // drag.
      if (d.s != &g || d.item < 0 || d.item >= n) return;
      dropSpot at = dropAt(ge.DropPoint());
      std::vector<int> items = dragged(d.item);
      // Inserting a lone item before or after itself changes nothing: item 5 dropped at 5 or 6
      // makes no call.
      if (items.size() == 1 && (at.at == items[0] || at.at == items[0] + 1)) return;
      g.Reorder(items, at.at);
      e.consumed = true;
      return;
    }
    auto over = ge.dragOverOf(typeid(itemDrag));
    if (!over || std::any_cast<const itemDrag&>(*over).s != &g) return;
    const state* gs = el->st;
    dropSpot at = dropAt(gs->local(e.pointerX, e.pointerY));
    const state* cs = at.cell ? e.existing(at.cell) : nullptr;
    if (cs == nullptr || e.c.theme == nullptr) return;
    float S = e.c.theme->Spacing > 0 ? e.c.theme->Spacing : 4;
    float gap = 2 * S;
    bool right = at.after != cs->rtl;
    // Centres the mark in the gap beside the cell: with a spacing of 4 the gap is 8, so it stands
    // 4 outside the edge.
    float x = cs->x - gs->x + (right ? cs->w + gap / 2 : -gap / 2);
    float top = cs->y - gs->y + 4, h = cs->h - 8;
    Color accent = e.c.theme->Accent;
    ge.DrawOver([accent, x, top, h](Painter& p, Rect box) {
      p.Fill({box.X + x - 1, box.Y + top, 2, h}, accent, 0);
    });
  }

  void cell(Context& c, int i, int n, const std::function<void(int)>& item, float height) {
    const Theme& th = *e.c.theme;
    c.Key(keyOf(i));
    Element cell = Column(c).Grow(1).Basis(0).MinWidth(0).Height(height).Radius(th.Radius);
    node* cn = cell.resolve();
    if (cn == nullptr) return;
    cn->role = RoleListItem;
    cn->behave.edit().am.setPos = int64_t(i) + 1;
    cn->behave.edit().am.setSize = n;
    if (g.Label) cn->acc.edit().label = g.Label(i);
    // Filled while cells are built and swapped into g.cells at the end of the pass, where dropAt()
    // finds them.
    g.built[cn->id] = i;
    if (g.Reorder) {
      cell.Drag(itemDrag{&g, i});
      if (cell.Dragging()) cell.Opacity(0.4f);
    }
    Color border;
    if (g.Selected != nullptr) {
      cn->flags |= flagClicks | flagHover | flagChoosable;
      node* gridNode = el;
      GridState* gs = &g;
      engine* rt = &e;
      int count = n;
      // Captures pointers and the count instead of this, because the grid object is a local of
      // GridView.
      registerInput(e, cn, [gs, rt, gridNode, i, count](node* cn) {
        if (!inputEnabled(cn)) return;
        Element ce = wrapElement(cn);
        if (ce.Clicked()) {
          grid{*gs, *rt, gridNode, count}.click(i, ce.ClickModifiers());
          // Focus goes to the grid element, not the cell, since that is where keys() reads
          // shortcuts.
          wrapElement(gridNode).Focus();
        }
        if (ce.DoubleClicked() && gridNode->st) rt->markSubmitted(gridNode->st);
      });
      bool sel = chosen(i);
      cn->behave.edit().checked = sel ? 2 : 1;
      bool focused = el->st && e.focused == el->st->id;
      if (sel && focused) {
        cell.Background(th.Accent.Alpha(0.2f));
        border = th.Accent;
      } else if (sel) {
        cell.Background(th.SurfacePressed);
        border = th.Border;
      } else if (cell.Hovered()) {
        cell.Background(th.SurfaceHover);
      }
      if (*g.Selected == i && g.Selection && !sel) {
        float r = th.Radius;
        engine* rt2 = &e;
        uint64_t gid = el->id;
        cell.DrawOver([rt2, gid, r](Painter& p, Rect box) {
          // Focus is tested when painting, so the ring follows it without relying on what was true
          // at build.
          if (rt2->focused != gid || !rt2->focusVisible) return;
          p.FocusRing({box.X + 3, box.Y + 3, box.W - 6, box.H - 6}, {r, r, r, r});
        });
      }
      if (*g.Selected == i) el->acc.edit().activeDescendant = cn;
    }
    // The width is 2 whether or not the cell is chosen, so choosing one does not shift its
    // content.
    cell.Border(2, border);
    cell.Children([&] { item(i); });
  }
};

}  // namespace

void GridState::ScrollTo(int index, Align align) { rows.ScrollTo(rowOfItem(*this, index), align); }
void GridState::ScrollIntoView(int index) { rows.ScrollIntoView(rowOfItem(*this, index)); }

Element GridView(Context& c, GridState* state, int n, const std::function<void(int)>& item,
                 float minWidth, float height) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  ++e.building;
  node* el = e.c.newElement(kindBox);
  el->flags |= flagScrollY | flagHover;
  el->behave.edit().widget = "GridView";
  el->role = RoleList;
  GridState* g = state ? state
                       : Local<GridState>(wrapElement(el), "grid", [] { return GridState{}; });
  n = std::max(n, 0);
  wrapElement(el).Bind(*g);
  float S = e.c.theme->Spacing > 0 ? e.c.theme->Spacing : 4;
  float gap = 2 * S;
  listCore& k = g->rows.core();
  float W = k.width > 0 ? k.width : e.c.w;
  // Each column needs minWidth and a gap, except that the last has no gap, hence the gap added to
  // W. For 200 wide, minWidth 40 and gap 8, 208 / 48 gives 4; a minWidth of 500 gives 0, raised to
  // 1.
  int cols = std::max(1, int(std::floor((W + gap) / (minWidth + gap))));
  if (cols != g->cols && g->cols > 0 && g->started) {
    int first = g->rows.Visible().first;
    // Keeps the first visible item in view when the columns change: row 6 of 4 columns starts at
    // item 24, which is row 8 of 3 columns. This must run before g->cols is overwritten.
    g->rows.ScrollTo(int(int64_t(std::max(first, 0)) * g->cols / cols), AlignStart);
  }
  g->cols = cols;
  g->started = true;
  // Rounds up, so a partial row counts: 10 items in 4 columns make 3 rows.
  int rowCount = (n + cols - 1) / cols;
  if (g->Selected != nullptr) {
    el->flags |= flagFocusable | flagChoosable;
    if (g->Label) el->flags |= flagTypeAhead;
  }
  grid gr{*g, e, el, n};
  std::function<void(int)> row = [&c, &gr, g, n, cols, gap, &item, height](int r) {
    Row(c).Gap(gap).PaddingY(gap / 2).AlignItems(AlignStretch).Children([&] {
      int end = std::min((r + 1) * cols, n);
      for (int i = r * cols; i < end; ++i) gr.cell(c, i, n, item, height);
      if (end == n) {
        // Fillers carry the cells' border, so that they flex alike and the cells of a
        // partial row keep the width of a full row.
        for (int i = end; i < (r + 1) * cols; ++i) {
          Box(c).Grow(1).Basis(0).MinWidth(0).Border(2, Color{});
        }
      }
    });
    (void)g;
  };
  ListState& rows = g->rows;
  // The inner list deals in rows while keys and selection here belong to items, so its own are
  // switched off.
  rows.Key = nullptr;
  rows.Selected = nullptr;
  rows.Selection = nullptr;
  detail::buildListOf(c, el, rows, rowCount, std::move(row), listGrid);
  listFrame& f = k.frame;
  f.gridCols = cols;
  f.gridMinW = minWidth;
  f.gridGap = gap;
  f.row = nullptr;  // the builder holds this pass's locals
  GridState* gs = g;
  el->behave.edit().am.setSize = n;
  el->behave.edit().am.choosesItems = g->Selected != nullptr;
  el->behave.edit().am.chooseMany = g->Selection != nullptr;
  registerInput(e, el, [gs, &e, el, n](node*) {
    grid gr{*gs, e, el, n};
    gr.keys();
    gr.reorder();
  });
  // Must follow the building of the rows, which fills built. Clearing it afterwards leaves it
  // empty for the next pass.
  std::swap(g->cells, g->built);
  g->built.clear();
  e.endBuild();
  return wrapElement(el);
}

}  // namespace vexo::ui

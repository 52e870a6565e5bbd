// The virtualised list: the element, the state's reconciliation with the row count and the
// user's scrolling, the plan of which rows to build, and the building of each row.
//
// Sections: the state and its operations; making the list; a pass (sync, plan, rows); rows.
#include "vexo/ui/list.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/log.h"
#include "vexo/ui/access.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_core.h"
#include "vexo/ui/lists/internal.h"
#include "vexo/ui/local.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;

// ---- The state and its operations ---------------------------------------------------------

bool KeySet::clear() {
  // The result says whether anything was removed, so a caller can tell a change from a call that
  // did nothing.
  bool any = !keys_.empty();
  keys_.clear();
  return any;
}
bool KeySet::has(const ElementKey& key) const { return keys_.contains(key); }
bool KeySet::set(const ElementKey& key, bool on) {
  // True only when the set changed: adding a key it holds or removing one it lacks gives false.
  return on ? keys_.insert(key).second : keys_.erase(key) > 0;
}

ListState::ListState() = default;
ListState::~ListState() = default;
ListState::ListState(ListState&&) noexcept = default;
ListState& ListState::operator=(ListState&&) noexcept = default;

listCore& ListState::core() {
  // The core is made on first use. Const methods cannot make it, so they test core_ for null
  // instead.
  if (!core_) core_ = std::make_unique<listCore>();
  return *core_;
}

// Only records a request, which planList reads in a later pass. The row is not checked here,
// because the row count may differ by then; planList clamps it.
void ListState::ScrollTo(int row, Align align) {
  listCore& k = core();
  k.req = {.set = true, .row = row, .align = align <= AlignEnd ? align : AlignStart};
  k.scrolled = true;
  // The heights of a far row's neighbourhood are asked for now, all at once; the frame would
  // wait for them a line at a time.
  int span = std::max(k.last - k.first, 0);
  // With rows 10 to 30 in view the span is 20, so a scroll to row 500 asks for rows 480 to 520.
  k.heights.prefetch(row - span, row + span);
}
void ListState::ScrollIntoView(int row) {
  listCore& k = core();
  // A near request has no alignment. The row may come into view from above or below, so planList
  // builds a viewport of rows above it as well.
  k.req = {.set = true, .near = true, .row = row};
  k.scrolled = true;
}
void ListState::ScrollToEnd() {
  listCore& k = core();
  k.req = {.set = true, .end = true};
  k.scrolled = true;
}
std::pair<int, int> ListState::Visible() {
  listCore& k = core();
  k.read = true;
  // Before the first layout the answer is {0, -1}, which a loop from first to last inclusive runs
  // zero times.
  return k.laidOut ? std::pair{k.first, k.last} : std::pair{0, -1};
}
bool ListState::AtEnd() {
  listCore& k = core();
  k.read = true;
  return k.atEnd;
}

bool detail::listCurrent(const ListState& s, const engine& e) {
  if (!s.core_) return false;
  const listFrame& f = s.core_->frame;
  // The frame record holds plain node pointers filled in by one pass. Callers follow them only
  // when engine, frame and pass all match and the frame is still open.
  return f.rt == &e && f.frame == e.frame && f.pass == e.pass && e.inFrame && !e.closed;
}

namespace {
engine* shownIn(const ListState& s, const Context& c) {
  engine* e = c.runtime();
  return e != nullptr && listCurrent(s, *e) ? e : nullptr;
}
}  // namespace

bool ListState::Focused(const Context& c) const {
  engine* e = shownIn(*this, c);
  // Unlike FocusWithin, this also asks that the window has the focus.
  return e && wrapElement(core_->frame.owner).Focused() && e->in.windowFocused;
}
bool ListState::FocusWithin(const Context& c) const {
  return shownIn(*this, c) && wrapElement(core_->frame.owner).FocusWithin();
}
bool ListState::Focus(const Context& c) {
  if (!shownIn(*this, c)) return false;
  wrapElement(core_->frame.owner).Focus();
  return true;
}
bool ListState::Shortcut(const Context& c, platform::Modifiers mods, platform::Key key) {
  engine* e = shownIn(*this, c);
  if (e == nullptr) return false;
  e->finalizeInputs(false);
  return wrapElement(core_->frame.owner).Shortcut(mods, key);
}

void ListState::ExtendTo(int row) {
  if (!core_ || Selection == nullptr) return;
  listFrame& f = core_->frame;
  // rt is null until the list has been shown once, and the row is checked against the count of the
  // last build. Headers cannot be the end of a selection.
  if (f.rt == nullptr || row < 0 || row >= f.n || f.isHeader(row)) return;
  f.extendBy(row, false, false);
}

bool ListRow::Selected() const {
  node* n = owner.lookup();
  // selected was taken when the row was built, so it counts only while the row's owner still
  // resolves to a node.
  return n != nullptr && selected;
}
bool ListRow::ListFocused() const { return owner.FocusWithin(); }

// ---- Making the list ------------------------------------------------------------------------

namespace {

// Stored in the list element's state: what List hands to Rows within one pass.
struct listSpec {
  ListState* state = nullptr;
  int count = 0;
  // Set by Rows, so that a second call in the same pass is caught.
  bool built = false;
  // The spec is kept with the element from pass to pass. Frame and pass stamp it, and specOf
  // ignores one left over from an earlier pass.
  uint64_t frame = 0;
  int pass = 0;
  std::source_location site;
};

double spacingUnit(const Theme* th) { return th && th->Spacing > 0 ? th->Spacing : 4; }

// Here e is the element that gets the rows as children, while owner takes focus, shortcuts and
// accessibility data. They are the same for a plain list. The frame record must be filled before
// syncList and planList, which read it, and the rows are built last from the plan.
void buildList(Context& c, node* e, node* owner, ListState* s, int n,
               std::function<void(int)> row, uint8_t kind, std::source_location site = {}) {
  engine& rt = *c.runtime();
  listCore& k = s->core();
  // A record already stamped with this pass means another list took this state. Going on would
  // overwrite the record its rows point to.
  if (k.frame.rt == &rt && k.frame.frame == rt.frame && k.frame.pass == rt.pass &&
      rt.inFrame) {
    base::fatal("ui: a ListState shown by two Lists");
  }
  bool table = kind == listTable || kind == listTableTree;
  // Both gestures start by pressing a row and dragging, so one press could not serve the two.
  if ((s->DragSelect || (s->CellSelect && table)) && s->Reorder) {
    base::fatal("ui: a list cannot both DragSelect (or CellSelect) and Reorder");
  }
  listFrame& f = k.frame;
  f.rows.clear();
  f.at.clear();
  f.ids.clear();
  f.rt = &rt;
  f.ownerID = owner->id;
  f.c = &c;
  f.e = e;
  f.owner = owner;
  f.s = s;
  f.n = std::max(n, 0);
  f.row = std::move(row);
  f.frame = rt.frame;
  f.pass = rt.pass;
  f.flat = table;
  f.tree = kind == listTree || kind == listTableTree;
  f.grid = kind == listGrid;
  f.site = site;
  f.theme = rt.c.theme;
  f.rb = {};
  e->list = &f;
  wrapElement(owner).Bind(*s);
  // The engine reaches the list code through these hooks. They are filled only when empty, so
  // later lists leave them alone.
  if (!rt.listMenu) rt.listMenu = chooseRowAt;
  if (!rt.listDrag) rt.listDrag = scrollDragSelect;

  // Must run before planList, which relies on the anchor, heights and scroll request that this
  // brings up to date.
  syncList(f);
  f.pickForMenu();
  bool cursor = s->Selected != nullptr || s->Selection != nullptr;
  if (cursor && e == owner) e->flags |= flagFocusable;
  // The full count is given because only some of the rows exist as nodes.
  owner->behave.edit().am.setSize = f.n;
  owner->behave.edit().am.choosesItems = cursor;
  owner->behave.edit().am.chooseMany = s->Selection != nullptr;
  auto [anchor, first, end] = planList(f);
  rt.c.children(e, [&] {
    for (int i = first; i < end; ++i) f.build(i);
    auto outside = [&](int i) { return i < first || i >= end; };
    // Up to three rows outside the plan are built too: the focused row, the row where a drag began
    // and the header above the anchor. Each is skipped if the plan already holds it.
    int focusedRow = -1;
    if (rt.focused != 0 && !k.rows.empty()) {
      // The child of the list on the way up from the focused element is the focused row.
      for (state* st = rt.existing(rt.focused); st != nullptr && st->parent != 0;
           st = rt.existing(st->parent)) {
        if (st->parent != e->id) continue;
        auto it = k.rows.find(st->id);
        if (it == k.rows.end()) break;
        int r = it->second.row;
        // The remembered row number is stale once rows were added or removed above it. If its key
        // no longer matches, findKey searches outwards from the old place.
        if (s->Key && (r >= f.n || !(s->Key(r) == it->second.key))) {
          r = findKey(*s, it->second.key, r, f.n);
        }
        if (r >= 0 && r < f.n) focusedRow = r;
        break;
      }
    }
    if (focusedRow >= 0 && outside(focusedRow)) f.build(focusedRow);
    int from = k.dragSel.from;
    // The row where the drag began must stay built after it scrolls out: dragSelect looks for the
    // pressed element among the built rows and gives up without it.
    if (k.dragSel.on && from >= 0 && from < f.n && outside(from) && from != focusedRow) {
      f.build(from);
    }
    if (s->Header && f.n > 0) {
      int h = headerAbove(f, anchor);
      if (h >= 0 && outside(h) && h != focusedRow) f.build(h);
    }
  });
  k.lastN = f.n;
  registerList(rt, owner, &f);
}

node* listElement(engine& rt) {
  node* e = rt.c.newElement(kindBox);
  e->flags |= flagScrollY | flagHover;
  e->behave.edit().widget = "List";
  e->role = RoleList;
  return e;
}

ListState* ownState(node* e, ListState* s) {
  // Without a caller's state the list keeps one with its element, so the scroll position lasts
  // from frame to frame. Callers still check the result for null.
  if (s != nullptr) return s;
  return Local<ListState>(wrapElement(e), "list", [] { return ListState{}; });
}

}  // namespace

void detail::buildListOf(Context& c, node* e, ListState& s, int n, std::function<void(int)> row,
                         uint8_t kind) {
  buildList(c, e, e, &s, n, std::move(row), kind);
}

// Builds no rows. It stores the state and count, and Rows does the building later in the same
// pass, which leaves room to set ItemKey and Selection first.
Element List(Context& c, ListState* state, int n, std::source_location site) {
  if (!c.Valid()) return {};
  engine& rt = *c.runtime();
  ++rt.building;
  node* e = listElement(rt);
  ListState* s = ownState(e, state);
  *Local<listSpec>(wrapElement(e), "listSpec", [] { return listSpec{}; }) =
      listSpec{s, std::max(n, 0), false, rt.frame, rt.pass, site};
  rt.endBuild();
  return wrapElement(e);
}

Element List(Context& c, ListState* state, int n, std::function<void(int)> row,
             std::source_location site) {
  if (!c.Valid()) return {};
  engine& rt = *c.runtime();
  ++rt.building;
  node* e = listElement(rt);
  ListState* s = ownState(e, state);
  if (s != nullptr) buildList(c, e, e, s, n, std::move(row), listPlain, site);
  rt.endBuild();
  return wrapElement(e);
}

// Exists only so that passing two builders ends in a clear message.
Element List(Context&, ListState*, int, std::function<void(int)>, std::function<void(int)>) {
  base::fatal("ui: List accepts one row builder");
}

namespace {
listSpec* specOf(const Element& el) {
  node* n = el.resolve();
  if (n == nullptr) return nullptr;
  listSpec* sp = Local<listSpec>(el, "listSpec", [] { return listSpec{}; });
  engine& rt = *n->c->rt;
  // An element not made by List gets a default spec with a null state, so it fails here as well.
  // ItemKey, Selection and Rows then do nothing.
  if (sp == nullptr || sp->state == nullptr || sp->frame != rt.frame || sp->pass != rt.pass) {
    return nullptr;
  }
  return sp;
}
}  // namespace

Element Element::ItemKey(std::function<ElementKey(int)> key) const {
  // Has to come before Rows to take effect in this pass, because buildList matches keys before it
  // builds the rows.
  if (listSpec* sp = specOf(*this)) sp->state->Key = std::move(key);
  return *this;
}

Element Element::Selection(Selector* selection) const {
  if (listSpec* sp = specOf(*this)) sp->state->Selection = selection;
  return *this;
}

Element Element::Rows(const std::function<void(const ListRow&)>& row) const {
  listSpec* sp = specOf(*this);
  if (sp == nullptr) return *this;
  if (sp->built) base::fatal("ui: List.Rows called twice in one pass");
  sp->built = true;
  node* e = resolve();
  engine& rt = *e->c->rt;
  ++rt.building;
  Context& c = *rt.pub;
  buildList(c, e, e, sp->state, sp->count,
            [row, e, &c, s = sp->state](int i) {
              if (!row) return;
              // Read when the row is built, not when the lambda is made: listFrame::build fills rb
              // for row i just before it calls this.
              const rowBuild& rb = s->core().frame.rb;
              row(ListRow{&c, i, wrapElement(e), rb.chosen});
            },
            listPlain, sp->site);
  rt.endBuild();
  return *this;
}

bool Element::RowDoubleClicked() const {
  node* n = resolve();
  if (n == nullptr || n->c->rt->closed) return false;
  // currentRow is set only while a row's builder runs. The Hovered test then limits the answer to
  // elements under the pointer, rather than everything in the row.
  const rowBuild* rb = n->c->rt->currentRow;
  return rb != nullptr && rb->dbl && Hovered();
}

// ---- A pass: sync and plan ----------------------------------------------------------------

int detail::findKey(const ListState& s, const ElementKey& key, int near, int n) {
  // Without a Key function the position is the identity, so the row is found if the position still
  // exists.
  if (!s.Key) return near >= 0 && near < n ? near : -1;
  // Tries near first, then one row further on both sides each time: from 5 the order is 5, 4, 6,
  // 3, 7. The nearest match wins. A row that moved more than 1000 places counts as gone, which
  // bounds the calls to Key.
  for (int d = 0; d <= 1000; ++d) {
    int lo = near - d, hi = near + d;
    bool loIn = lo >= 0 && lo < n, hiIn = hi >= 0 && hi < n;
    // Stops only when both sides have left the list. If near itself lies past the end, say 12 of
    // 10 rows, the search goes on and reaches row 9 at distance 3.
    if (!loIn && !hiIn && (lo < 0 && hi >= n)) break;
    if (loIn && s.Key(lo) == key) return lo;
    if (d > 0 && hiIn && s.Key(hi) == key) return hi;
  }
  return -1;
}

std::pair<int, double> detail::anchorAt(listCore& k, double y) {
  int r = k.heights.rowAt(std::max(0.0, y + k.border - k.padTop), k.gap);
  // The second value is the row's top measured from y, negative when the row starts above it. With
  // rows 20 high, no gap and padTop 10, row 2 starts at 50, so y = 55 gives -5.
  return {r, k.heights.top(r, k.gap) + k.padTop - y};
}

void detail::syncList(listFrame& f) {
  ListState& s = *f.s;
  listCore& k = s.core();
  node* e = f.e;
  engine& rt = *e->c->rt;
  int n = f.n;
  if (!k.started) {
    k.started = true;
    // A list that follows its end starts there, since planList anchors a following list on its
    // last row.
    k.following = s.FollowEnd;
    k.selRow = k.lead = k.pivot = k.header.row = -1;
  }
  // The height assumed for rows without a known one: 32 with the fallback unit of 4.
  k.heights.def = 8 * spacingUnit(f.theme);
  if (s.Key && n > 0) {
    // Keeps the view on the same row when rows come or go above it. If three rows are inserted
    // above anchor 10, its key is found at 13, and the heights shift by 3 to stay with their rows.
    if (k.anchorKey) {
      int at = findKey(s, *k.anchorKey, k.anchor, n);
      if (at >= 0 && at != k.anchor) {
        // Grown to the larger count before the shift, so that no height is cut off on the way. The
        // final size is set below.
        k.heights.resize(std::max(n, k.heights.n));
        k.heights.shift(at - k.anchor);
        k.anchor = at;
        k.header.ok = false;
      }
    }
    bool cursor = s.Selected != nullptr || s.Selection != nullptr;
    // The cursor follows its key only if nobody moved it since the last pass; otherwise the
    // caller's new choice would be undone. When both Selected and Selection are set, the key must
    // also still be chosen.
    if (cursor && f.cursor() == k.selRow && k.selKey &&
        !(s.Selected && s.Selection && !s.Selection->has(*k.selKey))) {
      int at = findKey(s, *k.selKey, k.selRow, n);
      f.setCursor(at);
      k.selRow = at;
    }
    // The same rule for the pivot: a pivot that differs from pivotRow was set since and is left as
    // it is.
    if (k.pivotKey && k.pivot == k.pivotRow) {
      int at = findKey(s, *k.pivotKey, k.pivot, n);
      k.pivot = k.pivotRow = at;
    }
  }
  if (n != k.heights.n) {
    k.heights.resize(n);
    k.header.ok = false;
  }
  // The empty list needs its own case because std::clamp requires a lower bound no greater than
  // the upper one.
  k.anchor = n == 0 ? 0 : std::clamp(k.anchor, 0, n - 1);

  state* st = e->st;
  if (st == nullptr) return;
  double Y = st->viewY();
  // Only if this element showed this state before can a difference from wroteY be read as
  // scrolling done since the last pass.
  if (st->shownList == &s && st->born != rt.frame && k.laidOut) {
    Y = k.offsetOf(st->viewY());
    if (Y != k.wroteY) {
      // While the list still glides towards its end, a downward move is its own and must not count
      // as the user's. An upward move does count, and ends the following.
      bool glideDown = k.following && std::abs(k.followLag.value) > 0.5 && Y > k.wroteY;
      if (!k.req.set && !glideDown) {
        double H = st->h;
        double max = std::max(0.0, st->contentH - H);
        double y = std::clamp(Y, 0.0, max), d = y - k.wroteY;
        if (max > 0 && y >= max - 0.5) {
          k.req = {.set = true, .end = true};
        } else if (std::abs(d) <= 2 * H) {
          k.inset += d;
        } else {
          k.req = {.set = true, .offset = true, .y = y};
        }
        // Scrolling away from the end stops the following, and coming back to within 0.5 of it
        // starts it again.
        k.following = s.FollowEnd && max > 0 && y >= max - 0.5;
      }
    }
  } else {
    // The element did not show this state before. An offset set on it in this very frame is taken
    // over as a request, unless one is already waiting.
    if (st->moveFrame == rt.frame && !k.req.set) {
      k.req = {.set = true, .offset = true, .y = std::max(0.0, Y)};
    }
    st->shownList = &s;
  }
  if (!k.scroller) k.scroller = std::make_shared<listScroll>();
  // Renewed in every pass, since a ListState can be moved while its core stays where it is.
  k.scroller->s = &s;
  st->list = k.scroller;
  // The baseline against which the next pass detects scrolling.
  k.wroteY = Y;
  k.wroteView = st->viewY();
}

// Returns the anchor row and the half-open range of rows to build. Here t is the anchor's top
// measured from the top of the view, and b is how far up rows are needed.
std::tuple<int, int, int> detail::planList(listFrame& f) {
  int n = f.n;
  if (n == 0) return {0, 0, 0};
  listCore& k = f.s->core();
  listHeights& hs = k.heights;
  double C = k.gap;
  // Until the element has a height of its own, the context's height stands in for it.
  double H = f.e->st && f.e->st->h > 0 ? f.e->st->h : f.e->c->h;
  int r = 0;
  double t = 0, b = 0;
  const listRequest& q = k.req;
  if (q.set && q.offset) {
    if (q.hint) {
      r = std::clamp(q.row, 0, n - 1);
      t = hs.top(r, C) + k.padTop - q.y;
    } else {
      std::tie(r, t) = anchorAt(k, q.y);
    }
  } else if (q.set && q.end) {
    r = n - 1;
    t = H - hs.height(n - 1);
  } else if (q.set) {
    r = std::clamp(q.row, 0, n - 1);
    // Rows above the target are shown only when it is centred, aligned to the end, revealed
    // from below, or too near the end to start the view: only then build a viewport of them.
    bool atStart = !q.near && q.align == AlignStart && !f.s->Header;
    // Take 100 rows of 20 in a view of 200. Row 50 has 1000 below its top, so it can start the
    // view and b is 0. Row 95 has only 100, so b is -200 and ten rows above it are laid out.
    b = atStart && hs.top(n, C) - hs.top(r, C) >= H ? 0 : -H;
  } else {
    r = k.anchor;
    if (k.following) {
      r = n - 1;
      t = H - hs.height(n - 1);
    } else {
      t = k.padTop - k.inset;
      // Rows scrolled out above the view since the last frame no longer anchor it: the first
      // row that still reaches into the view does, so that only the overscan is built above.
      while (r < n - 1 && t + hs.height(r) + C <= 0) {
        t += hs.height(r) + C;
        // The inset shrinks by what t grows, so t stays padTop - inset. With rows of 20, no
        // padding and an inset of 50, the anchor moves on two rows and the inset becomes 10.
        k.inset -= hs.height(r) + C;
        ++r;
      }
      k.anchor = r;
    }
  }
  int end = r, taken = 0;
  // The limit of 4096 rows ends the walk even if heights are zero; the walk upwards has the same
  // limit.
  for (double y = t; end < n && y < H && taken < 4096; ++end, ++taken) y += hs.height(end) + C;
  int top = r;
  taken = 0;
  for (double y = t; top > 0 && b < y && taken < 4096; ++taken) {
    --top;
    y -= hs.height(top) + C;
  }
  // Two more rows on each side are the overscan, cut off at the ends of the list.
  return {r, std::max(0, top - 2), std::min(end + 2, n)};
}

// ---- Rows --------------------------------------------------------------------------------

ElementKey listFrame::keyOf(int i) const {
  // Without Key the index is the key, so a row's state belongs to the position and not to the data
  // shown there.
  return s->Key ? s->Key(i) : ElementKey(i);
}
bool listFrame::isHeader(int i) const { return s->Header && s->Header(i); }

node* listFrame::build(int i) {
  engine& rt = *e->c->rt;
  buildContext& b = rt.c;
  listCore& k = *s->core_;  // made by buildList
  bool hasCursor = s->Selected != nullptr || s->Selection != nullptr;
  // A row that takes no input needs no state of its own until something inside it has one.
  node* r = hasCursor || s->Reorder ? b.newKeyed(kindBox, keyOf(i), site)
                                    : b.newPlainRow(keyOf(i));
  if (s->Key && !ids.insert(r->id)) rt.duplicateKey(r->id, r->key, site);
  // Rows keep their height instead of being squeezed to fit the view.
  r->editLs(&layoutStyle::shrink) = 0;
  r->rowOf = this;
  r->rowIndex = i;
  r->rowCount = n;
  if (s->Label) r->acc.edit().label = s->Label(i);
  r->role = grid ? RoleNone : tree ? RoleTreeItem : flat ? RoleRow : RoleListItem;
  state* st = r->st;
  // The drag that began on this row is over. Its clicks are dropped, because the release would
  // otherwise also count as a click on the row.
  if (k.dragSel.on && st != nullptr && k.dragSel.id == r->id && rt.pressed != r->id) {
    k.dragSel.on = false;
    st->clicks = st->doubleClicks = 0;
  }
  bool clicked = st != nullptr && st->clicks > 0 && st->clickMods == 0;
  rb = {this, i, clicked, false, st != nullptr && st->doubleClicks > 0};
  if (hasCursor && !isHeader(i)) {
    r->flags |= flagClicks | flagHover | flagChoosable;
    rb.chosen = chosen(i);
    Element el = wrapElement(r);
    el.Selected(rb.chosen);
    const Theme* th = theme;
    float radius = th ? th->Radius : 0;
    if (!flat || s->RoundRows) {
      std::array<float, 4> rad{radius, radius, radius, radius};  // top left first, clockwise
      // Chosen neighbours that touch lose the corners between them and look like one block: of
      // rows 3 to 5, row 3 keeps its top corners, row 4 none and row 5 its bottom ones.
      if (s->Selection && k.gap == 0 && rb.chosen) {
        auto chosenRow = [&](int j) { return j >= 0 && j < n && !isHeader(j) && chosen(j); };
        if (chosenRow(i - 1)) rad[0] = rad[1] = 0;
        if (chosenRow(i + 1)) rad[2] = rad[3] = 0;
      }
      el.Radius(rad[0], rad[1], rad[2], rad[3]);
    }
    if (!rb.chosen && th && el.Hovered()) el.Background(th->SurfaceHover);
    // A cursor row that is not chosen would have no mark of its own, so it gets a ring. Focus is
    // tested when painting, not when building.
    if (s->Selection && i == cursor() && !rb.chosen && !(flat && s->CellSelect) && th) {
      node* list = owner;
      el.DrawOver([list, rad = radius, &rt](Painter& p, Rect box) {
        state* ls = list->st;
        if (ls == nullptr || rt.focused != ls->id || !rt.focusVisible) return;
        p.FocusRing({box.X + 3, box.Y + 3, box.W - 6, box.H - 6}, {rad, rad, rad, rad});
      });
    }
    if (s->Selection && (s->DragSelect || (flat && s->CellSelect))) r->flags |= flagDrag;
    registerListRow(rt, r, owner, this, i);
  }
  if (s->Reorder && !isHeader(i)) {
    Element el = wrapElement(r);
    el.Drag(rowDrag{s, i});
    if (el.Dragging()) el.Opacity(0.4f);
  }
  // A row's builder may itself build a list, whose rows set currentRow too, so the outer value is
  // put back afterwards.
  const rowBuild* saved = rt.currentRow;
  rt.currentRow = &rb;
  if (row) b.children(r, [&] { row(i); });
  rt.currentRow = saved;
  // Made in place: a row record made and moved costs a copy, and one value-made a clear.
  rows.emplace_back(i, r->key, r);
  return r;
}

}  // namespace vexo::ui

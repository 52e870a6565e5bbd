// Selection of static text across elements: texts below a selectable box join its scope;
// presses, drags, Shift with the arrows and Home/End, Ctrl+A and copy act on one selection of
// two points per window, and each member text shows its share through its read-only editor.
//
// Sections: members and order; joining and collecting; showing; hit testing; pointer; keys
// and commands; the selected texts.
#include "vexo/ui/fields/text_select.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "vexo/base/utf8.h"
#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/scroll_core.h"
#include "vexo/ui/engine/selection_seams.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/menu.h"

namespace vexo::ui::detail {

namespace {

using platform::Key;

// ---- Members and order -------------------------------------------------------------------

int64_t runes(const state& st) { return st.editor ? st.editor->len() : 0; }

// The byte offset of rune k of s.
size_t byteAt(std::string_view s, int64_t k) {
  // Counts runes from the front, so the cost grows with k, and a k past the end gives s.size(). In
  // "né" with k = 2 the steps are 1 and 2 bytes, which gives offset 3.
  size_t b = 0;
  for (int64_t i = 0; i < k && b < s.size(); ++i) b += base::DecodeRune(s.substr(b)).size;
  return std::min(b, s.size());
}

// The position of a text in the collected list; -1 when it is not collected.
int64_t posOf(engine& e, uint64_t id) {
  const textSelect& s = selectionOf(e);
  for (size_t i = 0; i < s.texts.size(); ++i) {
    const state* st = e.pool.get(s.texts[i]);
    if (st != nullptr && st->id == id) return int64_t(i);
  }
  return -1;
}

// The collected member texts of a scope, in order.
std::vector<state*> members(engine& e, uint64_t scope) {
  // Texts selectable on their own are collected too, but with scope 0, so scope 0 is given no
  // members.
  std::vector<state*> out;
  for (stateRef r : selectionOf(e).texts) {
    state* st = e.pool.get(r);
    if (st != nullptr && st->textScope == scope && scope != 0) out.push_back(st);
  }
  return out;
}

// Strict order by place in the tree, then by offset. A text that is not collected has position -1
// and sorts first, so the result means something only for collected points.
bool before(engine& e, textPoint p, textPoint q) {
  int64_t a = posOf(e, p.id), b = posOf(e, q.id);
  return a != b ? a < b : p.at < q.at;
}

// The selection's points in order.
std::pair<textPoint, textPoint> ordered(engine& e) {
  const textSelect& s = selectionOf(e);
  if (before(e, s.caret, s.anchor)) return {s.caret, s.anchor};
  return {s.anchor, s.caret};
}

// A live state of the scope can still be absent from the list, for instance while its element is
// hidden, so both are tested.
bool collectedIn(engine& e, uint64_t scope, uint64_t id) {
  state* st = e.existing(id);
  return st != nullptr && st->textScope == scope && posOf(e, id) >= 0;
}

// Whether the text lies between the selection's start and end texts.
bool includes(engine& e, uint64_t id) {
  if (e.textScope == 0) return false;
  state* st = e.existing(id);
  if (st == nullptr || st->textScope != e.textScope) return false;
  auto [a, b] = ordered(e);
  // While texts are being prepared, these positions come from the previous collection. An end that
  // has dropped out of it has position -1, and the answer is then false.
  int64_t p = posOf(e, id), pa = posOf(e, a.id), pb = posOf(e, b.id);
  return p >= 0 && pa >= 0 && pb >= 0 && pa <= p && p <= pb;
}

// Each member text of the scope from the selection's start text to its end text, with its
// share: from the start offset in the start text, to the end offset in the end text, both cut
// to the text's length.
template <typename F>
void eachShare(engine& e, uint64_t scope, F&& f) {
  // With texts of 7, 10 and 8 runes and points at 4 in the first and 4 in the third, f gets 4 to
  // 7, 0 to 10 and 0 to 4. When both points are in one text, the start and end tests both hold
  // there and f runs once.
  auto [a, b] = ordered(e);
  bool in = false;
  for (state* st : members(e, scope)) {
    if (st->id == a.id) in = true;
    if (!in) continue;
    int64_t n = runes(*st);
    f(*st, st->id == a.id ? std::min(n, a.at) : 0, st->id == b.id ? std::min(n, b.at) : n);
    if (st->id == b.id) break;
  }
}

bool blocks(uint32_t f) { return f & (flagUnselectable | flagClicks | flagFocusable); }

void collapseAt(engine& e, uint64_t scope, textPoint p) {
  textSelect& s = selectionOf(e);
  // Scope, both points and the starting unit are set together, so no drag unit or kept column of
  // an earlier selection carries over. A press that begins a drag sets dragging again after this
  // call.
  e.textScope = scope;
  s.anchor = s.caret = p;
  s.start = {p, p};
  s.unit = 1;
  s.dragging = s.hasDesired = false;
}

// ---- Joining and collecting --------------------------------------------------------------

// Nodes of this pass with a raw input handler.
std::unordered_set<const node*> handled(engine& e) {
  std::unordered_set<const node*> out;
  for (const auto& [n, h] : e.in.building) out.insert(n);
  return out;
}

const node* scopeOf(const node* n, const std::unordered_set<const node*>& handlers) {
  // Most frames build no handlers: the walk then needs no look-ups.
  auto handles = [&](const node* p) { return !handlers.empty() && handlers.contains(p); };
  if (blocks(n->flags) || handles(n)) return nullptr;
  for (const node* p = n->parent; p != nullptr; p = p->parent) {
    // Tested before the blocking flags, so a selectable box that also takes clicks or focus is
    // still a scope. A blocking element between the text and that box ends the walk with no scope,
    // as with the label inside a button.
    if (p->kind == kindBox && (p->flags & flagSelectable)) return p;
    if ((p->flags & (flagUnselectable | flagClicks | flagFocusable | flagTextField)) || handles(p)) {
      return nullptr;
    }
  }
  return nullptr;
}

void copyScope(engine& e, uint64_t scope);
void selectAllScope(engine& e, uint64_t scope);

// The edit menu, in the window's language, of a member text that has no menu of its own and
// whose box has none either.
void editMenu(engine& e, node* n, uint64_t scope) {
  contextMenu(wrapElement(n), [&e, scope](Menu& m) {
    l10n::Messages msg{e.lang};
    if (m.Item(msg.Copy()).Disabled(!textSelectionShown(e, scope)).Chosen()) copyScope(e, scope);
    m.Separator();
    std::vector<state*> ms = members(e, scope);
    // Two or more members offer Select All even when all are empty, because a selection that spans
    // texts counts as shown.
    bool any = ms.size() > 1 || (ms.size() == 1 && runes(*ms[0]) > 0);
    if (m.Item(msg.SelectAll()).Disabled(!any).Chosen()) selectAllScope(e, scope);
  });
}

void setScope(textSelect& s, state& st, uint64_t scope) {
  // Counts moves between no scope and some scope: 0 to a box adds 1, box to box adds 0, box to 0
  // takes 1 away. prepareSelectable relies on this count to skip its walk, so textScope must be
  // changed through here.
  s.scoped += int64_t(scope != 0) - int64_t(st.textScope != 0);
  st.textScope = scope;
}

void prepareText(engine& e, node* n, const std::unordered_set<const node*>& handlers) {
  state* st = n->st;
  if (st == nullptr && !n->lateState) return;
  textSelect& s = selectionOf(e);
  // A text nested in another text is no member of its own, and collectTree skips it by the same
  // test.
  if (n->parent != nullptr && n->parent->kind == kindText) {
    if (st != nullptr) setScope(s, *st, 0);
    return;
  }
  const node* box = scopeOf(n, handlers);
  uint64_t scope = box ? box->id : 0;
  // A text built without a state takes one once it is selectable.
  if (st == nullptr) {
    if (scope == 0 && !(n->flags & flagSelectable)) return;
    st = e.stateOf(n);
  }
  // Runs before setScope, since includes needs the old scope to tell whether the selection covered
  // this text. syncTextSelection resets just the texts that have a scope, so a text leaving for
  // scope 0 would otherwise keep showing its old share.
  if (st->textScope != 0 && st->textScope != scope) {
    if (e.textScope == st->textScope && includes(e, st->id)) clearTextSelection(e);
    if (st->editor) st->editor->sel.caret = st->editor->sel.anchor = 0;
  }
  setScope(s, *st, scope);
  // Members carry the flag as if they had been made selectable themselves; collectTree looks for
  // it on the node.
  if (scope != 0) n->flags |= flagSelectable;
  if (!(n->flags & flagSelectable)) return;
  s.met = true;
  bool fresh = !st->editor;
  if (fresh) {
    st->editor = std::make_unique<editor>();
    st->editor->now = [&e] { return e.now(); };
  }
  editor& ed = *st->editor;
  ed.readOnly = ed.shown.readOnly = true;
  ed.multiline = true;
  ed.sys = e.text;
  // The editor is refilled just when the text differs from what it was last given, so an unchanged
  // text keeps its caret and anchor. Going from "five six" to "five six seven" is an append, while
  // "FIVE six seven" replaces the text and clears a selection that covers it.
  if (fresh || n->text != ed.source) {
    // Streamed text grows at its end: the selection in it stays.
    bool append = !fresh && !ed.source.empty() && n->text.starts_with(ed.source);
    // Has to happen while the offsets still refer to the old text.
    if (!append && scope != 0 && e.textScope == scope && includes(e, st->id)) {
      clearTextSelection(e);
    }
    // Saved ahead of setText and restored for an append, cut to the new length.
    editorSelection kept = ed.sel;
    ed.setText(n->text);
    ed.dropHistory();
    ed.source = n->text;
    ed.sel = {};
    if (append) {
      ed.sel.caret = std::min(kept.caret, ed.len());
      ed.sel.anchor = std::min(kept.anchor, ed.len());
    }
  }
  // An editor that has no focus, no queued input and no drag has nothing to process in this pass.
  if (e.focused == st->id || !ed.queue.empty() || ed.dragging) {
    editorEnv env = fieldEnv(e, *st);
    ed.process(env);
  }
  if (e.in.textKeys == nullptr) e.in.textKeys = editorKeys();
  // A menu on the text or on its box takes precedence over the edit menu.
  if (box != nullptr && !(n->flags & flagContextMenu) && !(box->flags & flagContextMenu)) {
    editMenu(e, n, scope);
  }
}

void prepareTree(engine& e, node* n, const std::unordered_set<const node*>& handlers) {
  if (n->kind == kindText) prepareText(e, n, handlers);
  for (node* ch = n->first; ch != nullptr; ch = ch->next) prepareTree(e, ch, handlers);
}

void collectTree(engine& e, node* n, std::vector<stateRef>& out) {
  // Leaves out the whole subtree, so a selection with an end in it is cleared at the next
  // syncTextSelection.
  if ((n->flags & (flagInvisible | flagInert)) || n->hidden || n->behave->ignoreInput ||
      n->mo->leaving != 0) {
    return;
  }
  state* st = n->st;
  if (n->kind == kindText && st != nullptr && st->editor && (n->flags & flagSelectable) &&
      !(n->parent != nullptr && n->parent->kind == kindText) && !(st->flags & flagDisabled)) {
    editor& ed = *st->editor;
    ed.layout = n->tl;
    // The layout starts inside border and padding: a border of 1 and a padding of 10 put the
    // origin at 11. Hit testing and the vertical key moves use these origins, so they are renewed
    // with the layout at each collection.
    ed.originX = n->ls().border[3] + n->ls().pad[3];
    ed.originY = n->ls().border[0] + n->ls().pad[0];
    ed.scrollX = 0;
    // Pushed before the children are visited, which gives the tree order that before and eachShare
    // depend on.
    out.push_back(st->self);
  }
  for (node* ch = n->first; ch != nullptr; ch = ch->next) collectTree(e, ch, out);
}

// ---- Hit testing -------------------------------------------------------------------------

textPoint textHit(state& st, float x, float y) {
  const editor& ed = *st.editor;
  if (!ed.layout) return {st.id, 0};
  Point p = st.local(x, y);
  // Above the layout means the start of the text and below it the end. With an origin of 10 and a
  // height of 40, y = 9 gives 0, y = 50 gives the length, and y = 49 is still looked up in the
  // last line.
  if (p.Y < ed.originY) return {st.id, 0};
  if (p.Y >= ed.originY + ed.layout->Height) return {st.id, ed.len()};
  int64_t at = st.editor->hitPosition(p.X, p.Y).Index;
  return {st.id, std::clamp<int64_t>(at, 0, ed.len())};
}

std::pair<int64_t, int64_t> textUnit(state& st, int64_t at, int unit) {
  editor& ed = *st.editor;
  if (unit == 2) return ed.buf.wordAt(at);
  if (unit == 3) return ed.lineEdges(at);
  // Unit 1 is an empty range at the offset itself.
  return {at, at};
}

}  // namespace

textSelect& selectionOf(engine& e) {
  // Created on first use. selectingDrag and endSelectingDrag test the pointer instead, so asking
  // about a drag does not create it.
  if (!e.select) e.select = std::make_shared<textSelect>();
  return *e.select;
}

bool selectingDrag(const engine& e) { return e.select && e.select->dragging; }

void endSelectingDrag(engine& e) {
  if (e.select) e.select->dragging = false;
}

void clearTextSelection(engine& e) {
  textSelect& s = selectionOf(e);
  // Resets the selection alone. The collected texts and the fields that decide whether the tree is
  // walked stay, as they describe the tree.
  e.textScope = 0;
  s.anchor = s.caret = {};
  s.start = {};
  s.unit = 0;
  s.dragging = s.hasDesired = false;
}

void askSelectable(engine& e) { selectionOf(e).askedEpoch = e.epoch; }

void forgetSelectable(engine& e, const state& st) {
  // Balances the count for a state that goes away while in a scope. The state's own textScope is
  // left set, so a second call for it would count down twice.
  if (st.textScope != 0 && e.select) --e.select->scoped;
}

void prepareSelectable(engine& e, node* root) {
  if (root == nullptr) return;
  textSelect& s = selectionOf(e);
  // Without a selectable element, a scope member or a selectable text last time, every text
  // would be left as it is.
  if (!s.met && s.scoped == 0 && s.askedEpoch != e.epoch) return;
  // Set again by the first selectable text the walk meets. Once the last one is gone, a single
  // further walk takes the texts out of their scopes and leaves met false, and later passes return
  // above.
  s.met = false;
  prepareTree(e, root, handled(e));
}

void collectSelectable(engine& e, node* root) {
  textSelect& s = selectionOf(e);
  // Cleared even when nothing is walked, so that no text of an earlier frame still counts as
  // collected.
  s.texts.clear();
  // Only texts the last pass's preparation made selectable are collected.
  if (root != nullptr && s.met) collectTree(e, root, s.texts);
}

// ---- Showing -----------------------------------------------------------------------------

void syncTextSelection(engine& e) {
  textSelect& s = selectionOf(e);
  // All members are emptied before the shares are set, so a text the selection has shrunk away
  // from shows nothing. Texts with scope 0 are passed over because their own editor holds their
  // selection.
  for (stateRef r : s.texts) {
    state* st = e.pool.get(r);
    if (st != nullptr && st->textScope != 0) st->editor->sel.caret = st->editor->sel.anchor = 0;
  }
  uint64_t scope = e.textScope;
  if (scope == 0) return;
  // Both ends must still be there. Losing a text in between just drops its share, but losing an
  // end clears the whole selection.
  if (!collectedIn(e, scope, s.anchor.id) || !collectedIn(e, scope, s.caret.id)) {
    clearTextSelection(e);
    return;
  }
  // Repeated every frame of a drag, because scrolling can bring other text under a pointer that
  // does not move.
  if (s.dragging && e.pressed != 0) moveTextSelection(e, e.pointerX, e.pointerY);
  eachShare(e, scope, [](state& st, int64_t from, int64_t to) {
    editorSelection& sel = st.editor->sel;
    sel = {};
    // The editor gets the share in text order even after a backward drag; the direction is kept in
    // the anchor and caret of the window's selection.
    sel.anchor = from;
    sel.caret = to;
  });
}

textPoint textSelectionAt(engine& e, uint64_t scope, float x, float y) {
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st != nullptr && st->textScope == scope && st->editor && !(st->flags & flagDisabled) &&
        posOf(e, id) >= 0) {
      return textHit(*st, x, y);
    }
  }
  // Beside the texts: the nearest laid-out line of any member.
  state* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (state* st : members(e, scope)) {
    const editor& ed = *st->editor;
    if (st->vw <= 0 || st->vh <= 0 || !ed.layout) continue;
    Rect vis{st->vx, st->vy, st->vw, st->vh};
    for (const text::Line& line : ed.layout->Lines) {
      Rect r = transformRect(st->world, {st->x + ed.originX + line.X, st->y + ed.originY + line.Y,
                                         line.Width, line.Height});
      // The line is cut to the visible part of its text, so lines scrolled out of view cannot be
      // the nearest.
      float l = std::max(r.X, vis.X), t = std::max(r.Y, vis.Y);
      float rr = std::min(r.X + r.W, vis.X + vis.W), bb = std::min(r.Y + r.H, vis.Y + vis.H);
      if (rr <= l || bb <= t) continue;
      float dx = x < l ? l - x : (x > rr ? x - rr : 0);
      float dy = y < t ? t - y : (y > bb ? y - bb : 0);
      // Squared distance is enough to compare: a point 3 left of a line and 4 below it gives 9 +
      // 16 = 25. On a tie the earlier line stays, as the test below is strict.
      float d = dx * dx + dy * dy;
      if (d < bestD) {
        bestD = d;
        best = st;
      }
    }
  }
  if (best == nullptr) return {};
  // The original point is used, not the nearest one on the line, and textHit brings it into the
  // text's range.
  return textHit(*best, x, y);
}

// ---- Pointer -----------------------------------------------------------------------------

bool pressTextSelection(engine& e, state& st, platform::Modifiers mods, int64_t clicks,
                        uint64_t* text) {
  if (st.flags & flagDisabled) return false;
  uint64_t scope = st.textScope;
  // A selectable state without an editor is the box itself, pressed beside its texts, so its own
  // id is the scope. Member texts have the flag too, but they have an editor and keep textScope.
  if (!st.editor && (st.flags & flagSelectable)) scope = st.id;
  if (scope == 0) return false;
  float x = e.pointerX, y = e.pointerY;
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  // Without this check, a press on an unselectable part would fall through to the nearest line and
  // start a selection there.
  for (uint64_t id : chain) {
    if (id == scope) break;
    const state* on = e.existing(id);
    if (on != nullptr && (on->flags & flagUnselectable)) return false;
  }
  textPoint p = textSelectionAt(e, scope, x, y);
  if (p.id == 0) return false;
  textSelect& s = selectionOf(e);
  bool extend =
      e.textScope == scope && (mods & platform::ModShift) && collectedIn(e, scope, s.anchor.id);
  if (!extend) collapseAt(e, scope, p);
  s.caret = p;
  s.unit = int(std::clamp<int64_t>(clicks, 1, 3));
  s.dragging = true;
  s.hasDesired = false;
  // A double press at rune 7 of "three four" chooses 6 to 10, with the anchor at 6 and the caret
  // at 10.
  if (s.unit > 1) {
    auto [us, ue] = textUnit(*e.existing(p.id), p.at, s.unit);
    s.anchor = {p.id, us};
    s.caret = {p.id, ue};
  }
  // Drags by words or lines measure from this unit, so it is stored after the points are final.
  s.start = {s.anchor, s.caret};
  if (state* t = e.existing(p.id); t && t->editor) t->editor->dragging = false;
  *text = p.id;
  e.requestFrame();
  return true;
}

void moveTextSelection(engine& e, float x, float y) {
  uint64_t scope = e.textScope;
  if (scope == 0) return;
  textPoint p = textSelectionAt(e, scope, x, y);
  if (p.id == 0) return;
  textSelect& s = selectionOf(e);
  if (s.unit <= 1) {
    s.caret = p;
    return;
  }
  auto [us, ue] = textUnit(*e.existing(p.id), p.at, s.unit);
  // The starting unit stays selected whichever way the drag goes. If it is 6 to 10 in the second
  // text and the pointer moves to rune 5 of "one two" above, the anchor turns to the unit's far
  // end, 10, and the caret goes to 4, the start of "two". Going forward, the caret does not fall
  // short of the unit's end.
  if (!before(e, p, s.start[0])) {
    s.anchor = s.start[0];
    textPoint end{p.id, ue};
    s.caret = before(e, end, s.start[1]) ? s.start[1] : end;
  } else {
    s.anchor = s.start[1];
    s.caret = {p.id, us};
  }
}

void scrollTextSelection(engine& e) {
  textSelect& s = selectionOf(e);
  if (!s.dragging || e.pressed == 0 || e.textScope == 0) return;
  // Climbs from the pressed element to the nearest one that scrolls vertically, and no container
  // further out is tried.
  for (uint64_t id = e.pressed; id != 0;) {
    state* st = e.existing(id);
    if (st == nullptr) return;
    if (st->flags & flagScrollY) {
      auto p = toLocalPoint(*st, e.pointerX, e.pointerY);
      if (!p) return;
      float y = p->Y, h = st->h, step = 0;
      // The step grows by half a unit for each unit into the 32-unit edge band, up to 16. In a
      // container 60 high, y = 20 gives -6, and y = 70 gives 0.5 * min(32 + 10, 32) = 16.
      if (y < 32) step = -0.5f * std::min(32 - y, 32.0f);
      else if (h - y < 32) step = 0.5f * std::min(32 - (h - y), 32.0f);
      if (step != 0 && scrollBy(e, *st, 0, step)) e.animating = true;
      return;
    }
    id = st->parent;
  }
}

bool textSelectionMenu(engine& e, state& st, float x, float y) {
  if (st.textScope == 0 || !st.editor) return false;
  textPoint p = textHit(st, x, y);
  const state* f = e.focused != 0 ? e.existing(e.focused) : nullptr;
  // A selection counts as shown just while the window has focus and the focused element belongs to
  // the same scope. This reads the focus, so it must come before the setFocus below.
  bool shown = e.in.windowFocused && !(st.flags & flagDisabled) && st.textScope == e.textScope &&
               f != nullptr && f->textScope == st.textScope && !(f->flags & flagDisabled);
  bool inside = false;
  if (shown && textSelectionShown(e, st.textScope)) {
    auto [a, b] = ordered(e);
    // Both ends count as inside: p is neither before the start nor after the end.
    inside = !before(e, p, a) && !before(e, b, p);
  }
  if (!inside) collapseAt(e, st.textScope, p);
  e.setFocus(st.id);
  e.focusVisible = false;
  return true;
}

void secondaryTextPress(engine& e, const std::vector<uint64_t>& chain) {
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st == nullptr || (st->flags & flagDisabled)) continue;
    uint32_t f = st->flags;
    // An unselectable part ends the search, so a press on it does not reach the selectable box
    // around it.
    if ((f & flagUnselectable) && !(f & (flagSelectable | flagTextField))) return;
    if (!(f & (flagSelectable | flagTextField | flagContextMenu))) continue;
    // A press on the box beside its texts is handed to the member text with the nearest line.
    if (!st->editor && (f & flagSelectable)) {
      textPoint p = textSelectionAt(e, st->id, e.pointerX, e.pointerY);
      if (p.id == 0) return;
      st = e.existing(p.id);
    }
    if (st != nullptr) textSelectionMenu(e, *st, e.pointerX, e.pointerY);
    return;
  }
}

// ---- Keys and commands -------------------------------------------------------------------

namespace {

// The caret's move by Up or Down, across texts at the kept column.
textPoint verticalMove(engine& e, textSelect& s, state& c, bool up) {
  const editor& ed = *c.editor;
  if (!ed.layout) return s.caret;
  text::CaretBox box = ed.layout->Caret(std::min(s.caret.at, ed.len()));
  if (!s.hasDesired) {
    // Kept in the coordinates of the element's x rather than relative to one text, so the column
    // carries over to a text that starts elsewhere. The target text's own x and origin are
    // subtracted again below.
    s.desiredX = c.x + ed.originX + box.X;
    s.hasDesired = true;
  }
  // Aims at the middle of the neighbouring line: with a caret box at top 20 and height 20, Down
  // looks at y = 50 and Up at y = 10.
  float y = box.Top + 0.5f * box.Height + (up ? -box.Height : box.Height);
  state* t = &c;
  if (y < 0 || y >= ed.layout->Height) {
    std::vector<state*> ms = members(e, c.textScope);
    auto it = std::find(ms.begin(), ms.end(), &c);
    t = nullptr;
    if (it != ms.end()) {
      if (up && it != ms.begin()) t = *(it - 1);
      if (!up && it + 1 != ms.end()) t = *(it + 1);
    }
    // With no text to move on to, Up goes to the start of this text and Down to its end, so Down
    // from rune 2 of the last text "five six" gives 8.
    if (t == nullptr || !t->editor->layout) return {c.id, up ? 0 : ed.len()};
    // Enters the neighbour by the side it is reached from: its last line for Up, its first for
    // Down.
    y = up ? t->editor->layout->Height - 1 : 0;
  }
  const editor& te = *t->editor;
  int64_t at = te.layout->IndexAt(s.desiredX - t->x - te.originX, y);
  return {t->id, std::clamp<int64_t>(at, 0, te.len())};
}

}  // namespace

bool textSelectionKey(engine& e, state& st, platform::Modifiers mods, Key key) {
  if (st.textScope == 0) return false;
  if (st.flags & flagDisabled) return true;
  // An exact match, so Ctrl+Shift+A does not select all and goes on as a key below.
  bool cmd = mods == platform::ModCtrl;
  if (cmd && key == platform::KeyLetter('A')) return textSelectionCommand(e, st, "selectAll");
  if (cmd && key == platform::KeyLetter('C')) return textSelectionCommand(e, st, "copy");
  uint64_t scope = st.textScope;
  textSelect& s = selectionOf(e);
  // Without a caret in this scope, the key starts from the focused text's own caret, with the
  // selection collapsed there.
  if (e.textScope != scope || !collectedIn(e, scope, s.caret.id)) {
    collapseAt(e, scope, {st.id, st.editor ? st.editor->sel.caret : 0});
  }
  state* c = e.existing(s.caret.id);
  if (c == nullptr || !c->editor) return true;
  std::vector<state*> ms = members(e, scope);
  bool ctrl = mods & platform::ModCtrl;
  if (ctrl && (key == Key::Home || key == Key::End) && !ms.empty()) {
    s.caret = key == Key::Home ? textPoint{ms.front()->id, 0}
                               : textPoint{ms.back()->id, runes(*ms.back())};
    s.hasDesired = false;
  } else if (key == Key::Up || key == Key::Down) {
    s.caret = verticalMove(e, s, *c, key == Key::Up);
  } else {
    s.hasDesired = false;
    auto it = std::find(ms.begin(), ms.end(), c);
    int64_t n = runes(*c);
    // Crossing to another text is a step of its own. From rune 6 of a 7-rune text, three Rights
    // give 7, then 0 in the next text, then 1.
    if (key == Key::Left && s.caret.at <= 0 && it != ms.end() && it != ms.begin()) {
      s.caret = {(*(it - 1))->id, runes(**(it - 1))};
    } else if (key == Key::Right && s.caret.at >= n && it != ms.end() && it + 1 != ms.end()) {
      s.caret = {(*(it + 1))->id, 0};
    } else {
      editor& ed = *c->editor;
      // The caret's own editor works out the move: it gets a collapsed selection at the caret,
      // handles the key, and just its resulting caret is taken over. The window's anchor stays
      // put, and the next syncTextSelection writes the text's share over what the editor was left
      // with.
      ed.sel = {};
      ed.sel.caret = ed.sel.anchor = std::min(s.caret.at, n);
      editorEnv env = fieldEnv(e, *c);
      ed.key(env, mods, key);
      s.caret = {c->id, ed.sel.caret};
    }
  }
  e.requestFrame();
  return true;
}

bool textSelectionCommand(engine& e, state& st, std::string_view name) {
  if (st.textScope == 0) return false;
  if (st.flags & flagDisabled) return true;
  if (name == "copy") copyScope(e, st.textScope);
  else if (name == "selectAll") selectAllScope(e, st.textScope);
  // Other names are consumed without effect, so a member text does not pass them on.
  return true;
}

namespace {

void copyScope(engine& e, uint64_t scope) {
  if (!textSelectionShown(e, scope)) return;
  std::vector<SelectedText> parts = selectedTexts(e, scope);
  const state* box = e.existing(scope);
  // The box's copyData replaces the plain text entirely; the joined string is not written as well.
  if (box != nullptr && box->dragDrop->copyData) {
    e.host->writeClipboardData(box->dragDrop->copyData(parts));
    return;
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\n';
    const SelectedText& p = parts[i];
    // Shares are in runes while append needs bytes. The shares 4 to 7 of "one two" and 0 to 5 of
    // "three four" are copied as "two", a line break and "three".
    size_t from = byteAt(p.Text, p.Start), to = byteAt(p.Text, p.End);
    out.append(p.Text, from, to - from);
  }
  e.host->writeClipboard(out);
}

void selectAllScope(engine& e, uint64_t scope) {
  std::vector<state*> ms = members(e, scope);
  if (ms.empty()) return;
  // Ends a running drag and drops the kept column. It also sets the engine's textScope to 0, so
  // the scope has to be assigned afterwards.
  clearTextSelection(e);
  textSelect& s = selectionOf(e);
  e.textScope = scope;
  s.anchor = {ms.front()->id, 0};
  s.caret = {ms.back()->id, runes(*ms.back())};
  e.requestFrame();
}

}  // namespace

// ---- The selected texts ------------------------------------------------------------------

bool textSelectionShown(engine& e, uint64_t scope) {
  if (scope == 0 || e.textScope != scope) return false;
  const textSelect& s = selectionOf(e);
  if (!collectedIn(e, scope, s.anchor.id) || !collectedIn(e, scope, s.caret.id)) return false;
  auto [a, b] = ordered(e);
  // Ends in different texts count as a selection even when both shares are empty, as from the end
  // of one text to the start of the next; copying that gives the line break.
  if (a.id != b.id) return true;
  state* st = e.existing(a.id);
  int64_t n = st ? runes(*st) : 0;
  // Offsets past the end are cut first: in a text of 8 runes, points at 8 and 12 are both 8, so
  // nothing is selected.
  return std::min(n, a.at) != std::min(n, b.at);
}

std::vector<SelectedText> selectedTexts(engine& e, uint64_t scope) {
  std::vector<SelectedText> out;
  if (!textSelectionShown(e, scope)) return out;
  eachShare(e, scope, [&](state& st, int64_t from, int64_t to) {
    // Each part carries the whole text along with its share as rune offsets, so a reader that
    // wants the selected piece has to cut it out, as copyScope does with byteAt.
    out.push_back({st.id, st.editor->String(), from, to});
  });
  return out;
}

}  // namespace vexo::ui::detail

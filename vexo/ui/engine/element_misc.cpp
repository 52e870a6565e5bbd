// The element API's behaviour methods: per-frame state and clicks, focus, value drags and
// drops, accessibility fields, tooltips, cursors and window chrome. They store what the input,
// accessibility and widget layers read; queries of one-shot input mark the pass consumed.
#include <algorithm>

#include "vexo/base/error.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/paint_fields.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/engine/widget_seams.h"

namespace vexo::ui {

using namespace detail;

namespace {

// The live node and its state, or none.
std::pair<node*, state*> live(const Element& el) {
  node* n = el.resolve();
  if (n == nullptr || n->st == nullptr || n->c == nullptr || n->c->rt == nullptr ||
      n->c->rt->closed) {
    // Both are null or neither is, so the callers may test whichever they use. Past that test
    // n->c->rt can be read without further checks.
    return {nullptr, nullptr};
  }
  return {n, n->st};
}

int64_t clickCount(const Element& el, int64_t state::*counter) {
  auto [n, st] = live(el);
  if (n == nullptr) return 0;
  // Set before the disabled test and whatever the count is, so the node is marked as asking for
  // clicks even when the answer is 0.
  n->flags |= flagClicks;
  if (disabledUp(n) || (st->flags & flagDisabled)) return 0;
  int64_t k = st->*counter;
  // A count of 0 leaves the pass unmarked. The counter itself is not lowered, so Clicked and
  // Clicks can both be asked about the same click.
  if (k > 0) n->c->rt->consumed = true;
  return k;
}

Element setFlags(const Element& el, uint32_t on, uint32_t off = 0) {
  // off is applied last: a bit given in both ends up clear.
  return withNode(el, [&](node& n) { n.flags = (n.flags | on) & ~off; });
}

}  // namespace

// Clicks and per-frame state.

bool Element::Clicked() const { return clickCount(*this, &state::clicks) > 0; }
int64_t Element::Clicks() const { return clickCount(*this, &state::clicks); }
bool Element::DoubleClicked() const { return clickCount(*this, &state::doubleClicks) > 0; }
bool Element::RightClicked() const { return clickCount(*this, &state::rightClicks) > 0; }

platform::Modifiers Element::ClickModifiers() const {
  auto [n, st] = live(*this);
  // Unlike the click queries, this neither sets flagClicks nor marks the pass consumed.
  return st ? platform::Modifiers(st->clickMods) : 0;
}

bool Element::Highlighted() const {
  // No state is needed here, so the plain resolve is enough; the record hangs on the node.
  node* n = resolve();
  return n && n->behave->highlighted;
}
bool Element::Dismissed() const {
  node* n = resolve();
  return n && n->behave->dismissed;
}

// Changed and Submitted first apply the value controls whose constructors have returned, so
// that a notice raised by a control built earlier in the pass is seen.
bool Element::Changed() const {
  auto [n, st] = live(*this);
  if (st == nullptr) return false;
  // Has to come before the notice is read, as applying a control may be what raises it.
  if (n->c->rt->inFrame) n->c->rt->finalizeInputs(false);
  if (!st->changed) return false;
  n->c->rt->consumed = true;
  return true;
}

// Between frames the notice waits for the element's value control to be applied.
Element Element::SetChanged() const {
  auto [n, st] = live(*this);
  // With no live state there is nothing to mark. The empty function leaves it to withNode what
  // handle a chained call goes on with; AutoFocus, Drag and dragDataFrom do the same.
  if (n == nullptr) return withNode(*this, [](node&) {});
  n->c->rt->markChanged(st);
  return wrapElement(n);
}

bool Element::Submitted() const {
  auto [n, st] = live(*this);
  if (st == nullptr) return false;
  if (n->c->rt->inFrame) n->c->rt->finalizeInputs(false);
  return st->submitted;
}

bool Element::InView() const {
  auto [n, st] = live(*this);
  // Seen in this frame or the one before will do: in frame 10 a seen of 9 passes and 8 does not.
  // The element's own place in the current frame may not be known yet when this is asked.
  return st && st->seen + 1 >= n->c->rt->frame && st->vw > 0 && st->vh > 0;
}

bool Element::IsDisabled() const {
  node* n = resolve();
  return n && disabledUp(n);
}

Element Element::Disabled(bool b) const {
  return b ? setFlags(*this, flagDisabled) : setFlags(*this, 0, flagDisabled);
}
Element Element::PassThrough() const { return setFlags(*this, flagPassThrough); }
Element Element::IgnoreInput() const {
  return withNode(*this, [](node& n) { n.behave.edit().ignoreInput = true; });
}

// Focus.

Element Element::Focus() const {
  node* n = resolve();
  if (n == nullptr) return {};
  if (n->more->focusTo) {
    // Focus is passed on, through several elements if the target redirects too. The handle
    // returned is still this element's, so the rest of a chain applies here and not to the target.
    wrapElement(n->more->focusTo).Focus();
    return wrapElement(n);
  }
  n->flags |= flagFocusable;
  // Must run before the next line: it is given the new id while the engine still holds the old one
  // as focused.
  n->c->rt->focusLeaves(n->id);
  n->c->rt->focused = n->id;
  return wrapElement(n);
}
Element Element::Focusable() const { return setFlags(*this, flagFocusable); }
Element Element::AutoFocus() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return withNode(*this, [](node&) {});
  // Just the frame in which the state was created takes focus. Without this test the element would
  // grab it back in every frame it is built.
  if (st->born == n->c->rt->frame) Focus();
  return wrapElement(n);
}
Element Element::KeepFocus() const { return setFlags(*this, flagKeepFocus); }
Element Element::FocusGroup(Orientation o) const {
  return withNode(*this, [&](node& n) { n.behave.edit().focusGroup = o; });
}
Element Element::FocusRing(bool show) const {
  return show ? setFlags(*this, 0, flagNoFocusRing) : setFlags(*this, flagNoFocusRing);
}

bool Element::Focused() const {
  node* n = resolve();
  if (n == nullptr) return false;
  if (n->more->focusTo) return wrapElement(n->more->focusTo).Focused();
  // A focused id of 0 means nothing has focus, so a node without an id would match it if 0 were
  // not ruled out.
  return n->c->rt->focused == n->id && n->id != 0;
}

bool Element::FocusVisible() const {
  node* n = resolve();
  return Focused() && n && n->c->rt->focusVisible;
}

bool Element::FocusWithin() const {
  node* n = resolve();
  if (n == nullptr) return false;
  engine& e = *n->c->rt;
  // Climbs from the focused element through the parents kept in the states, and counts the element
  // itself as within. The climb ends at id 0 or at a missing state. Anchors are not followed here,
  // unlike in PressedOutside.
  for (uint64_t id = e.focused; id != 0;) {
    if (id == n->id) return true;
    const state* st = e.existing(id);
    id = st ? st->parent : 0;
  }
  return false;
}

// Pointer state.

bool Element::Hovered() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return false;
  // The flag is set whatever the answer, so the node is marked as asking for hover from the first
  // call.
  n->flags |= flagHover;
  engine& e = *n->c->rt;
  if (disabledUp(n) || std::find(e.hover.begin(), e.hover.end(), n->id) == e.hover.end()) {
    return false;
  }
  // While another element is held down, being in the hover list is not enough: the pointer must
  // also lie in this element's box now.
  if (e.pressed != 0 && e.pressed != n->id) {
    return e.contains(*st, {st->x, st->y, st->w, st->h}, e.pointerX, e.pointerY);
  }
  return true;
}

bool Element::Pressed() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return false;
  n->flags |= flagClicks | flagHover;
  engine& e = *n->c->rt;
  // A press that slides off the element reads as false though the engine still holds it as
  // pressed, and reads as true again when the pointer comes back.
  if (e.pressed != n->id || disabledUp(n) || (st->flags & flagDisabled) ||
      !e.contains(*st, {st->x, st->y, st->w, st->h}, e.pointerX, e.pointerY)) {
    return false;
  }
  if (st->pressPending) e.consumed = true;
  return true;
}

bool Element::PressedOutside() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return false;
  engine& e = *n->c->rt;
  // Without this, the press that opened a popup could count as one outside it and close it in the
  // same frame.
  if (st->born == e.frame) return false;
  for (uint64_t down : e.downs) {
    bool inside = false;
    // Up from the pressed element, through popovers to their anchors.
    for (uint64_t id = down; id != 0 && !inside;) {
      inside = id == n->id;
      const state* s = e.existing(id);
      // The anchor goes before the parent. For a menu anchored to a button in a panel, a press in
      // the menu climbs from menu to button to panel, so it is not outside the panel.
      id = s == nullptr ? 0 : s->anchor != 0 ? s->anchor : s->parent;
    }
    // One press outside is enough, even if another in the list was inside.
    if (!inside) return true;
  }
  return false;
}

Point Element::PointerPosition(bool& inside) const {
  // Cleared first, so that every early return leaves it false.
  inside = false;
  auto [n, st] = live(*this);
  if (n == nullptr) return {};
  n->flags |= flagPointer;
  engine& e = *n->c->rt;
  auto p = toLocalPoint(*st, e.pointerX, e.pointerY);
  if (!p) return {};
  // The far edges are left out: at a width of 100, 99.5 is inside and 100 is not. The point is
  // returned either way, so a caller can go on following a pointer that has left.
  inside = e.pointerIn && p->X >= 0 && p->Y >= 0 && p->X < st->w && p->Y < st->h;
  return *p;
}

// Value drags.

Element Element::Drag(std::any value) const {
  auto [n, st] = live(*this);
  if (n == nullptr) return withNode(*this, [](node&) {});
  n->flags |= flagDrag | flagHover;
  // The value goes into the state, and before dragBuilt is called, so that it is in place by then.
  st->dragDrop.edit().dragValue = std::move(value);
  dragBuilt(*n->c->rt, n);
  return wrapElement(n);
}

bool Element::Dragged(float& dx, float& dy) const {
  dx = dy = 0;
  auto [n, st] = live(*this);
  if (n == nullptr) return false;
  n->flags |= flagDrag;
  engine& e = *n->c->rt;
  if (e.pressed != n->id) return false;
  dx = st->dragX;
  dy = st->dragY;
  // Holding still gives true with zero offsets and does not mark the pass; movement does.
  if (dx != 0 || dy != 0) e.consumed = true;
  return true;
}

bool Element::DragEnded(float& vx, float& vy) const {
  vx = vy = 0;
  auto [n, st] = live(*this);
  if (n == nullptr) return false;
  n->flags |= flagDrag;
  if (!st->released) return false;
  engine& e = *n->c->rt;
  e.consumed = true;
  // A release without a recorded velocity is still reported, with both speeds left at 0.
  if (auto it = e.in.releases.find(st->id); it != e.in.releases.end()) {
    vx = it->second[0];
    vy = it->second[1];
  }
  return true;
}

Point Element::DragVelocity() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return {};
  n->flags |= flagDrag;
  engine& e = *n->c->rt;
  // Speeds are given just while this element is held; the speed at the release comes from
  // DragEnded.
  if (e.pressed != st->id) return {};
  std::array<float, 4> v = e.in.drag.velocities(e.now());
  return {v[0], v[1]};
}

Element Element::dragDataFrom(std::function<transfer::Data()> fn,
                              std::initializer_list<transfer::DragOptions> options) const {
  // Both checks stand before the handle is resolved, so a wrong call is reported even on a stale
  // handle.
  if (!fn) base::fatal("ui: nil drag data source");
  if (options.size() > 1) base::fatal("ui: DragData expects at most one options value");
  auto [n, st] = live(*this);
  if (n == nullptr) return withNode(*this, [](node&) {});
  n->flags |= flagDrag | flagHover;
  // A new source is made on every call and replaces the one in the state. Being shared, the old
  // one lives on while something else still holds it.
  auto src = std::make_shared<dataSource>();
  src->data = std::move(fn);
  if (options.size() == 1) src->options = *options.begin();
  st->source = std::move(src);
  return wrapElement(n);
}

std::vector<std::string> Element::DroppedFiles() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return {};
  n->flags |= flagFileDrop;
  if (!st->dragDrop->droppedFiles.empty()) n->c->rt->consumed = true;
  // Returned as a copy, and the list is not emptied, so a second call finds the same files.
  return st->dragDrop->droppedFiles;
}

bool Element::FileDragOver() const {
  auto [n, st] = live(*this);
  if (n == nullptr) return false;
  n->flags |= flagFileDrop;
  return n->c->rt->dropOver == n->id;
}

Point Element::FileDragPoint(bool& over) const {
  over = false;
  auto [n, st] = live(*this);
  if (n == nullptr) return {};
  n->flags |= flagFileDrop;
  engine& e = *n->c->rt;
  if (e.dropOver != n->id) return {};
  over = true;
  return st->local(e.dropX, e.dropY);
}

Point Element::DropPoint() const {
  auto [n, st] = live(*this);
  return st ? st->dragDrop->dropAt : Point{};
}

std::optional<std::any> Element::dropOf(std::type_index type) const {
  auto [n, st] = live(*this);
  if (n == nullptr) return std::nullopt;
  n->flags |= flagDropTarget;
  dragDropRec& d = st->dragDrop.edit();
  // The test is stored and run later, hence type is captured by value. There is one such test per
  // element, so the type asked for last is the one accepted.
  d.accepts = [type](const std::any& v) { return std::type_index(v.type()) == type; };
  // The types must match exactly: a dropped int is not found by asking for a double, nor a derived
  // class by asking for its base.
  if (!st->hasDropped || std::type_index(d.droppedValue.type()) != type) return std::nullopt;
  n->c->rt->consumed = true;
  return d.droppedValue;
}

// Accessibility.

Element Element::Access(std::function<void(platform::AccessNode&)> fn) const {
  return withNode(*this, [&](node& n) { n.acc.edit().accFill = std::move(fn); });
}
Element Element::Role(uint8_t role) const {
  return withNode(*this, [&](node& n) { n.role = role; });
}
Element Element::Label(std::string text) const {
  return withNode(*this, [&](node& n) { n.acc.edit().label = std::move(text); });
}
Element Element::Level(int level) const {
  return withNode(*this, [&](node& n) { n.acc.edit().level = std::max(level, 0); });
}
Element Element::Expanded(bool expanded) const {
  return withNode(*this, [&](node& n) {
    n.acc.edit().expanded = expanded;
    // Tells Expanded(false) from an element on which Expanded was not called. hasRange does the
    // same for Range.
    n.acc.edit().expandedSet = true;
  });
}
Element Element::Checked(bool checked) const {
  // 1 is unchecked, 2 checked and 3 mixed, so a plain false still differs from 0. Selected writes
  // the same field, and the last call wins.
  return withNode(*this, [&](node& n) { n.behave.edit().checked = checked ? 2 : 1; });
}
Element Element::Mixed() const {
  return withNode(*this, [](node& n) { n.behave.edit().checked = 3; });
}
Element Element::Value(std::string text) const {
  return withNode(*this, [&](node& n) { n.acc.edit().accValue = std::move(text); });
}
Element Element::Range(double min, double max, double now) const {
  return withNode(*this, [&](node& n) {
    n.acc.edit().accRange = {min, max, now};
    n.acc.edit().hasRange = true;
  });
}
Element Element::Step(double step) const {
  return withNode(*this, [&](node& n) {
    // Zero, negative and NaN steps are not recorded for accessibility, but sliderStep gets the
    // number as it was given.
    if (step > 0) n.acc.edit().step = step;
    sliderStep(n, step);
  });
}
Element Element::ActiveDescendant(Element other) const {
  return withNode(*this, [&](node& n) {
    n.acc.edit().activeDescendant = other.owner == owner ? other.lookup() : nullptr;
  });
}

Element Element::Description(const std::string& text) const {
  return withNode(*this, [&](node& n) { fieldText(n, text, false); });
}
Element Element::Error(const std::string& text) const {
  return withNode(*this, [&](node& n) { fieldText(n, text, true); });
}
Element Element::Selected(bool selected) const {
  return withNode(*this, [&](node& n) {
    n.behave.edit().checked = selected ? 2 : 1;
    // Nothing is painted for false, and colours from an earlier Selected(true) in the same pass
    // are not taken back.
    if (!selected) return;
    // The nearest ancestor made with its own theme paints its chosen elements.
    const Theme* th = n.c->theme;
    // The walk starts at the parent, so a theme on the element itself is not looked at. If no
    // ancestor has one, the context's theme stays.
    for (const node* a = n.parent; a != nullptr; a = a->parent) {
      if (a->behave->themed != nullptr) {
        th = a->behave->themed;
        break;
      }
    }
    if (th == nullptr) return;
    n.bg = th->Accent;
    // A gradient would be kept in place of the accent colour just set, so it is turned into a
    // plain fill. Other kinds of fill are left alone.
    if (n.fill == fillLinear || n.fill == fillConic || n.fill == fillRadial) n.fill = fillColor;
    n.textColor = th->AccentText;
    n.textColorSet = true;
    textProps& t = n.ts.edit();
    t.color = th->AccentText;
    t.set |= tsColor;
  });
}

// Tooltips, cursors and window chrome.

Element Element::Tooltip(std::string text) const {
  return withNode(*this, [&](node& n) {
    // A description already present is kept. Otherwise the tip's text also serves as the
    // description.
    if (n.acc->description.empty()) n.acc.edit().description = text;
    if (text.empty()) return;
    n.acc.edit().tip = text;
    requestTooltip(n, text);
  });
}
Element Element::Modal() const { return setFlags(*this, flagModal); }
Element Element::Cursor(platform::Cursor c) const {
  // Stored one higher, so the cursor numbered 0 becomes 1 and 0 stays free for no cursor set.
  return withNode(*this, [&](node& n) { n.behave.edit().cursor = uint8_t(c + 1); });
}
Element Element::DragWindow() const { return setFlags(*this, flagDragWindow); }
Element Element::MaximizeButton() const {
  return withNode(*this, [](node& n) { n.behave.edit().maximizeButton = true; });
}

namespace {

bool elementShortcut(const Element& el, platform::Modifiers mods, platform::Key key, bool overlay) {
  auto [n, st] = live(el);
  if (n == nullptr) return false;
  engine& e = *n->c->rt;
  // The choice covers the whole right side: an overlay shortcut looks just at whether its context
  // is inert, the plain one just at whether the element is disabled.
  if (overlay ? n->c->inert : disabledUp(n) || (st->flags & flagDisabled)) return false;
  // Values from controls built earlier are applied first, so code that runs on the shortcut sees
  // them up to date.
  e.finalizeInputs(false);
  return e.shortcut(n->id, mods, key, overlay, n->serial);
}

}  // namespace

bool Element::Shortcut(platform::Modifiers mods, platform::Key key) const {
  return elementShortcut(*this, mods, key, false);
}
bool Element::OverlayShortcut(platform::Modifiers mods, platform::Key key) const {
  return elementShortcut(*this, mods, key, true);
}

}  // namespace vexo::ui

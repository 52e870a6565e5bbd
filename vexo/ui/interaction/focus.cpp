// Keyboard focus across passes and frames: handles and their focus requests, variables that
// focus is bound to, focus groups with their single Tab stop and arrow keys, and Tab order.
#include "vexo/ui/focus.h"

#include <algorithm>

#include "vexo/base/error.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;
using platform::Modifiers;

namespace {

// Disabled in this build or in its committed state: focus waits for it.
bool blocked(const node* n) {
  return disabledUp(n) || (n->st != nullptr && (n->st->flags & flagDisabled));
}

// Whether focus must wait for the element to be enabled. One enabled in this build but
// disabled as last committed is enabled by the next frame, which is asked for.
bool waits(engine& e, const node* n) {
  if (!blocked(n)) return false;
  if (!disabledUp(n)) e.host->requestFrame();
  return true;
}

// Focuses the element (through the inner element it passes focus to); whether focus moved.
bool focusNode(engine& e, node* n) {
  while (n->more->focusTo != nullptr) n = n->more->focusTo;
  n->flags |= flagFocusable;
  if (e.focused == n->id) return false;
  e.focusLeaves(n->id);
  e.focused = n->id;
  e.in.blinkStart = e.now();
  return true;
}

// The engine of a window that is open and building or between frames.
engine* openEngine(const Context* c) {
  engine* e = c ? c->runtime() : nullptr;
  return e == nullptr || e->closed ? nullptr : e;
}

bool live(const refState& r) {
  if (r.closed) return false;
  std::shared_ptr<engineLife> l = r.window.lock();
  if (!l) return false;
  std::lock_guard lock(l->mu);
  return l->rt != nullptr && !l->closed;
}

engine* engineOf(const refState& r) {
  std::shared_ptr<engineLife> l = r.window.lock();
  if (!l) return nullptr;
  std::lock_guard lock(l->mu);
  return l->closed ? nullptr : l->rt;
}

// The handle's record for the window; made (taking over a request that waited for a window)
// when create is set.
refState* binding(const std::shared_ptr<handleState>& hs, engine& e) {
  if (!hs) return nullptr;
  // Matched by owner: the engine holds its life, so a record of its window is one that shares
  // it, and locking each record's window would cost two atomic operations a bound element.
  for (const auto& r : hs->bindings) {
    if (!r->window.owner_before(e.life) && !e.life.owner_before(r->window)) return r.get();
  }
  return nullptr;
}
refState* bindingMade(std::shared_ptr<handleState>& hs, engine& e) {
  if (!hs) hs = std::make_shared<handleState>();
  if (refState* r = binding(hs, e)) return r;
  auto r = std::make_shared<refState>();
  r->window = e.life;
  r->requested = hs->pending;
  hs->pending = false;
  hs->bindings.push_back(r);
  e.in.refs.push_back(r);
  return r.get();
}

// The record of a window for reading: none when missing or closed.
const refState* reading(const std::shared_ptr<handleState>& hs, const Context& c) {
  engine* e = c.runtime();
  if (e == nullptr) return nullptr;
  const refState* r = binding(hs, *e);
  return r != nullptr && live(*r) ? r : nullptr;
}

}  // namespace

// ---- Handles -----------------------------------------------------------------------------

Element Element::Bind(Handle& h) const {
  node* n = lookup();
  if (n == nullptr) return *this;
  engine& e = *n->c->rt;
  refState* r = bindingMade(h.state, e);
  if (node* was = r->element.lookup(); was != nullptr && was != n) {
    base::fatal("ui: Handle bound to two controls in one build");
  }
  r->element = *this;
  return *this;
}

void Handle::focus(std::initializer_list<const Context*> windows) {
  if (windows.size() > 1) base::fatal("ui: Handle.Focus accepts one Context");
  refState* r = nullptr;
  engine* e = nullptr;
  if (windows.size() == 1) {
    e = openEngine(*windows.begin());
    if (e == nullptr) return;
    r = bindingMade(state, *e);
  } else {
    if (!state) state = std::make_shared<handleState>();
    for (const auto& b : state->bindings) {
      if (!live(*b)) continue;
      if (r != nullptr) base::fatal("ui: Handle.Focus needs a Context when bound in several windows");
      r = b.get();
    }
    if (r == nullptr) {
      state->pending = true;
      return;
    }
    e = engineOf(*r);
  }
  if (r == nullptr || !live(*r) || e == nullptr) return;
  r->requested = true;
  if (!e->inFrame) e->requestFrame();
}

void Handle::cancel(std::initializer_list<const Context*> windows) const {
  if (!state) return;
  if (windows.size() > 1) base::fatal("ui: Handle.CancelFocus accepts one Context");
  if (windows.size() == 1) {
    engine* e = (*windows.begin())->runtime();
    if (refState* r = e ? binding(state, *e) : nullptr) r->requested = false;
    return;
  }
  state->pending = false;
  for (const auto& b : state->bindings) b->requested = false;
}

bool Handle::Focused(const Context& window) const {
  const refState* r = reading(state, window);
  if (r == nullptr || r->id == 0) return false;
  engine& e = *window.runtime();
  if (e.focused != r->id) return false;
  e.in.focusRead = true;
  return e.in.windowFocused;
}

bool Handle::FocusWithin(const Context& window) const {
  const refState* r = reading(state, window);
  if (r == nullptr || r->id == 0) return false;
  engine& e = *window.runtime();
  return e.focused != 0 && within(e, e.focused, r->id);
}

Rect Handle::Bounds(const Context& window) const {
  const refState* r = reading(state, window);
  if (r == nullptr || r->id == 0) return {};
  const detail::state* st = window.runtime()->existing(r->id);
  return st ? Rect{st->x, st->y, st->w, st->h} : Rect{};
}

void Handle::OnShortcut(const Context& window, Modifiers mods, Key key,
                        std::function<void()> fn) const {
  if (!fn || !window.Valid()) return;
  const refState* r = reading(state, window);
  if (r == nullptr) return;
  if (r->element.lookup() != nullptr) r->element.OnShortcut(mods, key, std::move(fn));
}

Element Context::Resolve(const Handle& h) const {
  if (!Valid()) return {};
  const refState* r = reading(h.state, *this);
  if (r == nullptr || r->element.lookup() == nullptr) return {};
  return r->element;
}
bool Context::Focused(const Handle& h) const { return rt_ != nullptr && h.Focused(*this); }
bool Context::FocusWithin(const Handle& h) const {
  return rt_ != nullptr && h.FocusWithin(*this);
}

void engine::applyFocusRequests() {
  std::erase_if(in.refs, [](const std::weak_ptr<refState>& w) { return w.expired(); });
  for (const std::weak_ptr<refState>& w : in.refs) {
    std::shared_ptr<refState> r = w.lock();
    if (!r || r->closed) continue;
    node* n = r->element.lookup();
    if (n == nullptr || n->c->rt != this) continue;  // not built in this pass: it waits
    r->id = n->id;
    if (!r->requested || waits(*this, n)) continue;
    r->requested = false;
    if (focusNode(*this, n)) consumed = true;
  }
  applyFocusBindings();
}

void engine::closeFocus() {
  for (const std::weak_ptr<refState>& w : in.refs) {
    if (std::shared_ptr<refState> r = w.lock()) {
      r->requested = false;
      r->closed = true;
    }
  }
  in.refs.clear();
  in.focusFields.clear();
}

// ---- Focus bound to a variable -----------------------------------------------------------

Element Element::focusBind(void* field, const focusType& type, std::any value) const {
  node* n = lookup();
  if (n == nullptr) return *this;
  engine& e = *n->c->rt;
  if (field == nullptr) base::fatal("ui: FocusBind needs a non-nil pointer to a comparable value");
  auto& slot = e.in.focusFields[field];
  if (!slot) {
    slot = std::make_unique<focusField>();
    slot->field = field;
    slot->type = &type;
    slot->zero = type.zero();
    slot->last = slot->wanted = type.read(field);
    slot->pending = !type.equal(slot->last, slot->zero);
  }
  focusField& f = *slot;
  if (f.type->type != type.type) base::fatal("ui: FocusBind value must match the field type");
  for (const focusMember& m : f.members) {
    if (type.equal(m.value, value)) base::fatal("ui: FocusBind value bound twice in one window");
  }
  n->flags |= flagFocusable;
  f.members.push_back({std::move(value), *this, n->id});
  return *this;
}

namespace {

// The value of the member holding focus: found from the focused element up through its
// committed ancestors; the zero value when none holds it.
const std::any& holder(const engine& e, const focusField& f, const std::vector<focusMember>& ms) {
  for (uint64_t at = e.focused; at != 0;) {
    for (const focusMember& m : ms) {
      if (m.id == at) return m.value;
    }
    const state* st = e.existing(at);
    if (st == nullptr) break;
    at = st->parent;
  }
  return f.zero;
}

}  // namespace

void engine::applyFocusBindings() {
  for (auto& [key, fp] : in.focusFields) {
    focusField& f = *fp;
    const focusType& t = *f.type;
    std::any v = t.read(f.field);
    if (!t.equal(v, f.last)) {
      // The application changed the variable.
      f.wanted = f.last = v;
      f.pending = !t.equal(v, f.zero);
      if (!f.pending && !t.equal(holder(*this, f, f.committed), f.zero)) {
        focused = 0;
        consumed = true;
      }
    }
    if (f.pending) {
      auto m = std::find_if(f.members.begin(), f.members.end(),
                            [&](const focusMember& m) { return t.equal(m.value, f.wanted); });
      if (m != f.members.end()) {
        node* n = m->element.lookup();
        if (n != nullptr && !waits(*this, n)) {
          if (focusNode(*this, n)) consumed = true;
          f.pending = false;
        }
      }
    }
    if (f.pending) continue;
    const std::any& held = holder(*this, f, f.members);
    if (t.equal(held, f.zero) && !t.equal(f.wanted, f.zero) &&
        std::none_of(f.members.begin(), f.members.end(),
                     [&](const focusMember& m) { return t.equal(m.value, f.wanted); })) {
      f.pending = true;  // its element is not built now; focus returns when it is
      continue;
    }
    if (t.equal(held, f.last)) continue;
    std::any now = held;
    t.write(f.field, now);
    f.last = f.wanted = std::move(now);
    consumed = true;
  }
}

// ---- Type-ahead -------------------------------------------------------------------------

Element Element::TypeAhead() const {
  return withNode(*this, [](node& n) { n.flags |= flagTypeAhead | flagFocusable; });
}

std::string Element::Typed() const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || !n->st->typing) return {};
  return n->st->typed;
}

// ---- Groups and Tab order ----------------------------------------------------------------

const focusGroupInfo* engine::groupOf(uint64_t g) const {
  for (const focusGroupInfo& gi : groups) {
    if (gi.id == g) return &gi;
  }
  return nullptr;
}

void engine::noteGroups() {
  in.memberOf.clear();
  for (size_t i = 0; i < focusOrder.size(); ++i) {
    if (focusScopes[i].group != 0) in.memberOf[focusOrder[i]] = focusScopes[i].group;
  }
  std::erase_if(in.groupLast, [&](const auto& kv) { return groupOf(kv.first) == nullptr; });
  if (auto it = in.memberOf.find(focused); it != in.memberOf.end()) {
    in.groupLast[it->second] = focused;
  }
  for (auto& [key, f] : in.focusFields) f->committed = f->members;
}

// Of a focus group only one member is a Tab stop: the one focused last, else the checked
// one, else the first.
bool engine::tabStop(uint64_t id) const {
  auto mg = in.memberOf.find(id);
  if (mg == in.memberOf.end()) return true;
  uint64_t g = mg->second;
  auto member = [&](uint64_t m) {
    auto it = in.memberOf.find(m);
    return it != in.memberOf.end() && it->second == g;
  };
  if (auto it = in.groupLast.find(g); it != in.groupLast.end() && member(it->second)) {
    return it->second == id;
  }
  if (const focusGroupInfo* gi = groupOf(g); gi && gi->checked != 0 && member(gi->checked)) {
    return gi->checked == id;
  }
  for (size_t i = 0; i < focusOrder.size(); ++i) {
    if (focusScopes[i].group == g) return focusOrder[i] == id;
  }
  return false;
}

void engine::setFocus(uint64_t id) {
  if (focused == id) return;
  focusLeaves(id);
  focused = id;
  in.blinkStart = now();
  requestFrame();
}

// Tab order is commit order, inside the modal layer while one is shown; it wraps at both ends
// and leaves the focused element's group.
void engine::moveFocus(bool back) {
  std::vector<size_t> cand;
  for (size_t i = 0; i < focusOrder.size(); ++i) {
    if (modal == 0 || focusScopes[i].modal == modal) cand.push_back(i);
  }
  int64_t n = int64_t(cand.size());
  if (n == 0) return;
  int64_t j = -1;
  uint64_t g = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (focusOrder[cand[size_t(i)]] == focused) {
      j = i;
      g = focusScopes[cand[size_t(i)]].group;
      break;
    }
  }
  for (int64_t k = 1; k <= n; ++k) {
    int64_t at = j < 0 ? (back ? n - k : (k - 1) % n) : back ? (j - k + 2 * n) % n : (j + k) % n;
    size_t i = cand[size_t(at)];
    uint64_t id = focusOrder[i], group = focusScopes[i].group;
    if (!tabStop(id) || (g != 0 && group == g)) continue;
    state* st = existing(id);
    // A router page takes focus when it is shown, never by Tab.
    if (st && (st->flags & flagPageFocus)) continue;
    setFocus(id);
    if (group != 0) in.groupLast[group] = id;
    focusVisible = true;
    in.blinkStart = now();
    if (st && (st->flags & flagTextField) && st->editor) st->editor->selectAll();
    reveal.push_back({id, inFrame ? pass : -1});
    // The page takes the keys from its first element on, or from its last going backwards.
    if (st && st->webView) host->tabIntoWebView(std::any(st->webView), back);
    return;
  }
}

// Arrow keys, Home and End move through the focused element's group, wrapping; a group that
// selects clicks the member it lands on.
bool engine::groupKey(Modifiers mods, Key key) {
  if (mods != 0 || focused == 0) return false;
  auto mg = in.memberOf.find(focused);
  if (mg == in.memberOf.end()) return false;
  uint64_t g = mg->second;
  const focusGroupInfo* info = groupOf(g);
  if (info == nullptr) return false;
  std::vector<uint64_t> members;
  size_t i = 0;
  for (size_t k = 0; k < focusOrder.size(); ++k) {
    if (focusScopes[k].group != g) continue;
    if (focusOrder[k] == focused) i = members.size();
    members.push_back(focusOrder[k]);
  }
  size_t n = members.size();
  Key next = info->rtl ? Key::Left : Key::Right, prev = info->rtl ? Key::Right : Key::Left;
  size_t to;
  if (((info->orientation & 1) && key == next) || ((info->orientation & 2) && key == Key::Down)) {
    to = (i + 1) % n;
  } else if (((info->orientation & 1) && key == prev) ||
             ((info->orientation & 2) && key == Key::Up)) {
    to = (i + n - 1) % n;
  } else if (key == Key::Home) {
    to = 0;
  } else if (key == Key::End) {
    to = n - 1;
  } else {
    return false;
  }
  setFocus(members[to]);
  focusVisible = true;
  in.blinkStart = now();
  in.groupLast[g] = members[to];
  if (info->selects) {
    if (state* st = existing(members[to]); st && (st->flags & flagClicks)) {
      st->clicks += 1;
      st->clickMods = 0;
    }
  }
  reveal.push_back({members[to], inFrame ? pass : -1});
  requestFrame();
  return true;
}

}  // namespace vexo::ui

// Callbacks on elements (click, change, submit, shortcut) and raw handlers: recorded during each
// build pass, run by the frame loop after the pass's build when their event happened. Also the
// input layer's steps in the frame loop.
#include <algorithm>

#include "vexo/base/scope.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

// The element of an action when it may run: built in this pass, with a state, enabled.
state* actionState(const engine& e, const action& a) {
  if (a.n == nullptr || a.n->st == nullptr || e.closed) return nullptr;
  if (disabledUp(a.n) || (a.n->st->flags & flagDisabled)) return nullptr;
  return a.n->st;
}

Element record(const Element& el, uint8_t kind, platform::Modifiers mods, platform::Key key,
               std::function<void()> fn) {
  node* n = el.resolve();
  if (n == nullptr || !fn) return n ? el : Element{};
  if (kind == actionClick) n->flags |= flagClicks;
  n->c->rt->in.actions.push_back({n, kind, mods, key, std::move(fn), false});
  return el;
}

}  // namespace

Element Element::HandleInput(InputHandler fn) const {
  node* n = resolve();
  if (n == nullptr) return {};
  if (fn) n->c->rt->in.building.push_back({n, std::move(fn)});
  return *this;
}

Element Element::OnClick(std::function<void()> fn) const {
  return record(*this, actionClick, 0, platform::Key::None, std::move(fn));
}
Element Element::OnChange(std::function<void()> fn) const {
  return record(*this, actionChange, 0, platform::Key::None, std::move(fn));
}
Element Element::OnSubmit(std::function<void()> fn) const {
  return record(*this, actionSubmit, 0, platform::Key::None, std::move(fn));
}
Element Element::OnShortcut(platform::Modifiers mods, platform::Key key,
                            std::function<void()> fn) const {
  return record(*this, actionShortcut, mods, key, std::move(fn));
}

void Context::OnShortcut(platform::Modifiers mods, platform::Key key,
                         std::function<void()> fn) const {
  if (!Valid() || !fn) return;
  buildContext& c = rt_->c;
  if (c.parent == nullptr || c.parent == c.root) {
    // Window shortcuts outside a shown modal layer are not made.
    if (rt_->modal != 0 || c.inert) return;
    rt_->in.actions.push_back({nullptr, actionWindowShortcut, mods, key, std::move(fn), false});
  } else {
    record(wrapElement(c.parent), actionShortcut, mods, key, std::move(fn));
  }
}

// Change and submit callbacks run once per notice, in the pass that raised it: the delivered
// flags are set for all ready actions first, so every callback of one element sees the change.
void engine::runNoticeActions() {
  for (action& a : in.actions) {
    a.ready = false;
    if (closing) return;
    if (a.kind != actionChange && a.kind != actionSubmit) continue;
    state* st = actionState(*this, a);
    if (st == nullptr) continue;
    a.ready = a.kind == actionChange ? st->changed && !st->changeDelivered
                                     : st->submitted && !st->submitDelivered;
  }
  for (action& a : in.actions) {
    if (!a.ready) continue;
    (a.kind == actionChange ? a.n->st->changeDelivered : a.n->st->submitDelivered) = true;
  }
  // The list is rebuilt by the next pass; a callback may not add to this one safely.
  std::vector<action> run;
  for (action& a : in.actions) {
    if (a.ready) run.push_back(a);
  }
  for (action& a : run) {
    if (closing) return;
    consumed = true;
    a.fn();
  }
}

void engine::runActions() {
  applyFocusRequests();
  // A delivered key must be used in the pass after its delivery.
  base::ScopeExit unused([this] {
    in.unrouted.insert(in.unrouted.end(), in.delivered.begin(), in.delivered.end());
    in.delivered.clear();
  });
  for (size_t i = 0; i < in.actions.size(); ++i) {
    if (closing || closed) return;
    action& a = in.actions[i];
    bool due = false;
    switch (a.kind) {
      case actionWindowShortcut: due = shortcut(0, a.mods, a.key, false, 0); break;
      case actionClick:
        if (actionState(*this, a)) due = wrapElement(a.n).Clicked();
        break;
      case actionShortcut:
        if (state* st = actionState(*this, a)) {
          due = shortcut(st->id, a.mods, a.key, false, a.n->serial);
        }
        break;
      default: break;
    }
    if (!due) continue;
    consumed = true;
    std::function<void()> fn = a.fn;  // the callback may grow the list
    fn();
  }
}

// ---- Steps in the frame loop -------------------------------------------------------------

void engine::beginInputFrame() {
  in.focusRead = false;
  routeKeys();
}

void engine::beginInputPass() {
  scr.dataTargets.clear();
  if (scr.drag) scr.drag->elem = nullptr;  // nodes are of one pass
  in.actions.clear();
  in.building.clear();
  in.nextRegs.clear();
  for (auto& [key, f] : in.focusFields) f->members.clear();
  in.inputs.clear();
  in.inputAt = 0;
  in.waitingInputs.clear();
  building = 0;
  // A notice lives until the start of the next pass.
  for (stateRef r : notices) {
    if (state* st = pool.get(r)) {
      st->changed = st->submitted = st->changeDelivered = st->submitDelivered = false;
      st->noticeQueued = false;
    }
  }
  notices.clear();
}

void engine::commitInput() {
  in.handlers.clear();
  for (auto& [n, fn] : in.building) {
    if (n->st != nullptr) in.handlers[n->id] = std::move(fn);
  }
  in.building.clear();
  in.rtlInputs.clear();
  for (const valueInput& v : in.inputs) {
    if (v.n->st != nullptr && (v.n->dir & dirRTL)) in.rtlInputs.insert(v.n->st->id);
  }
  noteGroups();
}

void engine::endInputFrame() {
  endLanding(*this);
  settleKeys();
  in.releases.clear();
  rehover();
}

}  // namespace vexo::ui

// Surface events into per-element state: the dispatcher, the hover chain, modifier keys, raw
// delivery to handlers, and the pointer's presses, releases, clicks and drags.
//
// Sections: containment; velocity tracker and click counting; dispatcher; hover and delivery;
// presses and releases; moves.
#include <algorithm>
#include <cmath>

#include "vexo/base/scope.h"
#include "vexo/ui/engine/field_seams.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/selection_seams.h"

namespace vexo::ui {

using namespace detail;
using K = platform::SurfaceEventKind;

// ---- Containment -------------------------------------------------------------------------
// Through the committed transforms and clips; the point must also lie inside the window.

namespace {

// Tells whether a window point lies on one element; appendHitChain() answers the reverse question,
// which elements lie under a point.
bool inside(engine& e, const state& st, float px, float py) {
  // The far edges are exclusive: with W at 800, 799.5 is in and 800 is out. A painted size of 0
  // turns that edge's test off.
  if (px < 0 || py < 0 || (e.painted.W > 0 && px >= e.painted.W) ||
      (e.painted.H > 0 && py >= e.painted.H)) {
    return false;
  }
  return e.contains(st, {st.x, st.y, st.w, st.h}, px, py);
}

Point local(const state& st, float px, float py) { return st.local(px, py); }

// One element with any of the bits is enough. Ids whose state is gone are skipped, so an old hover
// chain can be tested too.
bool tracks(const engine& e, const std::vector<uint64_t>& chain, uint32_t bits) {
  for (uint64_t id : chain) {
    if (const state* st = e.existing(id); st && (st->flags & bits)) return true;
  }
  return false;
}

}  // namespace

// ---- Velocity tracker and click counting -------------------------------------------------

void dragTrack::start(base::Clock::Time now, float wx0, float wy0) {
  *this = dragTrack{};
  ox = wx0;
  oy = wy0;
  // Samples hold offsets from the press point, so the first is all zeros. While n stays 1 there is
  // no velocity, and pointerUp() takes the press as one that never moved.
  samples[0] = {now, 0, 0, 0, 0};
  n = 1;
}

void dragTrack::move(base::Clock::Time now, float dx, float dy, float wdx, float wdy) {
  if (wdx == 0 && wdy == 0) return;
  x += dx;
  y += dy;
  wx += wdx;
  wy += wdy;
  // The limit is 4 units, squared: a total offset of (3, 3) gives 18 and sets far, (2, 3) gives 13
  // and does not. Moving back never clears it; only start() does.
  if (wx * wx + wy * wy >= 16) far = true;
  // The samples form a ring of 8: after slot 7 comes slot 0, overwriting the oldest, while n stops
  // at 8.
  last = (last + 1) % 8;
  samples[size_t(last)] = {now, x, y, wx, wy};
  n = std::min(n + 1, 8);
}

std::array<float, 4> dragTrack::velocities(base::Clock::Time now) const {
  using namespace std::chrono_literals;
  if (n < 2) return {};
  const dragSample& newest = samples[size_t(last)];
  // A still pointer adds no samples, so an old newest sample means the pointer rested before the
  // release, and the result is zero rather than the speed from before the rest.
  if (now - newest.at > 50ms) return {};
  const dragSample* base = &newest;
  for (int i = 1; i < n; ++i) {
    // Walks back from the newest sample; the + 8 keeps the index from going negative, as with last
    // 1 and i 3, which gives slot 6. The base ends up as the oldest sample within 100 ms of the
    // newest.
    const dragSample& s = samples[size_t((last - i + 8) % 8)];
    if (newest.at - s.at > 100ms) break;
    base = &s;
  }
  double dt = std::chrono::duration<double>(newest.at - base->at).count();
  // Guards the division when the newest sample has no earlier partner in range or both carry the
  // same time. Otherwise 30 units over 0.06 s gives 500 per second.
  if (dt <= 0) return {};
  return {float((newest.x - base->x) / dt), float((newest.y - base->y) / dt),
          float((newest.wx - base->wx) / dt), float((newest.wy - base->wy) / dt)};
}

int64_t pressCount::count(uint64_t target, int64_t platform) {
  int64_t c = std::max<int64_t>(platform, 1);
  // Rebases the platform's running count when the target changes. A platform count of 3 on a new
  // target sets base to 2 and returns 1; a 4 on the same target then returns 2. If the platform
  // starts over at 1, base >= c resets base to 0. The result is never below 1.
  if (target != prev || base >= c) base = c - 1;
  id = target;
  return c - base;
}

// ---- Dispatcher --------------------------------------------------------------------------

bool engine::surfaceEvent(const platform::SurfaceEvent& ev0) {
  // Frames are handled before the closed test and before the scope exit below is armed, so they do
  // not go through its text input update.
  if (ev0.Kind == K::Frame) {
    surfaceFrame();
    return false;
  }
  if (closed) return false;
  if (ev0.Kind == K::EditQuery) return commandEnabled(ev0.Text);
  // The platform hears about the focused text target after every event.
  base::ScopeExit link([this] {
    // Tested again here because handling the event may itself have closed the engine.
    if (!closed) updateTextInput();
  });
  redraw = false;
  if (ev0.Kind != K::Expose && ev0.Kind != K::Shown) input = true;
  float x = float(ev0.X), y = float(ev0.Y), dx = float(ev0.DX), dy = float(ev0.DY);
  // At a zoom of 2, x 300 becomes 150 and a precise delta of 40 becomes 20, while an imprecise
  // delta stays as it came. A zoom of 0 counts as none, which also avoids dividing by zero.
  if (contentZoom != 0 && contentZoom != 1) {
    x /= contentZoom;
    y /= contentZoom;
    if (ev0.Precise) {
      dx /= contentZoom;
      dy /= contentZoom;
    }
  }
  if (touchEvent(*this, x, y, ev0)) return false;
  if (ev0.Kind == K::PointerDown || ev0.Kind == K::WebViewPointerDown) in.presses.begin();
  switch (ev0.Kind) {
    case K::PointerMove:
    case K::PointerDown:
    case K::PointerUp:
    case K::Scroll:
    // Set directly and not through modsChanged(), so a pointer event that brings new modifiers
    // does not request a frame for that alone.
    case K::Pinch: this->mods = ev0.Mods; break;
    default: break;
  }
  switch (ev0.Kind) {
    case K::Expose: requestFrame(); break;
    case K::PointerMove: pointerMove(x, y); break;
    case K::PointerDown:
      // pointerDown() takes no position: it reads pointerX and pointerY, so the move must come
      // first. Releases, scrolls and pinches follow the same order.
      pointerMove(x, y);
      pointerDown(ev0.Button, ev0.Mods, ev0.Clicks);
      break;
    case K::PointerUp:
      pointerMove(x, y);
      pointerUp(ev0.Button, ev0.Clicks);
      break;
    case K::WebViewPointerDown: webViewPress(ev0.Button, x, y); break;
    case K::PointerLeave:
      pointerIn = false;
      // A held press keeps its hover chain when the pointer leaves; otherwise the chain is
      // emptied.
      if (pressed == 0) {
        in.chain.clear();
        setHover(in.chain);
      } else {
        requestFrame();
      }
      break;
    case K::Scroll:
      pointerMove(x, y);
      wheelEvent(*this, ev0.Mods, ev0.Precise, ev0.Momentum, dx, dy);
      break;
    case K::Pinch:
      pointerMove(x, y);
      pinchEvent(*this, ev0.Mods, float(ev0.Scale));
      break;
    case K::FileDragOver: return fileDrag(*this, x, y);
    case K::FileDragLeave: fileDrag(*this, -1, -1); break;
    case K::FileDrop: return fileDrop(*this, ev0.Files, x, y);
    case K::DataDragOver: return dataDragOver(*this, ev0.Drag, x, y);
    case K::DataDragLeave: clearDataOver(*this); break;
    case K::DataDrop: return dataDrop(*this, ev0.Drag, x, y);
    case K::AccessConnected: accessibilityOn(*this); break;
    case K::AccessAction: accessAction(*this, ev0); break;
    case K::KeyDown:
      modsChanged(ev0.Mods);
      return keyDownPhysical(ev0.Mods, ev0.Key, ev0.PhysicalKey, ev0.Repeat);
    case K::KeyUp: keyUp(ev0.Mods, ev0.Key, ev0.PhysicalKey); break;
    case K::Text:
      routeEdit({.kind = editText, .mods = ev0.Mods, .text = ev0.Text, .replace = ev0.Replace,
                 .from = ev0.From, .to = ev0.To});
      break;
    case K::Composition:
      routeEdit({.kind = editCompose, .mods = ev0.Mods, .text = ev0.Text, .caret = ev0.Caret,
                 .replace = ev0.Replace, .from = ev0.From, .to = ev0.To});
      break;
    case K::EditCommand: routeEdit({.kind = editCommand, .text = ev0.Text}); break;
    case K::ModifiersChanged: modsChanged(ev0.Mods); break;
    case K::FocusIn:
      in.windowFocused = true;
      in.blinkStart = now();
      if (in.focusRead) requestFrame();
      break;
    case K::FocusOut:
      in.windowFocused = false;
      endSelectingDrag(*this);
      // The releases of held keys may go to another window, so the modifiers and the keys read by
      // position are forgotten here. As this precedes cancelPress(), a handler holding the press
      // hears its release with no modifiers.
      modsChanged(0);
      in.byPosition.clear();
      cancelPress();
      if (in.focusRead) requestFrame();
      break;
    case K::Shown:
      if (held) {
        held = false;
        requestFrame();
      }
      break;
    default: break;
  }
  return false;
}

void engine::modsChanged(platform::Modifiers m) {
  if (m == this->mods) return;
  this->mods = m;
  requestFrame();
}

// ---- Hover and delivery ------------------------------------------------------------------

void engine::appendHitChain(std::vector<uint64_t>& out, float x, float y) {
  if (x < 0 || y < 0 || (painted.W > 0 && x >= painted.W) || (painted.H > 0 && y >= painted.H)) {
    return;
  }
  // Later entries win over earlier ones, and the walk ends at the first entry that contains the
  // point: only that element and its ancestors enter the chain, innermost first. The output is
  // appended to, so callers clear it beforehand.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    const state* st = pool.get(it->st);
    if (st == nullptr || !contains(*st, it->r, x, y)) continue;
    for (uint64_t id = st->id; id != 0;) {
      const state* s = existing(id);
      if (s == nullptr) break;
      out.push_back(id);
      id = s->parent;
    }
    return;
  }
}

bool engine::setHover(std::vector<uint64_t>& chain) {
  if (chain == this->hover) return false;
  // Both chains are tested, because leaving a tracking element must show just as entering one
  // does. This has to happen before the swap.
  bool ask = tracks(*this, chain, flagHover | flagPointer) ||
             tracks(*this, this->hover, flagHover | flagPointer);
  std::swap(this->hover, chain);  // the old chain's storage becomes the scratch
  if (ask) requestFrame();
  return true;
}

void engine::rehover() {
  // Runs at the end of each input frame, since elements may have moved under a resting pointer.
  // During a press the hover stays frozen.
  if (pressed != 0) return;
  in.chain.clear();
  if (pointerIn) appendHitChain(in.chain, pointerX, pointerY);
  if (setHover(in.chain) && tracks(*this, this->hover, flagHover | flagPointer)) {
    // Inside the frame requestFrame does nothing; the change must show in the next one.
    redraw = false;
    host->requestFrame();
  }
}

bool engine::deliver(uint64_t id, InputEvent ev) {
  const state* st = existing(id);
  if (st == nullptr) return false;
  auto it = in.handlers.find(id);
  if (it == in.handlers.end()) return false;
  // Handlers get positions in their own element's coordinates, taken from the current pointer,
  // whatever position the caller left in the event.
  Point p = local(*st, pointerX, pointerY);
  ev.X = p.X;
  ev.Y = p.Y;
  ev.Time = now();
  // A copy: the handler may run a nested loop whose commit replaces the handlers.
  InputHandler h = it->second;
  bool took = h(ev);
  if (took) requestFrame();
  return took;
}

// ---- Presses and releases ----------------------------------------------------------------

void engine::pointerDown(int64_t button, platform::Modifiers mods, int64_t clicks) {
  // A handler may run a nested loop in which the release arrives. While this count is above 0,
  // pointerUp() only queues releases, and endDown() replays them, so that no release is handled
  // before its press is set up. The scope exit covers every early return.
  ++in.downing;
  base::ScopeExit done([this] { endDown(); });
  in.chain.clear();
  appendHitChain(in.chain, pointerX, pointerY);
  setHover(in.chain);
  downs.push_back(this->hover.empty() ? 0 : this->hover.front());
  if (button == 0 && scrollbarPress(*this)) return;
  if (button == 1) secondaryTextPress(*this, this->hover);
  if (button == 1 && in.menus != nullptr && in.menus->press(*this, this->hover)) {
    if (pressed != 0) cancelPress();
    return;
  }

  // A press of another button while one is held ends the first without a click, so that no
  // element stays pressed.
  if (pressed != 0) cancelPress();

  uint64_t target = 0, focusTarget = 0, handlerTarget = 0;
  bool keep = false;
  for (uint64_t id : this->hover) {
    const state* st = existing(id);
    if (st == nullptr) continue;
    uint32_t f = st->flags;
    bool off = f & flagDisabled;
    if (f & flagKeepFocus) keep = true;
    // The innermost element with any of these flags becomes the target even when disabled, so a
    // disabled button does not pass its press on to a clickable parent. Focus and handler targets
    // do skip disabled elements and may therefore be ancestors.
    if (!target && (f & (flagClicks | flagFocusable | flagTextField | flagDragWindow |
                         flagPointer | flagDrag | flagSelectable))) {
      target = id;
    }
    if (!focusTarget && !off && (f & (flagFocusable | flagTextField | flagSelectable))) {
      focusTarget = id;
    }
    if (!handlerTarget && !off && in.handlers.count(id)) handlerTarget = id;
  }
  // A press over nothing focusable leaves focusTarget at 0 and so clears the focus, unless an
  // element in the chain has flagKeepFocus.
  if (button == 0 && !keep && focused != focusTarget) {
    setFocus(focusTarget);
    this->focusVisible = false;
  }

  uint64_t countID = 0;
  // Counts clicks against whichever of the two targets lies further in, as the chain runs from the
  // innermost outwards.
  for (uint64_t id : this->hover) {
    if (id == target || id == handlerTarget) {
      countID = id;
      break;
    }
  }
  int64_t count = in.presses.count(countID, clicks);

  auto hold = [&](uint64_t id) {
    state* st = existing(id);
    pressed = id;
    in.pressButton = in.lastPressButton = button;
    in.pressClicks = count;
    in.pressMods = mods;
    st->pressPending = true;
    Point p = local(*st, pointerX, pointerY);
    in.pressX = p.X;
    in.pressY = p.Y;
    in.drag.start(now(), pointerX, pointerY);
  };

  if (handlerTarget) {
    InputEvent ev;
    ev.Kind = InputPointerDown;
    ev.Button = button;
    ev.Mods = mods;
    ev.Clicks = count;
    // A handler that takes the press ends it here: menus, window dragging, text selection and
    // field presses are not tried. If it declines, the press goes on as if there were no handler.
    if (deliver(handlerTarget, ev)) {
      hold(handlerTarget);
      in.captured = true;
      return;
    }
  }
  requestFrame();
  if (target == 0) return;
  const state* t = existing(target);
  uint32_t f = t->flags;
  // The menu button acts on the press. No hold is made, so the release adds no click.
  if (button == 0 && (f & flagMenuButton) && !(f & flagDisabled) && in.menus != nullptr) {
    in.menus->pressButton(*this, *existing(target));
    return;
  }
  if (button == 0 && (f & flagDragWindow) &&
      !(f & (flagClicks | flagFocusable | flagTextField | flagPointer | flagDrag |
             flagSelectable))) {
    if (count == 2) {
      host->titleBarDoubleClicked();
    } else {
      host->startDrag();
    }
    return;
  }
  hold(target);
  in.captured = false;
  // Static text selected across elements: the text under the press holds it and the focus.
  if (uint64_t text = 0;
      button == 0 && pressTextSelection(*this, *existing(target), mods, count, &text)) {
    if (text != target) {
      // The first hold() marked the target as pending; that mark is removed before the press
      // passes to the text element, so only one element keeps it.
      existing(target)->pressPending = false;
      hold(text);
    }
    setFocus(text);
    focusVisible = false;
    return;
  }
  if (state* ts = existing(target);
      ts->editor && ((ts->flags & flagTextField) || (ts->flags & flagSelectable))) {
    fieldPress(*this, *ts, button, count, mods);
  }
  scr.pressDragger = findPressDragger(*this, this->hover, *existing(target));
  // Double clicks are counted on the press, single clicks on the release.
  if (button == 0 && count == 2) existing(target)->doubleClicks += 1;
}

void engine::endDown() {
  if (--in.downing > 0) return;
  while (!in.ups.empty()) {
    auto [button, clicks] = in.ups.front();
    // Removed before it is handled, because pointerUp() can run a handler that comes back here and
    // would otherwise replay the same release.
    in.ups.erase(in.ups.begin());
    pointerUp(button, clicks);
  }
}

void engine::pointerUp(int64_t button, int64_t clicks) {
  if (in.downing > 0) {
    in.ups.emplace_back(button, clicks);
    return;
  }
  if (button == 1 && in.menus != nullptr && in.menus->release(*this)) return;
  // The release that lets go of a scrollbar thumb ends there, whichever button it is, and makes no
  // click.
  if (scrollDrag != 0) {
    scrollDrag = 0;
    requestFrame();
    return;
  }
  // A release reports the count worked out for its press, not the platform's own.
  if (pressed != 0 && button == in.pressButton) clicks = in.pressClicks;
  if (pressed != 0 && in.handlers.count(pressed)) {
    InputEvent ev;
    ev.Kind = InputPointerUp;
    ev.Button = button;
    ev.Mods = this->mods;
    ev.Clicks = std::max<int64_t>(clicks, 1);
    deliver(pressed, ev);
  }
  // The holding handler has heard releases of other buttons too, but only the pressing button ends
  // the press. The handler may also have ended the press itself, so pressed is tested again.
  if (pressed == 0 || button != in.pressButton) return;
  if (selectingDrag(*this)) {
    moveTextSelection(*this, pointerX, pointerY);
    endSelectingDrag(*this);
  }
  if (dragEnd(*this)) {  // the release belonged to a drag: no click
    if (state* held = existing(pressed)) held->pressPending = false;
    pressed = 0;
    in.pressButton = -1;
    in.captured = false;
    in.chain.clear();
    if (pointerIn) appendHitChain(in.chain, pointerX, pointerY);
    setHover(in.chain);
    return;
  }
  state* st = existing(pressed);
  pressed = 0;
  in.pressButton = -1;
  if (st != nullptr && st->editor) st->editor->dragging = false;
  if (st != nullptr) {
    st->released = in.drag.n > 1;
    // Kept by element id until endInputFrame() clears the map.
    in.releases[st->id] = in.drag.velocities(now());
    // A click needs the release to fall on the element that was pressed: pressing a button,
    // sliding off it and letting go counts nothing.
    if (inside(*this, *st, pointerX, pointerY) && !(st->flags & flagDisabled) &&
        !draggedFar(*this, *st)) {
      if (button == 0) {
        st->clicks += 1;
        // Clicks carry the modifiers held at the press, even if they were let go before the
        // release.
        st->clickMods = in.pressMods;
      } else if (button == 1) {
        st->rightClicks += 1;
      }
    }
  }
  in.chain.clear();
  // Moves do not update the hover during a press, so it is found anew once the press is over.
  if (pointerIn) appendHitChain(in.chain, pointerX, pointerY);
  setHover(in.chain);
  requestFrame();
}

// Ends a held press without a click, a drag end or release velocities; a handler holding it
// hears the release.
void engine::cancelPress() {
  if (pressed == 0) return;
  uint64_t id = pressed;
  if (in.handlers.count(id)) {
    InputEvent ev;
    ev.Kind = InputPointerUp;
    ev.Button = in.pressButton;
    ev.Mods = this->mods;
    ev.Clicks = in.pressClicks;
    // Delivered while pressed is still set; the press state is cleared only after the handler
    // returns.
    deliver(id, ev);
  }
  pressed = 0;
  in.pressButton = -1;
  in.captured = false;
  endSelectingDrag(*this);
  dragLost(*this);
  requestFrame();
}

// ---- Moves -------------------------------------------------------------------------------

void engine::pointerMove(float x, float y) {
  if (scrollDrag != 0) {  // a held thumb keeps the hover where it was
    pointerX = x;
    pointerY = y;
    pointerIn = true;
    thumbMove(*this);
    return;
  }
  float ox = pointerX, oy = pointerY;
  // Skipped on the first move after a leave: going out at x 100 and coming back at 400 must not
  // add a drag of 300.
  if (pressed != 0 && pointerIn) {
    if (state* st = existing(pressed)) {
      float dx = x - ox, dy = y - oy;
      st->dragX += dx;
      st->dragY += dy;
      in.drag.move(now(), dx, dy, dx, dy);
      if (st->flags & (flagDrag | flagPointer | flagTextField | flagSelectable)) {
        requestFrame();
      } else {
        // Only a crossing of a hover-tracking element's edge shows, the pressed one's too: it
        // looks pressed only while the pointer is over it.
        for (uint64_t id : this->hover) {
          const state* h = existing(id);
          if (h == nullptr || !(h->flags & flagHover)) continue;
          if (inside(*this, *h, ox, oy) != inside(*this, *h, x, y)) {
            requestFrame();
            break;
          }
        }
      }
    }
  }
  // Coming back in is a move even at the spot where the pointer left: the elements under it
  // have heard the leave and wait for a move to take the pointer back.
  bool moved = x != ox || y != oy || !pointerIn;
  pointerX = x;
  pointerY = y;
  pointerIn = true;
  if (pressed != 0 && moved) dragMove(*this, x, y);
  // pressed is tested afresh at each step because the drag code called just before may have ended
  // the press.
  if (pressed != 0 && moved && selectingDrag(*this)) moveTextSelection(*this, x, y);
  if (pressed == 0) {
    in.chain.clear();
    appendHitChain(in.chain, x, y);
    setHover(in.chain);
  }
  // The moves made ahead of presses and releases often repeat the current position; handlers hear
  // nothing of those.
  if (!moved) return;
  InputEvent ev;
  ev.Kind = InputPointerMove;
  ev.Mods = this->mods;
  // The pressed element gets the moves even when the pointer is outside it. With no press, only
  // the innermost enabled element with a handler is told, and a refusal is not passed on to its
  // ancestors.
  if (pressed != 0) {
    ev.Button = in.pressButton;
    deliver(pressed, ev);
  } else {
    for (uint64_t id : this->hover) {
      const state* st = existing(id);
      if (st && !(st->flags & flagDisabled) && in.handlers.count(id)) {
        deliver(id, ev);
        break;
      }
    }
  }
  if (tracks(*this, this->hover, flagPointer)) requestFrame();
}

}  // namespace vexo::ui

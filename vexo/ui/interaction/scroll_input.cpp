// Wheel, pinch, touch and key scrolling: the innermost container under the pointer (or around
// the focus) that can still move takes the movement, so a container at its end passes it out.
// Wheel notches glide over 150 ms; precise deltas and touch pans apply at once; a flick goes on
// with decaying momentum. Everything ends in scrollBy.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

using namespace std::chrono_literals;
using platform::Key;

namespace {

constexpr uint32_t scrollBits = flagScrollX | flagScrollY;

bool reduceMotion(engine& e) { return e.preferences().ReduceMotion; }

const Animation& wheelAnimation() {
  static const Animation a = tween(150ms, EaseOut);
  return a;
}

// Whether (dx, dy) would still move the container, counting what a running glide has not
// applied yet.
bool wheelMoves(const state& st, float dx, float dy) {
  // What the glide still has to apply: its target less the part already handed to scrollBy.
  double px = 0, py = 0;
  if (st.wheel) {
    px = st.wheel->x.target - st.wheel->doneX;
    py = st.wheel->y.target - st.wheel->doneY;
  }
  // Offsets run the other way in right-to-left containers, and scrollBy negates dx too, so both
  // amounts are flipped to match.
  if (st.rtl) {
    dx = -dx;
    px = -px;
  }
  // With offset 80, 20 pending and a limit of 100, the base is already 100. Another 10 clamps back
  // to 100, so the answer is no and an outer container gets the notch.
  auto moves = [](double offset, double pending, double d, double most) {
    double base = std::clamp(offset + pending, 0.0, most);
    return std::clamp(base + d, 0.0, most) != base;
  };
  if (dy != 0 && (st.flags & flagScrollY) && moves(st.scrollY, py, dy, maxScrollY(st))) {
    return true;
  }
  return dx != 0 && (st.flags & flagScrollX) && moves(st.scrollX, px, dx, maxScrollX(st));
}

void wheelScroll(engine& e, state& st, float dx, float dy) {
  Time now = e.now();
  if (!st.wheel) {
    st.wheel = std::make_shared<wheelGlide>();
    // The channels start at 0 because they measure distance travelled by this glide, not the
    // scroll offset.
    st.wheel->x = channel::resting(0, now);
    st.wheel->y = channel::resting(0, now);
    // The id may still be listed from a glide dropped elsewhere; a second entry would have it
    // handled twice in a frame.
    if (std::find(e.scr.wheeling.begin(), e.scr.wheeling.end(), st.id) == e.scr.wheeling.end()) {
      e.scr.wheeling.push_back(st.id);
    }
  }
  // Both must be cleared, since glideWheels drops a wheel glide when it finds a ScrollTo or a list
  // scroll under way.
  stopGlide(st.track);
  if (st.list) st.list->clearScrolled();
  wheelGlide& g = *st.wheel;
  g.x.advance(now);
  g.y.advance(now);
  // Notches add up: each extends the target from where the glide is heading.
  if (dx != 0) g.x.retarget(g.x.target + dx, wheelAnimation());
  if (dy != 0) g.y.retarget(g.y.target + dy, wheelAnimation());
  e.requestFrame();
}

// The hit chain at a window point, innermost first.
std::vector<uint64_t> chainAt(engine& e, float x, float y) {
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  return chain;
}

// With all set, each enabled handler up the chain is asked until one takes the event. Otherwise
// only the innermost enabled one is asked, and its answer is final.
bool offerHandlers(engine& e, const std::vector<uint64_t>& chain, const InputEvent& ev,
                   bool all) {
  for (uint64_t id : chain) {
    const state* st = e.existing(id);
    if (st == nullptr || (st->flags & flagDisabled) || !e.in.handlers.count(id)) continue;
    // Each handler gets its own copy, with the deltas converted for that element.
    InputEvent mine = ev;
    Point d = st->vector(e.pointerX, e.pointerY, ev.DX, ev.DY);
    mine.DX = d.X;
    mine.DY = d.Y;
    if (e.deliver(id, mine)) return true;
    if (!all) return false;
  }
  return false;
}

void wheelOn(engine& e, const std::vector<uint64_t>& chain, platform::Modifiers mods,
             bool precise, bool momentum, float dx, float dy);

// The content follows the finger: a precise scroll at the pan's start point.
void panBy(engine& e, float dx, float dy) {
  // wheelOn converts deltas at the pointer position, so it is set to the pan's start for the call
  // and put back after. The deltas are negated: a finger moving down 10 lowers the offset by 10.
  float px = e.pointerX, py = e.pointerY;
  e.pointerX = e.scr.touch.x;
  e.pointerY = e.scr.touch.y;
  wheelOn(e, chainAt(e, e.pointerX, e.pointerY), 0, true, false, -dx, -dy);
  e.pointerX = px;
  e.pointerY = py;
}

// Whether a touch at (x, y) pans: the first scroll container up the chain, unless an element
// that needs the pointer itself comes first.
bool touchScrolls(engine& e, float x, float y) {
  for (uint64_t id : chainAt(e, x, y)) {
    const state* st = e.existing(id);
    if (st == nullptr) continue;
    uint32_t f = st->flags;
    const dragDropRec& d = *st->dragDrop;
    // A drag source has flagDrag as well, but does not stop a touch from panning.
    bool source = d.dragValue.has_value() || d.dragFn || st->source != nullptr;
    // Tested before the scroll bits, so a container that has its own handler does not pan either.
    if (e.in.handlers.count(id) || st->takesText || (f & flagTextField) ||
        (f & flagDragWindow) || (f & flagPointer) || (f & flagSelectable) ||
        ((f & flagDrag) && !source)) {
      return false;
    }
    if (f & scrollBits) return true;
  }
  return false;
}

double secondsSince(Time from, Time now) { return std::chrono::duration<double>(now - from).count(); }

void wheelOn(engine& e, const std::vector<uint64_t>& chain, platform::Modifiers mods,
             bool precise, bool momentum, float dx, float dy) {
  InputEvent ev;
  ev.Kind = InputScroll;
  ev.Mods = mods;
  ev.Precise = precise;
  ev.Momentum = momentum;
  ev.DX = dx;
  ev.DY = dy;
  // Handlers come before any scrolling, and one that takes the event stops it there.
  if (offerHandlers(e, chain, ev, true)) return;
  bool smooth = !precise && !reduceMotion(e);
  // Shift turns a vertical wheel sideways, but only if the event has no horizontal part of its
  // own.
  bool turned = (mods & platform::ModShift) && dx == 0;
  if (turned) std::swap(dx, dy);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st == nullptr || !(st->flags & scrollBits)) continue;
    Point d = st->vector(e.pointerX, e.pointerY, dx, dy);
    // Cancels the flip that scrollBy and wheelMoves make for right-to-left, so a turned wheel
    // changes the offset in the same direction in both layouts.
    if (turned && st->rtl) d.X = -d.X;
    if (!smooth) {
      // A direct movement ends a running glide, which would otherwise go on adding its remainder.
      st->wheel.reset();
      if (scrollBy(e, *st, d.X, d.Y)) {
        e.requestFrame();
        return;
      }
    } else if (wheelMoves(*st, d.X, d.Y)) {
      wheelScroll(e, *st, d.X, d.Y);
      return;
    }
  }
}

}  // namespace

void wheelEvent(engine& e, platform::Modifiers mods, bool precise, bool momentum, float dx,
                float dy) {
  // Without a held press or thumb the hover chain is the hit chain at the pointer.
  if (e.pressed == 0 && e.scrollDrag == 0 && e.pointerIn) {
    std::vector<uint64_t> chain = e.hover;  // a handler may move the hover
    wheelOn(e, chain, mods, precise, momentum, dx, dy);
  } else {
    wheelOn(e, chainAt(e, e.pointerX, e.pointerY), mods, precise, momentum, dx, dy);
  }
}

void pinchEvent(engine& e, platform::Modifiers mods, float scale) {
  // Written as a negation so that NaN is rejected along with zero and negative scales. A scale of
  // 1 changes nothing.
  if (!(scale > 0) || scale == 1) return;
  InputEvent ev;
  ev.Kind = InputZoom;
  ev.Mods = mods;
  ev.Scale = scale;
  offerHandlers(e, chainAt(e, e.pointerX, e.pointerY), ev, false);
}

// Returns true when the event belongs to a pan, from the press that started it to its release.
bool touchEvent(engine& e, float x, float y, const platform::SurfaceEvent& ev) {
  using K = platform::SurfaceEventKind;
  touchPan& t = e.scr.touch;
  Time now = e.now();
  switch (ev.Kind) {
    case K::PointerDown:
      // A press of whatever kind stops the momentum, even if it does not start a new pan.
      t.gliding = false;
      if (!ev.Touch || ev.Button != 0 || !touchScrolls(e, x, y)) return false;
      t = touchPan{.on = true, .x = x, .y = y, .lastX = x, .lastY = y, .lastAt = now};
      e.pointerX = x;
      e.pointerY = y;
      e.pointerIn = true;
      return true;
    case K::PointerMove: {
      if (!t.on) return false;
      double dt = secondsSince(t.lastAt, now);
      if (dt > 0) {
        // The newer the last sample, the less this one weighs. After 10 ms the weight is 0.2, so a
        // finger going from rest to 1000 units a second counts as 200 at first; from 50 ms on, the
        // new speed replaces the old.
        float k = float(std::min(dt / 0.05, 1.0));
        t.vx += (float((x - t.lastX) / dt) - t.vx) * k;
        t.vy += (float((y - t.lastY) / dt) - t.vy) * k;
      }
      float dx = x - t.lastX, dy = y - t.lastY;
      t.lastX = x;
      t.lastY = y;
      t.lastAt = now;
      panBy(e, dx, dy);
      return true;
    }
    case K::PointerUp:
      if (!t.on) return false;
      t.on = false;
      // A finger that rested over 80 ms before lifting has stopped, whatever speed it had before.
      if (secondsSince(t.lastAt, now) > 0.08) t.vx = t.vy = 0;
      // Slower releases than 60 units a second simply stop, as do all releases under reduced
      // motion.
      if (std::hypot(t.vx, t.vy) > 60 && !reduceMotion(e)) {
        t.gliding = true;
        t.glideAt = now;
        e.requestFrame();
      }
      return true;
    default: return false;
  }
}

void touchGlide(engine& e) {
  touchPan& t = e.scr.touch;
  if (!t.gliding) return;
  Time now = e.now();
  double dt = secondsSince(t.glideAt, now);
  if (dt > 0) {
    t.glideAt = now;
    // Capped at 50 ms, so a late frame does not make the content jump.
    float step = float(std::min(dt, 0.05));
    panBy(e, t.vx * step, t.vy * step);
    // The speed falls to about 4% in one second. A flick of 1000 units a second drops below 20,
    // where the glide ends, after about 1.2 seconds.
    float decay = std::exp(-3.2f * step);
    t.vx *= decay;
    t.vy *= decay;
    if (std::hypot(t.vx, t.vy) < 20) {
      t.gliding = false;
      return;
    }
  }
  e.animating = true;
}

void glideWheels(engine& e, Time now) {
  // Ids that are still gliding are moved to the front as the loop goes, and the rest is cut off at
  // the end.
  auto& ids = e.scr.wheeling;
  size_t keep = 0;
  for (uint64_t id : ids) {
    state* st = e.existing(id);
    if (st == nullptr || !st->wheel) continue;
    ScrollState* s = st->track;
    if ((s != nullptr && (s->X != st->scrollX || s->Y != st->scrollY || s->glide)) ||
        (st->list && st->list->scrolled())) {
      st->wheel.reset();  // the application or the list took over
      continue;
    }
    wheelGlide& g = *st->wheel;
    g.x.advance(now);
    g.y.advance(now);
    // Only the part since the last frame is applied, so a glide that went from 10 to 25 scrolls by
    // 15.
    float sx = float(g.x.value - g.doneX), sy = float(g.y.value - g.doneY);
    g.doneX = g.x.value;
    g.doneY = g.y.value;
    bool moved = scrollBy(e, *st, sx, sy);
    // A step that moved nothing means the container is at its end, so the rest is dropped. A step
    // of 0 is no such sign, as a new glide may not have advanced yet.
    if ((!moved && (sx != 0 || sy != 0)) || (!g.x.active() && !g.y.active())) {
      st->wheel.reset();
      continue;
    }
    e.animating = true;
    ids[keep++] = id;
  }
  ids.resize(keep);
}

void scrollFrame(engine& e, Time now) {
  touchGlide(e);
  glideWheels(e, now);
  dragScroll(e);
}

bool scrollKey(engine& e, platform::Modifiers mods, Key key) {
  const state* f = e.focused ? e.existing(e.focused) : nullptr;
  // Text fields need these keys themselves.
  if (f != nullptr && (f->takesText || (f->flags & flagTextField))) return false;
  float dx = 0, dy = 0;
  int page = 0;
  bool plain = mods == 0;
  // Arrow keys move by 40. Home and End ask for a distance of 1e9 and leave it to scrollBy to
  // clamp it to the content.
  if (plain && key == Key::Down) dy = 40;
  else if (plain && key == Key::Up) dy = -40;
  else if (plain && key == Key::Right) dx = 40;
  else if (plain && key == Key::Left) dx = -40;
  else if (plain && (key == Key::PageDown || key == Key::Space)) page = 1;
  else if ((plain && key == Key::PageUp) || (mods == platform::ModShift && key == Key::Space)) page = -1;
  else if ((plain || mods == platform::ModCtrl) && key == Key::Home) dy = -1e9f;
  else if ((plain || mods == platform::ModCtrl) && key == Key::End) dy = 1e9f;
  else return false;

  std::vector<uint64_t> candidates;
  bool any = false;
  // Walks from the focused element up through its parents. The elements under the pointer are used
  // only if none of these scrolls.
  for (uint64_t id = e.focused; id != 0;) {
    const state* st = e.existing(id);
    if (st == nullptr) break;
    candidates.push_back(id);
    any = any || (st->flags & scrollBits);
    id = st->parent;
  }
  if (!any && e.pointerIn) candidates = chainAt(e, e.pointerX, e.pointerY);
  for (uint64_t id : candidates) {
    state* st = e.existing(id);
    if (st == nullptr || !(st->flags & scrollBits)) continue;
    // A page keeps 40 units of the old view in sight: 300 high scrolls by 260. Below 80 it is half
    // the height, so 60 scrolls by 30 and the step never turns negative.
    if (page != 0) dy = float(page) * std::max(st->h - 40, st->h / 2);
    // A container already at its end returns false, and the key goes on to the next one out.
    if (scrollBy(e, *st, dx, dy)) {
      e.requestFrame();
      return true;
    }
  }
  return false;
}

}  // namespace vexo::ui::detail

// Scroll offsets of containers: the one movement primitive every input shares, the binding of
// a ScrollState, its ScrollTo animation, and what placement does with both.
#include "vexo/ui/scroll.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui {

using namespace detail;

// The special members are defined here because destroying or replacing the owned glide needs the
// complete scrollGlide type.
ScrollState::ScrollState() = default;
ScrollState::~ScrollState() = default;
ScrollState::ScrollState(ScrollState&&) noexcept = default;
ScrollState& ScrollState::operator=(ScrollState&&) noexcept = default;

// Only records the target. The movement happens in advanceGlide when the bound container adopts
// its scroll state, so an unbound state stays where it is. A call during a running glide gives it
// a new target and keeps its current position.
void ScrollState::ScrollTo(float x, float y, const Animation& anim) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    base::fatal(fmt::format("ui: {} values must be finite", "scroll"));
  }
  if (anim.Duration.count() < 0 || anim.Delay.count() < 0) {
    base::fatal("ui: animation durations must not be negative");
  }
  if (anim.Duration.count() == 0) physics(anim.Spring);
  if (!glide) glide = std::make_unique<scrollGlide>();
  glide->toX = x;
  glide->toY = y;
  glide->a = anim;
  // Tells advanceGlide to read the target again and clamp it to the container's limits.
  glide->moved = true;
}

bool ScrollState::Scrolling() const { return glide != nullptr; }

Element Element::TrackScroll(ScrollState* s) const {
  node* n = resolve();
  if (n == nullptr) return {};
  n->behave.edit().track = s;
  // If the element already has children, they were built before this offset was adopted, so the
  // pass is marked consumed.
  if (n->st != nullptr && adoptScroll(*n->c->rt, n) && n->first != nullptr) {
    n->c->rt->consumed = true;
  }
  return wrapElement(n);
}

namespace detail {

float maxScrollX(const state& st) {
  // Zero when the axis does not scroll or the content fits. The subtraction is done in double
  // before narrowing, to keep precision in long content.
  return (st.flags & flagScrollX) ? float(std::max(st.contentW - double(st.w), 0.0)) : 0;
}
float maxScrollY(const state& st) {
  return (st.flags & flagScrollY) ? float(std::max(st.contentH - double(st.h), 0.0)) : 0;
}

void stopGlide(ScrollState* s) {
  if (s) s->glide.reset();
}

// With stop false the bound state follows a clamp while its ScrollTo goes on.
void copyToTrack(state& st, bool stop) {
  if (st.track == nullptr) return;
  if (stop) stopGlide(st.track);
  st.track->X = st.scrollX;
  st.track->Y = st.scrollY;
}

void beginMove(engine& e, state& st) {
  // Only the first move of a frame records the start, so placeScroll can compare against where the
  // frame began.
  if (st.moveFrame == e.frame) return;
  st.moveFrame = e.frame;
  st.startX = st.scrollX;
  st.startY = st.scrollY;
}

// Returns false when nothing moved, which lets callers offer the movement to the next container
// out.
bool scrollBy(engine& e, state& st, float dx, float dy) {
  if (st.rtl) dx = -dx;
  float x = st.scrollX, y = st.scrollY;
  double ey = st.viewY();
  const double was = ey;
  if (dy != 0 && (st.flags & flagScrollY)) {
    ey = std::max(0.0, std::min(ey + double(dy), st.contentH - double(st.h)));
    y = float(ey);
  }
  if (dx != 0 && (st.flags & flagScrollX)) {
    x = std::max(0.0f, std::min(st.scrollX + dx, float(st.contentW - double(st.w))));
  }
  // The exact offset is compared too: near 20 million a float steps by 2, so a move of 0.5 leaves
  // y unchanged but is still progress.
  if (x == st.scrollX && y == st.scrollY && ey == was) return false;
  beginMove(e, st);
  st.scrollX = x;
  st.scrollY = y;
  if (st.list) st.list->exactY = ey;
  copyToTrack(st, true);
  return true;
}

namespace {

bool reduced(engine& e) {
  return e.preferences().ReduceMotion || (e.instantFrame != 0 && e.instantFrame == e.frame);
}

// Advances the bound state's ScrollTo to the frame time; drops it once it settles.
void advanceGlide(engine& e, state& st, ScrollState& s) {
  scrollGlide& g = *s.glide;
  Time now = e.c.now;
  // A glide that is new, or that was not advanced in the previous frame, starts from the
  // container's present offset.
  if (!g.placed || g.frame + 1 < e.frame) {
    g.x = channel::resting(st.scrollX, now);
    g.y = channel::resting(st.scrollY, now);
    g.placed = g.moved = true;
  }
  g.frame = e.frame;
  if (g.moved) {
    g.moved = false;
    // These limits come from the last placement, as placeScroll updates them only after adopting.
    float tx = std::clamp(g.toX, 0.0f, std::max(s.MaxX, 0.0f));
    float ty = std::clamp(g.toY, 0.0f, std::max(s.MaxY, 0.0f));
    if (reduced(e)) {
      g.x = channel::resting(tx, now);
      g.y = channel::resting(ty, now);
    } else {
      // Brought up to now first, so a new target continues from the current position.
      g.x.advance(now);
      g.y.advance(now);
      if (g.x.value != tx || g.x.active()) g.x.headFor(tx, g.a, now);
      if (g.y.value != ty || g.y.active()) g.y.headFor(ty, g.a, now);
    }
  }
  g.x.advance(now);
  g.y.advance(now);
  s.X = float(g.x.value);
  s.Y = float(g.y.value);
  if (g.x.active() || g.y.active()) {
    e.animating = true;
  } else {
    s.glide.reset();
  }
}

}  // namespace

bool adoptScroll(engine& e, node* n) {
  state& st = *n->st;
  st.track = n->behave->track;
  ScrollState* s = st.track;
  if (s != nullptr && s->glide) advanceGlide(e, st, *s);
  // NaN never compares equal, so it is adopted here and placeScroll turns it into 0.
  if (s == nullptr || (s->X == st.scrollX && s->Y == st.scrollY)) return false;
  beginMove(e, st);
  // A position set through the bound state ends a wheel glide, which would otherwise keep adding
  // to it.
  st.wheel.reset();
  st.scrollX = s->X;
  st.scrollY = s->Y;
  return true;
}

void placeScroll(engine& e, node* n, float maxX, float maxY) {
  state& st = *n->st;
  adoptScroll(e, n);
  float cx = std::clamp(st.scrollX, 0.0f, maxX), cy = std::clamp(st.scrollY, 0.0f, maxY);
  if (!(cx == st.scrollX && cy == st.scrollY)) {  // NaN written by the application lands at 0
    beginMove(e, st);
    st.scrollX = std::isnan(cx) ? 0 : cx;
    st.scrollY = std::isnan(cy) ? 0 : cy;
    copyToTrack(st, false);
  }
  if (st.track != nullptr) {
    st.track->MaxX = maxX;
    st.track->MaxY = maxY;
  }
  // Only net movement counts: an offset that moved and came back within the frame asks for
  // nothing.
  if (st.moveFrame == e.frame && (st.scrollX != st.startX || st.scrollY != st.startY)) {
    e.animating = true;
  }
}

}  // namespace detail
}  // namespace vexo::ui

// Draggable elements: the pointer moves an element along one or both axes, inside bounds that
// are rigid or pulled back with a rubber band, and the release lets it settle where the view's
// snap puts the fling's rest point. The element keeps its layout place and is drawn shifted
// through its pose, so dragging never lays anything out again.
#include <algorithm>
#include <cmath>

#include "vexo/base/error.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

Point flingVelocity(float vx, float vy) {
  constexpr float most = 8000;
  float speed = std::hypot(vx, vy);
  if (!std::isfinite(speed)) return {};
  if (speed <= most) return {vx, vy};
  return {vx * most / speed, vy * most / speed};
}

float Project(float position, float velocity) {
  return position + velocity / 1000 * 0.998f / 0.002f;
}

}  // namespace detail

namespace {

void finite(std::initializer_list<float> v, const char* subject) {
  for (float x : v) {
    if (!std::isfinite(x)) base::fatal(fmt::format("ui: {} values must be finite", subject));
  }
}

void validate(const DraggableOptions& o) {
  if (o.Axis > 3) base::fatal("ui: Draggable's Axis must be Horizontal, Vertical or both");
  if (o.Bounds) {
    const Rect& b = *o.Bounds;
    finite({b.X, b.Y, b.W, b.H}, "drag bounds");
    if (b.W < 0 || b.H < 0) base::fatal("ui: Draggable's Bounds must not have a negative size");
  }
  const Animation& a = o.Animation;
  if (a.Duration < std::chrono::nanoseconds{} || a.Delay < std::chrono::nanoseconds{}) {
    base::fatal("ui: animation durations must not be negative");
  }
  if (a.Duration == std::chrono::nanoseconds{}) physics(a.Spring);
}

bool moving(const dragRec& r) { return r.ch[0].active() || r.ch[1].active(); }

bool used(const engine& e, const dragRec& r) { return r.frame != 0 && r.frame + 1 >= e.frame; }

// The channels' values, held inside rigid bounds on the axes in use (a spring's overshoot
// never shows beyond them).
Point shownOf(const dragRec& r) {
  Point s{float(r.ch[0].value), float(r.ch[1].value)};
  if (r.rigid && r.bounded) {
    if (r.axes & Horizontal) s.X = std::clamp(s.X, r.bounds.X, r.bounds.X + r.bounds.W);
    if (r.axes & Vertical) s.Y = std::clamp(s.Y, r.bounds.Y, r.bounds.Y + r.bounds.H);
  }
  return s;
}

// From window units into the parent's space: none when that transform is singular.
std::optional<scene::Affine> dragSpace(const node* n) {
  if (n->parent == nullptr || n->id == overlayID || n->parent->st == nullptr) {
    return scene::Affine{};
  }
  return n->parent->st->world.Inverse();
}

struct mover {
  engine& e;
  node* n;
  dragRec& r;
  const DraggableOptions& o;
  Point& offset;
  Time now;
  bool instant;

  bool uses(int axis) const { return r.axes & (axis == 0 ? Horizontal : Vertical); }
  float lo(int axis) const { return axis == 0 ? r.bounds.X : r.bounds.Y; }
  float hi(int axis) const { return axis == 0 ? r.bounds.X + r.bounds.W : r.bounds.Y + r.bounds.H; }
  float clamp(int axis, float v) const { return std::max(std::min(v, hi(axis)), lo(axis)); }
  static float& at(Point& p, int axis) { return axis == 0 ? p.X : p.Y; }

  void write(Point p) {
    if (p.X == offset.X && p.Y == offset.Y) return;
    offset = p;
    e.consumed = true;
  }

  void restAt(Point p) {
    r.ch[0] = channel::resting(p.X, now);
    r.ch[1] = channel::resting(p.Y, now);
  }

  // The offset followed while dragging.
  Point band(Point p) const {
    Point out = p;
    const state* parent = n->parent ? n->parent->st : nullptr;
    float limit[2] = {parent ? parent->w : n->st->w, parent ? parent->h : n->st->h};
    for (int a = 0; a < 2; ++a) {
      float& v = at(out, a);
      if (!uses(a)) {
        v = a == 0 ? r.from.X : r.from.Y;
      } else if (r.bounded && r.rigid) {
        v = clamp(a, v);
      } else if (r.bounded) {
        v = Rubberband(v, lo(a), hi(a), limit[a]);
      }
    }
    return out;
  }

  void settle(Point to, Point v) {
    for (int a = 0; a < 2; ++a) {
      channel& ch = r.ch[size_t(a)];
      double goal = at(to, a);
      if (ch.value == goal) continue;
      if (instant) {
        ch = channel::resting(goal, now);
        continue;
      }
      Animation anim = o.Animation;
      anim.Delay = {};
      anim.Spring.Velocity = at(v, a);
      ch.at = now;
      ch.pending = false;
      ch.retarget(goal, anim);
    }
  }

  void head(Point to) {
    for (int a = 0; a < 2; ++a) {
      channel& ch = r.ch[size_t(a)];
      double goal = at(to, a);
      if (instant) {
        if (ch.active() || ch.value != goal) ch = channel::resting(goal, now);
        continue;
      }
      double was = ch.pending ? ch.pendingTo : ch.target;
      if (was != goal) ch.headFor(goal, o.Animation, now);
    }
  }
};

}  // namespace

Element Element::Draggable(Point* offset, const DraggableOptions& o) const {
  validate(o);
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || n->c->rt->closed) return withNode(*this, [](node&) {});
  engine& e = *n->c->rt;
  state& st = *n->st;
  if (!st.drg) st.drg = std::make_unique<dragRec>();
  dragRec& r = *st.drg;
  Point& off = offset != nullptr ? *offset : r.own;
  finite({off.X, off.Y}, "drag offset");
  Time now = e.c.now;

  if (!used(e, r)) {
    Point own = r.own;
    r = dragRec{};
    r.own = own;
    r.ch[0] = channel::resting(off.X, now);
    r.ch[1] = channel::resting(off.Y, now);
  }
  r.frame = e.frame;
  r.axes = o.Axis == 0 ? BothAxes : o.Axis;
  r.rigid = o.Rigid;
  r.bounded = o.Bounds.has_value();
  r.bounds = o.Bounds.value_or(Rect{});
  n->flags |= flagDrag;
  n->mo.edit().poseSet = true;
  for (channel& ch : r.ch) {
    if (ch.active()) ch.advance(now);
  }

  bool instant = (e.instantFrame != 0 && e.instantFrame == e.frame) || e.preferences().ReduceMotion;
  mover m{e, n, r, o, off, now, instant};
  Point s = shownOf(r);
  bool mine = e.pressed == st.id;
  bool held = mine && e.in.pressButton == 0 && inputEnabled(n);
  bool released = !mine && st.released && e.in.lastPressButton == 0;

  if (!r.pressing && (held || released)) {
    r.pressing = true;
    r.caught = moving(r);
    r.from = s;
    m.restAt(s);
    if (r.caught) m.write(s);
  }
  std::optional<scene::Affine> space = dragSpace(n);
  const dragTrack& d = e.in.drag;
  if (r.pressing && d.far && space) {
    auto [x0, y0] = space->Point(d.ox, d.oy);
    auto [x1, y1] = space->Point(d.ox + d.wx, d.oy + d.wy);
    Point to = m.band({r.from.X + (x1 - x0), r.from.Y + (y1 - y0)});
    m.restAt(to);
    m.write(to);
  }
  if (r.pressing && !held) {
    r.pressing = false;
    if (d.far || r.caught) {
      Point v;
      if (d.far && released && space) {
        auto it = e.in.releases.find(st.id);
        if (it != e.in.releases.end()) {
          auto [vx, vy] = space->VectorAt(d.ox + d.wx, d.oy + d.wy, it->second[2], it->second[3]);
          v = flingVelocity(vx, vy);
        }
      }
      Point rest = off;
      if (o.Snap) {
        Point projected = off;
        for (int a = 0; a < 2; ++a) {
          if (!m.uses(a)) continue;
          float& p = mover::at(projected, a);
          p = Project(p, mover::at(v, a));
          if (r.bounded) p = m.clamp(a, p);
        }
        rest = o.Snap(projected);
        finite({rest.X, rest.Y}, "drag offset");
      }
      Point target = off;
      for (int a = 0; a < 2; ++a) {
        if (!m.uses(a)) continue;
        float p = mover::at(rest, a);
        mover::at(target, a) = r.bounded ? m.clamp(a, p) : p;
      }
      m.write(target);
      m.settle(target, v);
      return wrapElement(n);
    }
  }
  if (!r.pressing) {
    Point to = off;
    if (r.bounded) {
      for (int a = 0; a < 2; ++a) {
        if (m.uses(a)) mover::at(to, a) = m.clamp(a, mover::at(to, a));
      }
    }
    m.write(to);
    m.head(to);
  }
  return wrapElement(n);
}

Point Element::DragOffset() const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || n->c->rt->closed || !n->st->drg) return {};
  engine& e = *n->c->rt;
  dragRec& r = *n->st->drg;
  if (!used(e, r)) return {};
  for (channel& ch : r.ch) {
    if (ch.active()) ch.advance(e.c.now);
  }
  if (moving(r)) e.animating = true;
  return shownOf(r);
}

namespace detail {

bool draggedFar(const engine& e, const state& st) {
  return st.drg && used(e, *st.drg) && e.in.drag.far;
}

std::optional<Point> dragShown(engine& e, state& st, Time now) {
  if (!st.drg || st.drg->frame != e.frame) return std::nullopt;
  dragRec& r = *st.drg;
  bool was = moving(r);
  for (channel& ch : r.ch) {
    if (ch.active()) ch.advance(now);
  }
  // While it glides the pose repaints it; one full frame after it comes to rest lets the
  // view read where it stopped.
  if (was && !moving(r)) e.animating = true;
  return shownOf(r);
}

}  // namespace detail

}  // namespace vexo::ui

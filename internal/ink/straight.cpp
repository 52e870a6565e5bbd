/*
 * Turns a recognised shape into x, y pairs to draw and reshapes it as the pointer moves.
 * inkHold::show stores the shape, the pointer's anchor and the smallest extent; each later adjust
 * starts again from that stored shape, so rounding never builds up over a drag. Box shapes and
 * stars are worked out in local axes and mapped back through inkFromAxes, which needs the axis to
 * be a unit vector.
 */
#include "internal/ink/straight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plenith::ink {

double inkDistance(inkVec a, inkVec b) { return std::hypot(a.X - b.X, a.Y - b.Y); }
double inkDotProduct(inkVec a, inkVec b) { return a.X * b.X + a.Y * b.Y; }
// With axis (0, 1), v = (3, 4) gives (4, −3), and inkFromAxes turns that back into (3, 4).
inkVec inkInAxes(inkVec v, inkVec axis) {
  return {inkDotProduct(v, axis), inkDotProduct(v, inkPerpendicular(axis))};
}
inkVec inkFromAxes(inkVec axis, inkVec local) {
  const inkVec n = inkPerpendicular(axis);
  return {axis.X * local.X + n.X * local.Y, axis.Y * local.X + n.Y * local.Y};
}
inkVec inkUnit(inkVec v) {
  const double l = std::hypot(v.X, v.Y);
  if (l == 0) return {1, 0};
  return {v.X / l, v.Y / l};
}

namespace {
double signOf(double v) { return v < 0 ? -1 : 1; }
}  // namespace

inkVec inkStarPoint(int i, bool oddTips, double inner) {
  double angle, radius = 1;
  // Ten corners lie 36° apart, and those whose parity is not that of the tips take the inner
  // radius. Otherwise each step is 144°, so the tips come at 0°, 144°, 288°, 72° and 216°, the
  // order in which a pentagram is drawn.
  if (inner > 0) {
    angle = std::numbers::pi * i / 5;
    if (oddTips != (i % 2 != 0)) radius = inner;
  } else {
    angle = 4 * std::numbers::pi * i / 5;
  }
  return {std::cos(angle) * radius, std::sin(angle) * radius};
}

inkVec inkGeometry::resizeHandle(inkVec p) const {
  const inkVec d = p - center;
  const double a = inkDotProduct(d, axis), c = inkDotProduct(d, inkPerpendicular(axis));
  // Offsets are measured in half extents, which must not be zero. In a 20 by 10 half box, (20, 1)
  // gives u = 1 and v = 0.1; 0.24 + 0.1 is below 1, so only the x side is grabbed. The larger
  // offset passes its own test, so some side is grabbed.
  const double u = a / half.X, v = c / half.Y;
  return {0.24 + std::abs(u) >= std::abs(v) ? signOf(a) : 0,
          0.24 + std::abs(v) >= std::abs(u) ? signOf(c) : 0};
}

inkGeometry inkGeometry::adjusted(inkVec anchor, inkVec p, inkVec handle, double minimum) const {
  inkGeometry g = *this;
  const inkVec delta = p - anchor;
  switch (kind) {
    case inkShapeLine:
    case inkShapeArrow:
      g.end = end + delta;
      // The direction comes from the recognised line, not the dragged end, so it stays defined
      // when the end lands on the start.
      if (inkDistance(g.end, start) < minimum) g.end = start + inkUnit(end - start).Mul(minimum);
      break;
    case inkShapeCircle:
    case inkShapeStar: {
      const double r =
          std::max(minimum, half.X + inkDistance(p, center) - inkDistance(anchor, center));
      g.half = {r, r};
      break;
    }
    default: {
      const double hx = half.X, hy = half.Y;
      const inkVec local = inkInAxes(delta, axis);
      // The opposite side stays put, so half of the move goes into the half extent and half into
      // the centre: dragging the right side of a half width of 20 by 10 gives 25 and moves the
      // centre by 5. A handle component of 0 leaves its extent alone.
      g.half.X = std::max(std::min(hx, minimum), hx + 0.5 * handle.X * local.X);
      g.half.Y = std::max(std::min(hy, minimum), hy + 0.5 * handle.Y * local.Y);
      // The shift uses the clamped extent, so the opposite side holds even at the minimum:
      // shrinking 20 to 1.5 moves the centre by −18.5, and the left side stays at −20.
      g.center = center + inkFromAxes(axis, {(g.half.X - hx) * handle.X,
                                             (g.half.Y - hy) * handle.Y});
      break;
    }
  }
  return g;
}

std::vector<inkVec> inkGeometry::starCorners() const {
  const int n = starInner > 0 ? 10 : 5;
  std::vector<inkVec> out;
  out.reserve(size_t(n) + 1);
  for (int i = 0; i < n; ++i) {
    const inkVec s = inkStarPoint(i, false, starInner);
    out.push_back(center + inkFromAxes(axis, {s.X * half.X, s.Y * half.X}));
  }
  out.push_back(out.front());
  return out;
}

std::vector<inkVec> inkGeometry::corners() const {
  if (kind == inkShapeStar) return starCorners();
  std::vector<inkVec> local;
  if (kind == inkShapeTriangle) {
    local.assign(triangle.begin(), triangle.end());
  } else {
    local = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  }
  std::vector<inkVec> out;
  for (inkVec l : local) out.push_back(center + inkFromAxes(axis, {l.X * half.X, l.Y * half.Y}));
  out.push_back(out.front());
  return out;
}

std::vector<float> inkGeometry::inkPoints() const {
  std::vector<float> out;
  if (kind == inkShapeCircle || kind == inkShapeEllipse) {
    for (int i = 0; i <= 64; ++i) {
      // The modulo makes the last angle exactly 0, so the outline closes on the same floats it
      // began with.
      const double a = 2 * std::numbers::pi * (i % 64) / 64;
      const inkVec q = center + inkFromAxes(axis, {half.X * std::cos(a), half.Y * std::sin(a)});
      out.push_back(float(q.X));
      out.push_back(float(q.Y));
    }
    return out;
  }
  std::vector<inkVec> c;
  if (kind == inkShapeArrow) {
    const double L = inkDistance(end, start);
    const inkVec u = inkUnit(end - start), n = inkPerpendicular(u);
    // The head takes at most 42 % of the shaft, and its width shrinks in proportion: a 20 by 10
    // head on a shaft of 20 becomes 8.4 by 4.2.
    const double head = std::min(arrowLength, 0.42 * L);
    const double w = arrowLength > 0 ? arrowWidth * head / arrowLength : 0;
    const inkVec base = end - u.Mul(head);
    c = {start, end, base + n.Mul(w), end, base - n.Mul(w)};
  } else if (kind == inkShapeTriangle || kind == inkShapeRectangle || kind == inkShapeStar) {
    c = corners();
  } else {
    c = {start, end};
  }
  for (size_t i = 0; i < c.size(); ++i) {
    // The arrow's five corners thus become 8 points, or 16 floats.
    const int times = i == 0 || i + 1 == c.size() ? 1 : 2;
    for (int k = 0; k < times; ++k) {
      out.push_back(float(c[i].X));
      out.push_back(float(c[i].Y));
    }
  }
  return out;
}

void inkHold::move(vexo::base::Clock::Time now, double x, double y) {
  // Distance is taken from the still point, not the previous position, so slow drift adds up until
  // it re-arms the timer.
  if (std::hypot(x - still.X, y - still.Y) > kStill) {
    deadline = now + kDelay;
    still = {x, y};
  }
}

bool inkHold::adjust(inkVec p) {
  if (p == last) return false;
  last = p;
  // The kind does not change, so the number of points stays the same and the pressures set by show
  // still match.
  points = shape.adjusted(anchor, p, handle, minimum).inkPoints();
  return true;
}

void inkHold::show(const inkGeometry& g, inkVec at, double zoom, float meanPressure) {
  shape = g;
  if (g.kind == inkShapeNone) return;
  anchor = last = at;
  // Three screen pixels in canvas units, 1.5 at zoom 2; the zoom must not be zero.
  minimum = 3 / zoom;
  // The range test relies on ellipse, triangle and rectangle having consecutive kind numbers. The
  // other kinds are adjusted without a handle.
  if (g.kind >= inkShapeEllipse && g.kind <= inkShapeRectangle) handle = g.resizeHandle(at);
  points = g.inkPoints();
  if (meanPressure >= 0) pressure.assign(points.size() / 2, meanPressure);
}

}  // namespace plenith::ink

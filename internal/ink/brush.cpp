/*
 * Turns the smoothed curve of a stroke into path commands for a filled outline whose width follows
 * the pressure. A rebuild picks the curve points worth keeping, stores each with its radius, and
 * then emits a circle per point and a quadrilateral per segment into layer 0. The pieces overlap
 * freely, so they must all wind the same way. The match tests tell a caller whether an earlier
 * result still fits; a rebuild leaves the list and live version fields they compare untouched.
 */
#include "internal/ink/brush.h"

#include <algorithm>
#include <cmath>

#include "internal/ink/cache.h"

namespace plenith::ink {

namespace {

// Far beyond any stroke a person draws, and small enough that a point plus a radius stays a
// finite float.
constexpr double kWidestInk = 1e18;

}  // namespace

inkPoint inkNormal(float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len = std::sqrt(dx * dx + dy * dy);
  // The negated test also catches NaN, and the second an overflowed length. Repeated points thus
  // get a finite normal, and their quadrilateral merely has no area.
  if (!(len > 0) || !std::isfinite(len)) return {0, 1};
  return {-dy / len, dx / len};
}

float inkPressureAt(std::span<const float> pressure, int64_t i) {
  if (i < 0 || i >= int64_t(pressure.size())) return 0.7f;
  const float v = pressure[size_t(i)];
  // Must precede the clamp, which would pass NaN through and turn infinity into 1.
  if (!std::isfinite(v)) return 0.7f;
  return std::clamp(v, 0.05f, 1.0f);
}

float curvePressure(std::span<const float> pressure, int64_t n, int64_t i) {
  if (i <= 0 || n <= 1) return inkPressureAt(pressure, 0);
  // After point 0 each piece has three curve points, so i = 5 belongs to sample k = 2 at t = 2/3.
  // A piece is a quadratic running between the midpoints on either side of sample k, except that
  // the first starts at sample 0 and the last ends on its own sample. Neighbouring pieces share
  // their midpoint, so the pressure does not jump.
  const int64_t k = std::min((i - 1) / 3 + 1, n - 1);
  const float d = inkPressureAt(pressure, k);
  const float s = k == 1 ? inkPressureAt(pressure, 0)
                         : (inkPressureAt(pressure, k - 1) + d) / 2;
  const float e = k + 1 < n ? (d + inkPressureAt(pressure, k + 1)) / 2 : d;
  const float t = float((i - 1) % 3 + 1) / 3;
  return (1 - t) * (1 - t) * s + 2 * (1 - t) * t * d + t * t * e;
}

float brushRadius(const doc::PenKind& pen, double width, float pressure) {
  // The limit applies while the width is still a double, because 1e300 does not fit a float.
  const float w = width > 0 ? float(std::min(width, kWidestInk)) : 0;  // NaN gives 0
  if (pen == doc::PenKind::Fountain) return 0.7f * w * (0.18f + 0.82f * pressure);
  return 0.625f * w * (0.5f + 0.5f * pressure);
}

void inkBrushLayer::polygon(std::span<const inkPoint> v) {
  if (v.empty()) return;
  const size_t n = v.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const inkPoint a = v[i], b = v[(i + 1) % n];
    sum += double(a.X) * b.Y - double(a.Y) * b.X;
  }
  // A negative sum means the opposite winding, so the vertices are read from the last to the
  // first. Under a nonzero fill, opposite windings would cancel where pieces overlap.
  auto at = [&](size_t k) { return sum >= 0 ? v[k] : v[n - 1 - k]; };
  commands.push_back({0, {at(0)}});
  for (size_t k = 1; k < n; ++k) commands.push_back({1, {at(k)}});
  commands.push_back({3, {}});
}

void inkBrushLayer::ellipse(float cx, float cy, float ux, float uy, float vx, float vy) {
  constexpr float k = 0.5522848f;
  auto P = [&](float a, float b) {  // c + a·u + b·v
    return inkPoint{cx + a * ux + b * vx, cy + a * uy + b * vy};
  };
  commands.push_back({0, {P(1, 0)}});
  commands.push_back({2, {P(1, k), P(k, 1), P(0, 1)}});
  commands.push_back({2, {P(-k, 1), P(-1, k), P(-1, 0)}});
  commands.push_back({2, {P(-1, -k), P(-k, -1), P(0, -1)}});
  commands.push_back({2, {P(k, -1), P(1, -k), P(1, 0)}});
  commands.push_back({3, {}});
}

bool inkBrush::matches(const doc::List<float>& pts, const doc::List<float>& prs,
                       const doc::PenKind& p, double w, double scale) const {
  return live == 0 && width == w && pen == p && level == zoomLevel(scale) &&
         sameList(points, pts) && sameList(pressure, prs);
}

bool inkBrush::matchesLive(uint64_t version, const doc::PenKind& p, double w,
                           double scale) const {
  // Version 0 is refused explicitly, since it would otherwise equal the live field of a saved
  // stroke's brush.
  return live != 0 && live == version && width == w && pen == p && level == zoomLevel(scale);
}

void inkBrush::build(std::span<const float> prs, int64_t strokePoints, const doc::PenKind& p,
                     double w, double scale, std::span<const inkPoint> curves,
                     std::span<const inkPoint> line) {
  pen = p;
  width = w;
  level = zoomLevel(scale);
  for (inkBrushLayer& l : layers) {
    l.commands.clear();
    l.alpha = 1;
  }
  radii.clear();
  centerline.clear();
  const float threshold = float(0.5 * inkDrawTolerance(level));
  size_t j = 0;
  float prev = -1;
  for (size_t i = 0; i < curves.size(); ++i) {
    const float r = brushRadius(pen, width, curvePressure(prs, strokePoints, int64_t(i)));
    // j advances only on an exact match, so line must hold points of curves, unaltered and in the
    // same order; a vertex that is not found blocks all later ones.
    const bool onLine = j < line.size() && line[j] == curves[i];
    // The last point is kept regardless, so the outline reaches the end of the stroke.
    if (onLine || i + 1 == curves.size() || std::fabs(r - prev) > threshold) {
      centerline.push_back(curves[i]);
      radii.push_back(r);
      prev = r;
    }
    if (onLine) ++j;
  }
  round();
}

void inkBrush::round() {
  inkBrushLayer& l = layers[0];
  for (size_t i = 0; i < centerline.size(); ++i) {
    const inkPoint c = centerline[i];
    const float r = radii[i];
    l.ellipse(c.X, c.Y, r, 0, 0, r);
    // The first point has no segment behind it, so a single point yields just a circle: a dot.
    if (i == 0) continue;
    const inkPoint a = centerline[i - 1];
    const inkPoint n = inkNormal(a.X, a.Y, c.X, c.Y);
    const float ra = radii[i - 1];
    // The corners go round the perimeter, down one end and back up the other; swapping two would
    // cross the sides.
    const std::array<inkPoint, 4> quad{offsetInk(a, n, ra), offsetInk(a, n, -ra),
                                       offsetInk(c, n, -r), offsetInk(c, n, r)};
    l.polygon(quad);
  }
}

}  // namespace plenith::ink

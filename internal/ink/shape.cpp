/*
 * Smooths flat sample lists into points on quadratic curves, then drops points whose loss moves
 * the line by no more than a tolerance. inkLine seeds the list with the first sample and
 * appendInkCurves adds the pieces. simplifyInkCurves turns the zoom into a level and the level
 * into a tolerance, then feeds overlapping chunks to one inkSimplifier, whose buffers are reused
 * between chunks. thin runs the same reduction in one pass with a tolerance of the caller's.
 */
#include "internal/ink/shape.h"

#include <algorithm>
#include <cmath>

namespace plenith::ink {

// Clamping happens in double, before the conversion to int, so extreme zooms end at -256 or 256.
int zoomLevel(double zoom) {
  if (!(zoom > 0) || !std::isfinite(zoom)) return kLowestLevel;
  double l = std::floor(4 * std::log2(zoom));
  return int(std::clamp(l, double(kLowestLevel), double(-kLowestLevel)));
}

// Divides by the upper end of the level's zoom range, so the error stays below 0.45 or 0.3 pixels
// across the whole level. Level 0 gives 0.45 / 2^0.25 = 0.378.
double inkDrawTolerance(int level) {
  return (level < 4 ? 0.45 : 0.3) / std::exp2(double(level + 1) / 4);
}

double segmentDistance(double ax, double ay, double bx, double by, double px, double py) {
  double dx = bx - ax, dy = by - ay;
  double l2 = dx * dx + dy * dy;
  if (l2 == 0) return std::hypot(px - ax, py - ay);
  double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

std::vector<inkPoint> inkLine(std::span<const float> points) {
  std::vector<inkPoint> out;
  out.reserve(points.size() / 2 * 3 + 2);
  if (sampleCount(points) == 0) return out;
  out.push_back({points[0], points[1]});
  appendInkCurves(out, points, 1);
  return out;
}

// The piece of sample i runs between the midpoints to its neighbours, with the sample as control
// point, so pieces join without a kink. The last piece ends at its sample and changes when another
// arrives: before continuing at from, curves must hold just the 1 + 3 × (from - 1) points that
// precede it.
void appendInkCurves(std::vector<inkPoint>& curves, std::span<const float> points,
                     int64_t from) {
  const int64_t n = sampleCount(points);
  auto at = [&](int64_t i) { return inkPoint{points[size_t(2 * i)], points[size_t(2 * i + 1)]}; };
  auto mid = [](inkPoint a, inkPoint b) { return inkPoint{(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f}; };
  for (int64_t i = std::max<int64_t>(from, 1); i < n; ++i) {
    const inkPoint p = at(i);
    const inkPoint e = i < 2 ? at(0) : mid(at(i - 1), p);
    const inkPoint f = i + 1 < n ? mid(p, at(i + 1)) : p;
    for (int k = 1; k <= 3; ++k) {
      const float g = float(k) / 3, h = 1 - g;
      if (k == 3) {
        curves.push_back(f);  // the piece ends exactly at F
        break;
      }
      curves.push_back({h * h * e.X + 2 * h * g * p.X + g * g * f.X,
                        h * h * e.Y + 2 * h * g * p.Y + g * g * f.Y});
    }
  }
}

void inkSimplifier::append(std::vector<inkPoint>& out, std::span<const inkPoint> points,
                           double tolerance) {
  const int64_t count = int64_t(points.size());
  if (count < 3 || !(tolerance > 0)) {
    out.insert(out.end(), points.begin(), points.end());
    return;
  }
  keep.assign(size_t(count), 0);
  keep[0] = keep[size_t(count - 1)] = 1;
  stack.clear();
  stack.push_back({0, count - 1});
  // Squared distances to the span's segment, with the segment's terms taken once per span: the
  // order of distances and the comparison with the tolerance are those of segmentDistance.
  const double tol2 = tolerance * tolerance;
  // The order in which spans are handled does not affect the result, because points are only
  // marked here and copied in index order afterwards.
  while (!stack.empty()) {
    const inkSpan s = stack.back();
    stack.pop_back();
    const double ax = points[size_t(s.a)].X, ay = points[size_t(s.a)].Y;
    const double dx = points[size_t(s.b)].X - ax, dy = points[size_t(s.b)].Y - ay;
    const double l2 = dx * dx + dy * dy;
    double best = -1;
    int64_t k = -1;
    for (int64_t i = s.a + 1; i < s.b; ++i) {
      const double px = points[size_t(i)].X - ax, py = points[size_t(i)].Y - ay;
      double ex = px, ey = py;
      // When a span's ends coincide, as on a closed path, the distance is taken to that point.
      if (l2 > 0) {
        const double t = std::clamp((px * dx + py * dy) / l2, 0.0, 1.0);
        ex = px - t * dx;
        ey = py - t * dy;
      }
      const double d = ex * ex + ey * ey;
      if (d > best) {
        best = d;
        k = i;
      }
    }
    if (k >= 0 && best > tol2) {
      keep[size_t(k)] = 1;
      stack.push_back({s.a, k});
      stack.push_back({k, s.b});
    }
  }
  for (int64_t i = 0; i < count; ++i) {
    if (keep[size_t(i)]) out.push_back(points[size_t(i)]);
  }
}

void inkSimplifier::chunk(std::vector<inkPoint>& out, std::span<const inkPoint> points,
                          double tolerance) {
  if (!out.empty()) out.pop_back();
  append(out, points, tolerance);
}


std::vector<inkPoint> simplifyInkCurves(std::span<const inkPoint> curves, double zoom) {
  std::vector<inkPoint> line;
  const int64_t count = int64_t(curves.size());
  if (count <= 1) {
    line.assign(curves.begin(), curves.end());
    return line;
  }
  const double tol = inkDrawTolerance(zoomLevel(zoom));
  inkSimplifier s;
  // Each chunk starts on the last point of the one before. For 298 points the chunks end at 96,
  // 192, 288 and 297, and these points are kept even on a straight line.
  for (int64_t g = 0; g < count - 1;) {
    const int64_t a = inkChunkEnd(g, count);
    s.chunk(line, curves.subspan(size_t(g), size_t(a - g + 1)), tol);
    g = a;
  }
  return line;
}

std::vector<inkPoint> thin(std::span<const inkPoint> points, double tolerance) {
  std::vector<inkPoint> out;
  inkSimplifier s;
  s.append(out, points, tolerance);
  return out;
}

}  // namespace plenith::ink

// Shape recognition: resampling to 97 points, open or closed, then arrows, lines for open
// strokes and the corner, rounded-rectangle and ellipse fits for closed ones. All work after
// resampling is on the 97 samples, so a long stroke costs what a short one does.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "internal/ink/shape.h"
#include "internal/ink/straight.h"

namespace plenith::ink {

// Returned by reference, so a caller can reset the counter as well as read it. It is thread_local:
// strokes recognized on different threads do not add to each other's count.
int64_t& inkRecognitionVisits() {
  thread_local int64_t visits = 0;
  return visits;
}

namespace {

// 96 equal steps along the stroke give 97 samples, since both ends are samples too.
constexpr int kSegments = 96;

void visit(size_t n) { inkRecognitionVisits() += int64_t(n); }

double segmentDistanceOf(inkVec p, inkVec a, inkVec b) {
  return segmentDistance(a.X, a.Y, b.X, b.Y, p.X, p.Y);
}

// For unit vectors this is the sine of the angle from e1 to e2. Its size says how sharp a corner
// is and its sign which way the path bends there.
double turnOf(inkVec e1, inkVec e2) { return e1.X * e2.Y - e1.Y * e2.X; }
// The sign of A.Y·B.X − A.X·B.Y, +1 for 0.
double signOfCross(inkVec A, inkVec B) { return A.Y * B.X - A.X * B.Y < 0 ? -1 : 1; }

}  // namespace

// Places samples at equal steps of arc length, so drawing speed has no influence on the later
// fits. The result is empty when no finite point remains, the first point alone when the length is
// zero, and otherwise 97 samples. The second pass adds up the same distances in the same order as
// L, so s reaches exactly L and none of the 95 inner samples is missed.
inkSampling sampleInkGeometry(std::span<const float> points) {
  inkSampling out;
  std::vector<inkVec> pts;
  pts.reserve(points.size() / 2);
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    // A sample that is not finite is left out, as drawing leaves it out.
    if (std::isfinite(points[i]) && std::isfinite(points[i + 1])) {
      pts.push_back({points[i], points[i + 1]});
    }
  }
  visit(pts.size());
  if (pts.empty()) return out;
  double L = 0;
  for (size_t i = 1; i < pts.size(); ++i) L += inkDistance(pts[i - 1], pts[i]);
  out.samples.push_back(pts[0]);
  if (!(L > 0) || !std::isfinite(L)) return out;
  out.length = L;
  int k = 1;
  double s = 0;
  for (size_t i = 1; i < pts.size() && k < kSegments; ++i) {
    const double l = inkDistance(pts[i - 1], pts[i]);
    // One long segment can hold several samples, hence a loop. With L = 960 the step is 10: a
    // segment of length 20 that starts at s = 25 yields the samples at 30 and 40, with f = 0.25
    // and 0.75. The test l > 0 skips repeated points, which would divide by zero.
    while (l > 0 && k < kSegments && k * L / kSegments <= s + l) {
      const double f = (k * L / kSegments - s) / l;
      out.samples.push_back(pts[i - 1] + (pts[i] - pts[i - 1]).Mul(f));
      ++k;
    }
    s += l;
  }
  // The end is copied rather than interpolated, so the last sample is exactly the last finite
  // point of the stroke.
  out.samples.push_back(pts.back());
  return out;
}

// The box is measured along axis and its perpendicular, so its minima are coordinates in those
// axes; inkFromAxes turns them back into a point of the surface. Starting from infinities lets the
// first point set all four limits.
inkAxesBox inkGeometryBox(std::span<const inkVec> points, inkVec axis) {
  if (points.empty()) return {};
  double a0 = std::numeric_limits<double>::infinity(), a1 = -a0, b0 = a0, b1 = -a0;
  for (inkVec p : points) {
    const inkVec l = inkInAxes(p, axis);
    a0 = std::min(a0, l.X);
    a1 = std::max(a1, l.X);
    b0 = std::min(b0, l.Y);
    b1 = std::max(b1, l.Y);
  }
  visit(points.size());
  return {a0, b0, a1 - a0, b1 - b0};
}

// The points pass through float because thin works on inkPoint, so a vertex can differ from its
// sample by rounding. The first and last points are kept at any tolerance, even where the path
// does not bend.
std::vector<inkVec> inkGeometryVertices(std::span<const inkVec> points, double tolerance) {
  std::vector<inkPoint> in;
  in.reserve(points.size());
  for (inkVec p : points) in.push_back({float(p.X), float(p.Y)});
  visit(points.size());
  std::vector<inkVec> out;
  for (inkPoint q : thin(in, tolerance)) out.push_back({q.X, q.Y});
  return out;
}

// Expects a path whose last point repeats the first, and returns the corners without that repeat.
// Thinning keeps the start of the stroke even when it lies in the middle of a side, so corners
// that hardly bend are removed afterwards, down to three at the least. Indices wrap modulo n,
// which leaves the repeated point at c[n] out of the neighbour tests until resize drops it.
std::vector<inkVec> closedInkVertices(std::span<const inkVec> path, double tolerance) {
  std::vector<inkVec> c = inkGeometryVertices(path, tolerance);
  if (c.empty()) return c;
  size_t n = c.size() - 1;
  size_t i = 0;
  while (i < n && n > 3) {
    const inkVec prev = c[(i + n - 1) % n], cur = c[i], next = c[(i + 1) % n];
    // A cosine above 0.88 is a bend of less than about 28 degrees. After an erase i stays put,
    // because the next corner has moved into its place and has a new predecessor.
    if (inkDotProduct(inkUnit(cur - prev), inkUnit(next - cur)) > 0.88) {
      c.erase(c.begin() + std::ptrdiff_t(i));
      --n;
    } else {
      ++i;
    }
  }
  c.resize(n);
  return c;
}

// Two limits apply: no sample may be farther than 2.5 tolerances from the polyline, and the root
// mean square distance may not exceed one tolerance. With tolerance 2, one sample at 4.9 can pass
// if the mean square stays at 4 or less, while one at 5.1 fails at once. The polyline is taken as
// open, so a closed outline must repeat its first point. Distances run from samples to edges, not
// the other way.
bool inkPathMatchesEdges(std::span<const inkVec> samples, std::span<const inkVec> polyline,
                         double tolerance) {
  if (polyline.empty()) return false;
  double sum = 0;
  for (inkVec p : samples) {
    double d = polyline.size() == 1 ? inkDistance(p, polyline[0])
                                    : std::numeric_limits<double>::infinity();
    for (size_t j = 1; j < polyline.size(); ++j) {
      d = std::min(d, segmentDistanceOf(p, polyline[j - 1], polyline[j]));
    }
    if (!(d <= 2.5 * tolerance)) return false;
    sum += d * d;
  }
  visit(samples.size());
  return sum <= double(samples.size()) * tolerance * tolerance;
}

// Projects the samples on the chord from first to last and lets them fall back behind the furthest
// point so far by at most tolerance. This catches doubling back along the line, which a distance
// to the line cannot see. With tolerance 5, positions 0, 40, 36, 60 pass, and 0, 40, 34 fail.
bool inkLineMovesForward(std::span<const inkVec> samples, double tolerance) {
  if (samples.empty()) return false;
  const inkVec first = samples.front(), u = inkUnit(samples.back() - first);
  double reach = 0;
  visit(samples.size());
  for (inkVec p : samples) {
    const double t = inkDotProduct(p - first, u);
    if (reach - t > tolerance) return false;
    reach = std::max(reach, t);
  }
  return true;
}

// Reads the corners as tail p0, tip p1, barb end p2, tip again p3 and barb end p4. Limits
// multiplied or divided by zoom are screen pixels, the others are shares of the shaft length L.
// Tail (0,0), both tips (100,0) and barbs (80,10) and (80,-10) at zoom 1 give arrowLength 20 and
// arrowWidth 10, so the width is measured from the shaft to one barb end.
inkGeometry arrowFromCorners(inkVec p0, inkVec p1, inkVec p2, inkVec p3, inkVec p4,
                             double zoom) {
  const inkVec tip = (p1 + p3).Mul(0.5);
  const double L = inkDistance(p0, tip);
  if (L * zoom < 24) return {};
  if (inkDistance(p1, p3) > std::max(4 / zoom, 0.13 * L)) return {};
  const inkVec u = inkUnit(tip - p0), n = inkPerpendicular(u);
  // back is how far a barb end lies behind the tip along the shaft, and side its signed distance
  // from the shaft. The product of the two sides must be negative, which puts the barbs on
  // opposite sides.
  const double back2 = -inkDotProduct(p2 - tip, u), side2 = inkDotProduct(p2 - tip, n);
  const double back4 = -inkDotProduct(p4 - tip, u), side4 = inkDotProduct(p4 - tip, n);
  const double lo = std::min(std::abs(side2), std::abs(side4));
  const double hi = std::max(std::abs(side2), std::abs(side4));
  if (side2 * side4 >= 0 || zoom * lo < 2.2 || hi > 4 * lo || back2 <= 0 || back4 <= 0 ||
      std::min(back2, back4) < 0.045 * L || std::max(back2, back4) > 0.6 * L) {
    return {};
  }
  const double length = (back2 + back4) / 2, width = (std::abs(side2) + std::abs(side4)) / 2;
  if (length < 0.08 * L || length > 0.48 * L || width < 0.22 * length || width > 1.65 * length) {
    return {};
  }
  inkGeometry g;
  g.kind = inkShapeArrow;
  g.start = p0;
  g.end = tip;
  g.arrowLength = length;
  g.arrowWidth = width;
  return g;
}

// Searches corners at four tolerances and returns the first arrow found; a search that does not
// give exactly five corners is skipped.
inkGeometry fitInkArrow(std::span<const inkVec> samples, double diagonal, double zoom) {
  for (double f : {0.025, 0.016, 0.04, 0.058}) {
    const std::vector<inkVec> c = inkGeometryVertices(samples, std::max(1.3 / zoom, f * diagonal));
    if (c.size() != 5) continue;
    // The orders stand for ways of drawing an arrow in one stroke. The first is shaft, then barb,
    // back to the tip, other barb; the third is the same drawn backwards. The second and fourth
    // start at a barb end and run out along the shaft and back, so the tail is the middle corner
    // c[2].
    const inkGeometry tries[] = {
        arrowFromCorners(c[0], c[1], c[2], c[3], c[4], zoom),
        arrowFromCorners(c[2], c[1], c[0], c[3], c[4], zoom),
        arrowFromCorners(c[4], c[3], c[2], c[1], c[0], zoom),
        arrowFromCorners(c[2], c[3], c[4], c[1], c[0], zoom),
    };
    for (const inkGeometry& g : tries) {
      if (g.kind == inkShapeArrow) return g;
    }
  }
  return {};
}

// Takes three or four corners without a repeated first one. Sides must be long enough, and the
// corners must bend by a sine of at least 0.26 (about 15 degrees) and in one direction, which
// rules out crossed outlines and dents. For four corners a cosine of at most 0.43 keeps each
// within about 26 degrees of a right angle.
inkGeometry fitInkPolygon(std::span<const inkVec> samples, std::span<const inkVec> c,
                          double diagonal, double zoom) {
  const size_t n = c.size();
  if (n != 3 && n != 4) return {};
  const double minSide = std::max(7 / zoom, 0.14 * diagonal);
  double prevTurn = 0;
  for (size_t i = 0; i < n; ++i) {
    const inkVec a = c[i], b = c[(i + 1) % n], d = c[(i + 2) % n];
    if (inkDistance(b, a) < minSide) return {};
    const inkVec e1 = inkUnit(b - a), e2 = inkUnit(d - b);
    const double t = turnOf(e1, e2);
    if (std::abs(t) < 0.26) return {};
    if (i >= 1 && t * prevTurn <= 0) return {};
    if (n == 4 && std::abs(inkDotProduct(e1, e2)) > 0.43) return {};
    prevTurn = t;
  }
  inkGeometry g;
  inkAxesBox box;
  if (n == 3) {
    g.kind = inkShapeTriangle;
    g.axis = inkUnit(c[1] - c[0]);
    box = inkGeometryBox(c, g.axis);
  } else {
    g.kind = inkShapeRectangle;
    // A adds up one pair of opposite sides and B the other. The sign s picks the quarter turn of B
    // that points along A, so both pairs steer the axis and longer sides weigh more. Corners
    // (0,0), (4,0), (4,2), (0,2) give A = (8,0), B = (0,4), s = -1 and the sum (12,0), hence the
    // axis (1,0).
    const inkVec A = (c[1] - c[0]) + (c[2] - c[3]), B = (c[2] - c[1]) + (c[3] - c[0]);
    const double s = signOfCross(A, B);
    g.axis = inkUnit({A.X - s * B.Y, A.Y + s * B.X});
    auto along = [&](inkVec p) { return inkDotProduct(p, g.axis); };
    auto across = [&](inkVec p) { return inkDotProduct(p, inkPerpendicular(g.axis)); };
    // Each side is placed at the mean of its two corners, not at the outermost one, so a single
    // corner drawn too far out moves its side by half as much.
    const double x1 = (along(c[1]) + along(c[2])) / 2, x2 = (along(c[3]) + along(c[0])) / 2;
    const double y1 = (across(c[0]) + across(c[1])) / 2, y2 = (across(c[2]) + across(c[3])) / 2;
    box = {std::min(x1, x2), std::min(y1, y2), std::abs(x1 - x2), std::abs(y1 - y2)};
  }
  const double w = box.extentAlong, h = box.extentAcross;
  g.half = {w / 2, h / 2};
  g.center = inkFromAxes(g.axis, {box.minAlong + w / 2, box.minAcross + h / 2});
  if (std::min(w, h) * zoom < 9) return {};
  if (n == 3) {
    for (size_t i = 0; i < 3; ++i) {
      // Triangle corners are stored relative to the center in units of the half extents. The size
      // check before this keeps both divisors above zero.
      const inkVec l = inkInAxes(c[i] - g.center, g.axis);
      g.triangle[i] = {l.X / g.half.X, l.Y / g.half.Y};
    }
  }
  // The share of the shorter side tightens the limit for narrow shapes. At zoom 1, a box of 160 by
  // 120 with diagonal 200 gets 10.4, while one of 200 by 20 gets 3 instead of about 10.
  const double tol = std::max(2.5 / zoom, std::min(0.052 * diagonal, 0.15 * std::min(w, h)));
  if (!inkPathMatchesEdges(samples, g.corners(), tol)) return {};
  return g;
}

// Fits a star template to five or ten vertices by least squares. Both drawing directions are tried
// through sigma, and for ten vertices both choices of which indices are tips. Of the candidates
// that also match the samples, the one with the smallest vertex error wins.
inkGeometry fitInkStar(std::span<const inkVec> samples, std::span<const inkVec> v,
                       double zoom) {
  const size_t n = v.size();
  if (n != 5 && n != 10) return {};
  inkVec c;
  for (inkVec p : v) c = c + p;
  c = c.Mul(1.0 / double(n));
  inkGeometry best;
  // The error is a mean square relative to the radius, so 0.0225 stands for a root mean square of
  // 15 percent of R.
  double bestError = 0.0225;
  for (double sigma : {1.0, -1.0}) {
    for (bool oddTips : {false, true}) {
      double inner = 0;
      if (n == 5) {
        if (oddTips) continue;
      } else {
        double outer = 0, innerSum = 0;
        for (size_t j = 0; j < n; ++j) {
          ((j % 2 != 0) == oddTips ? outer : innerSum) += inkDistance(v[j], c);
        }
        // The ratio of the mean inner to the mean outer radius becomes the template's shape. The
        // negated range test also rejects the NaN of 0 / 0, when the vertices coincide.
        inner = innerSum / outer;
        if (!(inner >= 0.28 && inner <= 0.66)) continue;
      }
      std::array<inkVec, 10> t;
      double tt = 0, a = 0, b = 0;
      for (size_t j = 0; j < n; ++j) {
        t[j] = inkStarPoint(int(j), oddTips, inner);
        t[j].Y *= sigma;
        const inkVec d = v[j] - c;
        tt += inkDotProduct(t[j], t[j]);
        a += inkDotProduct(t[j], d);
        b += t[j].X * d.Y - t[j].Y * d.X;
      }
      // a and b are the best turn and scale in one: the template point is multiplied by a + bi as
      // a complex number. Their length R is therefore the scale, and their direction the axis.
      a /= tt;
      b /= tt;
      const double R = std::hypot(a, b);
      if (R * zoom < 10) continue;
      double sum = 0;
      bool far = false;
      for (size_t j = 0; j < n; ++j) {
        const inkVec fit = c + inkVec{a * t[j].X - b * t[j].Y, b * t[j].X + a * t[j].Y};
        const double e = inkDistance(v[j], fit) / R;
        far = far || e > 0.3;
        sum += e * e;
      }
      const double mean = sum / double(n);
      if (far || !(mean < bestError)) continue;
      inkVec axis = inkUnit({a, b});
      // Neighbouring vertices of a ten-vertex star are 36 degrees apart. With tips at the odd
      // indices the axis is turned by that one step, in the direction sigma gives.
      if (oddTips) {
        const double turn = sigma * 0.6283185307179586;
        axis = {axis.X * std::cos(turn) - axis.Y * std::sin(turn),
                axis.X * std::sin(turn) + axis.Y * std::cos(turn)};
      }
      inkGeometry g;
      g.kind = inkShapeStar;
      g.center = c;
      g.axis = axis;
      g.half = {R, R};
      g.starInner = inner;
      // bestError falls only after this test passes, so a candidate that fits the vertices but not
      // the drawn path cannot shut out a later one.
      if (inkPathMatchesEdges(samples, g.starCorners(), std::max(2 / zoom, 0.085 * R))) {
        best = g;
        bestError = mean;
      }
    }
  }
  return best;
}

// Finds rectangles without relying on corners, from the direction of the sides and how much of
// each side the stroke follows.
inkGeometry fitRoundedInkRectangle(std::span<const inkVec> s, double zoom) {
  const size_t N = s.size();
  if (N < 5) return {};
  double X = 0, Y = 0, total = 0;
  // Multiplying the direction by 4 makes the four sides of a rectangle agree: 10, 100, 190 and 280
  // degrees all become 40, and a quarter of that is the tilt of 10. On a round stroke the terms
  // largely cancel, and the 0.32 test turns it away. Chords over four samples even out jitter,
  // which is why two samples at each end are left out.
  for (size_t i = 2; i + 2 < N; ++i) {
    const inkVec d = s[i + 2] - s[i - 2];
    const double l = std::hypot(d.X, d.Y), phi = std::atan2(d.Y, d.X);
    X += l * std::cos(4 * phi);
    Y += l * std::sin(4 * phi);
    total += l;
  }
  visit(N);
  if (0.32 * total > std::hypot(X, Y)) return {};
  const double theta = std::atan2(Y, X) / 4;
  inkGeometry g;
  g.kind = inkShapeRectangle;
  g.axis = {std::cos(theta), std::sin(theta)};
  const inkAxesBox box = inkGeometryBox(s, g.axis);
  const double w = box.extentAlong, h = box.extentAcross;
  if (std::min(w, h) * zoom < 18) return {};
  const double t = std::max(2 / zoom, 0.075 * std::min(w, h));
  g.center = inkFromAxes(g.axis, {box.minAlong + w / 2, box.minAcross + h / 2});
  g.half = {w / 2, h / 2};
  // Per side: the smallest and largest position along it of the samples that follow it.
  std::array<double, 4> lo, hi;
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  const inkVec perp = inkPerpendicular(g.axis);
  for (size_t i = 2; i + 2 < N; ++i) {
    const inkVec q = s[i] - g.center;
    const double along = inkDotProduct(q, g.axis), across = inkDotProduct(q, perp);
    const inkVec u = inkUnit(s[i + 2] - s[i - 2]);
    const double ua = inkDotProduct(u, g.axis), up = inkDotProduct(u, perp);
    // Entries 0 and 1 are the sides at the two ends of the axis, 2 and 3 those across it. A sample
    // counts for a side when it is within t of it and moves nearly parallel to it, with a crossing
    // part under 0.3.
    const double dist[4] = {w / 2 + along, w / 2 - along, h / 2 + across, h / 2 - across};
    const double pos[4] = {across / h, across / h, along / w, along / w};
    const double cross[4] = {ua, ua, up, up};
    for (int k = 0; k < 4; ++k) {
      if (dist[k] <= t && std::abs(cross[k]) < 0.3) {
        lo[k] = std::min(lo[k], pos[k]);
        hi[k] = std::max(hi[k], pos[k]);
      }
    }
  }
  visit(N);
  for (int k = 0; k < 4; ++k) {
    // The samples must span at least 46 percent of each side, which leaves room for rounded
    // corners. A side that no sample follows has hi - lo = -infinity and fails.
    if (!(hi[k] - lo[k] >= 0.46)) return {};
  }
  if (!inkPathMatchesEdges(s, g.corners(), t)) return {};
  return g;
}

// Scales the ellipse to the unit circle and returns the mean squared radial error, or infinity for
// a path that does not go around once. The net turn must be 5.25 to 7.3 radians, about 301 to 418
// degrees. travel minus the net turn is twice the backward motion, which limits wobble. Both half
// extents must be above zero.
double inkEllipseError(std::span<const inkVec> samples, const inkGeometry& g) {
  const double inf = std::numeric_limits<double>::infinity();
  const inkVec perp = inkPerpendicular(g.axis);
  double turn = 0, travel = 0, sum = 0, prev = 0;
  size_t far = 0;
  visit(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const inkVec d = samples[i] - g.center;
    const double u = inkDotProduct(d, g.axis) / g.half.X, v = inkDotProduct(d, perp) / g.half.Y;
    const double r = std::abs(std::hypot(u, v) - 1);
    if (!(r <= 0.54)) return inf;
    const double alpha = std::atan2(v, u);
    if (i > 0) {
      // remainder takes the short way across the cut of atan2: from 3.1 to -3.1 is a step of about
      // 0.08, not -6.2.
      const double delta = std::remainder(alpha - prev, 2 * std::numbers::pi);
      turn += delta;
      travel += std::abs(delta);
    }
    prev = alpha;
    if (r > 0.34) ++far;
    sum += r * r;
  }
  if (far > samples.size() / 12 || std::abs(turn) < 5.25 || std::abs(turn) > 7.3 ||
      travel - std::abs(turn) > 1.05) {
    return inf;
  }
  return sum / double(samples.size());
}

// Starts from the main axis of the samples' spread and tries nine angles, 6 degrees apart and up
// to 24 to either side, since that axis is poorly determined for nearly round strokes. The angle
// with the smallest inkEllipseError wins.
inkGeometry fitInkEllipse(std::span<const inkVec> samples, double zoom) {
  const size_t N = samples.size();
  if (N < 3) return {};
  inkVec m;
  for (inkVec p : samples) m = m + p;
  m = m.Mul(1.0 / double(N));
  double sxx = 0, syy = 0, sxy = 0;
  for (inkVec p : samples) {
    sxx += (p.X - m.X) * (p.X - m.X);
    syy += (p.Y - m.Y) * (p.Y - m.Y);
    sxy += (p.X - m.X) * (p.Y - m.Y);
  }
  visit(N);
  const double theta0 = std::atan2(2 * sxy, sxx - syy) / 2;
  // Leaves out the k outermost values at either end of each direction, 2 of 97, so a stray sample
  // does not stretch the ellipse.
  const size_t k = N / 48, last = N - 1;
  inkGeometry best;
  double bestError = std::numeric_limits<double>::infinity();
  std::vector<double> us(N), ws(N);
  for (int step = -4; step <= 4; ++step) {
    const double theta = theta0 + step * 6 * std::numbers::pi / 180;
    const inkVec axis{std::cos(theta), std::sin(theta)}, perp = inkPerpendicular(axis);
    for (size_t i = 0; i < N; ++i) {
      us[i] = inkDotProduct(samples[i] - m, axis);
      ws[i] = inkDotProduct(samples[i] - m, perp);
    }
    // The two lists are sorted separately, so us[i] and ws[i] no longer belong to the same sample;
    // from here on they serve just for extents.
    std::sort(us.begin(), us.end());
    std::sort(ws.begin(), ws.end());
    visit(N);
    const double a = (us[last - k] - us[k]) / 2, b = (ws[last - k] - ws[k]) / 2;
    const double um = (us[last - k] + us[k]) / 2, wm = (ws[last - k] + ws[k]) / 2;
    if (std::min(a, b) * zoom < 6) continue;
    inkGeometry g;
    g.kind = inkShapeEllipse;
    g.center = m + axis.Mul(um) + perp.Mul(wm);
    g.axis = axis;
    g.half = {a, b};
    const double e = inkEllipseError(samples, g);
    if (e < bestError) {
      best = g;
      bestError = e;
    }
  }
  if (best.kind == inkShapeNone || bestError > 0.018) return {};
  const double a = best.half.X, b = best.half.Y;
  // Half extents within 18 percent of each other become a circle of their mean: 50 and 44 pass, as
  // 1.18 × 44 is 51.9, and give the radius 47.
  if (1.18 * std::min(a, b) >= std::max(a, b)) {
    best.kind = inkShapeCircle;
    best.axis = {1, 0};
    best.half = {(a + b) / 2, (a + b) / 2};
  }
  return best;
}

// The order of the fits matters: the first that succeeds decides, and the ellipse comes last. An
// empty geometry means the stroke is not recognized. Thresholds pair a number of screen pixels
// with a share of the stroke's size D, so small strokes are not held to less than hand precision.
inkGeometry recognizeInkGeometry(std::span<const float> points, double zoom) {
  if (points.size() < 4 || !(zoom > 0) || !std::isfinite(zoom)) return {};
  const inkSampling sampled = sampleInkGeometry(points);
  const std::vector<inkVec>& samples = sampled.samples;
  const double L = sampled.length;
  if (samples.size() < 2 || L * zoom < 22) return {};
  const inkAxesBox box = inkGeometryBox(samples, {1, 0});
  const double D = std::hypot(box.extentAlong, box.extentAcross);
  if (D * zoom < 20) return {};
  const inkVec first = samples.front(), last = samples.back();
  const double gap = inkDistance(first, last);
  // A hand runs on past the start before it lifts. A closed stroke ends at the sample of its
  // last third nearest the start: the tail would add two corners and turn an ellipse too far.
  // (A stroke that goes around twice is still near its start only at its very end.)
  size_t end = samples.size() - 1;
  // With 97 samples this looks at 64 to 96. The strict comparison keeps the last sample when an
  // earlier one is just as near.
  for (size_t i = samples.size() * 2 / 3; i < samples.size(); ++i) {
    if (inkDistance(samples[i], first) < inkDistance(samples[end], first)) end = i;
  }
  const bool closed =
      inkDistance(first, samples[end]) <= std::max(6 / zoom, 0.18 * D) && L >= 1.65 * D;
  // Arrows first, closed or not: one drawn barb first ends near where it started. A closed
  // stroke is tried only when the arrow's coarsest corner search leaves at most five corners
  // (finer searches keep more of the same ones), so a round stroke pays one search, not four.
  const bool arrowLike =
      !closed || inkGeometryVertices(samples, std::max(1.3 / zoom, 0.058 * D)).size() <= 5;
  if (arrowLike) {
    if (inkGeometry g = fitInkArrow(samples, D, zoom); g.kind == inkShapeArrow) return g;
  }
  if (!closed) {
    const inkVec ends[] = {first, last};
    // The line is the chord itself, not a fitted one. At zoom 1 and a gap of 100 the tolerance is
    // 4.2 across it and 13 for moving backwards.
    if (gap * zoom >= 20 && inkPathMatchesEdges(samples, ends, std::max(2 / zoom, 0.042 * gap)) &&
        inkLineMovesForward(samples, std::max(5 / zoom, 0.13 * gap))) {
      inkGeometry g;
      g.kind = inkShapeLine;
      g.start = first;
      g.end = last;
      return g;
    }
    return {};
  }
  const std::span<const inkVec> kept(samples.data(), end + 1);
  // path ends exactly on its start, as closedInkVertices requires, while kept retains the real
  // last sample for the comparisons with the drawn stroke.
  std::vector<inkVec> path(kept.begin(), kept.end());
  path.back() = path.front();
  // A tolerance that gives another number of corners, or whose fit fails, passes on to the next.
  for (double f : {0.034, 0.024, 0.05, 0.065}) {
    const std::vector<inkVec> c = closedInkVertices(path, std::max(1.5 / zoom, f * D));
    inkGeometry g;
    if (c.size() == 3 || c.size() == 4) g = fitInkPolygon(kept, c, D, zoom);
    if (c.size() == 5 || c.size() == 10) g = fitInkStar(kept, c, zoom);
    if (g.kind != inkShapeNone) return g;
  }
  if (inkGeometry g = fitRoundedInkRectangle(kept, zoom); g.kind != inkShapeNone) return g;
  std::vector<inkVec> c = closedInkVertices(path, std::max(1.2 / zoom, 0.012 * D));
  if (c.size() >= 5 && c.size() <= 8) {
    // closedInkVertices drops the repeated corner; without adding it back the closing edge would
    // be missing from the comparison.
    c.push_back(c.front());
    // A polygon that no fit takes stays as drawn.
    if (inkPathMatchesEdges(kept, c, std::max(0.7 / zoom, 0.009 * D))) return {};
  }
  return fitInkEllipse(kept, zoom);
}

}  // namespace plenith::ink

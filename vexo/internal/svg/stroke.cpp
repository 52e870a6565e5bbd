#include "vexo/internal/svg/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo::svg::detail {
namespace {
point unit(point v) {
  double l = magnitude(v.x, v.y);
  return {v.x / l, v.y / l};
}
point operator+(point a, point b) { return {a.x + b.x, a.y + b.y}; }
point operator-(point a, point b) { return {a.x - b.x, a.y - b.y}; }
point operator*(double k, point a) { return {k * a.x, k * a.y}; }
}  // namespace

void stroker::stroke(const polys& src) {
  for (size_t i = 0; i < src.len(); i++) {
    auto [b, e] = src.poly(i);
    bool closed = src.closed[i];
    pts.clear();
    for (const point* p = b; p != e; p++)
      if (pts.empty() || !(*p == pts.back())) pts.push_back(*p);
    if (closed && pts.size() >= 2 && pts.back() == pts.front()) pts.pop_back();
    size_t n = pts.size();
    if (n == 0) continue;
    if (n == 1) {
      dot(pts[0]);
      continue;
    }
    if (runs) {
      strokeRuns(closed);
      continue;
    }
    for (size_t j = 0; j + 1 < n; j++) segment(pts[j], pts[j + 1]);
    if (closed) {
      segment(pts[n - 1], pts[0]);
      for (size_t j = 0; j < n; j++) joinAt(pts[(j + n - 1) % n], pts[j], pts[(j + 1) % n]);
    } else {
      for (size_t j = 1; j + 1 < n; j++) joinAt(pts[j - 1], pts[j], pts[j + 1]);
      capAt(pts[0], pts[1]);
      capAt(pts[n - 1], pts[n - 2]);
    }
  }
}

void stroker::strokeRuns(bool closed) {
  size_t n = pts.size(), segs = closed ? n : n - 1;
  dirs.resize(segs);
  lens.resize(segs);
  for (size_t j = 0; j < segs; j++) {
    point d = pts[(j + 1) % n] - pts[j];
    lens[j] = magnitude(d.x, d.y);
    dirs[j] = {d.x / lens[j], d.y / lens[j]};
  }
  if (closed) {
    if (!ring()) {
      run(0, segs, false);
      joinAt(pts[n - 1], pts[0], pts[1]);
    }
  } else if (!run(0, segs, true)) {
    capAt(pts[0], pts[1]);
    capAt(pts[n - 1], pts[n - 2]);
  }
}

// The outline of segments first..last-1 and the joins between them. As a chain of edges it is
// the sum of each segment's quad and each join's wedge, all wound the same way, so its
// non-zero area is their union whatever the turns: an inner side that cannot meet at the
// offsets' crossing passes through the joint itself.
namespace {
point left(point u) { return {-u.y, u.x}; }
}  // namespace

// One side of the joint at pts[k], between segments prev and k; sign 1 is the left side,
// walked forward, -1 the right side, walked back. Everything it calls is inline: it adds most
// of a stroke's points, and a call for each cost about a tenth of the stroking.
[[gnu::flatten]] void stroker::side(size_t prev, size_t k, double sign) {
  point u1 = dirs[prev], u2 = dirs[k];
  point n1 = sign * left(u1), n2 = sign * left(u2), p = pts[k];
  double cross = u1.x * u2.y - u1.y * u2.x, dotp = u1.x * u2.x + u1.y * u2.y;
  bool outer = sign > 0 ? cross <= 0 : cross > 0;
  if (!outer && dotp > 0 && hw * std::fabs(cross) / (1 + dotp) <= 0.5 * std::min(lens[prev], lens[k])) {
    // The offsets cross within half of each segment.
    out->add(p + (hw / (1 + dotp)) * (n1 + n2));
    return;
  }
  // The cosine of half the turn.
  double c = std::sqrt(std::max(0.5 * (dotp + 1), 0.0));
  // A miter, or a round join so slight that the miter strays from its arc by under a quarter
  // of the tolerance, is the one point where the offsets' lines meet: the offsets' ends beside
  // it lie on those lines and add nothing but edges.
  if (outer && (join == 0 ? miter * c >= 1 : join == 1 && hw * (1 - c) < 0.25 * tol * c)) {
    out->add(p + (hw / (1 + dotp)) * (n1 + n2));
    return;
  }
  point a = p + hw * n1, b = p + hw * n2;
  if (sign < 0) std::swap(a, b);
  out->add(a);
  if (outer && join == 1 && (1 - c) * hw >= tol && !full()) {
    // The wedge's arc as joinAt draws it, walked backwards on the right side. Past the
    // limit a join is its chord, so that the outline stays whole and its size bounded.
    double theta = std::atan2(std::fabs(cross), dotp);
    size_t from = out->pts.size();
    arc(p, cross > 0 ? -hw * left(u1) : hw * left(u1), cross > 0 ? theta : -theta);
    if (sign < 0) std::reverse(out->pts.begin() + int64_t(from), out->pts.end());
  } else if (!outer) {
    out->add(p);
  }
  out->add(b);
}

// A closed line as two loops, its left side walked forward and its right side back, every
// joint alike: as chains of edges they are again the sum of the segments' quads and the joins'
// wedges. Both are turned round when that sum is, as finish() turns every piece.
bool stroker::ring() {
  const size_t n = pts.size();
  // Each joint adds at most an arc of 256 sides to a loop.
  if (full() || int64_t(out->pts.size() + n * 2 * 260) > kMaxStrokePoints) return false;
  const size_t before = out->len();
  out->start();
  for (size_t k = 0; k < n; k++) side((k + n - 1) % n, k, 1);
  out->end(true);
  out->start();
  for (size_t k = n; k-- > 0;) side((k + n - 1) % n, k, -1);
  out->end(true);
  double sum = 0;
  for (size_t i = before; i < out->len(); i++) {
    auto [b, e] = out->poly(i);
    const point* last = e - 1;
    for (const point* p = b; p != e; last = p, p++) sum += last->x * p->y - last->y * p->x;
  }
  if (sum < 0) {
    for (size_t i = before; i < out->len(); i++) {
      auto [b, e] = out->poly(i);
      std::reverse(out->pts.begin() + (b - out->pts.data()), out->pts.begin() + (e - out->pts.data()));
    }
  }
  return true;
}

bool stroker::run(size_t first, size_t last, bool caps) {
  if (full() || last <= first) return false;
  const size_t wanted = last;
  size_t n = pts.size();
  auto side = [&](size_t k, double sign) { this->side(k - 1, k, sign); };
  out->start();
  out->add(pts[first] + hw * left(dirs[first]));
  // The forward side stops where it has used half the room below the point limit, and the run
  // ends there, so that with the way back the outline stays near the limit however long the
  // line: the rest is left out, as pieces past the limit are.
  const size_t room = size_t(std::max<int64_t>(kMaxStrokePoints - int64_t(out->pts.size()), 0));
  const size_t stop = out->pts.size() + room / 2;
  for (size_t k = first + 1; k < last; k++) {
    if (out->pts.size() >= stop) {
      last = k;
      break;
    }
    side(k, 1);
  }
  // The caps of a whole open line are part of its outline, which then needs no pieces across
  // it from the ends' centres.
  caps = caps && last == wanted;
  auto endCap = [&](point p, point u, point v) {
    if (!caps) return;
    if (cap == 1) {
      arc(p, v, -std::numbers::pi);
    } else if (cap == 2) {
      out->add(p + v + hw * u);
      out->add(p - v + hw * u);
    }
  };
  point end = pts[last % n];
  out->add(end + hw * left(dirs[last - 1]));
  endCap(end, dirs[last - 1], hw * left(dirs[last - 1]));
  out->add(end - hw * left(dirs[last - 1]));
  for (size_t k = last - 1; k > first; k--) side(k, -1);
  out->add(pts[first] - hw * left(dirs[first]));
  endCap(pts[first], -1 * dirs[first], -hw * left(dirs[first]));
  finish();
  return caps;
}

void stroker::polygon(std::initializer_list<point> ps) {
  if (full()) return;
  out->start();
  for (point p : ps) out->add(p);
  finish();
}

void stroker::finish() {
  size_t before = out->len();
  out->end(true);
  if (out->len() == before) return;
  auto [b, e] = out->poly(out->len() - 1);
  double sum = 0;
  const point* last = e - 1;
  for (const point* p = b; p != e; last = p, p++) sum += last->x * p->y - last->y * p->x;
  if (sum < 0) std::reverse(out->pts.begin() + out->starts.back(), out->pts.end());
}

void stroker::segment(point a, point b) {
  point d = unit(b - a);
  point o = hw * point{-d.y, d.x};
  polygon({a + o, b + o, b - o, a - o});
}

void stroker::joinAt(point p0, point p1, point p2) {
  point u1 = unit(p1 - p0), u2 = unit(p2 - p1);
  double cross = u1.x * u2.y - u1.y * u2.x, dotp = u1.x * u2.x + u1.y * u2.y;
  if (std::fabs(cross) < 1e-12 && dotp > 0) return;
  double s = cross > 0 ? -hw : hw;
  point e1 = s * point{-u1.y, u1.x}, e2 = s * point{-u2.y, u2.x};
  if (join == 1) {
    double theta = std::atan2(std::fabs(cross), dotp);
    if ((1 - std::cos(theta / 2)) * hw < tol) {
      polygon({p1, p1 + e1, p1 + e2});
    } else {
      // The sweep turns the same way as the path, decided by the same test that chose the
      // outer side: at a full reversal the cross product of the offsets is a signed zero.
      wedge(p1, e1, cross > 0 ? theta : -theta);
    }
  } else if (join == 2) {
    polygon({p1, p1 + e1, p1 + e2});
  } else {
    double c = std::sqrt(std::max(0.5 * (dotp + 1), 0.0));
    if (miter * c < 1) {
      polygon({p1, p1 + e1, p1 + e2});
    } else {
      polygon({p1, p1 + e1, p1 + (hw / c) * unit(e1 + e2), p1 + e2});
    }
  }
}

void stroker::capAt(point p, point q) {
  point d = unit(p - q);
  point o = hw * point{d.y, -d.x};
  if (cap == 1) {
    wedge(p, o, std::numbers::pi);
  } else if (cap == 2) {
    polygon({p + o, p + o + hw * d, p - o + hw * d, p - o});
  }
}

void stroker::dot(point p) {
  if (cap == 1) {
    wedge(p, {hw, 0}, 2 * std::numbers::pi);
  } else if (cap == 2) {
    polygon({{p.x - hw, p.y - hw}, {p.x + hw, p.y - hw}, {p.x + hw, p.y + hw}, {p.x - hw, p.y + hw}});
  }
}

int stroker::arcSteps(double angle) const {
  // The largest turn of one side depends only on the width and tolerance, which a stroke keeps.
  if (hw != stepHw_ || tol != stepTol_) {
    stepHw_ = hw;
    stepTol_ = tol;
    step_ = std::numbers::pi / 2 - std::asin(std::max(1 - tol / hw, -1.0));
  }
  const double a = step_;
  int n = 1;
  if (2 * a > 0) {
    double k = std::ceil(std::fabs(angle) / (2 * a));
    n = std::isfinite(k) ? int(std::clamp(k, 1.0, 256.0)) : 1;
  }
  return n;
}

namespace {
// v turned by the angle whose cosine and sine are c and s.
point turned(point v, double c, double s) { return {v.x * c - v.y * s, v.x * s + v.y * c}; }
}  // namespace

// Points on the circle of radius r about c, from v (of length hw) scaled to r on, each turned
// by step from the last: one sine and cosine for the whole arc.
void stroker::arcPoints(point c, point v, double r, double step, int from, int to) {
  const double cs = std::cos(step), sn = std::sin(step);
  point u = (r / hw) * v;
  for (int i = 0; i < from; i++) u = turned(u, cs, sn);
  for (int i = from; i < to; i++) {
    out->add(c + u);
    u = turned(u, cs, sn);
  }
}

void stroker::arc(point c, point v, double angle) {
  // Caps turn by the same angle again and again: their sides, radius and turn are kept.
  if (angle != arc_.angle || hw != arc_.hw || tol != arc_.tol) {
    int n = arcSteps(angle);
    double step = std::fabs(angle) / n;
    arc_ = {angle, hw, tol, hw * std::sqrt(step / std::sin(step)), std::cos(angle / n), std::sin(angle / n), n};
  }
  const double cs = arc_.cs, sn = arc_.sn;
  point u = (arc_.r / hw) * v;
  for (int i = 1; i < arc_.n; i++) {
    u = turned(u, cs, sn);
    out->add(c + u);
  }
}

void stroker::wedge(point c, point v, double angle) {
  if (full()) return;
  double abs = std::fabs(angle);
  out->start();
  if (abs >= 2 * std::numbers::pi) {
    int n = std::max(arcSteps(angle), 8);
    double step = abs / n;
    double r = hw * std::sqrt(step / std::sin(step));
    arcPoints(c, v, r, angle / n, 0, n);
  } else {
    out->add(c);
    out->add(c + v);
    arc(c, v, angle);
    out->add(c + turned(v, std::cos(angle), std::sin(angle)));
  }
  finish();
}

void dash(const polys& src, const std::vector<double>& dashes, polys& dst, int64_t limit, double offset) {
  size_t count = dashes.size();
  if (count == 0) return;
  double T = 0;
  for (double d : dashes) T += d;
  if (!(T > 0) || !std::isfinite(T)) return;
  double phi0 = std::fmod(offset, T);
  if (!std::isfinite(phi0)) phi0 = 0;
  if (phi0 < 0) phi0 += T;
  int64_t made = 0;
  for (size_t i = 0; i < src.len(); i++) {
    auto [b, e] = src.poly(i);
    size_t n = size_t(e - b);
    if (n == 0) continue;
    size_t k = 0;
    double c = phi0;
    // Bounded: a positive sum means a full turn of the pattern reduces c by T.
    for (size_t guard = 0; c > dashes[k] && guard < 4 * count + 4; guard++) {
      c -= dashes[k];
      k = (k + 1) % count;
    }
    bool on = k % 2 == 0;
    double rem = dashes[k] - c;
    if (on) {
      dst.start();
      dst.add(b[0]);
    }
    size_t segs = src.closed[i] ? n : n - 1;
    for (size_t j = 0; j < segs; j++) {
      point A = b[j], B = b[(j + 1) % n];
      double L = magnitude(B.x - A.x, B.y - A.y), t = 0;
      while (rem < L - t) {
        t += rem;
        point q{A.x + (B.x - A.x) * t / L, A.y + (B.y - A.y) * t / L};
        if (on) {
          dst.add(q);
          dst.end(false);
          if (++made >= limit) return;
        } else {
          dst.start();
          dst.add(q);
        }
        k = (k + 1) % count;
        on = !on;
        rem = dashes[k];
      }
      if (on) dst.add(B);
      rem -= L - t;
    }
    if (dst.building) dst.end(false);
  }
}

}  // namespace vexo::svg::detail

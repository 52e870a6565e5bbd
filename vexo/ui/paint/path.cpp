/*
 * Records path commands through chainable setters and flattens them into polygons of device-pixel
 * points ready for filling or stroking. The setters only change the path's own state; flatten
 * replays the commands, scales them, cuts curves into line pieces and trims last, because trimming
 * needs the total length. Dash and mitre code is reached through function pointers in one shared
 * table. They are stored on first need, so the matching install function has to run before a
 * pointer is loaded.
 */
#include "vexo/ui/path.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "vexo/base/error.h"
#include "vexo/internal/svg/stroke.h"

namespace vexo::ui {

using base::Point;

Path& Path::Reset() {
  cmds.clear();
  trim = {0, 1};
  trimmed = false;
  cap = RoundCap;
  join = RoundJoin;
  // Zero stands for unset: flatten then keeps the flat path's default of 4. MiterLimit stores at
  // least 1, so it cannot produce this value.
  miter = 0;
  dash.clear();
  dashOffset = 0;
  return *this;
}

Path& Path::MoveTo(float x, float y) {
  cmds.push_back({0, {x, y}});
  return *this;
}

Path& Path::LineTo(float x, float y) {
  cmds.push_back({1, {x, y}});
  return *this;
}

Path& Path::QuadTo(float cx, float cy, float x, float y) {
  cmds.push_back({2, {cx, cy, x, y}});
  return *this;
}

Path& Path::CubeTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  cmds.push_back({3, {c1x, c1y, c2x, c2y, x, y}});
  return *this;
}

Path& Path::Close() {
  cmds.push_back({4, {}});
  return *this;
}

Path& Path::Cap(LineCap c) {
  cap = c;
  return *this;
}

Path& Path::Join(LineJoin j) {
  if (j == MiterJoin) detail::installMitre();
  join = j;
  return *this;
}

Path& Path::MiterLimit(float limit) {
  if (!std::isfinite(limit)) base::fatal("ui: miter limit values must be finite");
  miter = std::max(limit, 1.0f);
  return *this;
}

Path& Path::Dash(float offset, std::span<const float> values) {
  if (!std::isfinite(offset)) base::fatal("ui: dash values must be finite");
  dash.clear();
  dashOffset = offset;
  float sum = 0;
  for (float v : values) {
    if (!std::isfinite(v)) base::fatal("ui: dash values must be finite");
    if (v < 0) return *this;
    sum += v;
  }
  if (!(sum > 0)) return *this;
  detail::installDash();
  dash.assign(values.begin(), values.end());
  // An odd list is written twice so that dashes and gaps keep alternating across the repeat: 5, 2,
  // 1 becomes 5, 2, 1, 5, 2, 1.
  if (values.size() % 2 == 1) dash.insert(dash.end(), values.begin(), values.end());
  return *this;
}

Path& Path::Trim(float start, float end) {
  if (!std::isfinite(start) || !std::isfinite(end)) base::fatal("ui: trim values must be finite");
  trim = {std::clamp(start, 0.0f, 1.0f), std::clamp(end, 0.0f, 1.0f)};
  trimmed = true;
  return *this;
}

// Boxes the control points, so a curve may lie well inside it; stroke width and trimming are not
// counted. Without points the result is all zeros.
base::Rect Path::Bounds() const {
  static constexpr int used[5] = {1, 1, 2, 3, 0};
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const pathCmd& c : cmds) {
    for (int i = 0; i < used[std::min<int>(c.op, 4)]; i++) {
      float x = c.pts[size_t(2 * i)], y = c.pts[size_t(2 * i + 1)];
      if (!any) {
        x0 = x1 = x, y0 = y1 = y, any = true;
        continue;
      }
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Path& Path::Circle(float cx, float cy, float r) {
  const float k = 0.5522848f * r;
  MoveTo(cx + r, cy);
  CubeTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  CubeTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  CubeTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  CubeTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  return Close();
}

namespace detail {

void flatPath::reset() {
  pts.clear();
  starts.clear();
  closed.clear();
  trimmed = false;
  kept = 0;
  cap = RoundCap;
  join = RoundJoin;
  miter = 4;
  dash.clear();
  period = 0;
  phase.clear();
}

// Finishes the polygon whose points run from first to the end of pts. Fewer than two points make
// no edge, so they are taken back and nothing is recorded.
void flatPath::end(size_t first, bool isClosed) {
  if (pts.size() - first < 2) {
    pts.resize(first);
    return;
  }
  starts.push_back(int64_t(first));
  closed.push_back(isClosed);
}

namespace {
float dist(Point a, Point b) { return std::hypot(b.X - a.X, b.Y - a.Y); }
}  // namespace

// The step count grows with the square root of the control polygon's length: 100 pixels give 20
// steps, and from 1024 pixels on the cap of 64 holds.
int curveSteps(Point p0, Point p1, Point p2, Point p3) {
  float sum = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
  double n = std::trunc(2 * std::sqrt(double(sum)));
  if (!(n >= 2)) return 2;  // also NaN
  return int(std::min(n, 64.0));
}

void flatten(const Path& p, float s, flatPath& f) {
  f.reset();
  f.cap = p.cap;
  f.join = p.join;
  // The fields are public, so a path may have been given these features without the setters.
  if (p.join == MiterJoin) installMitre();
  if (!p.dash.empty()) installDash();
  if (p.miter != 0) f.miter = p.miter;
  for (float d : p.dash) {
    f.dash.push_back(d * s);
    f.period += d * s;
  }
  if (!(f.period > 0)) f.dash.clear(), f.period = 0;
  Point cur{0, 0}, first{0, 0};
  size_t begin = 0;
  auto pt = [&](const pathCmd& c, int i) { return Point{c.pts[size_t(2 * i)] * s, c.pts[size_t(2 * i + 1)] * s}; };
  for (const pathCmd& c : p.cmds) {
    switch (c.op) {
      case 0:
        f.end(begin, false);
        // Read only after end, which may have taken a lone point off the list.
        begin = f.pts.size();
        cur = first = pt(c, 0);
        f.pts.push_back(cur);
        break;
      case 1:
        cur = pt(c, 0);
        f.pts.push_back(cur);
        break;
      case 2: {
        Point c1 = pt(c, 0), e = pt(c, 1);
        int n = curveSteps(cur, c1, e, e);
        for (int i = 1; i <= n; i++) {
          float t = float(i) / float(n), u = 1 - t;
          f.pts.push_back({u * u * cur.X + 2 * u * t * c1.X + t * t * e.X,
                           u * u * cur.Y + 2 * u * t * c1.Y + t * t * e.Y});
        }
        cur = e;
        break;
      }
      case 3: {
        Point c1 = pt(c, 0), c2 = pt(c, 1), e = pt(c, 2);
        int n = curveSteps(cur, c1, c2, e);
        for (int i = 1; i <= n; i++) {
          float t = float(i) / float(n), u = 1 - t;
          float a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
          f.pts.push_back({a * cur.X + b * c1.X + cc * c2.X + d * e.X,
                           a * cur.Y + b * c1.Y + cc * c2.Y + d * e.Y});
        }
        cur = e;
        break;
      }
      case 4:
        if (f.pts.size() > begin) {
          f.end(begin, true);
          cur = first;
          begin = f.pts.size();
        }
        break;
      default:
        break;
    }
  }
  f.end(begin, false);
  // Each polygon starts the dash pattern at the same offset. This has to come before trimming,
  // which replaces the list with one phase per kept piece.
  if (!f.dash.empty()) f.phase.assign(f.len(), p.dashOffset * s);
  if (p.trimmed) f.trim(p.trim[0], p.trim[1], p.dashOffset * s);
}

// Keeps the stretch from a to b, given as fractions of the length of all polygons together,
// closing edges included. Two lines of 30 and 70 pixels trimmed to 0.25 and 0.5 keep distances 25
// to 50: the last 5 pixels of the first and the first 20 of the second.
void flatPath::trim(float a, float b, float o) {
  double L = 0;
  for (size_t i = 0; i < len(); i++) {
    auto [f, e] = poly(i);
    for (size_t j = f; j + 1 < e; j++) L += dist(pts[j], pts[j + 1]);
    if (closed[i]) L += dist(pts[e - 1], pts[f]);
  }
  double A = a * L, B = b * L;
  kept = float(std::max(B - A, 0.0));
  trimmed = true;
  phase.clear();
  keptPts.clear();
  keptStarts.clear();
  keptClosed.clear();
  double t = 0;
  for (size_t i = 0; i < len(); i++) {
    auto [f, e] = poly(i);
    double t0 = t;
    bool open = false;
    // A closed polygon has one more segment, back to its first point. Its pieces are stored as
    // open even when the whole outline is kept.
    size_t segs = closed[i] ? e - f : e - f - 1;
    for (size_t j = 0; j < segs; j++) {
      Point P = pts[f + j], Q = pts[j + 1 < e - f ? f + j + 1 : f];
      double d = dist(P, Q);
      if (d == 0) continue;
      if (std::min(B, t + d) <= std::max(A, t)) {
        if (open) {
          if (keptPts.size() - size_t(keptStarts.back()) < 2) keptStarts.pop_back(), keptClosed.pop_back();
          open = false;
        }
      } else {
        if (!open) {
          double u = (std::max(A, t) - t) / d;
          keptStarts.push_back(int64_t(keptPts.size()));
          keptClosed.push_back(false);
          keptPts.push_back({float(P.X + (Q.X - P.X) * u), float(P.Y + (Q.Y - P.Y) * u)});
          // The phase counts from the start of the whole polygon, so dashes stay in place on the
          // outline while the trim start moves.
          if (!dash.empty()) phase.push_back(float(std::max(A, t) - t0 + o));
          open = true;
        }
        double u = (std::min(B, t + d) - t) / d;
        keptPts.push_back({float(P.X + (Q.X - P.X) * u), float(P.Y + (Q.Y - P.Y) * u)});
        open = u >= 1;
      }
      t += d;
    }
  }
  // The trimmed pieces become the polygons; the whole ones are set aside.
  std::swap(pts, keptPts);
  std::swap(starts, keptStarts);
  std::swap(closed, keptClosed);
}

// Gives the farthest distance of ink from the outline. A square cap's corner lies at hw times the
// square root of 2, about 2.83 for hw = 2; a mitre can reach farther.
float flatPath::reach(float hw) const {
  float k = cap == SquareCap ? 1.4142135f : 1.0f;
  if (join == MiterJoin && hw != 0) {
    installMitre();  // a flat path may be made without a Path
    k = std::max(k, routines().mitreReach.load(std::memory_order_acquire)(*this));
  }
  return hw * k;
}

// Weakens a trimmed stroke whose kept length is below its width, as round and square caps would
// otherwise show at full strength on a tiny piece. Kept 1 of width 4 gives 0.25. The width must be
// in device pixels, like kept.
float flatPath::capFade(float width) const {
  if (!trimmed || cap == ButtCap || !(width > 0) || !(kept < width)) return 1;
  return kept / width;
}

// Returns the pattern entry at distance s and how much of it is left. For a pattern of 6, 3 and s
// = -2, the remainder wraps to 7, passes the 6 and gives entry 1 with 2 left.
std::pair<size_t, float> flatPath::dashAt(float s) const {
  if (dash.empty() || !(period > 0)) return {0, 0};
  float m = std::fmod(s, period);
  if (m < 0) m += period;
  size_t i = 0;
  for (size_t n = 0; n < dash.size(); n++) {
    if (m < dash[i] || (m == 0 && dash[i] == 0)) break;
    m -= dash[i];
    i = (i + 1) % dash.size();
  }
  return {i, std::max(dash[i] - m, 0.0f)};
}

void flatPath::snapDashPhases() {
  for (float& p : phase) {
    double m = std::fmod(double(p), double(period));
    float v = float(std::round(4 * m) / 4);
    if (v < 0) v += period;
    // Mask keys copy the raw bytes of a phase, and those differ between -0 and 0.
    if (v == 0) v = 0;  // no negative zero
    p = v;
  }
}

// For a turn between two unit directions, g is 1 plus their cosine and the mitre's length ratio is
// the square root of 2 / g: a right angle has g = 1 and ratio 1.41. Joins beyond the limit are
// left out; the factors 0.999 and 1.001 lean towards a slightly larger result.
float mitredReach(const flatPath& f) {
  double t = 0.999 * 2 / (double(f.miter) * f.miter), b = 2;
  auto unit = [](Point a, Point c) {
    double dx = c.X - a.X, dy = c.Y - a.Y, l = std::hypot(dx, dy);
    return std::pair{dx / l, dy / l};
  };
  auto joinAt = [&](std::pair<double, double> d1, std::pair<double, double> d2) {
    double g = 1 + d1.first * d2.first + d1.second * d2.second;
    if (g >= t) b = std::min(b, g);
  };
  std::vector<std::pair<double, double>> dirs;
  for (size_t i = 0; i < f.len(); i++) {
    auto [s, e] = f.poly(i);
    dirs.clear();
    for (size_t j = s; j + 1 < e; j++)
      if (!(f.pts[j] == f.pts[j + 1])) dirs.push_back(unit(f.pts[j], f.pts[j + 1]));
    for (size_t j = 1; j < dirs.size(); j++) joinAt(dirs[j - 1], dirs[j]);
    if (f.closed[i] && dirs.size() >= 2) {
      if (!(f.pts[e - 1] == f.pts[s])) {
        auto close = unit(f.pts[e - 1], f.pts[s]);
        joinAt(dirs.back(), close);
        joinAt(close, dirs.front());
      } else {
        joinAt(dirs.back(), dirs.front());
      }
    }
  }
  return float(std::sqrt(2 / b) * 1.001);
}

pathRoutines& routines() {
  static pathRoutines r;
  return r;
}

// The release stores pair with acquire loads where the pointers are used, and call_once makes a
// second caller wait until the first has stored them.
void installDash() {
  static std::once_flag once;
  std::call_once(once, [] {
    pathRoutines& r = routines();
    r.dash.store(&svg::detail::dash, std::memory_order_release);
    r.snapDash.store([](flatPath& f) { f.snapDashPhases(); }, std::memory_order_release);
    r.dashInstalls.fetch_add(1);
  });
}

void installMitre() {
  static std::once_flag once;
  std::call_once(once, [] {
    routines().mitreReach.store(&mitredReach, std::memory_order_release);
    routines().mitreInstalls.fetch_add(1);
  });
}

}  // namespace detail

}  // namespace vexo::ui

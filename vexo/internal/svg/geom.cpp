/*
 * Turns SVG number lists, transform lists and path data into geometry that can be measured or
 * flattened. The parsers share a scanner whose position moves only past what was read, and
 * parsePath feeds a path that stores operations and points in two arrays: a move or line owns one
 * point, a cubic three, a close none. Quadratics, arcs, ellipses and round corners are reduced to
 * cubics, so bounds and flatten handle just four operations. Both walk the arrays in step, and
 * flatten hands its points to polys, which splits them into polygons by start index.
 */
#include "vexo/internal/svg/geom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace vexo::svg::detail {

// The product applies n first and this matrix second: translate(10, 0).mul(scaling(2, 2)) gives
// {2, 0, 0, 2, 10, 0}, where the offset is not scaled.
matrix matrix::mul(const matrix& n) const {
  return {a * n.a + c * n.b, b * n.a + d * n.b, a * n.c + c * n.d,
          b * n.c + d * n.d, a * n.e + c * n.f + e, b * n.e + d * n.f + f};
}

bool matrix::invert(matrix& out) const {
  double det = a * d - c * b;
  // A determinant that overflowed or is NaN is refused like zero, since dividing by it would give
  // useless entries; out is still set, to a default matrix.
  if (det == 0 || !std::isfinite(det)) {
    out = matrix{};
    return false;
  }
  out = {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (e * b - f * a) / det};
  return true;
}

// The largest factor by which the matrix lengthens any vector, which is its larger singular value.
// Translation plays no part; scaling(3, 1) gives p = 0, q = 8 and sqrt((10 + 8) / 2) = 3.
double matrix::stretch() const {
  double p = a * c + b * d, q = a * a + b * b - c * c - d * d;
  return std::sqrt((a * a + b * b + c * c + d * d + std::sqrt(4 * p * p + q * q)) / 2);
}

matrix rotation(double degrees) {
  double t = degrees * std::numbers::pi / 180;
  return {std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0};
}
matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
matrix scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }

// There is no notion of an empty box: a default one counts as a point and would pull the result
// towards it, so callers start from a real point.
box box::unite(const box& o) const {
  double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  double x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// All four corners are needed because rotation or skew can make any of them extreme; the result is
// the upright box around them and may be larger than the shape inside.
box box::transform(const matrix& m) const {
  point p = m.apply({x, y});
  box r{p.x, p.y, 0, 0};
  for (point q : {point{x + w, y}, point{x, y + h}, point{x + w, y + h}}) {
    point t = m.apply(q);
    r = r.unite({t.x, t.y, 0, 0});
  }
  return r;
}

bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

void scanner::skipSpace() {
  while (pos < s.size() && isSpace(s[pos])) pos++;
}

// At most one comma is taken, so a second one is left for the next read to fail on.
void scanner::skipSep() {
  skipSpace();
  if (pos < s.size() && s[pos] == ',') pos++;
  skipSpace();
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// On failure neither out nor pos changes. The extent is found by hand first, so "1.5.5" reads as
// 1.5 and then .5, and words such as "inf" are refused for having no digits.
bool scanner::number(double& out) {
  size_t i = pos, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) i++;
  size_t digits = 0;
  while (i < n && digit(s[i])) i++, digits++;
  if (i < n && s[i] == '.') {
    i++;
    while (i < n && digit(s[i])) i++, digits++;
  }
  if (digits == 0) return false;
  // The exponent belongs to the number only if a digit follows; "2em" therefore reads as 2 and
  // leaves "em" in place.
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) j++;
    if (j < n && digit(s[j])) {
      while (j < n && digit(s[j])) j++;
      i = j;
    }
  }
  // from_chars takes no leading "+"; a lone "-." style prefix never reaches here.
  size_t b = pos;
  if (s[b] == '+') b++;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data() + b, s.data() + i, v);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not finite and fails.
    std::string text(s.substr(b, i - b));
    v = std::strtod(text.c_str(), nullptr);
  } else if (ec != std::errc() || end != s.data() + i) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  pos = i;
  return true;
}

// Reading stops at the first thing that is not a number and keeps what came before: "1,,2" gives
// just 1.
std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  scanner sc{text};
  for (;;) {
    sc.skipSep();
    double v;
    if (!sc.number(v)) break;
    out.push_back(v);
  }
  return out;
}

namespace {
bool identChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '-' || c == '_' ||
         u >= 128;
}
}  // namespace

// One bad function, name or argument count discards the whole list and yields a default matrix,
// never a partial product. Names are matched with their case.
matrix parseTransform(std::string_view text) {
  matrix acc;
  scanner sc{text};
  for (;;) {
    sc.skipSep();
    if (sc.done()) return acc;
    size_t b = sc.pos;
    while (!sc.done() && identChar(text[sc.pos])) sc.pos++;
    std::string_view name = text.substr(b, sc.pos - b);
    sc.skipSpace();
    if (sc.done() || text[sc.pos] != '(') return {};
    sc.pos++;
    double a[6];
    int n = 0;
    for (;;) {
      sc.skipSep();
      if (sc.done()) return {};
      if (text[sc.pos] == ')') {
        sc.pos++;
        break;
      }
      // Checked before the read, because a seventh value would be written past the end of a.
      if (n == 6) return {};
      if (!sc.number(a[n])) return {};
      n++;
    }
    matrix t;
    if (name == "matrix" && n == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t = translate(a[0], n == 2 ? a[1] : 0);
    } else if (name == "scale" && (n == 1 || n == 2)) {
      t = scaling(a[0], n == 2 ? a[1] : a[0]);
    } else if (name == "rotate" && n == 1) {
      t = rotation(a[0]);
    } else if (name == "rotate" && n == 3) {
      // Read right to left: the centre moves to the origin, the turn happens there, and the centre
      // moves back.
      t = translate(a[1], a[2]).mul(rotation(a[0])).mul(translate(-a[1], -a[2]));
    } else if (name == "skewX" && n == 1) {
      t = {1, 0, std::tan(a[0] * std::numbers::pi / 180), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      t = {1, std::tan(a[0] * std::numbers::pi / 180), 0, 1, 0, 0};
    } else {
      return {};
    }
    // Each new function goes on the right, so the last one in the text acts on points first.
    acc = acc.mul(t);
  }
}

// Drawing after a close, or before any move, needs its own move so that consumers see every
// subpath start with one. After a close, cur is the old start point, which is where SVG continues.
void path::begin() {
  if (open) return;
  ops.push_back(opMove);
  pts.push_back(cur);
  start = cur;
  open = true;
}

void path::moveTo(point p) {
  ops.push_back(opMove);
  pts.push_back(p);
  start = cur = p;
  open = true;
}

void path::lineTo(point p) {
  begin();
  ops.push_back(opLine);
  pts.push_back(p);
  cur = p;
}

void path::cubicTo(point c1, point c2, point p) {
  begin();
  ops.push_back(opCubic);
  pts.push_back(c1);
  pts.push_back(c2);
  pts.push_back(p);
  cur = p;
}

// Raises the degree without changing the curve: each cubic control point lies two thirds of the
// way from an end to q. On one axis, 0, 3, 6 becomes 0, 2, 4, 6.
void path::quadTo(point q, point p) {
  const double k = 2.0 / 3.0;
  point c1{cur.x + k * (q.x - cur.x), cur.y + k * (q.y - cur.y)};
  point c2{p.x + k * (q.x - p.x), p.y + k * (q.y - p.y)};
  cubicTo(c1, c2, p);
}

void path::close() {
  if (!open) return;
  ops.push_back(opClose);
  cur = start;
  open = false;
}

// Converts the endpoint form of an arc to a centre, a start angle and a signed sweep, then emits
// one cubic per quarter turn or less. Equal ends draw nothing, and a zero radius gives a straight
// line.
void path::arcTo(double rx, double ry, double angle, bool large, bool sweep, point p) {
  point p1 = cur;
  if (p == p1) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    lineTo(p);
    return;
  }
  double phi = angle * std::numbers::pi / 180, cp = std::cos(phi), sp = std::sin(phi);
  double dx = (p1.x - p.x) / 2, dy = (p1.y - p.y) / 2;
  double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
  double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // Radii too short to span the ends grow evenly until they just do. From (0, 0) to (10, 0) with
  // radius 1, lambda is 25 and both radii become 5.
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double U = rx * rx * y1 * y1, V = ry * ry * x1 * x1;
  double k = U + V > 0 ? std::sqrt(std::max((rx * rx * ry * ry - U - V) / (U + V), 0.0)) : 0;
  // Two centres fit the same ends and radii; the sign of k picks the one that agrees with both
  // flags.
  if (large == sweep) k = -k;
  double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
  point c{cp * cx1 - sp * cy1 + (p1.x + p.x) / 2, sp * cx1 + cp * cy1 + (p1.y + p.y) / 2};
  double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
  double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  double t1 = std::atan2(uy, ux);
  double dt = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // The angle from atan2 lies within half a turn, so a full turn is added or removed when its
  // direction contradicts sweep.
  if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
  if (sweep && dt < 0) dt += 2 * std::numbers::pi;
  // The small slack keeps rounding from adding a piece: a half turn slightly above pi still gives
  // 2. The finite check comes before the cast because converting NaN to int is undefined.
  double fn = std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-7);
  int n = std::isfinite(fn) ? int(std::clamp(fn, 1.0, 4.0)) : 1;
  double delta = dt / n, t = 4.0 / 3.0 * std::tan(delta / 4);
  auto at = [&](double x, double y) { return point{c.x + cp * x - sp * y, c.y + sp * x + cp * y}; };
  double ta = t1;
  for (int i = 0; i < n; i++) {
    double tb = ta + delta;
    point c1 = at(rx * (std::cos(ta) - t * std::sin(ta)), ry * (std::sin(ta) + t * std::cos(ta)));
    point c2 = at(rx * (std::cos(tb) + t * std::sin(tb)), ry * (std::sin(tb) - t * std::cos(tb)));
    // The last piece ends on p itself, so rounding leaves no gap before the next segment.
    point e = i == n - 1 ? p : at(rx * std::cos(tb), ry * std::sin(tb));
    cubicTo(c1, c2, e);
    ta = tb;
  }
}

namespace {
// The control point distance for a quarter circle of radius 1, equal to 4/3 * tan(pi / 8); arcTo
// computes the same value for a quarter turn.
constexpr double kappa = 0.5522847498307936;
}

void path::ellipse(double cx, double cy, double rx, double ry) {
  double kx = kappa * rx, ky = kappa * ry;
  moveTo({cx + rx, cy});
  cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  close();
}

void path::rect(double x, double y, double w, double h, double rx, double ry) {
  double x2 = x + w, y2 = y + h;
  // Either radius at zero or below means square corners. Otherwise both are used as given, and the
  // corners fit while rx is at most w / 2 and ry at most h / 2.
  if (rx <= 0 || ry <= 0) {
    moveTo({x, y});
    lineTo({x2, y});
    lineTo({x2, y2});
    lineTo({x, y2});
    close();
    return;
  }
  double kx = kappa * rx, ky = kappa * ry;
  moveTo({x + rx, y});
  lineTo({x2 - rx, y});
  cubicTo({x2 - rx + kx, y}, {x2, y + ry - ky}, {x2, y + ry});
  lineTo({x2, y2 - ry});
  cubicTo({x2, y2 - ry + ky}, {x2 - rx + kx, y2}, {x2 - rx, y2});
  lineTo({x + rx, y2});
  cubicTo({x + rx - kx, y2}, {x, y2 - ry + ky}, {x, y2 - ry});
  lineTo({x, y + ry});
  cubicTo({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
  close();
}

// Errors end the parse but keep the segments already drawn: "M0 0 L10 10 L20" yields the line to
// (10, 10) and drops the incomplete one.
path parsePath(std::string_view text) {
  path p;
  scanner sc{text};
  char prev = 0;
  point last;  // the last control point
  auto isCmd = [](char c) { return std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos; };
  for (;;) {
    sc.skipSpace();
    if (sc.done()) break;
    char cmd;
    if (isCmd(text[sc.pos])) {
      cmd = text[sc.pos++];
    } else {
      // Numbers without a letter repeat the previous command; at the start or after a close there
      // is nothing to repeat.
      if (prev == 0 || prev == 'Z' || prev == 'z') break;
      cmd = prev;
    }
    if (p.ops.empty() && cmd != 'M' && cmd != 'm') break;
    bool rel = cmd >= 'a' && cmd <= 'z';
    // Taken once before drawing, so all points of a relative curve are offsets from its start, not
    // from each other.
    point base = rel ? p.cur : point{};
    char up = char(rel ? cmd - 32 : cmd);
    int argc = std::string_view("MLHVCSQTAZ").find(up);
    // Argument counts in the order of the letters in the string above; the two must stay aligned.
    static constexpr int counts[] = {2, 2, 1, 1, 6, 4, 4, 2, 7, 0};
    double a[7];
    bool ok = true;
    for (int i = 0; i < counts[argc] && ok; i++) {
      sc.skipSep();
      // Arc flags are single characters that may touch what follows: in "A5 5 0 0110 20" the flags
      // are 0 and 1 and the end point is (10, 20).
      if (up == 'A' && (i == 3 || i == 4)) {
        if (!sc.done() && (text[sc.pos] == '0' || text[sc.pos] == '1')) {
          a[i] = text[sc.pos++] - '0';
        } else {
          ok = false;
        }
      } else {
        ok = sc.number(a[i]);
      }
    }
    if (!ok) break;
    auto P = [&](int i) { return point{base.x + a[i], base.y + a[i + 1]}; };
    char next = cmd;
    switch (up) {
      case 'M':
        p.moveTo(P(0));
        // Further pairs after a move are lines, relative or absolute like the move itself.
        next = rel ? 'l' : 'L';
        break;
      case 'L': p.lineTo(P(0)); break;
      case 'H': p.lineTo({base.x + a[0], p.cur.y}); break;
      case 'V': p.lineTo({p.cur.x, base.y + a[0]}); break;
      case 'C':
        p.cubicTo(P(0), P(2), P(4));
        last = P(2);
        break;
      case 'S': {
        // The last control point is mirrored only after a curve of the same family; otherwise last
        // is stale and the current point serves as the control point.
        bool smooth = prev == 'C' || prev == 'c' || prev == 'S' || prev == 's';
        point c1 = smooth ? point{2 * p.cur.x - last.x, 2 * p.cur.y - last.y} : p.cur;
        point c2 = P(0);
        p.cubicTo(c1, c2, P(2));
        last = c2;
        break;
      }
      case 'Q':
        p.quadTo(P(0), P(2));
        last = P(0);
        break;
      case 'T': {
        bool smooth = prev == 'Q' || prev == 'q' || prev == 'T' || prev == 't';
        point q = smooth ? point{2 * p.cur.x - last.x, 2 * p.cur.y - last.y} : p.cur;
        p.quadTo(q, P(0));
        last = q;
        break;
      }
      case 'A': p.arcTo(a[0], a[1], a[2], a[3] != 0, a[4] != 0, P(5)); break;
      case 'Z': p.close(); break;
    }
    prev = next;
  }
  return p;
}

// Finds where one coordinate of a cubic turns, by solving its derivative divided by 3. Only roots
// strictly between 0 and 1 are kept, as the ends are handled by the caller. For 0, 1, 1, 0, A is
// 0, B is -2 and C is 1, giving t = 0.5.
int extrema(double p0, double p1, double p2, double p3, double out[2]) {
  double A = -p0 + 3 * p1 - 3 * p2 + p3, B = 2 * (p0 - 2 * p1 + p2), C = p1 - p0;
  double roots[2];
  int n = 0, k = 0;
  if (std::fabs(A) < 1e-12) {
    if (B != 0) roots[n++] = -C / B;
  } else {
    double D = B * B - 4 * A * C;
    if (D >= 0) {
      double s = std::sqrt(D);
      roots[n++] = (s - B) / (2 * A);
      roots[n++] = (-B - s) / (2 * A);
    }
  }
  for (int i = 0; i < n; i++)
    if (roots[i] > 0 && roots[i] < 1) out[k++] = roots[i];
  return k;
}

point bezier(point p0, point p1, point p2, point p3, double t) {
  double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Picks the number of chords from the second differences of the control points. The error is at
// most 0.75 * L / n², so n = sqrt(7.5 * L) holds it near 0.1 until the cap of 1000; L = 30 gives
// 15.
int steps(point p0, point p1, point p2, point p3) {
  double dx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
  double dy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
  double L = magnitude(dx, dy);
  if (std::isnan(L)) return 1;
  double n = std::ceil(std::sqrt(7.5 * L));
  return int(std::clamp(n, 1.0, 1000.0));
}

// A move counts only once something is drawn from it, so a path of bare moves returns false.
// Curves add their turning points rather than their control points, which keeps the box tight.
bool path::bounds(box& out) const {
  bool any = false;
  box b;
  auto addPt = [&](point p) {
    if (!any) {
      b = {p.x, p.y, 0, 0};
      any = true;
    } else {
      b = b.unite({p.x, p.y, 0, 0});
    }
  };
  point c;
  size_t k = 0;
  for (pathOp op : ops) {
    switch (op) {
      case opMove: c = pts[k++]; break;
      case opLine:
        addPt(c);
        addPt(pts[k]);
        c = pts[k++];
        break;
      case opCubic: {
        point c1 = pts[k], c2 = pts[k + 1], e = pts[k + 2];
        k += 3;
        addPt(c);
        addPt(e);
        double t[2];
        int n = extrema(c.x, c1.x, c2.x, e.x, t);
        for (int i = 0; i < n; i++) addPt(bezier(c, c1, c2, e, t[i]));
        n = extrema(c.y, c1.y, c2.y, e.y, t);
        for (int i = 0; i < n; i++) addPt(bezier(c, c1, c2, e, t[i]));
        c = e;
        break;
      }
      case opClose: break;
    }
  }
  out = b;
  return any;
}

// The matrix sets the number of curve steps even when transform is false, so untransformed output
// is still fine enough for the scale m gives. Polygons are appended to dst, which is not reset
// here.
void path::flatten(bool transform, polys& dst, const matrix& m) const {
  auto T = [&](point p) { return transform ? m.apply(p) : p; };
  point c;
  size_t k = 0;
  for (pathOp op : ops) {
    switch (op) {
      case opMove:
        c = pts[k++];
        dst.start();
        dst.add(T(c));
        break;
      case opLine:
        c = pts[k++];
        dst.add(T(c));
        break;
      case opCubic: {
        point c1 = pts[k], c2 = pts[k + 1], e = pts[k + 2];
        k += 3;
        // Once dst holds this many points, further curves shrink to a single chord, which bounds
        // the output without losing the end points.
        int n = int64_t(dst.pts.size()) >= kMaxFlattenPoints
                    ? 1
                    : steps(m.apply(c), m.apply(c1), m.apply(c2), m.apply(e));
        for (int i = 1; i < n; i++) dst.add(T(bezier(c, c1, c2, e, double(i) / n)));
        dst.add(T(e));
        c = e;
        break;
      }
      case opClose:
        // A closed subpath of one point is doubled because end drops anything shorter than two;
        // "M5 5 Z" survives, while a bare "M5 5" does not.
        if (dst.building && int64_t(dst.pts.size()) - dst.begin == 1) dst.add(dst.pts.back());
        if (dst.building) dst.end(true);
        break;
    }
  }
  if (dst.building) dst.end(false);
}

void polys::reset() {
  pts.clear();
  starts.clear();
  closed.clear();
  begin = 0;
  building = false;
}

void polys::start() {
  if (building) end(false);
  begin = int64_t(pts.size());
  building = true;
}

void polys::end(bool isClosed) {
  if (!building) return;
  building = false;
  if (int64_t(pts.size()) - begin >= 2) {
    starts.push_back(begin);
    closed.push_back(isClosed);
  } else {
    // Dropped points must leave pts too, since a polygon runs up to the start of the next and
    // would otherwise absorb them.
    pts.resize(size_t(begin));
  }
}

// Returns a begin and end pair into pts, valid only until pts is next resized. The last polygon
// extends to the end of pts, so call this when none is being built.
std::pair<const point*, const point*> polys::poly(size_t i) const {
  size_t b = size_t(starts[i]);
  size_t e = i + 1 < starts.size() ? size_t(starts[i + 1]) : pts.size();
  return {pts.data() + b, pts.data() + e};
}

void polys::transform(const matrix& m) {
  for (point& p : pts) p = m.apply(p);
}

}  // namespace vexo::svg::detail

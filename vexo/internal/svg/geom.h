// Geometry of the SVG reader: 2x3 matrices and boxes, transform lists, SVG numbers, paths of
// moves, lines, cubics and closes (with path data and elliptical arcs), tight bounds, and the
// flattening of paths into polygon lists in device space. All in 64-bit floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexo::svg::detail {

struct point {
  double x = 0, y = 0;
  bool operator==(const point&) const = default;
};

// The length of (x, y): a square root where the squares neither overflow nor vanish, else
// std::hypot, which costs several times more.
inline double magnitude(double x, double y) {
  const double s = x * x + y * y;
  return s < 1e300 && s > 1e-300 ? std::sqrt(s) : std::hypot(x, y);
}

struct box {
  double x = 0, y = 0, w = 0, h = 0;
  box unite(const box& o) const;
  // The bounds of the four corners after m.
  box transform(const struct matrix& m) const;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // this x n: n applies first.
  matrix mul(const matrix& n) const;
  // The inverse, or the identity and false for a zero or non-finite determinant.
  bool invert(matrix& out) const;
  // The largest factor by which the linear part scales a vector.
  double stretch() const;
  point apply(point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  bool operator==(const matrix&) const = default;
};

matrix rotation(double degrees);
matrix translate(double x, double y);
matrix scaling(double x, double y);

// Reads SVG numbers and separators.
struct scanner {
  std::string_view s;
  size_t pos = 0;
  bool done() const { return pos >= s.size(); }
  void skipSpace();
  // White space, at most one comma, white space.
  void skipSep();
  bool number(double& out);
};

bool isSpace(char c);
std::string_view trim(std::string_view s);

matrix parseTransform(std::string_view text);
std::vector<double> numbers(std::string_view text);

enum pathOp : uint8_t { opMove = 0, opLine = 1, opCubic = 2, opClose = 3 };

struct polys;

struct path {
  std::vector<pathOp> ops;
  std::vector<point> pts;
  point start, cur;
  bool open = false;

  void moveTo(point p);
  void lineTo(point p);
  void cubicTo(point c1, point c2, point p);
  void quadTo(point q, point p);
  void close();
  void arcTo(double rx, double ry, double angle, bool large, bool sweep, point p);
  void ellipse(double cx, double cy, double rx, double ry);
  void rect(double x, double y, double w, double h, double rx, double ry);
  bool bounds(box& out) const;
  // Appends the subpaths as polygons; cubic subdivision always follows m, points are mapped
  // by m only when transform is set.
  void flatten(bool transform, polys& dst, const matrix& m) const;

 private:
  void begin();
};

path parsePath(std::string_view text);

int extrema(double p0, double p1, double p2, double p3, double out[2]);
point bezier(point p0, point p1, point p2, point p3, double t);
int steps(point p0, point p1, point p2, point p3);

// Polygons (closed) and polylines (open) in one flat point array.
struct polys {
  std::vector<point> pts;
  std::vector<int64_t> starts;
  std::vector<bool> closed;
  int64_t begin = 0;
  bool building = false;

  void reset();
  size_t len() const { return starts.size(); }
  void start();
  void add(point p) { pts.push_back(p); }
  void end(bool closed);
  // Points of polygon i: [first, last).
  std::pair<const point*, const point*> poly(size_t i) const;
  void transform(const matrix& m);
};

inline constexpr int64_t kMaxFlattenPoints = 1 << 20;

}  // namespace vexo::svg::detail

// The stroker turns polylines into many small closed pieces (one per segment, join and cap)
// that are all oriented the same way, so that their non-zero union is the stroked area; and
// dash cuts polylines into dashes.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/internal/svg/geom.h"

namespace vexo::svg::detail {

inline constexpr int64_t kMaxStrokePoints = 1 << 21;
inline constexpr int64_t kMaxDashes = 65536;

struct stroker {
  double hw = 0.5;
  uint8_t join = 0;  // miter, round, bevel
  uint8_t cap = 0;   // butt, round, square
  double miter = 4;
  double tol = 0.1;
  polys* out = nullptr;
  // An open polyline's segments, joins and caps are one outline piece (a closed one's two
  // loops), which makes finely sampled lines far cheaper to sweep. Same union, fewer
  // overlapping pieces.
  bool runs = false;
  std::vector<point> pts;
  std::vector<point> dirs;
  std::vector<double> lens;

  void stroke(const polys& src);
  void polygon(std::initializer_list<point> ps);
  void finish();
  void segment(point a, point b);
  void strokeRuns(bool closed);
  // The outline of segments first..last-1; with caps, those of the line's ends too, which it
  // answers whether it drew.
  bool run(size_t first, size_t last, bool caps);
  // A closed line's outline, unless it might pass the point limit.
  bool ring();
  void side(size_t prev, size_t k, double sign);
  void joinAt(point p0, point p1, point p2);
  void capAt(point p, point q);
  void dot(point p);
  void wedge(point c, point v, double angle);
  // Sides of a polygon following a turn by angle on a circle within tol.
  int arcSteps(double angle) const;
  // The points strictly between c + v and its turn by angle about c.
  void arc(point c, point v, double angle);
  void arcPoints(point c, point v, double r, double step, int from, int to);
  bool full() const { return int64_t(out->pts.size()) >= kMaxStrokePoints; }

 private:
  // arcSteps()'s largest turn of a side, for the width and tolerance it was found for.
  mutable double stepHw_ = -1, stepTol_ = -1, step_ = 0;
  // The last arc's turn, width and tolerance, and what follows from them: its radius, the
  // cosine and sine of a side's turn, and its sides.
  struct {
    double angle = NAN, hw = NAN, tol = NAN, r = 0, cs = 1, sn = 0;
    int n = 1;
  } arc_;
};

void dash(const polys& src, const std::vector<double>& dashes, polys& dst, int64_t limit, double offset);

}  // namespace vexo::svg::detail

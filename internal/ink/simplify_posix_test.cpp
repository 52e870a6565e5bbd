// Simplification of single chunks against boost::geometry::simplify at the same tolerance
// (boost is a native test-only oracle).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include "internal/ink/shape.h"

namespace plenith::ink {
namespace {

// Random walks of 3 to 97 points go through both simplifiers, and the kept points must be equal in
// number, order and value, with no slack for rounding.
TEST(Shape, SingleChunksKeepWhatBoostKeeps) {
  namespace bg = boost::geometry;
  using bpoint = bg::model::d2::point_xy<double>;
  std::mt19937_64 rng(71);
  std::uniform_real_distribution<double> u(-50, 50);
  for (int round = 0; round < 400; ++round) {
    const int n = 3 + int(rng() % 95);
    std::vector<inkPoint> pts;
    double x = 0, y = 0, dir = 0;
    for (int i = 0; i < n; ++i) {
      // The heading turns by at most 2 radians a step (50 × 0.04), so the walk has both smooth
      // runs and sharp bends.
      dir += u(rng) * 0.04;
      x += std::cos(dir) * (1 + std::fabs(u(rng)) * 0.1);
      y += std::sin(dir) * (1 + std::fabs(u(rng)) * 0.1);
      pts.push_back({float(x), float(y)});
    }
    const double tol = 0.05 + std::fabs(u(rng)) * 0.04;
    std::vector<inkPoint> ours;
    inkSimplifier s;
    s.append(ours, pts, tol);
    bg::model::linestring<bpoint> in, out;
    for (inkPoint p : pts) in.push_back({p.X, p.Y});
    bg::simplify(in, out, tol);
    std::vector<inkPoint> theirs;
    // Casting back to float loses nothing: boost keeps a subset of its input points, and those
    // coordinates were floats to begin with.
    for (const bpoint& p : out) theirs.push_back({float(p.x()), float(p.y())});
    ASSERT_EQ(ours, theirs) << "round " << round << ", " << n << " points, tolerance " << tol;
  }
}

}  // namespace
}  // namespace plenith::ink

/*
 * Pins the geometry helpers to hand-computed values: text is parsed into matrices, number lists or
 * paths, and the paths are then measured or flattened into polygons. Path cases compare a string
 * of op letters first and single points after that, since the letters say nothing about
 * coordinates. Many cases feed malformed text and fix how much of it survives, which differs
 * between transform lists, number lists and path data.
 */
#include "vexo/internal/svg/geom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexo::svg::detail {
namespace {

void expectPoint(point got, double x, double y, double eps = 1e-9) {
  EXPECT_NEAR(got.x, x, eps);
  EXPECT_NEAR(got.y, y, eps);
}

TEST(Transform, Lists) {
  // The rightmost transform applies first: (1, 1) scales to (2, 2), then moves to (12, 2).
  expectPoint(parseTransform("translate(10) scale(2)").apply({1, 1}), 12, 2);
  // Relative to the centre (10, 10) the point is (10, 0); a quarter turn makes it (0, 10), hence
  // (10, 20).
  expectPoint(parseTransform("rotate(90 10 10)").apply({20, 10}), 10, 20);
  expectPoint(parseTransform("matrix(1,2,3,4,5,6)").apply({1, 1}), 9, 12);
  expectPoint(parseTransform("skewX(45)").apply({0, 1}), 1, 1);
  expectPoint(parseTransform(" scale(2,3),translate(1 1) ").apply({0, 0}), 2, 3);
  // One bad entry voids the whole list: "scale(2) foo(1)" gives the identity, not the scale that
  // was read before the error.
  for (const char* bad : {"scale(2) foo(1)", "rotate(1, 2)", "translate(1 2 3 4 5 6 7)", "translate 5",
                          "scale(2", "scale(x)", "Scale(2)"}) {
    EXPECT_EQ(parseTransform(bad), matrix{}) << bad;
  }
}

TEST(Matrix, InvertAndStretch) {
  matrix m{2, 0, 0, 3, 4, 5}, inv;
  ASSERT_TRUE(m.invert(inv));
  expectPoint(inv.apply(m.apply({7, -2})), 7, -2);
  EXPECT_FALSE((matrix{1, 2, 2, 4, 0, 0}).invert(inv));
  // A failed inversion overwrites the earlier inverse with the identity. The determinant here is 1
  // * 4 - 2 * 2 = 0.
  EXPECT_EQ(inv, matrix{});
  EXPECT_NEAR((matrix{2, 0, 0, 3, 0, 0}).stretch(), 3, 1e-12);
  EXPECT_NEAR(rotation(30).mul(scaling(5, 5)).stretch(), 5, 1e-12);
}

TEST(Numbers, Scanner) {
  // A sign starts a new number without a separator, and the x ends the list, so the 7 is not read.
  EXPECT_EQ(numbers("1,2 3-4.5e1x7"), (std::vector<double>{1, 2, 3, -45}));
  EXPECT_EQ(numbers("1.5.5"), (std::vector<double>{1.5, 0.5}));
  EXPECT_EQ(numbers("-.5e-2"), (std::vector<double>{-0.005}));
  EXPECT_EQ(numbers("1e"), (std::vector<double>{1}));
  EXPECT_EQ(numbers("+3 1e400 4"), (std::vector<double>{3}));  // an infinite value stops the list
  EXPECT_EQ(numbers("1e-400"), (std::vector<double>{0}));
  EXPECT_TRUE(numbers(". - e").empty());
}

std::string ops(const path& p) {
  std::string s;
  for (auto o : p.ops) s += "MLCZ"[o];
  return s;
}

TEST(PathData, Commands) {
  struct Case {
    const char* d;
    const char* ops;
  } cases[] = {
      {"M10 10 L20 10 20 20", "MLL"},
      {"m10 10 20 0", "ML"},
      {"M0 0 L10 10 Z 5 5", "MLZ"},
      {"L10 10 M0 0 L5 5", ""},
      {"M0 0 L10", "M"},
      {"M0 0 L10 0 Lx", "ML"},
      {"M0 0 A10 10 0 0 1 20 0", "MCC"},
      {"M0 0 A10 10 0 0 1 0 0", "M"},
      {"M0 0 A0 10 0 0 1 20 0", "ML"},
      {"M0 0 a10 10 0 0110 10", "MC"},
      {"M0 0 H5 V5 h-5 z", "MLLLZ"},
      {"M0 0 Q5 5 10 0 T20 0 S 25 5 30 0 C1 1 2 2 3 3", "MCCCC"},
      {"M0 0 Z L5 5", "MZML"},  // a line after a close starts from the closed subpath's start
  };
  // Path data keeps what came before an error, unlike a transform list: "M0 0 L10" still yields
  // its move.
  for (auto c : cases) EXPECT_EQ(ops(parsePath(c.d)), c.ops) << c.d;

  path p = parsePath("m10 10 20 0");
  // The pair after a relative move is a relative line: 10 + 20 = 30.
  expectPoint(p.pts[1], 30, 10);
  p = parsePath("M0 0 L10 10 Z L5 5");
  // The close stores no point, so index 2 is the move inserted before the line.
  expectPoint(p.pts[2], 0, 0);
}

TEST(PathData, ArcsAndReflections) {
  // A half circle through (10, -10) for sweep 1.
  path p = parsePath("M0 0 A10 10 0 0 1 20 0");
  // One point for the move and three for each of two cubics.
  ASSERT_EQ(p.pts.size(), 7u);
  expectPoint(p.pts[3], 10, -10, 1e-9);
  // With a tolerance of 0 the arc must end exactly on the given point, free of trigonometric
  // rounding.
  expectPoint(p.pts[6], 20, 0, 0);
  // Radii too small are scaled up until the arc just reaches: again a half circle of radius 10.
  path q = parsePath("M0 0 A1 1 0 0 1 20 0");
  ASSERT_EQ(q.pts.size(), 7u);
  expectPoint(q.pts[3], 10, -10, 1e-9);
  // The smooth cubic reflects the previous control point about the current point.
  path s = parsePath("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
  expectPoint(s.pts[4], 10, -10);
  // T after Q reflects the quadratic's control.
  path t = parsePath("M0 0 Q5 10 10 0 T20 0");
  path u = parsePath("M0 0 Q5 10 10 0 Q15 -10 20 0");
  ASSERT_EQ(t.pts.size(), u.pts.size());
  for (size_t i = 0; i < t.pts.size(); i++) expectPoint(t.pts[i], u.pts[i].x, u.pts[i].y);
}

TEST(Path, Bounds) {
  box b;
  ASSERT_TRUE(parsePath("M0 0 C0 -10 10 -10 10 0").bounds(b));
  EXPECT_NEAR(b.x, 0, 1e-12);
  // At t = 0.5 the two inner control points weigh 3/8 each, so the curve reaches 0.75 * -10, not
  // the control points' -10.
  EXPECT_NEAR(b.y, -7.5, 1e-12);
  EXPECT_NEAR(b.w, 10, 1e-12);
  EXPECT_NEAR(b.h, 7.5, 1e-12);
  EXPECT_FALSE(parsePath("M5 5").bounds(b));
  path r;
  r.rect(1, 2, 3, 4, 1, 1);
  ASSERT_TRUE(r.bounds(b));
  EXPECT_NEAR(b.x, 1, 1e-12);
  EXPECT_NEAR(b.h, 4, 1e-12);
}

TEST(Path, Flatten) {
  polys ps;
  parsePath("M0 0 C0 0 0 0 0 0").flatten(true, ps, {});
  ASSERT_EQ(ps.len(), 1u);
  EXPECT_EQ(ps.pts.size(), 2u);
  EXPECT_FALSE(ps.closed[0]);

  ps.reset();
  parsePath("M5 5 Z").flatten(true, ps, {});
  ASSERT_EQ(ps.len(), 1u);
  EXPECT_TRUE(ps.closed[0]);
  // The point is doubled, so that a closed subpath without length still survives as a polygon,
  // while a bare move leaves nothing.
  EXPECT_EQ(ps.pts, (std::vector<point>{{5, 5}, {5, 5}}));

  ps.reset();
  parsePath("M5 5").flatten(true, ps, {});
  EXPECT_EQ(ps.len(), 0u);
  EXPECT_TRUE(ps.pts.empty());

  // Subdivision follows the device matrix even when points stay in user space.
  polys small, big;
  path c = parsePath("M0 0 C0 10 10 10 10 0");
  c.flatten(false, small, {});
  c.flatten(false, big, scaling(100, 100));
  EXPECT_GT(big.pts.size(), small.pts.size());
  for (auto& p : big.pts) EXPECT_LE(p.x, 10);
  // A cubic never flattens into more than 1000 lines.
  polys huge;
  parsePath("M0 0 C0 1e9 1e9 1e9 1e9 0").flatten(true, huge, {});
  // 1000 lines need 1001 points.
  EXPECT_EQ(huge.pts.size(), 1001u);
}

TEST(Steps, WangBound) {
  EXPECT_EQ(steps({0, 0}, {1, 1}, {2, 2}, {3, 3}), 1);
  // Both second differences, (10, -10) and (-10, -10), have length hypot(10, 10), so the count is
  // ceil(sqrt(106.07)) = 11.
  EXPECT_EQ(steps({0, 0}, {0, 10}, {10, 10}, {10, 0}), int(std::ceil(std::sqrt(7.5 * std::hypot(10, 10)))));
  EXPECT_EQ(steps({0, 0}, {NAN, 0}, {0, 0}, {0, 0}), 1);
}

}  // namespace
}  // namespace vexo::svg::detail

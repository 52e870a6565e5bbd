#include "vexo/internal/scene/corner.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vexo::scene {
namespace {

// Signed distance of a circular corner of radius r, in the corner's edge coordinates.
float circle(float r, float x, float y) {
  float dx = std::max(r - x, 0.0f), dy = std::max(r - y, 0.0f);
  return std::sqrt(dx * dx + dy * dy) - r + std::min(std::max(r - x, r - y), 0.0f);
}

TEST(ContCorner, Room) {
  contCorner full = newContCorner(10, 10, 10, 1000, 1000);
  EXPECT_EQ(full.cx, 0);
  EXPECT_EQ(full.cy, 0);
  EXPECT_FLOAT_EQ(full.e, 15.28665f);
  EXPECT_FLOAT_EQ(full.eff, full.e);
  // Exactly the room the full curve needs.
  contCorner edge = newContCorner(10, 10, 10, 1.528665f * 20, 1.528665f * 20);
  EXPECT_NEAR(edge.cx, 0, 1e-6);
  contCorner tight = newContCorner(10, 10, 10, 20, 20);
  EXPECT_FLOAT_EQ(tight.cx, 1);
  EXPECT_FLOAT_EQ(tight.cy, 1);
  EXPECT_FLOAT_EQ(tight.eff, 10);
  // Squeezed on one side only: the larger squeeze sets the effective reach.
  contCorner half = newContCorner(10, 10, 10, 25, 1000);
  EXPECT_GT(half.cx, 0);
  EXPECT_LT(half.cx, 1);
  EXPECT_EQ(half.cy, 0);
  EXPECT_FLOAT_EQ(half.eff, (10 - half.e) * half.cx + half.e);
}

TEST(ContCorner, CircularWhenSqueezed) {
  contCorner c = newContCorner(10, 10, 10, 20, 20);
  for (float x : {-2.0f, 0.0f, 1.0f, 2.93f, 5.0f, 10.0f, 14.0f}) {
    for (float y : {-1.0f, 0.0f, 0.5f, 2.93f, 7.0f, 12.0f}) {
      EXPECT_NEAR(c.dist(x, y), circle(10, x, y), 2e-4) << x << "," << y;
    }
  }
}

TEST(ContCorner, CurveWithFullRoom) {
  contCorner c = newContCorner(10, 10, 10, 1000, 1000);
  // Depth 2: the curve crosses about where the circle does (inset about 4).
  auto [est2, inner2] = c.inset(2);
  EXPECT_NEAR(est2, 4.0f, 0.1f);
  EXPECT_GE(inner2, est2 - 1e-4f);
  EXPECT_NEAR(c.dist(est2, 2), 0, 0.01f);
  // Depth 10: the circle has reached the edge, the curve still lies about 0.14 inside.
  auto [est10, inner10] = c.inset(10);
  EXPECT_NEAR(est10, 0.14f, 0.03f);
  EXPECT_GT(c.dist(0, 10), 0);
  // On the diagonal the curve passes where the circular arc does.
  float d = 10 - 10 / std::sqrt(2.0f);
  EXPECT_NEAR(c.dist(d, d), 0, 0.05f);
  // Deep inside and on the edges far from the corner.
  EXPECT_NEAR(c.dist(100, 100), -100, 1e-3);
  EXPECT_NEAR(c.dist(100, 40), -40, 1e-3);
  EXPECT_NEAR(c.dist(50, 0), 0, 1e-4);
  EXPECT_NEAR(c.dist(0, 50), 0, 1e-4);
}

TEST(ContCorner, InsetEnds) {
  contCorner c = newContCorner(10, 10, 10, 1000, 1000);
  // At depth 0 the curve starts e from the corner; at depth e or more it is at the edge.
  auto [e0, i0] = c.inset(0);
  EXPECT_FLOAT_EQ(e0, c.e);
  EXPECT_FLOAT_EQ(i0, c.e);
  EXPECT_EQ(c.inset(c.e), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(c.inset(100), (std::pair<float, float>{0, 0}));
  // Fully circular: the circle's inset is already on the curve, so the bracket end returns.
  contCorner circ = newContCorner(10, 10, 10, 20, 20);
  auto [ce, ci] = circ.inset(2);
  EXPECT_EQ(ce, ci);
  EXPECT_NEAR(ce, 10 - std::sqrt(18.0f * 2), 1e-4);
  EXPECT_EQ(newContCorner(0, 0, 0, 100, 100).inset(1), (std::pair<float, float>{0, 0}));
}

TEST(ContCorner, ZeroRadiusIsSharp) {
  contCorner c = newContCorner(0, 0, 0, 100, 100);
  EXPECT_EQ(c.dist(3, 5), -3);
  EXPECT_EQ(c.dist(-3, 4), 3);
  EXPECT_FALSE(std::isnan(c.dist(0, 0)));
}

}  // namespace
}  // namespace vexo::scene

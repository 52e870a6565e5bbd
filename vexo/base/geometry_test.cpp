#include "vexo/base/geometry.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

// Every rectangle follows the one half-open rule, whatever its number type or field names.
TEST(GeometryTest, RectanglesAreHalfOpen) {
  struct Case {
    double x, y;
    bool want;
  } cases[] = {
      {10, 20, true},   // top-left corner
      {39, 59, true},   // last pixel
      {40, 30, false},  // right edge
      {20, 60, false},  // bottom edge
      {9, 30, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((Rect{10, 20, 30, 40}.Contains(float(c.x), float(c.y))), c.want) << c.x << "," << c.y;
    EXPECT_EQ((RectD{10, 20, 30, 40}.Contains(c.x, c.y)), c.want) << c.x << "," << c.y;
    auto ix = int64_t(c.x), iy = int64_t(c.y);
    EXPECT_EQ((IBounds{10, 20, 30, 40}.Contains(ix, iy)), c.want) << c.x << "," << c.y;
    EXPECT_EQ((IRect{10, 20, 40, 60}.Contains(ix, iy)), c.want) << c.x << "," << c.y;
  }
  EXPECT_FALSE((IBounds{0, 0, 0, 5}.Contains(0, 0)));
  // A rectangle holds one that reaches its edges, and none that passes one.
  const Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.Holds(r));
  EXPECT_TRUE(r.Holds({12, 20, 28, 5}));
  EXPECT_FALSE(r.Holds({9.5f, 25, 5, 5}));
  EXPECT_FALSE(r.Holds({30, 50, 10.5f, 5}));
}

TEST(GeometryTest, BoundsAndPixelRectanglesConvert) {
  IBounds b{-5, 7, 20, 3};
  EXPECT_EQ(b.Pixels(), (IRect{-5, 7, 15, 10}));
  EXPECT_EQ(b.Pixels().Bounds(), b);
  EXPECT_TRUE((IBounds{3, 3, -1, 4}.Pixels().Empty()));
}

TEST(GeometryTest, IntersectAndUnion) {
  RectD a{0, 0, 10, 10}, b{5, 5, 10, 10}, far{20, 20, 1, 1};
  EXPECT_EQ(a.Intersect(b), (RectD{5, 5, 5, 5}));
  EXPECT_TRUE(a.Intersect(far).Empty());
  EXPECT_EQ(a.Union(b), (RectD{0, 0, 15, 15}));
  // An empty side does not pull the union to the origin.
  EXPECT_EQ((RectD{}.Union(far)), far);
  EXPECT_EQ((PointD{1, 2}.Add({3, 4}).Mul(2)), (PointD{8, 12}));
}

}  // namespace
}  // namespace vexo::base

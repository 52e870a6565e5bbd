#include "vexo/base/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexo::base {
namespace {

// Halves go away from zero; the value just below a half goes to zero (the Windows C library's
// own rounding takes it up, so the answers are written out); signs are kept, zeros included;
// from the edge of the whole values on, and for what is not finite, a value is left as it is.
template <typename T>
void expectRounding(std::vector<std::pair<T, T>> more) {
  using lim = std::numeric_limits<T>;
  const T below = std::nextafter(T(0.5), T(0));
  constexpr T edge = T(1) / lim::epsilon();
  std::vector<std::pair<T, T>> cases{
      {T(0), T(0)},       {T(-0.0), T(-0.0)}, {T(0.3), T(0)},     {T(-0.3), T(-0.0)},
      {T(0.5), T(1)},     {T(-0.5), T(-1)},   {below, T(0)},      {-below, T(-0.0)},
      {T(1.5), T(2)},     {T(-2.5), T(-3)},   {T(2.75), T(3)},    {T(-7.25), T(-7)},
      {edge - T(0.5), edge}, {-(edge - T(0.5)), -edge}, {edge, edge}, {2 * edge, 2 * edge},
      {T(3e9), T(3e9)},   {T(-3e9), T(-3e9)}, {lim::denorm_min(), T(0)},
      {lim::infinity(), lim::infinity()},     {-lim::infinity(), -lim::infinity()},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (auto [v, want] : cases) {
    SCOPED_TRACE(v);
    T got = RoundHalfAway(v);
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::signbit(got), std::signbit(want));
    if constexpr (std::is_same_v<T, float>) {
      // Each lane of four alone, whatever its neighbours hold.
      Floats4 four = RoundHalfAway(Floats4{v, lim::quiet_NaN(), -v, T(0.5)});
      for (int k : {0, 2}) {
        T lane = four[k], wantLane = k == 0 ? want : RoundHalfAway(-v);
        EXPECT_EQ(lane, wantLane) << "lane " << k;
        EXPECT_EQ(std::signbit(lane), std::signbit(wantLane)) << "lane " << k;
      }
      EXPECT_TRUE(std::isnan(four[1]));
      EXPECT_EQ(four[3], T(1));
    }
  }
  EXPECT_TRUE(std::isnan(RoundHalfAway(lim::quiet_NaN())));
}

TEST(GeometryTest, RoundHalfAwayRoundsHalvesAwayFromZero) {
  expectRounding<float>({{2.4999998f, 2}, {8388606.5f, 8388607}, {16777216.0f, 16777216.0f},
                         {1e-40f, 0}});
  expectRounding<double>({{2.4999999999999996, 2}, {4503599627370494.5, 4503599627370495},
                          {1e300, 1e300}});
}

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

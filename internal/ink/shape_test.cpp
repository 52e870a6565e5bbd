// Smoothing, simplification and the live shape against the shape of the whole stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "internal/ink/live.h"
#include "internal/ink/shape.h"

namespace plenith::ink {
namespace {

// The levels follow floor(4 × log2 zoom): 1.1 gives 0.55 and stays at level 0, while 1.2 gives
// 1.05 and reaches level 1.
TEST(Shape, ZoomLevelsAndTolerances) {
  struct Case {
    double zoom;
    int level;
    double tolerance;
  } cases[] = {
      {0.25, -8, 1.5136}, {0.5, -4, 0.7568}, {1, 0, 0.3784}, {1.1, 0, 0.3784},
      {1.2, 1, 0.3182},   {1.68, 2, 0.2676}, {2, 4, 0.1261}, {8, 12, 0.0315},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(zoomLevel(c.zoom), c.level);
    EXPECT_NEAR(inkDrawTolerance(c.level), c.tolerance, 1e-4);
  }
  // Level 3 is the last to use 0.45, here divided by 2. Level 4, at zoom 2 in the table, already
  // uses 0.3.
  EXPECT_NEAR(inkDrawTolerance(3), 0.2250, 1e-4);
  EXPECT_EQ(zoomLevel(0), kLowestLevel);
  EXPECT_EQ(zoomLevel(NAN), kLowestLevel);
  EXPECT_EQ(zoomLevel(-1), kLowestLevel);
  // The unclamped level would be in the thousands.
  EXPECT_EQ(zoomLevel(1e300), -kLowestLevel);
}

TEST(Shape, SegmentDistanceIsToTheSegment) {
  EXPECT_DOUBLE_EQ(segmentDistance(0, 0, 10, 0, 5, 3), 3);
  EXPECT_DOUBLE_EQ(segmentDistance(0, 0, 10, 0, 13, 4), 5);  // past B: to B, not the line
  EXPECT_DOUBLE_EQ(segmentDistance(1, 1, 1, 1, 4, 5), 5);     // a point segment
}

TEST(Shape, CurvesStartAtTheFirstSampleAndEndAtTheLast) {
  EXPECT_TRUE(inkLine({}).empty());
  const std::vector<float> one{3, 4};
  EXPECT_EQ(inkLine(one), (std::vector<inkPoint>{{3, 4}}));
  const std::vector<float> two{0, 0, 3, 6};
  // E = sample 0, P = F = sample 1.
  const auto c = inkLine(two);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], (inkPoint{0, 0}));
  const float g = 1.0f / 3, h = 1 - g;
  // E is the origin and adds nothing; P and F are both sample 1, so their two weights apply to the
  // same x of 3.
  EXPECT_FLOAT_EQ(c[1].X, 2 * h * g * 3 + g * g * 3);
  EXPECT_EQ(c[3], (inkPoint{3, 6}));
  // An odd trailing value is no sample.
  const std::vector<float> odd{0, 0, 3, 6, 9};
  EXPECT_EQ(inkLine(odd), c);
  const std::vector<float> three{0, 0, 10, 0, 10, 10};
  const auto c3 = inkLine(three);
  ASSERT_EQ(c3.size(), 7u);
  EXPECT_EQ(c3[3], (inkPoint{10, 5})) << "a piece ends at the midpoint to the next sample";
  EXPECT_EQ(c3[6], (inkPoint{10, 10}));
}

TEST(Shape, SimplifierKeepsTheEarliestOfEqualMaximaAndEverythingAtZeroTolerance) {
  const std::vector<inkPoint> pts{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
  std::vector<inkPoint> out;
  inkSimplifier s;
  // Both peaks lie at distance 1 from the base line, so the earlier, (1,1), must be among the
  // points kept.
  s.append(out, pts, 0.5);
  EXPECT_EQ(out.front(), pts[0]);
  EXPECT_EQ(out[1], pts[1]);
  out.clear();
  s.append(out, pts, 0);
  EXPECT_EQ(out, pts);
  const std::vector<inkPoint> tie{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  out.clear();
  // Both inner points are at distance 1, under the tolerance of 1.5, so just the ends remain.
  s.append(out, tie, 1.5);
  EXPECT_EQ(out, (std::vector<inkPoint>{{0, 0}, {3, 0}}));
  out.clear();
  s.append(out, tie, 0.99);
  // The first of the two at distance 1 is taken first; (2,1) is then 0.707 from (1,1)-(3,0).
  EXPECT_EQ(out, (std::vector<inkPoint>{{0, 0}, {1, 1}, {3, 0}}));
}

// The samples lie on y = 2x, so within a chunk nothing exceeds the tolerance and what remains are
// the chunk ends. 100 samples give 1 + 99 × 3 = 298 curve points.
TEST(Shape, CollinearStrokeKeepsTheChunkBoundaries) {
  std::vector<float> pts;
  for (int i = 0; i < 100; ++i) pts.insert(pts.end(), {float(i), float(2 * i)});
  const auto curves = inkLine(pts);
  ASSERT_EQ(curves.size(), 298u);
  const auto line = simplifyInkCurves(curves, 1);
  std::vector<inkPoint> want;
  for (size_t i : {0, 96, 192, 288, 297}) want.push_back(curves[i]);
  EXPECT_EQ(line, want);
  EXPECT_TRUE(simplifyInkCurves({}, 1).empty());
  const std::vector<inkPoint> dot{{1, 2}};
  EXPECT_EQ(simplifyInkCurves(dot, 1), dot);
}

// A wandering stroke of n samples.
std::vector<float> wander(int n, uint64_t seed) {
  // The fixed seed makes a stroke repeatable. Steps are 3 long and the heading changes by at most
  // half a radian each time, which gives bends for the simplifier to keep.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<float> pts;
  double x = 100, y = 100, dir = 0;
  for (int i = 0; i < n; ++i) {
    dir += u(rng) * 0.5;
    x += std::cos(dir) * 3;
    y += std::sin(dir) * 3;
    pts.insert(pts.end(), {float(x), float(y)});
  }
  return pts;
}

// Compares the incremental shape with a full recomputation after each added sample, for several
// lengths of the tail that may still move.
TEST(Shape, LiveShapeEqualsTheWholeStrokesShapeAfterEverySample) {
  for (int tail : {0, 5, 8}) {
    SCOPED_TRACE(tail);
    const std::vector<float> all = wander(700, uint64_t(tail) + 1);
    liveInkShape live;
    live.tailSamples = tail;
    std::vector<float> pts;
    std::mt19937_64 rng(9);
    for (size_t i = 0; i < all.size(); i += 2) {
      pts.insert(pts.end(), {all[i], all[i + 1]});
      // The filter may still move the last samples, as it does while they arrive.
      const size_t n = pts.size() / 2;
      // Nudges x by -0.05, 0 or 0.05 for the samples from n - tail up to the one before the
      // newest. Samples ahead of that range stay fixed, as does sample 0, and with tail 0 nothing
      // moves.
      for (size_t k = n > size_t(tail) ? n - size_t(tail) : 1; k + 1 < n; ++k) {
        pts[2 * k] += float(int(rng() % 3) - 1) * 0.05f;
      }
      // i counts floats, so the zoom changes after 300 samples. 1.3 is level 1 where 1 is level 0,
      // so the tolerance changes in the middle of the stroke.
      const double zoom = i < 600 ? 1 : 1.3;
      const auto& line = live.shape(pts, zoom);
      // For a single sample the live curves hold two points where inkLine gives one, so the
      // comparison below starts at the second sample.
      if (n == 1) {
        EXPECT_EQ(live.curves.size(), 2u);
        continue;
      }
      ASSERT_EQ(live.curves, inkLine(pts)) << "sample " << n;
      ASSERT_EQ(line, simplifyInkCurves(inkLine(pts), zoom)) << "sample " << n;
    }
  }
}

TEST(Shape, LiveShapeRestartsForAShorterListAndResimplifiesForANewLevel) {
  liveInkShape live;
  std::vector<float> pts = wander(300, 5);
  live.shape(pts, 1);
  // The pointer shows that the curve buffer stays in place, and the copy that its contents do too.
  const auto* curvesData = live.curves.data();
  const auto before = live.curves;
  live.shape(pts, 1.2);  // level 0 → 1: the same curves, a new line
  EXPECT_EQ(live.curves.data(), curvesData);
  EXPECT_EQ(live.curves, before);
  EXPECT_EQ(live.line, simplifyInkCurves(before, 1.2));
  // 20 floats are 10 samples, fewer than the 300 already taken in, so the result must match a
  // fresh computation with nothing left over from the longer stroke.
  pts.resize(20);
  EXPECT_EQ(live.shape(pts, 1), simplifyInkCurves(inkLine(pts), 1));
  EXPECT_TRUE(live.shape({}, 1).empty());
  EXPECT_EQ(live.n, 0);
}

}  // namespace
}  // namespace plenith::ink

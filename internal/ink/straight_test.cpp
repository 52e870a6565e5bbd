// Hold-to-straighten: noisy shapes of every kind drawn at many scales, zooms, rotations, starts
// and directions, recognised by kind; shapes the fits refuse stay freehand; the shape record's
// points and adjustment; and the bound on recognition's work.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "internal/ink/straight.h"

namespace plenith::ink {
namespace {

constexpr double kPi = std::numbers::pi;

// A noisy drawing of an outline: points every step units along the corners (closed outlines
// run past their start by overshoot × size), rotated by angle about the origin and moved to
// centre, each point jittered by up to jitter units.
struct drawing {
  std::vector<inkVec> corners;  // in drawing order, unit size
  bool closed = true;
};

std::vector<inkVec> regular(int n, double phase = 0, int stride = 1) {
  std::vector<inkVec> out;
  for (int i = 0; i < n; ++i) {
    const double a = phase + 2 * kPi * double(i * stride % n) / n;
    out.push_back({std::cos(a), std::sin(a)});
  }
  return out;
}

std::vector<inkVec> ellipse(double a, double b, int n = 90) {
  std::vector<inkVec> out;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * kPi * i / n;
    out.push_back({a * std::cos(t), b * std::sin(t)});
  }
  return out;
}

std::vector<float> render(std::vector<inkVec> c, bool closed, double size, double angle,
                          int start, bool reverse, double overshoot, double jitter,
                          double step, std::mt19937_64& rng) {
  if (reverse) std::reverse(c.begin(), c.end());
  if (closed && !c.empty()) std::rotate(c.begin(), c.begin() + (start % int(c.size())), c.end());
  if (closed) c.push_back(c.front());
  std::vector<inkVec> path;
  for (inkVec p : c) path.push_back(p.Mul(size));
  if (closed && overshoot > 0 && path.size() > 2) {
    const inkVec d = inkUnit(path[1] - path[0]);
    path.push_back(path[0] + d.Mul(overshoot * size));
  }
  std::uniform_real_distribution<double> j(-jitter, jitter);
  const double ca = std::cos(angle), sa = std::sin(angle);
  std::vector<float> out;
  auto emit = [&](inkVec p) {
    const inkVec r{p.X * ca - p.Y * sa + 500, p.X * sa + p.Y * ca + 300};
    out.push_back(float(r.X + j(rng)));
    out.push_back(float(r.Y + j(rng)));
  };
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const double l = inkDistance(path[i], path[i + 1]);
    const int n = std::max(1, int(l / step));
    for (int k = 0; k < n; ++k) emit(path[i] + (path[i + 1] - path[i]).Mul(double(k) / n));
  }
  emit(path.back());
  return out;
}

inkAxesBox boxOf(const std::vector<float>& pts) {
  std::vector<inkVec> v;
  for (size_t i = 0; i + 1 < pts.size(); i += 2) v.push_back({pts[i], pts[i + 1]});
  return inkGeometryBox(v, {1, 0});
}

struct shapeCase {
  const char* name;
  std::vector<inkVec> corners;
  bool closed;
  inkGeometryKind want;
};

std::vector<shapeCase> cases() {
  const std::vector<inkVec> arrow = {{-1, 0}, {1, 0}, {0.55, 0.3}, {1, 0}, {0.55, -0.3}};
  return {
      {"line", {{-1, 0}, {1, 0}}, false, inkShapeLine},
      {"arrow", arrow, false, inkShapeArrow},
      {"arrow drawn barb first", {{0.55, 0.3}, {1, 0}, {-1, 0}, {1, 0}, {0.55, -0.3}}, false,
       inkShapeArrow},
      {"circle", ellipse(1, 1), true, inkShapeCircle},
      {"ellipse", ellipse(1, 0.55), true, inkShapeEllipse},
      {"triangle", {{-1, 0.8}, {0.1, -0.9}, {1, 0.7}}, true, inkShapeTriangle},
      {"rectangle", {{-1, -0.6}, {1, -0.6}, {1, 0.6}, {-1, 0.6}}, true, inkShapeRectangle},
      {"square", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, true, inkShapeRectangle},
      {"pentagram", regular(5, 0.3, 2), true, inkShapeStar},
      {"ten-corner star",
       [] {
         std::vector<inkVec> s;
         for (int i = 0; i < 10; ++i) s.push_back(inkStarPoint(i, false, 0.45));
         return s;
       }(),
       true, inkShapeStar},
      {"hexagon", regular(6), true, inkShapeNone},
      {"heptagon", regular(7), true, inkShapeNone},
      {"octagon", regular(8, 0.2), true, inkShapeNone},
      {"pentagon", regular(5, 0.1), true, inkShapeNone},
  };
}

// Every kind at scales from 20 to 2,000 units and zooms from 0.25 to 4 (the shape between 60
// and 500 pixels on screen), rotated, started anywhere, drawn either way, jittered by 0.4 %
// of its size, and closed shapes overshooting their start.
TEST(Straighten, RecognisesNoisyShapes) {
  struct scaleZoom {
    double size, zoom;
  };
  const scaleZoom scales[] = {{20, 4}, {150, 1}, {2000, 0.25}, {600, 0.5}, {60, 2}};
  std::mt19937_64 rng(120);
  int tried = 0, polygonCircles = 0, polygons = 0;
  for (const shapeCase& sc : cases()) {
    for (const scaleZoom& s : scales) {
      for (double angle : {0.0, 0.4, 1.3, 2.7}) {
        for (int start : {0, 1, 2}) {
          for (bool reverse : {false, true}) {
            for (double overshoot : {0.0, 0.06}) {
              if (!sc.closed && (start > 0 || overshoot > 0)) continue;
              const std::vector<float> pts =
                  render(sc.corners, sc.closed, s.size, angle, start, reverse, overshoot,
                         0.004 * s.size, 1 / s.zoom, rng);
              const inkGeometry g = recognizeInkGeometry(pts, s.zoom);
              ++tried;
              polygons += sc.want == inkShapeNone;
              if (sc.want == inkShapeNone && g.kind == inkShapeCircle) {
                ++polygonCircles;
                continue;
              }
              ASSERT_EQ(int(g.kind), int(sc.want))
                  << sc.name << " size " << s.size << " zoom " << s.zoom << " angle " << angle
                  << " start " << start << " reverse " << reverse << " overshoot " << overshoot;
              // Where it was drawn: the box of a closed shape, the tail of an arrow.
              const double slack = 0.08 * s.size;
              if (sc.closed && g.kind != inkShapeNone) {
                const inkAxesBox a = boxOf(g.inkPoints()), b = boxOf(pts);
                EXPECT_LT(std::abs(a.minAlong - b.minAlong), slack) << sc.name;
                EXPECT_LT(std::abs(a.minAcross - b.minAcross), slack) << sc.name;
                EXPECT_LT(std::abs(a.extentAlong - b.extentAlong), 2 * slack) << sc.name;
                EXPECT_LT(std::abs(a.extentAcross - b.extentAcross), 2 * slack) << sc.name;
              }
              if (g.kind == inkShapeArrow) {
                const inkVec tail{500 - s.size * std::cos(angle), 300 - s.size * std::sin(angle)};
                const inkVec tip{500 + s.size * std::cos(angle), 300 + s.size * std::sin(angle)};
                EXPECT_LT(inkDistance(g.start, tail), slack) << sc.name;
                EXPECT_LT(inkDistance(g.end, tip), slack) << sc.name;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(tried, 1000);
  // With 97 samples spaced an eighth of a hexagon's radius apart, a sample may fall far
  // enough from a corner that the polygon guard misses and the ellipse fit takes the shape:
  // a few draws in the hundreds.
  EXPECT_LE(polygonCircles * 50, polygons) << polygonCircles << " of " << polygons;
}

// Hands run on past the start before they lift: closed shapes whose tail is 5.5 to 20 % of the
// outline are still recognised, at any start and in either direction; a stroke that goes
// around twice is still no ellipse.
TEST(Straighten, RunOnPastTheStart) {
  std::mt19937_64 rng(124);
  for (const shapeCase& sc : cases()) {
    if (!sc.closed || sc.want == inkShapeNone) continue;
    double perimeter = 0;
    for (size_t i = 0; i < sc.corners.size(); ++i) {
      perimeter += inkDistance(sc.corners[i], sc.corners[(i + 1) % sc.corners.size()]);
    }
    for (double runOn : {0.055, 0.08, 0.15, 0.2}) {
      for (double angle : {0.0, 1.3}) {
        for (int start : {0, 1}) {
          for (bool reverse : {false, true}) {
            const std::vector<float> pts = render(sc.corners, true, 150, angle, start, reverse,
                                                  runOn * perimeter, 0.6, 1, rng);
            EXPECT_EQ(int(recognizeInkGeometry(pts, 1).kind), int(sc.want))
                << sc.name << " run-on " << runOn << " angle " << angle << " start " << start
                << " reverse " << reverse;
          }
        }
      }
    }
  }
  // A clean triangle of 200-pixel sides with a 15 % tail.
  const std::vector<float> triangle = {0, 0, 200, 0, 100, 173.2f, 0, 0, 90, 0};
  EXPECT_EQ(int(recognizeInkGeometry(triangle, 1).kind), int(inkShapeTriangle));
  std::vector<float> twice;
  for (int i = 0; i <= 200; ++i) {
    const double t = 4 * kPi * i / 200;
    twice.insert(twice.end(), {float(100 * std::cos(t)), float(100 * std::sin(t))});
  }
  EXPECT_EQ(int(recognizeInkGeometry(twice, 1).kind), int(inkShapeNone));
}

// An arrow drawn barb first (barb, tip, tail, tip, barb) ends near its start when the barbs are
// short: its corners still make it an arrow, with the start at the tail.
TEST(Straighten, BarbFirstArrowWithCloseBarbs) {
  for (float side : {40.f, 45.f, 50.f, 55.f}) {
    for (bool reverse : {false, true}) {
      std::vector<float> pts = {530, side, 600, 0, 0, 0, 600, 0, 530, -side};
      if (reverse) {
        for (size_t i = 0; i < pts.size() / 2; i += 2) {
          std::swap(pts[i], pts[pts.size() - 2 - i]);
          std::swap(pts[i + 1], pts[pts.size() - 1 - i]);
        }
      }
      const inkGeometry g = recognizeInkGeometry(pts, 1);
      ASSERT_EQ(int(g.kind), int(inkShapeArrow)) << "barbs at ±" << side << " reverse " << reverse;
      // Corners fall on the samples, 13 units apart here.
      EXPECT_LT(inkDistance(g.start, {0, 0}), 7);
      EXPECT_LT(inkDistance(g.end, {600, 0}), 7);
    }
  }
}

// Spirals, scribbles, tiny and short strokes stay freehand.
TEST(Straighten, RefusesFreehand) {
  std::vector<float> spiral, scribble, tiny, doubled;
  for (int i = 0; i <= 400; ++i) {
    const double t = i * 4 * kPi / 400, r = 20 + 15 * t;
    spiral.insert(spiral.end(), {float(r * std::cos(t)), float(r * std::sin(t))});
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 200);
  for (int i = 0; i < 60; ++i) scribble.insert(scribble.end(), {float(u(rng)), float(u(rng))});
  for (int i = 0; i <= 40; ++i) {
    const double t = 2 * kPi * i / 40;
    tiny.insert(tiny.end(), {float(6 * std::cos(t)), float(6 * std::sin(t))});
  }
  // Along one line, back over part of it, then on.
  for (double x : {0.0, 100.0, 60.0, 200.0}) doubled.insert(doubled.end(), {float(x), 0});
  EXPECT_EQ(recognizeInkGeometry(spiral, 1).kind, inkShapeNone);
  EXPECT_EQ(recognizeInkGeometry(scribble, 1).kind, inkShapeNone);
  EXPECT_EQ(recognizeInkGeometry(tiny, 1).kind, inkShapeNone) << "under 20 pixels across";
  EXPECT_EQ(recognizeInkGeometry(tiny, 4).kind, inkShapeCircle) << "zoomed in, it is a circle";
  EXPECT_EQ(recognizeInkGeometry(doubled, 1).kind, inkShapeNone);
  const std::vector<float> straight = {0, 0, 200, 0};
  EXPECT_EQ(recognizeInkGeometry(straight, 1).kind, inkShapeLine);
  EXPECT_EQ(recognizeInkGeometry(straight, 0).kind, inkShapeNone);
  EXPECT_EQ(recognizeInkGeometry(std::vector<float>{0, 0, 21, 0}, 1).kind, inkShapeNone);
  EXPECT_EQ(recognizeInkGeometry(std::vector<float>{0, 0}, 1).kind, inkShapeNone);
  const float nan = std::nanf("");
  EXPECT_EQ(recognizeInkGeometry(std::vector<float>{0, 0, nan, nan, 200, 0}, 1).kind, inkShapeLine);
  EXPECT_EQ(recognizeInkGeometry(straight, std::nan("")).kind, inkShapeNone);
}

// Resampling visits each point once; after it, recognition works on 97 samples whatever the
// stroke's length.
TEST(Straighten, WorkIsBounded) {
  std::vector<float> big;
  for (int i = 0; i < 100000; ++i) {
    const double t = 2 * kPi * i / 99999;
    big.insert(big.end(), {float(300 * std::cos(t)), float(200 * std::sin(t))});
  }
  const inkSampling s = sampleInkGeometry(big);
  EXPECT_EQ(s.samples.size(), 97u);
  inkRecognitionVisits() = 0;
  EXPECT_EQ(recognizeInkGeometry(big, 1).kind, inkShapeEllipse);
  const int64_t bigWork = inkRecognitionVisits() - 100000;
  std::vector<float> small;
  for (const inkVec& p : s.samples) small.insert(small.end(), {float(p.X), float(p.Y)});
  inkRecognitionVisits() = 0;
  EXPECT_EQ(recognizeInkGeometry(small, 1).kind, inkShapeEllipse);
  const int64_t smallWork = inkRecognitionVisits() - 97;
  EXPECT_LE(bigWork, smallWork + 97);
  EXPECT_LT(bigWork, 30 * 97);
}

TEST(Straighten, PointsOfShapes) {
  inkGeometry line{.kind = inkShapeLine, .start = {0, 0}, .end = {10, 0}};
  EXPECT_EQ(line.inkPoints(), (std::vector<float>{0, 0, 10, 0}));
  inkGeometry arrow{.kind = inkShapeArrow, .start = {0, 0}, .end = {100, 0}, .arrowLength = 20,
                    .arrowWidth = 10};
  EXPECT_EQ(arrow.inkPoints(), (std::vector<float>{0, 0, 100, 0, 100, 0, 80, 10, 80, 10, 100, 0,
                                                   100, 0, 80, -10}));
  // Shortened below arrowLength ÷ 0.42 the head shrinks with its ratio kept.
  arrow.end = {20, 0};
  const std::vector<float> a = arrow.inkPoints();
  EXPECT_NEAR(a[6], 20 - 0.42 * 20, 1e-5);
  EXPECT_NEAR(a[7], 0.42 * 20 * 0.5, 1e-5);
  inkGeometry circle{.kind = inkShapeCircle, .center = {5, 5}, .axis = {1, 0}, .half = {2, 2}};
  const std::vector<float> c = circle.inkPoints();
  ASSERT_EQ(c.size(), 130u);
  EXPECT_EQ(c[0], c[128]);
  EXPECT_EQ(c[1], c[129]);
  inkGeometry rect{.kind = inkShapeRectangle, .center = {0, 0}, .axis = {1, 0}, .half = {2, 1}};
  EXPECT_EQ(rect.inkPoints().size(), 16u);
  inkGeometry star{.kind = inkShapeStar, .center = {0, 0}, .axis = {1, 0}, .half = {5, 5}};
  EXPECT_EQ(star.inkPoints().size(), 20u);
  star.starInner = 0.4;
  EXPECT_EQ(star.inkPoints().size(), 40u);
  inkGeometry tri{.kind = inkShapeTriangle, .center = {0, 0}, .axis = {1, 0}, .half = {1, 1},
                  .triangle = {{{-1, 1}, {0, -1}, {1, 1}}}};
  EXPECT_EQ(tri.inkPoints().size(), 12u);
}

TEST(Straighten, Adjusting) {
  const double minimum = 1.5;
  // A circle's pointer moved from its outline onto the centre and past it.
  inkGeometry circle{.kind = inkShapeCircle, .center = {0, 0}, .axis = {1, 0}, .half = {10, 10}};
  EXPECT_EQ(circle.adjusted({10, 0}, {0, 0}, {}, minimum).half.X, minimum);
  EXPECT_EQ(circle.adjusted({10, 0}, {-4, 0}, {}, minimum).half.X, 4) << "past the centre it grows";
  EXPECT_EQ(circle.adjusted({10, 0}, {-14, 0}, {}, minimum).half.X, 14);
  // A line's end dragged onto its start keeps the direction at the minimum length.
  inkGeometry line{.kind = inkShapeLine, .start = {0, 0}, .end = {10, 0}};
  const inkGeometry back = line.adjusted({10, 0}, {0, 0}, {}, minimum);
  EXPECT_EQ(back.end, (inkVec{minimum, 0}));
  // A rectangle's right side dragged 10 to the right.
  inkGeometry rect{.kind = inkShapeRectangle, .center = {0, 0}, .axis = {1, 0}, .half = {20, 10}};
  EXPECT_EQ(rect.resizeHandle({20, 1}), (inkVec{1, 0}));
  EXPECT_EQ(rect.resizeHandle({20, 10}), (inkVec{1, 1}));
  EXPECT_EQ(rect.resizeHandle({-1, -10}), (inkVec{0, -1}));
  const inkGeometry wider = rect.adjusted({20, 1}, {30, 4}, {1, 0}, minimum);
  EXPECT_EQ(wider.half, (inkVec{25, 10}));
  EXPECT_EQ(wider.center, (inkVec{5, 0}));
  // Shrunk past its opposite side, an extent stops at the minimum.
  EXPECT_EQ(rect.adjusted({20, 1}, {-60, 1}, {1, 0}, minimum).half.X, minimum);
}

TEST(Straighten, HoldTimer) {
  using namespace std::chrono_literals;
  inkHold h;
  h.still = {100, 100};
  const vexo::base::Clock::Time t0{1s};
  h.move(t0, 104, 100);
  EXPECT_EQ(h.deadline, vexo::base::Clock::Time{}) << "exactly 4 pixels is still";
  h.move(t0, 104.01, 100);
  EXPECT_EQ(h.deadline, t0 + 500ms);
  h.move(t0 + 100ms, 107, 100);
  EXPECT_EQ(h.deadline, t0 + 500ms) << "within 4 pixels of the new still point";
}

}  // namespace
}  // namespace plenith::ink

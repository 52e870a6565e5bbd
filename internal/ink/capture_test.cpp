// Capture: the pressure model's worked values, the filter's switch by zoom, its bounds, corners
// and fast strokes, and what a finished stroke stores.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "internal/ink/capture.h"
#include "internal/ink/pens.h"

namespace plenith::ink {
namespace {

using namespace std::chrono_literals;

const inkTime t0 = inkTime{} + 1h;

TEST(Capture, PressureFromSpeedReproducesTheWorkedValue) {
  inkCapture c;
  liveInkShape live;
  std::vector<float> pts{0, 0};
  beginInk(c, live, pts, 1, doc::PenKind::Plain, t0);
  ASSERT_EQ(c.pressure.size(), 1u);
  EXPECT_FLOAT_EQ(c.pressure[0], 0.65f);
  appendInkPoint(pts, 10, 0, inkPointStep(c, 1));
  captureInk(c, pts, 1, t0 + std::chrono::nanoseconds(1'000'000'000 / 120));
  // 1200 px/s: target 0.25 + 0.75 / (1 + 1200/260) ≈ 0.384, weight 1 − e^−2.
  const double target = 0.25 + 0.75 / (1 + 1200.0 / 260);
  EXPECT_NEAR(target, 0.384, 1e-3);
  ASSERT_EQ(c.pressure.size(), 2u);
  EXPECT_NEAR(c.pressure[1], 0.65 + (target - 0.65) * (1 - std::exp(-2.0)), 1e-6);
  EXPECT_NEAR(c.pressure[1], 0.42, 0.005);
  EXPECT_DOUBLE_EQ(c.distance, 10);
  // A time that does not advance counts as 1/120 s: the same step gives the same pull.
  const double before = c.force;
  appendInkPoint(pts, 20, 0, 0);
  captureInk(c, pts, 1, t0 + std::chrono::nanoseconds(1'000'000'000 / 120));
  const double target2 = 0.25 + 0.75 / (1 + 1200.0 / 260);
  EXPECT_NEAR(c.force, before + (target2 - before) * (1 - std::exp(-2.0)), 1e-9);
}

TEST(Capture, FilterAndStepFollowTheZoom) {
  struct Case {
    double zoom;
    int radius;  // 0: off
    double step;
  } cases[] = {{1.0, 8, 0.5}, {0.75, 8, 0.5 / 0.75}, {0.5, 5, 1.0}, {2, 0, 0.75}, {0, 0, INFINITY}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.zoom);
    inkCapture c;
    liveInkShape live;
    std::vector<float> pts{1, 1};
    beginInk(c, live, pts, k.zoom, doc::PenKind::Plain, t0);
    EXPECT_EQ(c.filter.scale > 0 ? c.filter.radius : 0, k.radius);
    EXPECT_EQ(live.tailSamples, k.radius);
    EXPECT_DOUBLE_EQ(inkPointStep(c, k.zoom), k.step);
  }
}

TEST(Capture, AppendDropsRepeatsNearSamplesAndNumbersThatAreNotFinite) {
  std::vector<float> pts;
  appendInkPoint(pts, 1, 1, 5);
  EXPECT_EQ(pts.size(), 2u) << "the first sample is always kept";
  appendInkPoint(pts, 1, 1, 0);
  EXPECT_EQ(pts.size(), 2u) << "an exact repeat is dropped at step 0";
  appendInkPoint(pts, 1.0001f, 1, 0);
  EXPECT_EQ(pts.size(), 4u);
  appendInkPoint(pts, 2, 1, 1.5);
  EXPECT_EQ(pts.size(), 4u) << "closer than the step";
  appendInkPoint(pts, NAN, 5, 0);
  appendInkPoint(pts, 5, INFINITY, 0);
  EXPECT_EQ(pts.size(), 4u);
  pts.push_back(7);  // a stray odd value is no sample
  appendInkPoint(pts, 9, 9, 0);
  EXPECT_EQ(pts, (std::vector<float>{1, 1, 1.0001f, 1, 9, 9}));
}

TEST(Capture, FinishedStrokeStoresThePenAndOnlyThePencilsPressure) {
  inkCapture c;
  liveInkShape live;
  std::vector<float> dot{4, 4};
  beginInk(c, live, dot, 2, doc::PenKind::Pencil, t0);
  auto [pen, pressure] = capturedInk(c, dot, doc::PenKind::Plain);
  EXPECT_EQ(pen, doc::PenKind::Pencil);
  ASSERT_TRUE(pressure.has_value());
  EXPECT_EQ(*pressure, (std::vector<float>{0.65f, 0.65f}));
  EXPECT_EQ(finishedInkPoints(dot), (std::vector<float>{4, 4, 4.01f, 4}));

  // Another list than the captured one: the default pen, and uniform pressure for the pencil.
  const std::vector<float> other{0, 0, 9, 9};
  auto [pen2, pressure2] = capturedInk(c, other, doc::PenKind::Pencil);
  EXPECT_EQ(pen2, doc::PenKind::Pencil);
  EXPECT_EQ(*pressure2, (std::vector<float>{0.7f, 0.7f}));
  auto [pen3, pressure3] = capturedInk(c, other, doc::PenKind::Marker);
  EXPECT_EQ(pen3, doc::PenKind::Marker);
  EXPECT_FALSE(pressure3.has_value());

  beginInk(c, live, dot, 2, doc::PenKind::Plain, t0);
  EXPECT_FALSE(capturedInk(c, dot, doc::PenKind::Pencil).second.has_value());
}

TEST(Capture, TheFountainPenIsNoChoice) {
  ASSERT_EQ(inkPens().size(), 4u);
  ASSERT_EQ(inkPenChoices().size(), 3u);
  EXPECT_EQ(inkPenChoices()[0].kind, doc::PenKind::Plain);
  EXPECT_EQ(inkPenChoices()[1].kind, doc::PenKind::Marker);
  EXPECT_EQ(inkPenChoices()[2].kind, doc::PenKind::Pencil);
  EXPECT_EQ(currentInkPen("fountain"), doc::PenKind::Plain);
  EXPECT_EQ(currentInkPen("marker"), doc::PenKind::Marker);
  EXPECT_EQ(currentInkPen("pencil"), doc::PenKind::Pencil);
  EXPECT_EQ(currentInkPen("crayon"), doc::PenKind::Plain);
  EXPECT_EQ(currentInkPen(""), doc::PenKind::Plain);
}

// Draws the samples one move at a time at the scale, 1/60 s apart, as a surface does.
std::vector<float> draw(const std::vector<float>& raw, double scale, inkCapture& c,
                        vexo::base::PointD bounds = {}) {
  liveInkShape live;
  std::vector<float> pts{raw[0], raw[1]};
  beginInk(c, live, pts, scale, doc::PenKind::Plain, t0);
  c.filter.bounds = bounds;
  for (size_t i = 2; i < raw.size(); i += 2) {
    pts.insert(pts.end(), {raw[i], raw[i + 1]});
    captureInk(c, pts, scale, t0 + std::chrono::milliseconds(16 * int(i)));
  }
  return pts;
}

TEST(Capture, FilterStraightensSlowWobbleWithinItsLimit) {
  std::vector<float> raw;
  for (int i = 0; i < 40; ++i) raw.insert(raw.end(), {float(i) * 0.8f, (i % 2) ? 0.4f : -0.4f});
  inkCapture c;
  const auto pts = draw(raw, 1, c);
  double before = 0, after = 0;
  for (size_t k = 2; k + 18 < raw.size(); k += 2) {
    before += std::fabs(raw[k + 1]);
    after += std::fabs(pts[k + 1]);
    EXPECT_LE(std::hypot(pts[k] - raw[k], pts[k + 1] - raw[k + 1]), 0.65 + 1e-5);
  }
  EXPECT_LT(after, before * 0.5);
  EXPECT_EQ(pts[0], raw[0]);
  EXPECT_EQ(pts[1], raw[1]) << "sample 0 never moves";
  EXPECT_EQ(pts[pts.size() - 1], raw[raw.size() - 1]) << "the newest sample is not moved";
}

TEST(Capture, FastStrokesAndSharpCornersKeepTheirSamples) {
  // 20 screen pixels between samples: every chord is longer than 16.
  std::vector<float> fast;
  for (int i = 0; i < 30; ++i) fast.insert(fast.end(), {float(i) * 20, (i % 2) ? 0.3f : 0.0f});
  inkCapture c;
  EXPECT_EQ(draw(fast, 1, c), fast);

  // A V of two straight arms: the tip keeps its raw position.
  std::vector<float> v;
  for (int i = 0; i <= 12; ++i) v.insert(v.end(), {float(i), float(i)});
  for (int i = 1; i <= 12; ++i) v.insert(v.end(), {float(12 + i), float(12 - i)});
  const auto pts = draw(v, 1, c);
  EXPECT_EQ(pts[24], 12);
  EXPECT_EQ(pts[25], 12);
}

TEST(Capture, FilteredSamplesStayInTheBounds) {
  // A slow stroke that leaves the pad across its left edge: every filtered sample (all but the
  // first and the newest) stays inside, wherever the pointer went.
  std::vector<float> raw;
  for (int i = 0; i < 40; ++i) raw.insert(raw.end(), {5 - 0.5f * float(i), (i % 2) ? 50.2f : 50});
  inkCapture c;
  const auto pts = draw(raw, 0.9, c, {260, 140});
  for (size_t k = 2; k + 2 < pts.size(); k += 2) {
    EXPECT_GE(pts[k], 0) << "sample " << k / 2;
    EXPECT_LE(pts[k + 1], 140);
  }
  EXPECT_LT(pts[pts.size() - 2], 0) << "the newest sample is not filtered";
}

}  // namespace
}  // namespace plenith::ink

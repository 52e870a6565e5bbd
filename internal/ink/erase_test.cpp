// The eraser's geometry against brute force, and what one movement does to one stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "internal/ink/card.h"
#include "internal/ink/erase.h"

namespace plenith::ink {
namespace {

using vexo::base::PointD;

// The distance from p to the segment ab by projection: the reference the slab and cap
// arithmetic is checked against.
double reference(PointD p, PointD a, PointD b) {
  const double vx = b.X - a.X, vy = b.Y - a.Y, q = vx * vx + vy * vy;
  double t = q > 0 ? ((p.X - a.X) * vx + (p.Y - a.Y) * vy) / q : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - a.X - t * vx, p.Y - a.Y - t * vy);
}

TEST(Eraser, Size) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> rows = {
      {0, 12}, {-5, 12}, {nan, 12}, {inf, 12}, {-inf, 12}, {2.4, 4},
      {3.5, 4}, {12.5, 13}, {63.6, 64}, {1000, 64}, {20, 20}};
  for (auto [in, want] : rows) EXPECT_EQ(normalizeEraserSize(in), want) << in;
  // At zoom 2 an eraser of 12 pixels reaches 3 canvas units.
  EXPECT_EQ(newEraserSweep(0, 0, 0, 0, 0.5, 12).radius, 3);
  const eraserSweep s = newEraserSweep(1, 1, 1, 1, 1, 12);
  EXPECT_EQ(s.dx, 1);
  EXPECT_EQ(s.dy, 0);
  EXPECT_EQ(s.length, 0);
}

// For random sweeps and segments, the range cut returns holds exactly the points of the
// segment within r of the sweep's segment; and the box test never refuses a box the capsule
// reaches.
TEST(Eraser, CutMatchesBruteForce) {
  std::mt19937_64 rng(104);
  std::uniform_real_distribution<double> pos(-20, 20), rad(0.2, 8);
  int hits = 0;
  for (int trial = 0; trial < 400; ++trial) {
    PointD o{pos(rng), pos(rng)}, e{pos(rng), pos(rng)};
    if (trial % 10 == 0) e = o;  // a click: a disc
    const eraserSweep s = newEraserSweep(o.X, o.Y, e.X, e.Y, 1, 2 * rad(rng));
    const PointD end{s.ox + s.dx * s.length, s.oy + s.dy * s.length};
    PointD a{pos(rng), pos(rng)}, b{pos(rng), pos(rng)};
    if (trial % 7 == 0) b = a;
    const double r = s.radius + rad(rng);
    const inkRange got = s.cut(a, b, r);
    bool any = false;
    for (int i = 0; i <= 1000; ++i) {
      const double t = i / 1000.0;
      const PointD p{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
      const double d = reference(p, o, end);
      if (std::abs(d - r) < 1e-6) continue;
      const bool inside = !got.empty() && t >= got.t0 - 1e-9 && t <= got.t1 + 1e-9;
      ASSERT_EQ(inside, d < r) << "trial " << trial << " t " << t;
      any = any || inside;
      if (d < s.radius) {
        const double x = std::min(a.X, b.X), y = std::min(a.Y, b.Y);
        ASSERT_TRUE(s.overBox(x, y, std::abs(b.X - a.X), std::abs(b.Y - a.Y)));
      }
    }
    hits += any;
  }
  EXPECT_GT(hits, 40);
  EXPECT_LT(hits, 360);
}

// A cut hides exactly the points of its capsule, also once scaled to two radii.
TEST(Eraser, CutHidesItsCapsule) {
  std::mt19937_64 rng(141);
  std::uniform_real_distribution<double> pos(-10, 10), rad(0.5, 4);
  for (int trial = 0; trial < 60; ++trial) {
    const float rx = float(rad(rng)), ry = trial % 2 ? rx : float(rad(rng));
    doc::InkCut c{{float(pos(rng)), float(pos(rng))}, {float(pos(rng)), float(pos(rng))},
                  {rx, ry}};
    if (trial % 5 == 0) c.To = c.From;
    for (double y = -16; y <= 16; y += 0.25) {
      for (double x = -16; x <= 16; x += 0.25) {
        const double d = reference({x / rx, y / ry}, {c.From[0] / rx, c.From[1] / ry},
                                   {c.To[0] / rx, c.To[1] / ry});
        if (std::abs(d - 1) < 1e-6) continue;
        ASSERT_EQ(inkCutContains({x, y}, 0, c), d < 1) << trial << " at " << x << ", " << y;
      }
    }
  }
  EXPECT_FALSE(inkCutContains({0, 0}, 0, {{0, 0}, {0, 0}, {0, 1}}));
  EXPECT_FALSE(inkCutContains({0, 0}, 0, {{0, 0}, {0, 0}, {std::nanf(""), 1}}));
}

// A straight stroke along y = 0 from x = 0 to 100, sampled every unit.
struct stroke {
  std::vector<float> points;
  std::vector<inkPoint> line;
  stroke(float from = 0, float to = 100) {
    for (float x = from; x <= to; x += 1) points.insert(points.end(), {x, 0});
    line = {{from, 0}, {to, 0}};
  }
};

TEST(Eraser, EditInk) {
  const stroke s;
  const doc::PenKind plain = doc::PenKind::Plain;
  auto sweep = [](double x0, double y0, double x1, double y1) {
    return newEraserSweep(x0, y0, x1, y1, 1, 8);  // radius 4
  };
  // Object mode: any touch removes the stroke.
  inkEdit e = sweep(50, -5, 50, 5).editInk(s.line, s.points, {}, 2, plain, false);
  EXPECT_TRUE(e.changed);
  EXPECT_FALSE(e.cuts);
  // A miss leaves it: 4 + half the width 1 is the reach.
  EXPECT_FALSE(sweep(50, 5.1, 60, 5.1).editInk(s.line, s.points, {}, 2, plain, false).changed);
  EXPECT_TRUE(sweep(50, 4.9, 60, 4.9).editInk(s.line, s.points, {}, 2, plain, false).changed);
  // The fountain pen reaches 0.7 × width, the pencil 0.85 × width.
  EXPECT_TRUE(sweep(50, 5.3, 60, 5.3).editInk(s.line, s.points, {}, 2, doc::PenKind::Fountain,
                                              false).changed);
  EXPECT_TRUE(sweep(50, 5.6, 60, 5.6).editInk(s.line, s.points, {}, 2, doc::PenKind::Pencil,
                                              false).changed);
  // Never erased: no width, no line.
  EXPECT_FALSE(sweep(50, 0, 50, 0).editInk(s.line, s.points, {}, 0, plain, true).changed);
  EXPECT_FALSE(sweep(50, 0, 50, 0).editInk({}, s.points, {}, 2, plain, true).changed);

  // Pixel mode: a click adds one cut whose ends are equal.
  e = sweep(50, 1, 50, 1).editInk(s.line, s.points, {}, 2, plain, true);
  ASSERT_TRUE(e.changed && e.cuts);
  ASSERT_EQ(e.cuts->size(), 1u);
  EXPECT_EQ((*e.cuts)[0].From, (std::array<float, 2>{50, 1}));
  EXPECT_EQ((*e.cuts)[0].To, (*e.cuts)[0].From);
  EXPECT_EQ((*e.cuts)[0].Radius, (std::array<float, 2>{4, 4}));
  const doc::List<doc::InkCut> one = *e.cuts;

  // The same sweep again changes nothing; so does one inside the cut.
  EXPECT_FALSE(sweep(50, 1, 50, 1).editInk(s.line, s.points, one, 2, plain, true).changed);
  const doc::List<doc::InkCut> long1({{{20, 0}, {60, 0}, {4, 4}}});
  EXPECT_FALSE(sweep(30, 0, 40, 0).editInk(s.line, s.points, long1, 2, plain, true).changed);

  // Going on in the same direction grows the last cut.
  e = sweep(60, 0, 70, 0).editInk(s.line, s.points, long1, 2, plain, true);
  ASSERT_TRUE(e.cuts);
  ASSERT_EQ(e.cuts->size(), 1u);
  EXPECT_EQ((*e.cuts)[0].From, (std::array<float, 2>{20, 0}));
  EXPECT_EQ((*e.cuts)[0].To, (std::array<float, 2>{70, 0}));
  EXPECT_EQ(long1[0].To, (std::array<float, 2>{60, 0})) << "the stored list is not changed";
  // At an angle, a second cut.
  e = sweep(60, 0, 70, 3).editInk(s.line, s.points, long1, 2, plain, true);
  ASSERT_TRUE(e.cuts);
  EXPECT_EQ(e.cuts->size(), 2u);

  // A short stroke wholly inside the eraser goes in pixel mode too.
  const stroke tiny(10, 11);
  e = sweep(10.5, 0, 10.5, 0).editInk(tiny.line, tiny.points, {}, 2, plain, true);
  EXPECT_TRUE(e.changed);
  EXPECT_FALSE(e.cuts);
  // A straight run whose grown cut covers the whole stroke removes it.
  const stroke shortRun(0, 10);
  const doc::List<doc::InkCut> start({{{-1, 0}, {5, 0}, {4, 4}}});
  e = sweep(5, 0, 11, 0).editInk(shortRun.line, shortRun.points, start, 0.5, plain, true);
  EXPECT_TRUE(e.changed);
  EXPECT_FALSE(e.cuts);
}

// A cut made by a pixel-mode movement hides exactly the capsule the eraser swept.
TEST(Eraser, MadeCutIsTheSweptCapsule) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> pos(-30, 30);
  stroke s(-60, 60);
  for (int trial = 0; trial < 30; ++trial) {
    const eraserSweep w = newEraserSweep(pos(rng), -3, pos(rng), 3, 0.5, 20);
    const inkEdit e = w.editInk(s.line, s.points, {}, 1, doc::PenKind::Plain, true);
    ASSERT_TRUE(e.cuts);
    const doc::InkCut& c = (*e.cuts)[0];
    const PointD o{w.ox, w.oy}, end{w.ox + w.dx * w.length, w.oy + w.dy * w.length};
    for (double y = -12; y <= 12; y += 0.3) {
      for (double x = -45; x <= 45; x += 0.3) {
        const double d = reference({x, y}, o, end);
        if (std::abs(d - w.radius) < 1e-4) continue;
        ASSERT_EQ(inkCutContains({x, y}, 0, c), d < w.radius);
      }
    }
  }
}

}  // namespace
}  // namespace plenith::ink

#include "vexo/internal/svg/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "vexo/internal/vec/sweep.h"

namespace vexo::svg::detail {
namespace {

polys line(std::vector<point> pts, bool closed) {
  polys p;
  p.start();
  for (auto q : pts) p.add(q);
  p.end(closed);
  return p;
}

polys strokeOf(const polys& src, uint8_t cap, uint8_t join, double miter = 4) {
  polys out;
  stroker s;
  s.hw = 1;
  s.cap = cap;
  s.join = join;
  s.miter = miter;
  s.tol = 0.01;
  s.out = &out;
  s.stroke(src);
  return out;
}

double shoelace(const polys& p, size_t i) {
  auto [b, e] = p.poly(i);
  double sum = 0;
  const point* last = e - 1;
  for (const point* q = b; q != e; last = q, q++) sum += last->x * q->y - last->y * q->x;
  return sum;
}

TEST(Stroker, Caps) {
  polys seg = line({{0, 0}, {10, 0}}, false);
  EXPECT_EQ(strokeOf(seg, 0, 0).len(), 1u);
  polys sq = strokeOf(seg, 2, 0);
  ASSERT_EQ(sq.len(), 3u);
  double minX = 1e9, maxX = -1e9;
  for (auto p : sq.pts) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_DOUBLE_EQ(minX, -1);
  EXPECT_DOUBLE_EQ(maxX, 11);
  EXPECT_EQ(strokeOf(seg, 1, 0).len(), 3u);
}

TEST(Stroker, JoinsOfASquare) {
  polys square = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  polys miter = strokeOf(square, 0, 0, 4);
  ASSERT_EQ(miter.len(), 8u);
  for (size_t i = 4; i < 8; i++) EXPECT_EQ(miter.poly(i).second - miter.poly(i).first, 4);  // quadrilaterals
  polys bevel = strokeOf(square, 0, 0, 1.4);
  ASSERT_EQ(bevel.len(), 8u);
  for (size_t i = 4; i < 8; i++) EXPECT_EQ(bevel.poly(i).second - bevel.poly(i).first, 3);  // triangles
}

TEST(Stroker, StraightFoldedAndDegenerate) {
  EXPECT_EQ(strokeOf(line({{0, 0}, {5, 0}, {10, 0}}, false), 0, 0).len(), 2u);  // no join piece
  polys fold = strokeOf(line({{0, 0}, {10, 0}, {0, 0}}, false), 0, 0);
  ASSERT_EQ(fold.len(), 3u);
  EXPECT_EQ(fold.poly(2).second - fold.poly(2).first, 3);  // a bevel
  polys same = line({{3, 3}, {3, 3}}, true);
  polys disc = strokeOf(same, 1, 0);
  ASSERT_EQ(disc.len(), 1u);
  EXPECT_GE(disc.poly(0).second - disc.poly(0).first, 8);
  polys sq = strokeOf(same, 2, 0);
  ASSERT_EQ(sq.len(), 1u);
  EXPECT_EQ(sq.pts.front(), (point{2, 2}));
  EXPECT_EQ(strokeOf(same, 0, 0).len(), 0u);
  // A slight round turn stays a bevel.
  polys slight = strokeOf(line({{0, 0}, {10, 0}, {20, 0.01}}, false), 0, 1);
  ASSERT_EQ(slight.len(), 3u);
  EXPECT_EQ(slight.poly(2).second - slight.poly(2).first, 3);
}

TEST(Stroker, EveryPieceIsPositive) {
  for (bool reversed : {false, true}) {
    std::vector<point> pts = {{0, 0}, {10, 0}, {12, 8}, {3, 5}, {-4, 9}};
    if (reversed) std::reverse(pts.begin(), pts.end());
    for (uint8_t join : {0, 1, 2}) {
      polys out = strokeOf(line(pts, true), 1, join);
      for (size_t i = 0; i < out.len(); i++) EXPECT_GE(shoelace(out, i), 0) << i;
    }
  }
}

// The area of the part of piece i on the far side of the line through p across direction u.
double areaBeyond(const polys& ps, size_t i, point p, point u) {
  auto [b, e] = ps.poly(i);
  std::vector<point> in(b, e), out;
  auto side = [&](point q) { return (q.x - p.x) * u.x + (q.y - p.y) * u.y; };
  for (size_t k = 0; k < in.size(); k++) {
    point a = in[k], c = in[(k + 1) % in.size()];
    double sa = side(a), sc = side(c);
    if (sa >= 0) out.push_back(a);
    if ((sa < 0) != (sc < 0)) {
      double t = sa / (sa - sc);
      out.push_back({a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t});
    }
  }
  double sum = 0;
  for (size_t k = 0; k < out.size(); k++) {
    point a = out[k], c = out[(k + 1) % out.size()];
    sum += a.x * c.y - a.y * c.x;
  }
  return std::fabs(sum) / 2;
}

TEST(Stroker, RoundJoinOfAReversalIsOnTheFarSide) {
  // Out and straight back: the round join must be the half disc beyond the turning point,
  // whichever way the path runs; a piece on the near side leaves the end cut flat.
  const double s = std::sqrt(0.5);
  point dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {s, s}, {-s, s}, {s, -s}, {-s, -s}};
  for (point u : dirs) {
    point a{5, 5}, p{5 + 10 * u.x, 5 + 10 * u.y};
    polys out = strokeOf(line({a, p, a}, false), 0, 1);
    ASSERT_EQ(out.len(), 3u) << u.x << "," << u.y;
    double beyond = 0;
    for (size_t i = 0; i < out.len(); i++) beyond += areaBeyond(out, i, p, u);
    EXPECT_NEAR(beyond, std::numbers::pi / 2, 3e-3) << u.x << "," << u.y;
  }
}

// The coverage of a stroke's pieces, united by the sweep, on a 64 x 64 mask.
std::vector<uint8_t> coverageOf(const polys& pieces) {
  vec::Sweep sw;
  sw.Reset(64, 64);
  for (size_t i = 0; i < pieces.len(); i++) {
    auto [b, e] = pieces.poly(i);
    sw.MoveTo(b->x, b->y);
    for (const point* p = b + 1; p != e; p++) sw.LineTo(p->x, p->y);
    sw.ClosePath();
  }
  std::vector<uint8_t> mask(64 * 64);
  sw.Mask(mask, 64, false);
  return mask;
}

TEST(Stroker, RunsCoverWhatThePiecesCover) {
  // A finely sampled spiral turning both ways, a zigzag with sharp turns among gentle ones,
  // handwriting at a distance (loops of segments under a pixel on quarter pixels, so the
  // turns jitter), out and straight back and a hairpin of short segments, and a closed
  // polygon. Every turn stays inside the outline: a sharp one, or one whose inner offsets do
  // not meet within its segments, goes through the joint on its inner side.
  std::vector<point> spiral, wave, ink, small;
  for (int i = 0; i < 300; i++) {
    double t = i * 0.05, r = 6 + 2.5 * t;
    spiral.push_back({32 + r * std::cos(t), 32 + r * std::sin(t)});
    wave.push_back({4 + 0.18 * i, 32 + 10 * std::sin(i * 0.09) + (i % 60 == 30 ? 8 : 0)});
  }
  // A ring whose inner side is wider than its hole.
  for (int i = 0; i < 12; i++) small.push_back({20 + 1.2 * std::cos(i * 0.5236), 20 + 1.2 * std::sin(i * 0.5236)});
  for (int i = 0; i < 200; i++) {
    double t = i / 200.0 * 6.2831853;
    ink.push_back({std::round(4 * (30 + 9 * std::sin(3.4 * t + 1) + 0.05 * i)) / 4,
                   std::round(4 * (32 + 11 * std::cos(1.3 * t))) / 4});
  }
  struct Case {
    const char* name;
    polys line;
  } cases[] = {
      {"spiral", line(spiral, false)},
      {"wave", line(wave, false)},
      {"ink", line(ink, false)},
      {"reversals", line({{10, 10}, {50, 12}, {20, 11}, {40, 30}, {40, 10}, {40, 50}}, false)},
      {"hairpin", line({{10, 40}, {30, 40}, {30.4, 40.3}, {30.2, 40.7}, {29.8, 41}, {10, 41}}, false)},
      {"polygon", line({{8, 8}, {30, 6}, {56, 9}, {58, 40}, {40, 56}, {10, 50}}, true)},
      {"small ring", line(small, true)},
  };
  for (const Case& c : cases) {
    for (uint8_t join : {0, 1, 2}) {
      for (double hw : {0.75, 2.5}) {
        SCOPED_TRACE(testing::Message() << c.name << " join " << int(join) << " half width " << hw);
        polys pieces, merged;
        stroker s;
        s.hw = hw, s.cap = 1, s.join = join, s.tol = 0.02;
        s.out = &pieces;
        s.stroke(c.line);
        s.runs = true;
        s.out = &merged;
        s.stroke(c.line);
        EXPECT_LT(merged.len(), pieces.len());
        if (c.line.closed[0]) {
          // Two loops, the right side's turned back, which together turn as every piece does.
          ASSERT_EQ(merged.len(), 2u);
          EXPECT_GT(shoelace(merged, 0) + shoelace(merged, 1), 0);
        } else {
          for (size_t i = 0; i < merged.len(); i++) EXPECT_GE(shoelace(merged, i), 0) << i;
        }
        std::vector<uint8_t> a = coverageOf(pieces), b = coverageOf(merged);
        int worst = 0;
        for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        // The same area: only the sampling differs, as overlapping pieces are swept on 16
        // lines per pixel row where a run's outline mostly is not (3 at most here).
        EXPECT_LE(worst, 4);
      }
    }
  }
}

TEST(Stroker, RunsStopAtThePointLimit) {
  // Sharp turns of a wide stroke want about 250 points of arc each; a long thin line a few
  // points per joint. Either way the run ends near the limit, leaving the rest of the line out.
  struct Case {
    const char* name;
    int n;
    double amplitude, hw;
  } cases[] = {{"round turns", 20000, 50, 1000}, {"long thin line", 1000000, 3, 0.01}};
  for (const Case& c : cases) {
    polys src;
    src.start();
    for (int i = 0; i < c.n; i++) src.add({double(i), i % 2 ? 0.0 : c.amplitude});
    src.end(false);
    polys out;
    stroker s;
    s.hw = c.hw, s.cap = 1, s.join = 1, s.tol = 0.02, s.runs = true, s.out = &out;
    s.stroke(src);
    EXPECT_GE(int64_t(out.pts.size()), kMaxStrokePoints / 2) << c.name;
    EXPECT_LE(int64_t(out.pts.size()), kMaxStrokePoints + 1000) << c.name;
    for (size_t i = 0; i < out.len(); i++) EXPECT_GE(shoelace(out, i), 0) << c.name << " " << i;
  }
}

TEST(Dash, Offsets) {
  polys l = line({{0, 0}, {40, 0}}, false);
  struct Case {
    double offset;
    std::vector<std::pair<double, double>> dashes;
  } cases[] = {
      {0, {{0, 10}, {15, 25}, {30, 40}}},
      {7, {{0, 3}, {8, 18}, {23, 33}, {38, 40}}},
      {12, {{3, 13}, {18, 28}, {33, 40}}},
      {-3, {{3, 13}, {18, 28}, {33, 40}}},
  };
  for (auto& c : cases) {
    polys out;
    dash(l, {10, 5}, out, kMaxDashes, c.offset);
    ASSERT_EQ(out.len(), c.dashes.size()) << c.offset;
    for (size_t i = 0; i < out.len(); i++) {
      auto [b, e] = out.poly(i);
      EXPECT_NEAR(b->x, c.dashes[i].first, 1e-9) << c.offset;
      EXPECT_NEAR((e - 1)->x, c.dashes[i].second, 1e-9) << c.offset;
      EXPECT_FALSE(out.closed[i]);
    }
  }
  // The limit stops dashing at once.
  polys out;
  dash(line({{0, 0}, {1e9, 0}}, false), {1, 1}, out, 100, 0);
  EXPECT_EQ(out.len(), 100u);
}

}  // namespace
}  // namespace vexo::svg::detail

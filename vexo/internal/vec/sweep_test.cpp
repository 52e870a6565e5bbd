#include "vexo/internal/vec/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace vexo::vec {
namespace {

struct Pt {
  double x, y;
};
using Contour = std::vector<Pt>;

Contour rect(double x0, double y0, double x1, double y1, bool clockwise = true) {
  if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

Contour circle(double cx, double cy, double r, int n, bool clockwise = true) {
  Contour p;
  for (int i = 0; i < n; i++) {
    double a = 2 * std::numbers::pi * i / n * (clockwise ? 1 : -1);
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

double area(const Contour& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); i++) {
    const Pt &a = p[i], &b = p[(i + 1) % p.size()];
    s += a.x * b.y - a.y * b.x;
  }
  return s / 2;
}

std::vector<uint8_t> mask(int64_t w, int64_t h, const std::vector<Contour>& polys, bool evenOdd = false) {
  Sweep s;
  s.Reset(w, h);
  for (auto& p : polys) {
    s.MoveTo(p[0].x, p[0].y);
    for (size_t i = 1; i < p.size(); i++) s.LineTo(p[i].x, p[i].y);
    s.ClosePath();
  }
  std::vector<uint8_t> m(size_t(w * h), 0xAA);
  s.Mask(m, w, evenOdd);
  return m;
}

double ink(const std::vector<uint8_t>& m) {
  double s = 0;
  for (uint8_t v : m) s += v / 255.0;
  return s;
}

TEST(Sweep, ExactPixels) {
  struct Case {
    const char* name;
    std::vector<Contour> polys;
    bool evenOdd;
    std::vector<uint8_t> want;  // 4 x 4
  } cases[] = {
      {"square", {rect(1, 1, 3, 3)}, false, {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}},
      {"square counter-clockwise", {rect(1, 1, 3, 3, false)}, false, {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}},
      {"half columns", {rect(1.5, 0, 2.5, 4)}, false, {0, 128, 128, 0, 0, 128, 128, 0, 0, 128, 128, 0, 0, 128, 128, 0}},
      // Drawn twice, an edge pixel is still half covered: overlaps count once.
      {"twice", {rect(0.5, 0, 2.5, 4), rect(0.5, 0, 2.5, 4)}, false,
       {128, 255, 128, 0, 128, 255, 128, 0, 128, 255, 128, 0, 128, 255, 128, 0}},
      // Opposite directions meeting inside a pixel fill it instead of cancelling.
      {"abutting opposite", {rect(0.5, 0, 2.5, 4), rect(2.5, 0, 3.5, 4, false)}, false,
       {128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255, 128}},
      {"overlap even-odd", {rect(0, 0, 2, 4), rect(1, 0, 3, 4)}, true,
       {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0}},
      {"overlap opposite non-zero", {rect(0, 0, 2, 4), rect(1, 0, 3, 4, false)}, false,
       {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0}},
      // Left of the area still counts, right of it is cut.
      {"beyond the sides", {rect(-5, 1, 1, 2), rect(3, 2, 9, 3)}, false,
       {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}},
      // Three copies of a small square inside one pixel: 0.16 of it, not three times that.
      {"dots", {rect(1.3, 1.3, 1.7, 1.7), rect(1.3, 1.3, 1.7, 1.7), rect(1.3, 1.3, 1.7, 1.7)}, false,
       {0, 0, 0, 0, 0, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (auto& c : cases) EXPECT_EQ(mask(4, 4, c.polys, c.evenOdd), c.want) << c.name;
}

TEST(Sweep, RowsSampledWholeAreExactAlongX) {
  // Dots inside the shapes end many edges in row 1, so it is sampled on its 16 lines, 12 of
  // which lie inside; row 2 is cut into bands and comes out exact. Each dot is drawn twice
  // and the rectangle over x 10..20 once more, a hole only under the even-odd rule.
  std::vector<Contour> polys = {rect(-7, 1.25, 1.5, 2.75), rect(2.3, 1.25, 45, 2.75), rect(10, 1.25, 20, 2.75)};
  for (int i = 0; i < 40; i++) polys.push_back(rect(5 + i / 2, 1.4, 5.1 + i / 2, 1.5));
  const int64_t w = 40;
  for (bool evenOdd : {false, true}) {
    std::vector<uint8_t> m = mask(w, 4, polys, evenOdd);
    std::vector<uint8_t> row(size_t(w), 191);
    row[1] = 96;   // half of it
    row[2] = 134;  // 0.7 of it
    if (evenOdd) std::fill(row.begin() + 10, row.begin() + 20, 0);
    for (int64_t y : {1, 2}) {
      EXPECT_EQ(std::vector<uint8_t>(m.begin() + y * w, m.begin() + (y + 1) * w), row) << y << " " << evenOdd;
    }
  }
}

TEST(Sweep, AreasOfCurvedShapes) {
  Contour disc = circle(16.3, 15.7, 9.6, 256), outer = circle(16, 16, 12, 256), inner = circle(16, 16, 10, 256, false);
  Contour thin = circle(5.5, 5.5, 0.7, 64);
  struct Case {
    const char* name;
    std::vector<Contour> polys;
    double want;
  } cases[] = {
      {"disc", {disc}, area(disc)},
      {"disc twice", {disc, disc}, area(disc)},
      {"ring", {outer, inner}, area(outer) + area(inner)},
      {"ring twice", {outer, inner, outer, inner}, area(outer) + area(inner)},
      {"thin dot", {thin}, area(thin)},
      {"thin dot three times", {thin, thin, thin}, area(thin)},
  };
  for (auto& c : cases) EXPECT_NEAR(ink(mask(32, 32, c.polys)), c.want, 0.001 * c.want + 0.01) << c.name;
}

TEST(Sweep, InteriorsComeOutAsBandsOfRuns) {
  Sweep s;
  s.Reset(300, 300);
  s.MoveTo(10, 20);
  s.LineTo(290, 20);
  s.LineTo(290, 280);
  s.LineTo(10, 280);
  int calls = 0;
  s.Runs(false, [&](int64_t y0, int64_t y1, std::span<const Sweep::Run> runs) {
    calls++;
    EXPECT_EQ(y0, 20);
    EXPECT_EQ(y1, 280);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].x0, 10);
    EXPECT_EQ(runs[0].x1, 290);
    EXPECT_EQ(runs[0].cov, 255);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_LT(s.Work(), 10);
}

TEST(Sweep, EdgesWithNonFiniteOrFarEndsAreDropped) {
  const double inf = INFINITY, nan = NAN;
  std::vector<uint8_t> want = mask(6, 6, {rect(1, 1, 4, 4)});
  for (Pt bad : {Pt{nan, 2}, Pt{2, nan}, Pt{inf, 3}, Pt{-inf, 3}, Pt{3, inf}, Pt{3, -inf}, Pt{1e300, 3}, Pt{0.5, 1e-320}}) {
    // Every edge of the second contour touches the bad point.
    EXPECT_EQ(mask(6, 6, {rect(1, 1, 4, 4), {{2.5, 0}, bad}}), want) << bad.x << "," << bad.y;
  }
}

// Adds weight times the inside of the line at height ly, exact along x, to the pixels of a row.
void addLine(std::span<const Contour> polys, double ly, bool evenOdd, double weight, int64_t w, double* row) {
  std::vector<std::pair<double, int>> xs;
  for (const Contour& p : polys) {
    for (size_t i = 0; i < p.size(); i++) {
      Pt a = p[i], b = p[(i + 1) % p.size()];
      if ((a.y <= ly) == (b.y <= ly)) continue;
      xs.push_back({a.x + (ly - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
    }
  }
  std::sort(xs.begin(), xs.end());
  int wnd = 0;
  for (size_t j = 0; j + 1 < xs.size(); j++) {
    wnd += xs[j].second;
    if (evenOdd ? (wnd & 1) == 0 : wnd == 0) continue;
    for (int64_t x = std::max<int64_t>(0, int64_t(std::floor(xs[j].first))); x < w && double(x) < xs[j + 1].first; x++) {
      const double in = std::min(xs[j + 1].first, double(x + 1)) - std::max(xs[j].first, double(x));
      if (in > 0) row[x] += in * weight;
    }
  }
}

// The filled region's area in each pixel, from 1,024 lines a row.
std::vector<double> sampled(int64_t w, int64_t h, const std::vector<Contour>& polys, bool evenOdd) {
  constexpr int kLines = 1024;
  std::vector<double> cov(size_t(w * h), 0);
  for (int64_t y = 0; y < h; y++)
    for (int k = 0; k < kLines; k++)
      addLine(polys, double(y) + (k + 0.5) / kLines, evenOdd, 1.0 / kLines, w, &cov[size_t(y * w)]);
  return cov;
}

TEST(Sweep, SmallAreasHoldTheAreaOfTheFilledRegion) {
  // Contours that cross themselves and each other, with points on the pixel grid (edges that
  // meet at a row's top, level edges, edges that go on in the same direction) and between.
  uint32_t state = 7;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  const int64_t w = 20, h = 16;
  for (int round = 0; round < 40; round++) {
    std::vector<Contour> polys(1 + round % 3);
    for (Contour& p : polys) {
      const int n = 3 + int(next() * 8);
      for (int i = 0; i < n; i++) {
        Pt q{next() * (w + 4) - 2, next() * (h + 2) - 1};
        if (i % 3 == 1) q = {std::round(q.x * 2) / 2, std::round(q.y * 2) / 2};
        if (i > 0 && next() < 0.2) q.y = p.back().y;
        p.push_back(q);
      }
    }
    for (bool evenOdd : {false, true}) {
      const std::vector<uint8_t> got = mask(w, h, polys, evenOdd);
      const std::vector<double> want = sampled(w, h, polys, evenOdd);
      for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], want[i] * 255, 1.5) << "round " << round << " pixel " << i % w << "," << i / w << " " << evenOdd;
    }
  }
}

// A polygon of long random edges that cross one another all over: every row is sampled whole,
// and each sample line's crossings come far out of the order the band starts from.
Contour tangle(int n, double w, double h) {
  Contour p;
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  for (int i = 0; i < n; i++) p.push_back({next() * w, next() * h});
  return p;
}

// Few edges a line sort by comparison, many by radix: in two digits on a narrow area and in
// three on a wide one. Rows whose edges outnumber their pixels many times over take fewer
// lines, and cost their edges about once.
TEST(Sweep, TangledEdgesCoverWhatTheirSampleLinesHold) {
  struct Case {
    int n;
    int64_t w, h;
    int lines;  // of the densest row
  };
  for (auto [n, w, h, lines] : {Case{300, 8, 8, 16}, Case{3000, 8, 8, 2}, Case{30000, 8, 8, 1}, Case{3000, 640, 2, 16}}) {
    Contour p = tangle(n, double(w), double(h));
    for (bool evenOdd : {false, true}) {
      std::vector<uint8_t> got = mask(w, h, {p}, evenOdd);
      int fewest = Sweep::kSubRows;
      int64_t met = 0;
      for (int64_t y = 0; y < h; y++) {
        int64_t meeting = 0;
        for (size_t i = 0; i < p.size(); i++) {
          Pt a = p[i], b = p[(i + 1) % p.size()];
          meeting += a.y != b.y && std::min(a.y, b.y) < double(y + 1) && std::max(a.y, b.y) > double(y);
        }
        met += meeting;
        const int m = Sweep::SampleLines(size_t(meeting), w);
        fewest = std::min(fewest, m);
        // The inside of each sample line, summed per pixel.
        std::vector<double> cov(size_t(w), 0);
        for (int k = 0; k < m; k++)
          addLine(std::span(&p, 1), double(y) + (k + 0.5) / m, evenOdd, 1.0 / m, w, cov.data());
        // Each hit is placed to 1/8192 of a pixel; thousands of them in a pixel add up.
        const double near = double(meeting) / double(w) > 1000 ? 3 : 1.5;
        for (int64_t x = 0; x < w; x++) {
          EXPECT_NEAR(got[size_t(y * w + x)], cov[size_t(x)] * 255, near)
              << x << "," << y << " " << evenOdd << " " << n;
        }
      }
      EXPECT_EQ(fewest, lines) << n;
      if (lines == 1) {
        Sweep s;
        s.Reset(w, h);
        s.MoveTo(p[0].x, p[0].y);
        for (const Pt& q : p) s.LineTo(q.x, q.y);
        s.Runs(evenOdd, [](int64_t, int64_t, std::span<const Sweep::Run>) {});
        // An edge, its hit and two digits of radix for every row it meets, not one per line.
        EXPECT_LT(s.Work(), 5 * met) << n;
      }
    }
  }
}

TEST(Sweep, ALimitStopsTheRowsPartWay) {
  Sweep s;
  auto draw = [&] {
    s.Reset(64, 64);
    Contour p = tangle(2000, 64, 64);
    s.MoveTo(p[0].x, p[0].y);
    for (const Pt& q : p) s.LineTo(q.x, q.y);
    int64_t rows = 0;
    s.Runs(false, [&](int64_t y0, int64_t y1, std::span<const Sweep::Run>) { rows += y1 - y0; });
    return rows;
  };
  int64_t all = draw();
  EXPECT_FALSE(s.Stopped());
  s.Limit(s.Work() / 4);
  int64_t part = draw();
  EXPECT_TRUE(s.Stopped());
  EXPECT_GT(part, 0);
  EXPECT_LT(part, all / 2);
}

}  // namespace
}  // namespace vexo::vec

/*
 * Checks the rasterizer on shapes whose coverage can be worked out by hand, on curves against
 * polylines, and on non-finite or huge coordinates. The helpers draw a square or read back a whole
 * mask under either rule, and reading a mask also closes any open subpath. Tests that must see the
 * accumulation itself read the cells, because the conversion to bytes clamps and rounds.
 */
#include "vexo/internal/vec/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::vec {
namespace {

// Rows are packed without gaps, so w is also the stride.
struct Mask {
  int64_t w, h;
  std::vector<uint8_t> px;
  uint8_t at(int64_t x, int64_t y) const { return px[size_t(y * w + x)]; }
};

Mask nonZero(Rasterizer& r) {
  // The 0xAA fill makes a pixel that was never written show up as neither 0 nor 255.
  Mask m{r.W(), r.H(), std::vector<uint8_t>(size_t(r.W() * r.H()), 0xAA)};
  r.Mask(m.px, m.w);
  return m;
}

Mask evenOdd(Rasterizer& r) {
  Mask m{r.W(), r.H(), std::vector<uint8_t>(size_t(r.W() * r.H()), 0xAA)};
  r.MaskEvenOdd(m.px, m.w);
  return m;
}

// The two directions give sums of opposite sign, so a test can make overlapping squares add up or
// cancel.
void square(Rasterizer& r, float x0, float y0, float x1, float y1, bool clockwise) {
  r.MoveTo(x0, y0);
  if (clockwise) {
    r.LineTo(x1, y0);
    r.LineTo(x1, y1);
    r.LineTo(x0, y1);
  } else {
    r.LineTo(x0, y1);
    r.LineTo(x1, y1);
    r.LineTo(x1, y0);
  }
  r.ClosePath();
}

// Reads cells instead of a mask, since writing a mask would first draw the closing line and add
// area of its own. The comparison is exact: a skipped line must leave no trace.
bool allCellsZero(const Rasterizer& r) {
  for (int64_t y = 0; y < r.H(); y++)
    for (int64_t x = 0; x < r.W(); x++)
      if (r.Cell(x, y) != 0) return false;
  return true;
}

TEST(Rasterizer, LinesOutsideTheRowsAddNothing) {
  // The cases are a level line, two that touch y = 0 from above, and two that touch the bottom
  // edge y = 4 from below. Touching a border must count as outside.
  struct Case {
    float ax, ay, bx, by;
  } cases[] = {{0, 2, 4, 2}, {0, -3, 4, 0}, {1, 0, 3, -5}, {0, 4, 3, 9}, {1, 7, 2, 4}};
  for (auto c : cases) {
    Rasterizer r;
    r.Reset(4, 4);
    r.MoveTo(c.ax, c.ay);
    r.LineTo(c.bx, c.by);
    EXPECT_TRUE(allCellsZero(r)) << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by;
  }
}

TEST(Rasterizer, SquaresInEitherDirection) {
  for (bool cw : {true, false}) {
    Rasterizer r;
    r.Reset(4, 4);
    square(r, 1, 1, 3, 3, cw);
    Mask m = nonZero(r);
    for (int64_t y = 0; y < 4; y++)
      for (int64_t x = 0; x < 4; x++)
        EXPECT_EQ(m.at(x, y), (x >= 1 && x < 3 && y >= 1 && y < 3) ? 255 : 0) << x << "," << y;
  }
  // Half-covered columns round 127.5 up.
  Rasterizer r;
  r.Reset(4, 4);
  square(r, 1.5f, 0, 2.5f, 4, true);
  Mask m = nonZero(r);
  for (int64_t y = 0; y < 4; y++) {
    EXPECT_EQ(m.at(0, y), 0);
    EXPECT_EQ(m.at(1, y), 128);
    EXPECT_EQ(m.at(2, y), 128);
    EXPECT_EQ(m.at(3, y), 0);
  }
}

TEST(Rasterizer, ShapesBeyondTheEdges) {
  Rasterizer r;
  // The edge at -100.25 lands in column 0 and the one at x = 1 cancels it in column 1. The edge at
  // 1000.5 is dropped, which leaves rows 0 and 1 with a sum that is not zero; row 2 shows that
  // nothing carries over.
  r.Reset(6, 3);
  square(r, -100.25f, 0, 1, 3, true);  // far left: the first column is fully covered
  square(r, 4, 0, 1000.5f, 2, true);   // beyond the right edge: cut there
  Mask m = nonZero(r);
  for (int64_t y = 0; y < 3; y++) {
    EXPECT_EQ(m.at(0, y), 255);
    for (int64_t x = 1; x < 4; x++) EXPECT_EQ(m.at(x, y), 0);
    EXPECT_EQ(m.at(4, y), y < 2 ? 255 : 0);
    EXPECT_EQ(m.at(5, y), y < 2 ? 255 : 0);
  }
}

TEST(Rasterizer, OverlapUnderBothRules) {
  for (bool sameDirection : {true, false}) {
    Rasterizer r;
    r.Reset(5, 3);
    square(r, 0, 0, 3, 3, true);
    square(r, 2, 0, 5, 3, sameDirection);
    Mask nz = nonZero(r);
    Mask eo = evenOdd(r);  // Mask leaves the cells alone
    // Column 2 lies in both squares. With equal directions the sum has size 2, which non-zero caps
    // to 1 and even-odd folds to 0; with opposite directions it is 0 under both rules.
    EXPECT_EQ(nz.at(2, 1), sameDirection ? 255 : 0);
    EXPECT_EQ(eo.at(2, 1), 0);
    EXPECT_EQ(nz.at(0, 1), 255);
    EXPECT_EQ(eo.at(4, 1), 255);
  }
}

TEST(Rasterizer, OpenSubpathsAreClosed) {
  Rasterizer a, b;
  a.Reset(4, 4);
  a.MoveTo(1, 1);
  a.LineTo(3, 1);
  a.LineTo(3, 3);
  a.LineTo(1, 3);  // left open, closed by Mask
  b.Reset(4, 4);
  square(b, 1, 1, 3, 3, true);
  EXPECT_EQ(nonZero(a).px, nonZero(b).px);

  // A second MoveTo closes the first subpath.
  Rasterizer c;
  // Two rectangles side by side fill the buffer. Without the first one's closing edge at x = 0,
  // the two edges at x = 2 would cancel and every pixel would be 0.
  c.Reset(4, 4);
  c.MoveTo(0, 0);
  c.LineTo(2, 0);
  c.LineTo(2, 4);
  c.LineTo(0, 4);
  c.MoveTo(2, 0);
  c.LineTo(4, 0);
  c.LineTo(4, 4);
  c.LineTo(2, 4);
  Mask m = nonZero(c);
  for (uint8_t v : m.px) EXPECT_EQ(v, 255);
  // A second Mask without Reset writes the same bytes.
  EXPECT_EQ(nonZero(c).px, m.px);
}

// A curve must rasterise exactly as the polyline of its expected number of segments.
TEST(Rasterizer, CurveSegmentCounts) {
  // Repeats the weights and the order of operations of CubeTo, including the exact last point, so
  // that equal segment counts give equal bytes and not merely close ones.
  auto cubicPoly = [](Rasterizer& r, const float p[8], int n) {
    r.MoveTo(p[0], p[1]);
    for (int i = 1; i <= n; i++) {
      if (i == n) {
        r.LineTo(p[6], p[7]);
        break;
      }
      float t = float(i) / float(n), u = 1 - t;
      float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
      r.LineTo(a * p[0] + b * p[2] + c * p[4] + e * p[6], a * p[1] + b * p[3] + c * p[5] + e * p[7]);
    }
    r.ClosePath();
  };
  // Quadratic with second difference (0, -8): 4 segments.
  Rasterizer q, l;
  q.Reset(20, 20);
  q.MoveTo(0, 0);
  // The second difference in y is 0 - 2 * 4 + 0 = -8, and sqrt(2 * 8) = 4.
  q.QuadTo(8, 4, 16, 0);
  q.ClosePath();
  l.Reset(20, 20);
  l.MoveTo(0, 0);
  for (int i = 1; i <= 4; i++) {
    float t = float(i) / 4, u = 1 - t;
    // At i = 4 the weights are exactly 0, 0 and 1, so the end needs no special case.
    l.LineTo(u * u * 0 + 2 * u * t * 8 + t * t * 16, u * u * 0 + 2 * u * t * 4 + t * t * 0);
  }
  l.ClosePath();
  EXPECT_EQ(nonZero(q).px, nonZero(l).px);

  // Cubic whose larger second difference has length 12: 6 segments, not 5 or 7.
  const float p[8] = {0, 0, 4, 0, 8, 12, 12, 12};
  Rasterizer c;
  c.Reset(20, 20);
  c.MoveTo(p[0], p[1]);
  c.CubeTo(p[2], p[3], p[4], p[5], p[6], p[7]);
  c.ClosePath();
  Mask got = nonZero(c);
  // sqrt(3 * 12) = 6. The neighbours 5 and 7 must differ, which shows that the masks are fine
  // enough to tell the counts apart.
  for (int n : {5, 6, 7}) {
    Rasterizer e;
    e.Reset(20, 20);
    cubicPoly(e, p, n);
    EXPECT_EQ(got.px == nonZero(e).px, n == 6) << n;
  }

  // A huge curve is cut at 100 segments.
  const float big[8] = {0, 0, 1e6f, 0, -1e6f, 19, 19, 19};
  // The second differences are about 3e6 long, which would ask for some 3000 segments without the
  // cap.
  Rasterizer h, e;
  h.Reset(20, 20);
  h.MoveTo(big[0], big[1]);
  h.CubeTo(big[2], big[3], big[4], big[5], big[6], big[7]);
  h.ClosePath();
  e.Reset(20, 20);
  cubicPoly(e, big, 100);
  EXPECT_EQ(nonZero(h).px, nonZero(e).px);
}

TEST(Rasterizer, RowsSumToZeroForClosedShapes) {
  Rasterizer r;
  r.Reset(16, 16);
  r.MoveTo(3.3f, 1.2f);
  r.LineTo(14.7f, 5.9f);
  r.CubeTo(9, 20, 2, 9, 7.5f, 12.25f);
  r.ClosePath();
  for (int64_t y = 0; y < 16; y++) {
    // A closed shape crosses each row as far down as up, so its cells cancel. This holds while no
    // cell is dropped on the right, and here x stays below 15. A remainder would smear coverage to
    // the end of the row; the tolerance is for float rounding.
    float s = 0;
    for (int64_t x = 0; x < 16; x++) s += r.Cell(x, y);
    EXPECT_NEAR(s, 0, 1e-4) << "row " << y;
  }
}

TEST(Rasterizer, StrideWritesOnlyTheWindow) {
  Rasterizer r;
  r.Reset(3, 2);
  square(r, 0, 0, 3, 2, true);
  std::vector<uint8_t> img(5 * 2, 9);
  // The window starts at byte 1 and needs 5 + 3 = 8 of the 9 bytes left. The 9s at indices 0, 4, 5
  // and 9 must survive.
  r.Mask(std::span(img).subspan(1), 5);
  EXPECT_EQ(img, (std::vector<uint8_t>{9, 255, 255, 255, 9, 9, 255, 255, 255, 9}));
}

TEST(Rasterizer, SegmentsWithNonFiniteEndsAreDropped) {
  const float inf = INFINITY, nan = NAN;
  struct Case {
    float x, y;
  } cases[] = {{nan, 2}, {2, nan}, {nan, nan}, {inf, 3}, {-inf, 3}, {3, inf}, {3, -inf}, {inf, -inf}, {-inf, inf}};
  Rasterizer ref;
  ref.Reset(6, 6);
  square(ref, 1, 1, 4, 4, true);
  Mask want = nonZero(ref);
  for (auto c : cases) {
    // The bad point comes once as the start and once as the end of the first segment, so both ends
    // of the check in LineTo are used.
    for (bool first : {false, true}) {
      Rasterizer r;
      r.Reset(6, 6);
      square(r, 1, 1, 4, 4, true);
      // Every segment of this subpath touches the bad point, so nothing of it may count.
      if (first) {
        r.MoveTo(c.x, c.y);
        r.LineTo(2.5f, 2.5f);
      } else {
        r.MoveTo(2.5f, 0.5f);
        r.LineTo(c.x, c.y);
      }
      r.ClosePath();
      // The cells are checked before the mask because writing turns NaN into 0, which could hide a
      // spoiled cell.
      for (int64_t y = 0; y < 6; y++)
        for (int64_t x = 0; x < 6; x++) ASSERT_TRUE(std::isfinite(r.Cell(x, y))) << c.x << "," << c.y;
      Mask got = nonZero(r);
      EXPECT_EQ(got.px, want.px) << c.x << "," << c.y << " first " << first;
    }
  }
  // Finite, but so flat that the slope overflows (as in a view box some 1e37 tall): the
  // height, and so the area, is below float precision.
  Rasterizer r;
  r.Reset(6, 6);
  square(r, 1, 1, 4, 4, true);
  // The slope is 5 / 1e-38 = 5e38, beyond the largest float of about 3.4e38.
  r.MoveTo(0.5f, 1e-38f);
  r.LineTo(5.5f, 2e-38f);
  r.ClosePath();
  for (int64_t x = 0; x < 6; x++) EXPECT_TRUE(std::isfinite(r.Cell(x, 0))) << x;
  EXPECT_EQ(nonZero(r).px, want.px);
}

TEST(Rasterizer, HostileCoordinatesAndSmallDestinations) {
  Rasterizer r;
  r.Reset(8, 8);
  r.MoveTo(std::nanf(""), 1);
  r.LineTo(3, 7);
  r.LineTo(1e30f, -1e30f);
  r.LineTo(-1e30f, 1e30f);
  r.CubeTo(1e38f, 1e38f, -1e38f, 3, 2, 2);
  Mask m = nonZero(r);  // no crash, some bytes
  EXPECT_EQ(m.px.size(), 64u);

  // The stride of 8 is wide enough, so it is the size that fails: 7 * 8 + 8 = 64 bytes are needed
  // and 10 are given.
  auto msg = base::CatchFatal([&] {
    std::vector<uint8_t> small(10);
    r.Mask(small, 8);
  });
  ASSERT_TRUE(msg.has_value());
}

}  // namespace
}  // namespace vexo::vec

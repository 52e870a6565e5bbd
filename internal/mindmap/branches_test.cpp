#include "internal/mindmap/branches.h"

#include <gtest/gtest.h>

namespace plenith::mindmap {
namespace {

using vexo::base::Point;

struct line {
  std::vector<Point> pts;
  float width;
  vexo::ui::Color color;
};

struct recorder {
  std::vector<line> lines;
  LineSink sink() {
    return [this](std::span<const Point> pts, float w, vexo::ui::Color c) {
      lines.push_back({{pts.begin(), pts.end()}, w, c});
    };
  }
};

vexo::ui::Color palette(int64_t i) { return vexo::ui::RGBA(uint8_t(i), 0, 0, 255); }

Placed at(double x, double y, double w, double h, int64_t depth, bool left = false) {
  Placed p;
  p.X = x;
  p.Y = y;
  p.W = w;
  p.H = h;
  p.Depth = depth;
  p.Left = left;
  p.Branch = depth == 0 ? -1 : 1;
  return p;
}

// root (0) → a (1, depth 1) → b (2, depth 2) → c (3, depth 3).
Layout chain() {
  Layout l;
  l.Topics = {at(0, 40, 100, 20, 0), at(156, 35, 60, 30, 1), at(252, 20, 40, 14, 2),
              at(328, 0, 40, 12, 3)};
  l.Parents = {-1, 0, 1, 2};
  return l;
}

TEST(Branches, RootAloneDrawsNothing) {
  Layout l;
  l.Topics = {at(0, 0, 100, 20, 0)};
  l.Parents = {-1};
  recorder r;
  branchLines(l, palette, {}, std::nullopt, r.sink());
  EXPECT_TRUE(r.lines.empty());
}

TEST(Branches, CurvesJoinMiddlesAndUnderlines) {
  recorder r;
  branchLines(chain(), palette, {10, 20, 2}, std::nullopt, r.sink());
  // a: one curve; b and c: a curve and an underline each.
  ASSERT_EQ(r.lines.size(), 5u);
  const line &toA = r.lines[0], &toB = r.lines[1], &underB = r.lines[2], &toC = r.lines[3];
  ASSERT_EQ(toA.pts.size(), 17u);
  // The root's right middle to a's left middle, in pixels (x·2 + 10, y·2 + 20).
  EXPECT_EQ(toA.pts.front(), (Point{210, 120}));
  EXPECT_EQ(toA.pts.back(), (Point{322, 120}));
  EXPECT_EQ(toA.width, 6);
  EXPECT_EQ(toA.color, palette(1));
  // b is joined at its bottom edge, from a's middle; c starts from b's underline.
  EXPECT_EQ(toB.pts.front(), (Point{442, 120}));
  EXPECT_EQ(toB.pts.back(), (Point{514, 88}));
  EXPECT_EQ(toB.width, 4);
  EXPECT_EQ(underB.pts, (std::vector<Point>{{514, 88}, {594, 88}}));
  EXPECT_EQ(toC.pts.front(), (Point{594, 88}));
  EXPECT_EQ(toC.width, 3);
  // The curve's middle sample lies halfway between its ends.
  EXPECT_EQ(toA.pts[8], (Point{266, 120}));
}

TEST(Branches, CullingKeepsLinesWhoseParentIsSeen) {
  Layout l = chain();
  recorder r;
  // A view over the root and a only: b's line (a to b) is kept, c's is not.
  branchLines(l, palette, {}, editor::Box{0, 0, 200, 100}, r.sink());
  EXPECT_EQ(r.lines.size(), 3u);
}

TEST(Branches, Brackets) {
  struct row {
    double top, bottom;
    bool left;
    double radius;
  };
  for (row w : {row{0, 8, false, 2}, row{0, 100, false, 6}, row{10, 110, true, 6}}) {
    Placed s = at(200, 0, 40, 20, 2, w.left);
    s.Summary = true;
    s.BracketX = 100;
    s.BracketTop = w.top;
    s.BracketBottom = w.bottom;
    recorder r;
    bracketLine({}, s, palette(3), r.sink());
    ASSERT_EQ(r.lines.size(), 1u);
    const line& b = r.lines[0];
    ASSERT_EQ(b.pts.size(), 38u);
    double e = w.left ? -12 : 12, mid = (w.top + w.bottom) / 2;
    EXPECT_EQ(b.pts[0], (Point{100, float(w.top)}));
    EXPECT_EQ(b.pts[8], (Point{float(100 + e / 2), float(w.top + w.radius)}));
    EXPECT_EQ(b.pts[18], (Point{float(100 + e), float(mid)}));  // the tip
    EXPECT_EQ(b.pts[37], (Point{100, float(w.bottom)}));
    EXPECT_EQ(b.width, 1.5f);
  }
}

TEST(Branches, SummaryWithoutBranchIsGrey) {
  Layout l;
  l.Topics = {at(0, 0, 100, 20, 0), at(150, 0, 40, 20, 1)};
  l.Topics[1].Summary = true;
  l.Topics[1].Branch = -1;
  l.Topics[1].BracketX = 120;
  l.Topics[1].BracketBottom = 20;
  l.Parents = {-1, 0};
  recorder r;
  branchLines(l, palette, {}, std::nullopt, r.sink());
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].color, BracketGrey);
}

}  // namespace
}  // namespace plenith::mindmap

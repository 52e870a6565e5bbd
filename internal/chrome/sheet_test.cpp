#include "internal/chrome/sheet.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace plenith::chrome {
namespace {

using vexo::ui::InputEvent;
using vexo::ui::Scrollbar;

TEST(SheetCam, FitFillsWidthCentredUnderInset) {
  SheetCam c;
  c.fit(1000, 460, 1.1, 100);  // (1000 - 80) / 460 = 2, capped at 1.1
  EXPECT_DOUBLE_EQ(c.k, 1.1);
  EXPECT_DOUBLE_EQ(c.x, 230 - 1000 / 2.2);
  EXPECT_DOUBLE_EQ(c.y, 100 - 24 / 1.1);
  EXPECT_TRUE(c.placed);
  c.tools = true;
  c.fit(100, 1000, 5, 0);  // far too narrow: the zoom floor
  EXPECT_DOUBLE_EQ(c.k, 0.2);
  EXPECT_DOUBLE_EQ(c.y, -64 / 0.2);
}

TEST(SheetCam, Clamp) {
  struct Case {
    const char* name;
    double x, y, k;
    double W, V, C, L;
    double wantX, wantY;
  } cases[] = {
      // Content narrower than the view less 80 px is centred whatever x was.
      {"narrow centred", 999, 0, 1, 800, 600, 600, 5000, 300 - 400, 0},
      {"margin left", -500, 0, 1, 800, 600, 2000, 5000, -40, 0},
      {"margin right", 5000, 0, 1, 800, 600, 2000, 5000, 2000 + 40 - 800, 0},
      {"start under inset", 0, -500, 2, 800, 640, 2000, 5000, 0, -12},
      // View below the bar 600 px at k 1: the end may rise to the middle, L - 300.
      {"end at middle", 0, 9000, 1, 800, 640, 2000, 5000, 0, 4700},
      // L below h/2 - inset: the limits cross and the first sheet stays under the inset.
      {"short pinned", 0, 100, 1, 800, 640, 2000, 200, 0, -24},
  };
  for (const Case& tc : cases) {
    SheetCam c{tc.x, tc.y, tc.k};
    c.clamp(tc.W, tc.V, 40, tc.C, tc.L);
    EXPECT_DOUBLE_EQ(c.x, tc.wantX) << tc.name;
    EXPECT_DOUBLE_EQ(c.y, tc.wantY) << tc.name;
  }
}

TEST(SheetCam, ZoomKeepsPointUnderPointer) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double factor, wantK;
  } cases[] = {{0, 1}, {-2, 1}, {nan, 1}, {inf, 1}, {2, 2}, {100, 5}, {0.001, 0.15}};
  for (const Case& tc : cases) {
    SheetCam c{10, 20, 1};
    auto before = c.fromScreen(300, 250, 50);
    c.zoom(300, 250, tc.factor, 50);
    EXPECT_DOUBLE_EQ(c.k, tc.wantK) << tc.factor;
    auto after = c.fromScreen(300, 250, 50);
    EXPECT_NEAR(after.X, before.X, 1e-9) << tc.factor;
    EXPECT_NEAR(after.Y, before.Y, 1e-9) << tc.factor;
  }
}

TEST(SheetCam, ScrollbarsAgreeWithClampLimits) {
  SheetCam c{0, 0, 1};
  auto [h0, v0] = c.scrollbars(800, 640, 40, 2000, 5000);
  EXPECT_EQ(h0.Box, (vexo::base::Rect{0, 40, 800 - 14, 600}));
  EXPECT_EQ(v0.Box, (vexo::base::Rect{0, 40, 800, 600 - 14}));
  for (double x : {-1e9, 1e9}) {
    for (double y : {-1e9, 1e9}) {
      c.x = x, c.y = y;
      c.clamp(800, 640, 40, 2000, 5000);
      auto [h, v] = c.scrollbars(800, 640, 40, 2000, 5000);
      EXPECT_FLOAT_EQ(h.Offset, x < 0 ? 0 : h.Content - h.View);
      EXPECT_FLOAT_EQ(v.Offset, y < 0 ? 0 : v.Content - v.View);
    }
  }
  // Narrow content: the horizontal bar does not scroll and the vertical keeps its full box.
  c.clamp(800, 640, 40, 600, 5000);
  auto [h, v] = c.scrollbars(800, 640, 40, 600, 5000);
  EXPECT_FALSE(h.Scrolls());
  EXPECT_EQ(v.Box.H, 600);
}

TEST(SheetCam, ZeroZoomHasNoBars) {
  SheetCam c;
  auto [h, v] = c.scrollbars(800, 640, 40, 2000, 5000);
  EXPECT_FALSE(h.Scrolls());
  EXPECT_FALSE(v.Scrolls());
  EXPECT_EQ(scrollbarAt(h, v, 795, 300), 0);
  SheetScroll s;
  InputEvent down{.Kind = vexo::ui::InputPointerDown, .X = 795, .Y = 300, .Button = 0};
  EXPECT_FALSE(s.input(c, h, v, down));
}

TEST(SheetScroll, HitCornerAndEdges) {
  SheetCam c{0, 0, 1};
  auto [h, v] = c.scrollbars(800, 640, 40, 2000, 5000);
  // Vertical box: x 786..800, y 40..626; horizontal box: x 0..786, y 626..640.
  struct Case {
    double x, y;
    int want;
  } cases[] = {
      {793, 300, 2}, {786, 300, 2}, {800, 40, 2}, {785.9, 300, 0},
      {400, 633, 1}, {400, 626, 1}, {0, 640, 1},  {400, 625.9, 0},
      {793, 633, 0},                  // strictly inside the corner square
      {793, 626, 2},                  // its top edge
      {786, 633, 1},                  // its left edge
  };
  for (const Case& tc : cases) EXPECT_EQ(scrollbarAt(h, v, tc.x, tc.y), tc.want) << tc.x << "," << tc.y;
}

TEST(SheetScroll, Drag) {
  SheetCam c{0, 0, 1};
  auto [h, v] = c.scrollbars(800, 640, 40, 2000, 5000);
  SheetScroll s;
  auto ev = [](vexo::ui::InputKind k, float x, float y, int64_t b = 0) {
    return InputEvent{.Kind = k, .X = x, .Y = y, .Button = b};
  };
  // Other buttons and a stray release are not taken.
  EXPECT_FALSE(s.input(c, h, v, ev(vexo::ui::InputPointerDown, 793, 300, 1)));
  EXPECT_FALSE(s.input(c, h, v, ev(vexo::ui::InputPointerDown, 793, 300, 2)));
  EXPECT_FALSE(s.input(c, h, v, ev(vexo::ui::InputPointerUp, 793, 300)));
  EXPECT_FALSE(s.input(c, h, v, ev(vexo::ui::InputPointerDown, 400, 300)));

  // Pressing on the thumb of a view inside its limits does not move it.
  c.clamp(800, 640, 40, 2000, 5000);
  std::tie(h, v) = c.scrollbars(800, 640, 40, 2000, 5000);
  double y0 = c.y, x0 = c.x;
  auto [start, len] = v.Thumb();
  EXPECT_TRUE(s.input(c, h, v, ev(vexo::ui::InputPointerDown, 793, start + 3)));
  EXPECT_EQ(s.scrollDrag, 2);
  EXPECT_NEAR(c.y, y0, 1e-3);
  EXPECT_TRUE(s.input(c, h, v, ev(vexo::ui::InputPointerUp, 793, start + 3)));
  EXPECT_EQ(s.scrollDrag, 0);

  // Pressing the track far below centres the thumb on the pointer; x is untouched.
  EXPECT_TRUE(s.input(c, h, v, ev(vexo::ui::InputPointerDown, 793, 500)));
  EXPECT_FLOAT_EQ(s.scrollGrab, len / 2);
  std::tie(h, v) = c.scrollbars(800, 640, 40, 2000, 5000);
  auto [moved, len2] = v.Thumb();
  EXPECT_NEAR(moved + len2 / 2, 500, 1e-2);
  EXPECT_EQ(c.x, x0);
  EXPECT_TRUE(s.input(c, h, v, ev(vexo::ui::InputPointerMove, 0, 0)));  // still dragging
  EXPECT_NEAR(c.y, -24, 1e-3);
  EXPECT_TRUE(s.input(c, h, v, ev(vexo::ui::InputPointerUp, 0, 0)));
  EXPECT_FALSE(s.input(c, h, v, ev(vexo::ui::InputPointerMove, 0, 0)));
}

}  // namespace
}  // namespace plenith::chrome

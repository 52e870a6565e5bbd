// The content zoom's limits and the conversions between layout units and the host's units.
#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using text::fakeText;

TEST(Zoom, IsClampedAndOnlyAChangeAsksForAFrame) {
  auto t = NewTester([](Context&) {}, 200, 100, {.Text = &fakeText()});
  engine& e = t->runtime();
  EXPECT_EQ(e.zoom(), 1) << "no zoom set";
  struct row {
    float in, stored;
  };
  // Finite positive values are clamped to 0.25 through 5, so 10 becomes 5 and 0.1 becomes 0.25;
  // zero, negative, infinite and NaN inputs fall back to 1 before the clamp.
  for (row r : std::vector<row>{{10, 5}, {0.1f, 0.25f}, {-1, 1}, {NAN, 1}, {0, 1}, {2, 2},
                                {INFINITY, 1}, {0.25f, 0.25f}}) {
    // No row stores 3, so starting from it makes each row a real change. Starting from the
    // previous row's value, two neighbours that both store 1 would ask for no frame.
    e.setZoom(3);
    // The step to 3 can itself ask for a frame, so the flag is cleared just before the call under
    // test.
    t->Host().requested = false;
    e.setZoom(r.in);
    EXPECT_EQ(e.zoom(), r.stored) << r.in;
    EXPECT_TRUE(t->Host().requested) << r.in;
  }
  t->Host().requested = false;
  e.setZoom(0.25f);
  EXPECT_FALSE(t->Host().requested) << "the same zoom again changes nothing";
}

TEST(Zoom, LaysOutInLayoutUnitsAndDrawsDevicePixels) {
  Rect box;
  float zoom = 2;
  auto t = NewTester(
      [&](Context& c) {
        c.SetZoom(zoom);
        box = Box(c).Grow(1).Bounds();
      },
      800, 600, {.Text = &fakeText()});
  t->Frame();
  engine& e = t->runtime();
  Host::Size s = e.size();
  EXPECT_EQ(s.W, 400);
  EXPECT_EQ(s.H, 300);
  EXPECT_EQ(s.Scale, 2);
  EXPECT_EQ(t->Scene().Width, 800);
  EXPECT_EQ(t->Scene().Height, 600);
  EXPECT_EQ(box.W, 400);
  // At zoom 3 and scale 1.5 the layout size times the scale rounds back to the host's pixels.
  zoom = 3;
  // 800 / 3 is not exact in float, and multiplied back by 4.5 it could round up to an extra pixel;
  // while zoomed, pixels() works from the host's own 800 and 1.5 instead.
  t->SetScale(1.5f);
  t->Frame();
  EXPECT_EQ(t->Scene().Width, 1200);
  EXPECT_EQ(t->Scene().Height, 900);
}

TEST(Zoom, RectanglesCrossingToTheHostAreScaledBack) {
  auto t = NewTester([](Context&) {}, 200, 100, {.Text = &fakeText()});
  engine& e = t->runtime();
  t->Host().bar = {.Height = 40, .Left = 10, .Right = 20, .Top = 4};
  WebViewPlacements in{{.View = nullptr, .Frame = {1, 2, 3, 4}, .Clip = {1, 2, 3, 2}, .Covers = {{1, 1, 1, 1}}}};
  EXPECT_EQ(e.titleBar(), t->Host().bar);
  EXPECT_EQ(e.windowWebViews(in)[0].Frame, in[0].Frame);
  e.setZoom(2);
  // Title bar measures go from the host to the layout and are divided, 40 to 20; web view
  // rectangles go the other way and are multiplied.
  EXPECT_EQ(e.titleBar(), (ui::TitleBar{.Height = 20, .Left = 5, .Right = 10, .Top = 2}));
  auto out = e.windowWebViews(in);
  EXPECT_EQ(out[0].Frame, (base::RectD{2, 4, 6, 8}));
  EXPECT_EQ(out[0].Clip, (base::RectD{2, 4, 6, 4}));
  EXPECT_EQ(out[0].Covers[0], (base::RectD{2, 2, 2, 2}));
}

}  // namespace
}  // namespace vexo::ui

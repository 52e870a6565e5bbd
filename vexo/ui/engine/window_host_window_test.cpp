// End to end on the headless back end: a view in a real toolkit window is built, laid out,
// painted and presented, and the presented pixels are read back at scales 1 and 1.5.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/window/window_test_util.h"

namespace vexo::ui {
namespace {

using vexo::window::testing::Fixture;

// B, G, R, A of the presented frame at device pixel (x, y).
std::array<uint8_t, 4> at(const headless::Frame& f, int64_t x, int64_t y) {
  const uint8_t* p = &f.Pixels[size_t(y * f.Stride + x * 4)];
  return {p[0], p[1], p[2], p[3]};
}

TEST(WindowHostWindow, ViewIsPresentedInARealWindow) {
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    headless::Options o;
    o.Displays[0].ScaleFactor = scale;
    Fixture f(o);
    f.Run([&] {
      int builds = 0;
      auto content = View([&](Context& c) {
        ++builds;
        Box(c).Grow(1).Background(RGB(255, 255, 255)).Children([&] {
          Box(c).Absolute().Left(10).Top(10).Size(40, 20).Background(RGB(0, 0, 255));
        });
      });
      auto w = window::NewWindow(
          {.Width = 120, .Height = 80, .UseContentSize = true, .Hidden = true, .Content = content});
      auto surf = f.Native(w)->HeadlessSurface();
      f.backend->Drain();
      ASSERT_GT(builds, 0);
      auto frame = surf->LastFrame();
      ASSERT_TRUE(frame.has_value());
      EXPECT_EQ(frame->Width, int64_t(120 * scale));
      EXPECT_EQ(frame->Height, int64_t(80 * scale));
      EXPECT_TRUE(surf->FirstFramePresented());
      auto blue = std::array<uint8_t, 4>{255, 0, 0, 255};
      auto white = std::array<uint8_t, 4>{255, 255, 255, 255};
      auto px = [&](double x, double y) { return at(*frame, int64_t(x * scale), int64_t(y * scale)); };
      EXPECT_EQ(px(20, 15), blue);
      EXPECT_EQ(px(49, 29), blue);
      EXPECT_EQ(px(5, 5), white);
      EXPECT_EQ(px(51, 31), white);
      EXPECT_EQ(px(100, 70), white);
      // The box's edges fall on whole device pixels.
      EXPECT_EQ(at(*frame, int64_t(10 * scale), int64_t(10 * scale)), blue);
      EXPECT_EQ(at(*frame, int64_t(10 * scale) - 1, int64_t(10 * scale)), white);
    });
  }
}

}  // namespace
}  // namespace vexo::ui

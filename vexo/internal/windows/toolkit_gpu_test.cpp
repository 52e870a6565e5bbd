// A real toolkit window draws with Direct3D by default: its frames come from the swap chain,
// not as pixels presented through the surface, and a change of one box redraws what it covered.
#include "vexo/internal/windows/toolkit_fixture_test.h"

#include "vexo/base/env.h"

namespace vexo::windows::detail {
namespace {

using GPUWindowTest = ToolkitWindowTest;

TEST_F(GPUWindowTest, DrawsOnTheGPUByDefault) {
  if (base::LookupEnv("VEXO_GPU") == "0") GTEST_SKIP() << "VEXO_GPU=0 keeps windows in software";
  const ui::Color white{255, 255, 255, 255}, blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  ui::Color fill = blue;
  run([&] {
    ASSERT_TRUE(open([&](ui::Context& c) {
      ui::Box(c).Grow(1).Background(white).Children([&] {
        ui::Box(c).Absolute().Left(100).Top(50).Size(40, 30).Background(fill);
      });
    }, 240, 160));
    EXPECT_FALSE(surface->pixels()) << "the window presented its frame in software";
    ASSERT_NE(gpuFrame(), nullptr);
    EXPECT_TRUE(probe([&](const Shot& s) {
      return closeTo(blue)(s.at(120, 65)) && closeTo(white)(s.at(20, 20)) &&
             closeTo(white)(s.at(200, 140));
    }));
    fill = red;
    win->Invalidate();
    EXPECT_TRUE(probe([&](const Shot& s) {
      return closeTo(red)(s.at(120, 65)) && closeTo(red)(s.at(101, 51)) &&
             closeTo(white)(s.at(98, 48)) && closeTo(white)(s.at(200, 140));
    }));
  });
}

}  // namespace
}  // namespace vexo::windows::detail

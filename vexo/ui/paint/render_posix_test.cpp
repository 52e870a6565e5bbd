// A few pixel checks with the native text engine.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"

namespace vexo::ui {
namespace {

TEST(Render, NativeTextDrawsInsideItsBox) {
  Rect box;
  RGBAImage img = Render([&](Context& c) {
    Box(c).Size(200, 10);
    Element t = Text(c, "Vellum");
    (void)t;
  }, 200, 60, 2);
  ASSERT_EQ(img.W, 400);
  ASSERT_EQ(img.H, 120);
  int inked = 0, outside = 0;
  // The bounds start inverted so that the first dark pixel sets them; they serve the failure
  // message.
  int64_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int64_t y = 0; y < img.H; ++y) {
    for (int64_t x = 0; x < img.W; ++x) {
      bool dark = img.At(x, y)[0] < 128;
      if (!dark) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      // At scale 2 the box, 10 units high, puts the text's top at pixel row 20. Ink may fall in
      // rows 20 to 79 and columns 0 to 159.
      if (y >= 20 && y < 20 + 2 * 30 && x < 2 * 80) ++inked;
      else ++outside;
    }
  }
  EXPECT_GT(inked, 50);
  EXPECT_EQ(outside, 0) << x0 << "," << y0 << " " << x1 << "," << y1;
}

}  // namespace
}  // namespace vexo::ui

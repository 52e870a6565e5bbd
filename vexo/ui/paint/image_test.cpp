#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/widgets.h"

namespace vexo::ui {
namespace {

using testing::tester;

std::shared_ptr<Bitmap> solid(int64_t w, int64_t h, uint8_t r, uint8_t g, uint8_t b) {
  image::RGBA px{w, h, {}};
  for (int64_t i = 0; i < w * h; ++i) px.Pix.insert(px.Pix.end(), {r, g, b, 255});
  auto bm = std::make_shared<Bitmap>();
  bm->Update(px);
  return bm;
}

// A 24 x 12 document: a filled red rectangle over all of it.
constexpr std::string_view wideSVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12" viewBox="0 0 24 12">)"
    R"(<rect width="24" height="12" fill="#ff0000"/></svg>)";

TEST(Image, NaturalSizeAndRatioOfPicturesAndIcons) {
  auto bm = solid(400, 200, 0, 0, 255);
  auto svg = MustParseSVG(wideSVG);
  struct seen {
    Rect natural, narrowed, picture, icon, empty;
    float ratio = 0;
  } s;
  auto t = tester([&](Context& c) {
    Column(c).AlignItems(AlignStart).Children([&] {
      Element a = Image(c, bm);
      s.natural = a.Bounds();
      s.ratio = a.resolve() ? a.resolve()->ls().aspect : 0;
      s.narrowed = Image(c, bm).Width(100).Bounds();
      s.picture = Image(c, svg).Bounds();
      // The resolved font size, as the text style gives it.
      Element icon = Icon(c, svg);
      if (icon.resolve()) icon.resolve()->fontSize = 16;
      s.icon = icon.Bounds();
      s.empty = Image(c, nullptr).Bounds();
    });
  });
  t->Frame();
  EXPECT_EQ(s.ratio, 2);
  EXPECT_EQ(std::pair(s.natural.W, s.natural.H), std::pair(400.0f, 200.0f));
  EXPECT_EQ(std::pair(s.narrowed.W, s.narrowed.H), std::pair(100.0f, 50.0f));
  EXPECT_EQ(std::pair(s.picture.W, s.picture.H), std::pair(24.0f, 12.0f));
  EXPECT_EQ(std::pair(s.icon.W, s.icon.H), std::pair(32.0f, 16.0f));
  EXPECT_EQ(std::pair(s.empty.W, s.empty.H), std::pair(0.0f, 0.0f));
}

// Pictures are drawn fitted into their box: a 2:1 picture contained in a square leaves bands
// above and below, covering it fills the square; an SVG picture draws like a bitmap.
TEST(Image, FitsIntoItsBox) {
  auto bm = solid(40, 20, 0, 0, 255);
  auto svg = MustParseSVG(wideSVG);
  struct row {
    bool useSVG;
    Fit fit;
    bool bandsBlue;  // the top and bottom bands are painted
  } rows[] = {{false, FitContain, false}, {false, FitCover, true}, {false, FitFill, true},
              {true, FitContain, false}, {true, FitFill, true}};
  for (const row& r : rows) {
    RGBAImage img = Render(
        [&](Context& c) {
          Box(c).Fill().Background({255, 255, 255, 255}).Children([&] {
            std::shared_ptr<const ImageSource> src = bm;
            if (r.useSVG) src = svg;
            Image(c, src).Size(40, 40).Fit(r.fit);
          });
        },
        40, 40);
    auto at = [&](int x, int y) {
      auto p = img.At(x, y);
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    std::array<int, 3> white{255, 255, 255};
    EXPECT_NE(at(20, 20), white) << r.useSVG << " " << int(r.fit);
    EXPECT_EQ(at(20, 3) != white, r.bandsBlue) << r.useSVG << " " << int(r.fit);
  }
}

// An enlarged bitmap marked pixelated keeps its pixels' hard edge; a smooth one blends across.
TEST(Image, PixelatedBitmapsKeepHardEdgesWhenEnlarged) {
  for (bool pixelated : {false, true}) {
    image::RGBA px{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    auto bm = std::make_shared<Bitmap>();
    bm->Update(px);
    bm->Pixelated(pixelated);
    RGBAImage img = Render([&](Context& c) { Image(c, bm).Size(40, 20).Fit(FitFill); }, 40, 20);
    auto left = img.At(17, 10), right = img.At(22, 10);
    EXPECT_EQ(left[0] == 255 && left[2] == 0, pixelated) << pixelated;
    EXPECT_EQ(right[0] == 0 && right[2] == 255, pixelated) << pixelated;
  }
}

}  // namespace
}  // namespace vexo::ui

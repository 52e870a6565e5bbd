// A three-level mind map drawn by the software renderer with the system's fonts, light and
// dark: branches, a summary with its bracket, a fold badge with its count, an icon and the
// selection ring, against committed pictures (testdata/mindmap-*.png; after an intended change
// run with VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/app/view_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/text/system.h"

namespace plenith::app {
namespace {

vexo::text::System& mapText() {
  static vexo::text::System sys;
  return sys;
}

TEST(MapGoldens, ThreeLevelsByTheme) {
  const std::string dir = vexo::base::SourcePath("internal/app/testdata");
  bool update = std::getenv("VEXO_UPDATE_GOLDENS") != nullptr;
  for (bool dark : {false, true}) {
    std::string file = dir + "/mindmap-" + (dark ? "dark" : "light") + ".png";
    SCOPED_TRACE(file);
    auto map = testing::card(doc::Kind::MindMap, 320, 170, 0, 0,
                             "- Plan <!-- icon:star -->\n  - Research\n    - Papers\n"
                             "    - Interviews\n    - Both <!-- summary:0-1 -->\n"
                             "  - Build <!-- folded -->\n    - a\n      - b\n    - c\n"
                             "  - Ship <!-- left -->\n    - Beta");
    auto a = New({}, testing::canvasOf({map}, {0, 0, 1}));
    a->Preview = true;
    a->maps.id = map->ID;
    a->maps.sel = {0};
    vexo::ui::Theme theme = dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme();
    vexo::ui::RGBAImage img = vexo::ui::Render(
        [a, &theme](vexo::ui::Context& c) {
          c.SetTheme(&theme);
          a->View(c);
        },
        820, 340, 1, {.Text = &mapText()});
    vexo::image::RGBA got{img.W, img.H, {}};
    for (int64_t y = 0; y < img.H; ++y) {
      const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
      got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
    }
    if (update) {
      auto png = vexo::image::EncodePNG(got);
      ASSERT_TRUE(png);
      ASSERT_TRUE(vexo::base::WriteFileAtomic(file, *png));
      continue;
    }
    auto bytes = vexo::base::ReadFile(file);
    ASSERT_TRUE(bytes) << "no golden; run with VEXO_UPDATE_GOLDENS=1";
    auto want = vexo::image::DecodePNG(*bytes);
    ASSERT_TRUE(want);
    ASSERT_EQ(want->Width, got.Width);
    ASSERT_EQ(want->Height, got.Height);
    // Glyph rasterisation may move by a rounding step between builds.
    int64_t off = 0;
    int worst = 0;
    for (size_t i = 0; i < got.Pix.size(); ++i) {
      int d = std::abs(int(got.Pix[i]) - int(want->Pix[i]));
      worst = std::max(worst, d);
      off += d > 4;
    }
    EXPECT_LE(off, 400);
    EXPECT_LE(worst, 96);
  }
}

}  // namespace
}  // namespace plenith::app

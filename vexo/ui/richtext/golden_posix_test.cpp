// The editor drawn by the software renderer with the system's fonts, light and dark, against
// committed pictures (testdata/editor-*.png; after an intended change run with
// VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <string>

#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

text::System& systemText() {
  static text::System sys;
  return sys;
}

TEST(EditorGoldens, LightAndDark) {
  const std::string dir = base::SourcePath("vexo/ui/richtext/testdata");
  testing::marked m = testing::parse(
      "[h1]Field notes\n"
      "Rich text with <b>bold</b>, <i>italic</i>, <c>code</c> and <s>struck</s> words.\n"
      "[bullet]A bullet\n[bullet i1]A nested one\n[number]First\n[number]Second\n"
      "[task x]Done\n[task]To do\n[quote]A quoted line\n[code]let x = 1\n[code]print(x)\n"
      "The ^end|.");
  for (bool dark : {false, true}) {
    std::string file = dir + "/editor-" + (dark ? "dark" : "light") + ".png";
    SCOPED_TRACE(file);
    auto doc = NewDocument(m.text);
    doc->SetSelection(m.anchor, m.caret);
    // Read-only, so that the selection shows without focus.
    EditorOptions o;
    o.ReadOnly = true;
    ui::Theme light = ui::LightTheme(), night = ui::DarkTheme();
    RGBAImage img = Render(
        [&](Context& c) {
          c.SetTheme(dark ? &night : &light);
          Box(c).Fill().Background(c.Theme().Background).Children([&] {
            detail::build(c, doc.get(), &o, true).Fill();
          });
        },
        420, 460, 1, {.Text = &systemText()});
    raster::testing::Png got{img.W, img.H, {}};
    for (int64_t y = 0; y < img.H; ++y) {
      const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
      got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
    }
    // Glyph rasterisation may move by a rounding step between builds.
    raster::testing::CompareGolden(file, got, 4, 48, 500);
  }
}

}  // namespace
}  // namespace vexo::ui::richtext

// The styled controls drawn by the software renderer with the system's fonts, light and dark,
// at scale 1 and 1.5, against committed pictures (testdata/paint; after an intended change run
// with VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <string>

#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/form.h"
#include "vexo/ui/slider.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgets.h"

namespace vexo::ui {
namespace {

text::System& nativeText() {
  static text::System sys;
  return sys;
}

void controls(Context& c, bool dark) {
  static Theme light = LightTheme(), night = DarkTheme();
  c.SetTheme(dark ? &night : &light);
  const Theme& th = c.Theme();
  static bool on = true, off = false;
  static double level = 0.3, stepped = 2;
  static std::string query = "tiles", name = "Atlas";
  Box(c).Fill().Background(th.Background).Padding(12).Gap(10).Children([&] {
    Row(c).Gap(8).Children([&] {
      Button(c, "Cancel");
      PrimaryButton(c, "Save");
      Checkbox(c, on, "Snap");
      Checkbox(c, off, "Grid");
      Switch(c, on);
    });
    Progress(c, 0.4).Width(200);
    Slider(c, level, 0, 1).Width(200);
    Slider(c, stepped, 0, 4, 1).Width(200);
    SearchField(c, query).Width(220);
    Form(c, [&] {
      FormField(c, "Name", [&] { return TextInput(c, name).Width(140); })
          .Description("Shown on the cover");
      FormField(c, "Folder", [&] { return TextInput(c, query).Width(140); }).Error("Missing");
    });
  });
}

TEST(WidgetGoldens, StyledControls) {
  const std::string dir = base::SourcePath("vexo/ui/testdata/paint");
  for (bool dark : {false, true}) {
    for (float k : {1.0f, 1.5f}) {
      std::string file =
          dir + "/controls-" + (dark ? "dark" : "light") + (k == 1 ? "@1.png" : "@1.5.png");
      SCOPED_TRACE(file);
      RGBAImage img =
          Render([dark](Context& c) { controls(c, dark); }, 360, 330, k, {.Text = &nativeText()});
      raster::testing::Png got{img.W, img.H, {}};
      for (int64_t y = 0; y < img.H; ++y) {
        const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
        got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
      }
      // Glyph rasterisation may move by a rounding step between builds.
      raster::testing::CompareGolden(file, got, 4, 48, 500);
    }
  }
}

}  // namespace
}  // namespace vexo::ui

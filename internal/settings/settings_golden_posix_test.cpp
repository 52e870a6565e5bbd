// Each tab of the settings window drawn by the software renderer with the system's fonts, light
// and dark, against committed pictures (testdata/<tab>-<theme>.png; after an intended change
// run with VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <string>

#include "internal/settings/page_test.h"
#include "internal/settings/settings.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/api.h"

namespace plenith::settings {
namespace {

vexo::text::System& goldenFonts() {
  static vexo::text::System sys;
  return sys;
}

TEST(SettingsGolden, EveryTabLightAndDark) {
  for (const char* tab : {"General", "Defaults", "Shortcuts", "About"}) {
    for (bool dark : {false, true}) {
      const std::string name = fmt::format("{}-{}.png", tab, dark ? "dark" : "light");
      SCOPED_TRACE(name);
      testing::settingsPage page;  // the record's defaults, saved into a folder of its own
      auto view = SettingsView(page.dir, {.Disabled = true, .InitialTab = tab}, {}, {});
      vexo::ui::Theme theme = dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme();
      vexo::ui::RGBAImage img = vexo::ui::Render(
          [&](vexo::ui::Context& c) {
            c.SetTheme(&theme);
            view(c);
          },
          560, 640, 1, {.Text = &goldenFonts()});
      vexo::raster::testing::Png got{img.W, img.H, {}};
      for (int64_t y = 0; y < img.H; ++y) {
        const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
        got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
      }
      // Glyph rasterisation may move by a rounding step between builds.
      vexo::raster::testing::CompareGolden(
          vexo::base::SourcePath("internal/settings/testdata/" + name), got, 4, 96, 300);
    }
  }
}

}  // namespace
}  // namespace plenith::settings

// The editor drawn by the software renderer with Debian's DejaVu Sans Mono, against committed
// pictures (testdata/paint; after an intended change run with VEXO_UPDATE_GOLDENS=1 and look
// at them): highlighted JavaScript with line numbers, a selection, a caret, an indent guide
// and a squiggle, light and dark, and soft wrap.
#include <gtest/gtest.h>

#include <string>

#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/state.h"

namespace vexo::editor {
namespace {

text::System& nativeText() {
  static text::System sys;
  return sys;
}

constexpr std::string_view kSource =
    "// Sum the squares.\n"
    "function squares(list) {\n"
    "  let total = 0;\n"
    "  for (const n of list) {\n"
    "    total += n * n; // \"each\"\n"
    "  }\n"
    "  return total;\n"
    "}\n";

void expectPicture(const std::string& name, bool dark, bool wrap) {
  State st;
  st.Buffer = NewBuffer(kSource);
  st.Buffer->SetLanguage(LanguageNamed("js"));
  st.Font = ui::Font{.Family = "DejaVu Sans Mono", .Size = 13};
  st.SoftWrap = wrap;
  if (wrap) st.CursorShape = CursorBlock;  // unfocused, a block caret still shows
  st.controller().view.sys = &nativeText();
  st.Select(33, 39);  // "(list)" … "list"
  st.SetDiagnostics(st.Buffer->Version(), {{74, 78, SeverityWarning}});
  ui::RGBAImage img = ui::Render(
      [&](ui::Context& c) {
        static ui::Theme light = ui::LightTheme(), night = ui::DarkTheme();
        c.SetTheme(dark ? &night : &light);
        View(c, st).Size(wrap ? 220 : 360, 190);
      },
      wrap ? 220 : 360, 190, 1, {.Text = &nativeText()});
  raster::testing::Png got{img.W, img.H, {}};
  for (int64_t y = 0; y < img.H; ++y) {
    const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
    got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
  }
  // Glyph rasterisation may move by a rounding step between builds.
  raster::testing::CompareGolden(base::SourcePath("vexo/ui/editor/testdata/paint/" + name), got, 4, 48, 300);
}

TEST(PaintGoldens, HighlightedCodeLightDarkAndWrapped) {
  expectPicture("code-light.png", false, false);
  expectPicture("code-dark.png", true, false);
  expectPicture("code-wrapped.png", false, true);
}

}  // namespace
}  // namespace vexo::editor

// The view drawn by the software renderer with Debian's fonts (DejaVu, Noto CJK) against
// committed pictures (testdata/goldens/*.png; after an intended change run with
// VEXO_UPDATE_GOLDENS=1 and look at them): CJK text beside Latin, a table and a highlighted
// fence, light and dark.
#include <gtest/gtest.h>

#include <string>

#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/golden_posix_test.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/theme.h"

namespace vexo::ui::markdown {
namespace {

text::System& goldenText() {
  static text::System sys;
  return sys;
}

struct goldenSample {
  const char* name;
  const char* source;
  int64_t width, height;
};
constexpr goldenSample kGoldenSamples[] = {
    {"cjk",
     "# 見出し Heading\n\n"
     "日本語の文章と **太字** と *斜体*。中文段落，包含`代码`和[链接](https://example.org)。"
     "한국어 문장도 있습니다.\n\n"
     "- 項目一\n- [x] 완료된 작업\n",
     420, 220},
    {"table",
     "| Name | Count | Note |\n|:-----|------:|:----:|\n| apples | 42 | *fresh* |\n"
     "| pears | 7 | `ripe` |\n| a long cell that wraps over the lines of its column, at most 24 em wide | 1000 | 表 |\n",
     640, 230},
    {"fence",
     "```js\n// Sum the squares.\nfunction squares(list) {\n  let total = 0;\n"
     "  for (const n of list) total += n * n; // \"each\"\n  return total;\n}\n```\n",
     420, 200},
};

TEST(ViewGoldens, CJKTableAndFenceLightAndDark) {
  for (const goldenSample& s : kGoldenSamples) {
    for (bool dark : {false, true}) {
      std::string file = base::SourcePath(std::string("vexo/ui/markdown/testdata/goldens/") + s.name + "-" +
                                          (dark ? "dark" : "light") + ".png");
      SCOPED_TRACE(file);
      Options o;
      RGBAImage img = Render(
          [&](Context& c) {
            static ui::Theme light = ui::LightTheme(), night = ui::DarkTheme();
            c.SetTheme(dark ? &night : &light);
            Box(c).Fill().Background(c.Theme().Background).Padding(8).Children([&] { View(c, s.source, &o); });
          },
          s.width, s.height, 1, {.Text = &goldenText()});
      ui::testing::expectGolden(img, file);
    }
  }
}

}  // namespace
}  // namespace vexo::ui::markdown

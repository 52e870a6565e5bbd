// A three-level mind map drawn by the software renderer with the system's fonts, light and
// dark: branches, a summary with its bracket, a fold badge with its count, an icon and the
// selection ring, against committed pictures (testdata/mindmap-*.png; after an intended change
// run with VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/source_path.h"

namespace plenith::app {
namespace {

TEST(MapGoldens, ThreeLevelsByTheme) {
  const std::string dir = vexo::base::SourcePath("internal/app/testdata");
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
        820, 340, 1, {.Text = &testing::goldenText()});
    testing::expectGolden(img, file, 400);
  }
}

}  // namespace
}  // namespace plenith::app

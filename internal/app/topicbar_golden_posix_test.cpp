// A mind map with a handwriting topic selected, its topic bar and colour popover open, drawn
// by the software renderer with the system's fonts against a committed picture
// (testdata/topicbar-light.png; after an intended change run with VEXO_UPDATE_GOLDENS=1 and look
// at it).
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/source_path.h"

namespace plenith::app {
namespace {

TEST(TopicBarGolden, HandwritingTopicWithItsBar) {
  auto root = mindmap::Parse("- Plan\n  - Sketch\n  - Notes <!-- icon:idea -->\n  - Ship");
  mindmap::Topic* t = root->At({0});
  t->Type = "handwriting";
  t->HandwritingWidth = 160;
  t->Strokes.push_back({.Points = doc::List<float>({20, 100, 60, 30, 100, 100, 140, 30, 180, 100}),
                        .Width = 3, .Color = "ink"});
  t->Strokes.push_back({.Points = doc::List<float>({200, 40, 240, 40, 240, 110, 200, 110, 200, 40}),
                        .Width = 2, .Color = "#3B82F6", .Pen = doc::PenKind::Marker});
  auto map = testing::card(doc::Kind::MindMap, 140, 250, 0, 0, root->Markdown());
  auto a = New({}, testing::canvasOf({map}, {0, 0, 1}));
  a->Still = true;
  a->maps.id = map->ID;
  a->maps.sel = {0};
  a->maps.colors = true;
  vexo::ui::Theme theme = vexo::ui::LightTheme();
  vexo::ui::RGBAImage img = vexo::ui::Render(
      [a, &theme](vexo::ui::Context& c) {
        c.SetTheme(&theme);
        a->View(c);
      },
      720, 460, 1, {.Text = &testing::goldenText()});
  testing::expectGolden(img, vexo::base::SourcePath("internal/app/testdata/topicbar-light.png"),
                        400);
}

}  // namespace
}  // namespace plenith::app

// A mind map with a picture topic selected, its topic bar open, beside a handwriting topic, and
// a picture card whose caption is too long for it and ends in "…", drawn by the software
// renderer with the system's fonts against a committed picture
// (testdata/mappictures-light.png; after an intended change run with VEXO_UPDATE_GOLDENS=1 and
// look at it).
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/source_path.h"

namespace plenith::app {
namespace {

TEST(MapPicturesGolden, PictureTopicWithItsBar) {
  auto asset = testing::gradientPicture(doc::ID("a:pic0000000000001"));
  auto root = mindmap::Parse("- Trip\n  - Harbour\n  - Sketch\n  - Tickets <!-- icon:done -->");
  root->At({0})->Image = asset->ID.str();
  root->At({0})->ImageWidth = 120;
  mindmap::Topic* ink = root->At({1});
  ink->Type = "handwriting";
  ink->HandwritingWidth = 120;
  ink->Strokes.push_back({.Points = doc::List<float>({20, 100, 60, 30, 100, 100, 140, 30, 180, 100}),
                          .Width = 3, .Color = "ink"});
  auto map = testing::card(doc::Kind::MindMap, 160, 260, 0, 0, root->Markdown());
  auto pic = testing::card(doc::Kind::Picture, 480, 60, 150, 0,
                           "A caption far too long for the card it stands under");
  pic->Set().AssetID = asset->ID;
  auto c = testing::canvasOf({map, pic}, {0, 0, 1});
  c->Assets[asset->ID] = asset;
  auto a = New({}, c);
  a->Still = true;
  a->maps.id = map->ID;
  a->maps.sel = {0};
  vexo::ui::Theme theme = vexo::ui::LightTheme();
  vexo::ui::RGBAImage shot = vexo::ui::Render(
      [a, &theme](vexo::ui::Context& c) {
        c.SetTheme(&theme);
        a->View(c);
      },
      720, 520, 1, {.Text = &testing::goldenText()});
  testing::expectGolden(shot, vexo::base::SourcePath("internal/app/testdata/mappictures-light.png"),
                        400);
}

}  // namespace
}  // namespace plenith::app

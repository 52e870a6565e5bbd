// Picture cards drawn by the software renderer: with a caption and with their asset gone (testdata/pictures-light.png; after an intended change run with
// VEXO_UPDATE_GOLDENS=1 and look at it).
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/text/system.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;

TEST(PicturesGoldens, CaptionedAndMissing) {
  static vexo::text::System text;
  auto c = canvasOf({}, {0, 0, 1});
  auto asset = testing::gradientPicture(doc::ID("a:pic0000000000001"));
  c->Assets[asset->ID] = asset;
  auto captioned = card(doc::Kind::Picture, 20, 20, 180, 0, "Harbour at dawn");
  auto plain = card(doc::Kind::Picture, 220, 20, 120, 0);
  auto missing = card(doc::Kind::Picture, 360, 20, 160, 0);
  captioned->Set().AssetID = plain->Set().AssetID = asset->ID;
  missing->Set().AssetID = doc::ID("a:gone000000000001");
  missing->Height = 58;  // as the measuring pass leaves it
  c->Nodes = {captioned, plain, missing};
  auto a = New({}, c);
  a->Preview = true;
  vexo::ui::Theme theme = vexo::ui::LightTheme();
  vexo::ui::RGBAImage shot = vexo::ui::Render(
      [a, &theme](vexo::ui::Context& c) {
        c.SetTheme(&theme);
        a->View(c);
      },
      540, 200, 1, {.Text = &text});
  testing::expectGolden(shot, vexo::base::SourcePath("internal/app/testdata/pictures-light.png"), 400);
}

}  // namespace
}  // namespace plenith::app

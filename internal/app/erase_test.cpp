// The eraser on the canvas through the headless tester: scripted traces over a drawn stroke in
// both modes, each gesture one undo step, and the eraser circle over the surface.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::inkCards;
using testing::inked;
using testing::undoSteps;
using testing::view;
using vexo::platform::KeyLetter;

using testing::prefsReset;

// A horizontal stroke from (200, 400) to (400, 400) on screen, then the eraser.
void drawThenErase(view& v) {
  v.key(KeyLetter('P'));
  v.down(200, 400);
  for (double x = 220; x <= 400; x += 20) v.move(x, 400);
  v.up(400, 400);
  v.key(KeyLetter('E'));
  ASSERT_EQ(v.app->currentTool, toolEraser);
}

TEST(EraseTest, Traces) {
  struct row {
    const char* name;
    const char* mode;
    double zoom;
    double size;
    std::vector<std::vector<editor::Vec>> gestures;  // press, moves, release
    size_t cards;  // ink cards left
    size_t cuts;   // cuts of the card left
    int steps;     // undo steps, the drawing included
  };
  std::vector<row> rows = {
      {"object: a touch removes the card", "object", 1, 12, {{{300, 380}, {300, 420}}}, 0, 0, 2},
      {"object: a miss keeps it", "object", 1, 12, {{{300, 380}, {320, 380}}}, 1, 0, 1},
      {"pixel: a click cuts a disc", "pixel", 1, 12, {{{300, 400}}}, 1, 1, 2},
      {"pixel: across the stroke", "pixel", 1, 12, {{{300, 380}, {300, 420}}}, 1, 1, 2},
      {"pixel: a straight run grows one cut", "pixel", 1, 12,
       {{{250, 400}, {260, 400}, {270, 400}, {280, 400}}}, 1, 1, 2},
      {"pixel: two movements at an angle", "pixel", 1, 12,
       {{{250, 390}, {260, 400}, {280, 400}}}, 1, 2, 2},
      {"pixel: the same click twice", "pixel", 1, 12, {{{300, 400}}, {{300, 400}}}, 1, 1, 2},
      {"pixel: a sweep inside a cut", "pixel", 1, 40,
       {{{300, 400}, {330, 400}}, {{305, 400}, {310, 400}}}, 1, 1, 2},
      {"pixel: two gestures, two steps", "pixel", 1, 12,
       {{{250, 380}, {250, 420}}, {{350, 380}, {350, 420}}}, 1, 2, 3},
      {"pixel: zoomed out, an eraser covering it all", "pixel", 0.25, 64,
       {{{300, 400}}}, 0, 0, 2},
      {"pixel at zoom 2: a miss by the zoomed radius", "pixel", 2, 12,
       {{{300, 400 - 2 * 4.1}}}, 1, 0, 1},
      {"pixel at zoom 2: a hit within the zoomed radius", "pixel", 2, 12,
       {{{300, 400 - 2 * 3.9}}}, 1, 1, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    prefsReset reset;
    prefs::Current().EraserMode = r.mode;
    prefs::Current().EraserSize = r.size;
    view v(canvasOf({}, {0, 0, 1}));
    drawThenErase(v);
    if (r.zoom != 1) {
      // The view zooms about the stroke's middle.
      const editor::Vec mid = v.ed().ToPage({300, 400});
      v.ed().SetCam({300 / r.zoom - mid.X, 400 / r.zoom - mid.Y, r.zoom});
    }
    for (const auto& g : r.gestures) {
      v.down(g[0].X, g[0].Y);
      for (size_t i = 1; i < g.size(); ++i) v.move(g[i].X, g[i].Y);
      v.up(g.back().X, g.back().Y);
    }
    auto cards = inkCards(*v.ed().Doc);
    ASSERT_EQ(cards.size(), r.cards);
    if (r.cards == 1) {
      EXPECT_EQ(cards[0]->InkCuts().size(), r.cuts);
    }
    EXPECT_EQ(undoSteps(v.ed()), r.steps);
  }
}

// A pixel-mode cut hides the stroke under it on screen and nowhere else; closing the window
// drops the mask tiles.
TEST(EraseTest, CutStrokePaintsWithItsHole) {
  prefsReset reset;
  prefs::Current().EraserMode = "pixel";
  prefs::Current().EraserSize = 20;
  view v(canvasOf({}));
  drawThenErase(v);
  v.t->Frame();
  ASSERT_TRUE(inked(v.t->Image(), 300, 400, 1));
  v.down(300, 390);
  v.move(300, 410);
  v.up(300, 410);
  v.key(KeyLetter('V'));  // no eraser circle over the hole
  v.t->Frame();
  const vexo::ui::RGBAImage img = v.t->Image();
  EXPECT_FALSE(inked(img, 300, 400, 1)) << "under the cut";
  EXPECT_TRUE(inked(img, 250, 400, 1));
  EXPECT_TRUE(inked(img, 330, 400, 1));
  EXPECT_GT(v.app->inkPaint.masks.size(), 0u);
  v.app->Close();
  EXPECT_EQ(v.app->inkPaint.masks.size(), 0u);
}

// The eraser circle follows the pointer over the surface, in the eraser's size, and hides the
// system pointer; other tools show none.
TEST(EraseTest, Cursor) {
  prefsReset reset;
  prefs::Current().EraserSize = 20;
  view v(canvasOf({}));
  v.move(300, 300);
  v.t->Frame();
  EXPECT_EQ(v.app->eraserBox.W, 0);
  v.key(KeyLetter('E'));
  v.move(310, 320);
  v.t->Frame();
  EXPECT_EQ(v.app->eraserBox.W, 20);
  EXPECT_EQ(v.app->eraserBox.X, 300);
  EXPECT_EQ(v.app->eraserBox.Y, 310);
  v.key(KeyLetter('V'));
  v.t->Frame();
  EXPECT_EQ(v.app->eraserBox.W, 0);
}

}  // namespace
}  // namespace plenith::app

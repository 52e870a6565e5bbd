// Ink on the canvas driven through the headless tester: the pen gesture, the card it stores,
// the stroke painted while drawn and afterwards, hit tests, and hostile strokes from a file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "internal/app/view_fixture_test.h"
#include "internal/doc/file.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/source_path.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::inkCards;
using testing::inked;
using testing::card;
using testing::undoSteps;
using testing::view;
using vexo::platform::KeyLetter;
using vexo::platform::ModCtrl;

// P, then a stroke: one ink card, one undo step, one report to the window carrying the card.
TEST(InkTest, StrokeTraces) {
  struct row {
    const char* name;
    bool undoAfter = false;    // Ctrl+Z after the release
    bool undoDuring = false;   // Ctrl+Z before the release
    std::vector<editor::Vec> path;  // after the press at (200, 400)
    size_t cards = 1;
    int steps = 1;
    int reports = 1;
  };
  std::vector<row> rows = {
      {"a stroke", false, false, {{250, 410}, {300, 420}, {400, 450}}},
      {"a click without movement", false, false, {}},
      {"a stroke undone", true, false, {{300, 420}, {400, 450}}, 0, 0, 2},
      {"Ctrl+Z during a stroke drops it", false, true, {{300, 420}, {400, 450}}, 0, 0, 0},
  };
  for (int passes : {1, 3}) {
    for (const row& r : rows) {
      SCOPED_TRACE(::testing::Message() << r.name << ", " << passes << " passes");
      view v(canvasOf({card(doc::Kind::Sticky, 700, 0, 100, 100)}), passes);
      v.key(KeyLetter('P'));
      ASSERT_EQ(v.app->currentTool, toolPen);
      v.down(200, 400);
      EXPECT_EQ(v.app->drag.kind, dragInk);
      for (size_t i = 0; i < r.path.size(); ++i) {
        if (r.undoDuring && i == 1) v.key(KeyLetter('Z'), ModCtrl);
        v.move(r.path[i].X, r.path[i].Y);
      }
      editor::Vec end = r.path.empty() ? editor::Vec{200, 400} : r.path.back();
      v.up(end.X, end.Y);
      if (r.undoAfter) v.key(KeyLetter('Z'), ModCtrl);
      if (passes == 3) {
        EXPECT_EQ(v.t->Passes(), 3);
      }
      EXPECT_EQ(v.app->drag.kind, dragNone);
      auto cards = inkCards(*v.ed().Doc);
      ASSERT_EQ(cards.size(), r.cards);
      EXPECT_EQ(v.host->changes, r.reports);
      if (r.cards == 1) {
        const doc::Node& n = *cards[0];
        EXPECT_EQ(n.Color(), "ink");
        EXPECT_EQ(n.Width(), 2);
        EXPECT_EQ(n.Pen(), doc::PenKind::Plain);
        EXPECT_FALSE(n.Pressure().size() > 0);
        ASSERT_GE(n.Points().size(), 4u);
        // The box holds the stroke: its first sample is the press.
        editor::Vec press = v.ed().ToPage({200, 400});
        EXPECT_NEAR(n.X + n.Points()[0], press.X, 1e-3);
        EXPECT_NEAR(n.Y + n.Points()[1], press.Y, 1e-3);
        if (r.path.empty()) {
          ASSERT_EQ(n.Points().size(), 4u);
          EXPECT_NEAR(n.Points()[2] - n.Points()[0], 0.01, 1e-4);
          EXPECT_EQ(n.Points()[3], n.Points()[1]);
        }
        ASSERT_NE(v.host->last, nullptr);
        EXPECT_EQ(inkCards(*v.host->last).size(), 1u) << "the autosaved content holds it";
      }
      EXPECT_EQ(undoSteps(v.ed()), r.steps);
    }
  }
}

// The stroke shows along its path while it is drawn and once it is a card, where a press
// with the select tool hits it; a press beside it does not.
TEST(InkTest, PaintedAndHit) {
  view v(canvasOf({card(doc::Kind::Sticky, 700, 0, 100, 100)}));
  vexo::ui::RGBAImage img = v.t->Image();
  ASSERT_FALSE(inked(img, 262, 412));
  v.key(KeyLetter('P'));
  v.down(200, 400);
  v.move(240, 408);
  v.move(300, 420);
  v.move(350, 430);
  v.t->Frame();
  EXPECT_TRUE(inked(v.t->Image(), 262, 412)) << "the live stroke";
  v.up(400, 440);
  v.t->Frame();
  EXPECT_TRUE(inked(v.t->Image(), 262, 412)) << "the card";
  EXPECT_TRUE(inked(v.t->Image(), 380, 436));
  auto cards = inkCards(*v.ed().Doc);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(v.app->inkShapes.size(), 1u);

  v.app->stopDrawing();
  v.down(600, 600);
  v.up(600, 600);
  v.down(262, 424);  // 11 units below the path: outside the 10-pixel tolerance's half
  v.up(262, 424);
  EXPECT_TRUE(v.ed().Sel.empty());
  v.down(263, 416);
  v.up(263, 416);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{cards[0]->ID});
  EXPECT_EQ(v.host->changes, 1) << "selecting records nothing";
}

// The colour of the default pen at the time of storing, and the tray's width over the
// preference's.
TEST(InkTest, ColourAndWidthOfTheDefaultPen) {
  prefs::Current().InkPen = "marker";
  prefs::Current().PenColors = {{doc::PenKind::Marker, "red"}};
  view v(canvasOf({card(doc::Kind::Sticky, 700, 0, 100, 100)}));
  v.app->inkWidth = 6;
  v.key(KeyLetter('P'));
  v.down(200, 400);
  v.move(300, 400);
  v.up(300, 400);
  auto cards = inkCards(*v.ed().Doc);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->Pen(), doc::PenKind::Marker);
  EXPECT_EQ(cards[0]->Color(), "red");
  EXPECT_EQ(cards[0]->Width(), 6);
  prefs::Current() = {};
}

// The ink tools panel shows while a drawing tool is on, docked as a pen panel: three pens, the
// eraser, the colours of the default pen (not while erasing) and "Done Drawing", which leaves
// drawing. A cover preview shows none.
TEST(InkTest, Panel) {
  view v(canvasOf({}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  auto click = [&](std::string_view label) {
    for (const auto& n : v.t->Host().access.Nodes) {
      if (n.Label != label) continue;
      v.down(n.Bounds.X + n.Bounds.W / 2, n.Bounds.Y + n.Bounds.H / 2);
      v.up(n.Bounds.X + n.Bounds.W / 2, n.Bounds.Y + n.Bounds.H / 2);
      return true;
    }
    return false;
  };
  EXPECT_FALSE(v.app->inkPanelVisible());
  v.key(KeyLetter('P'));
  EXPECT_TRUE(v.app->inkPanelVisible());
  v.t->Frame();
  vexo::ui::Rect b = v.app->inkToolsHandle.Bounds(v.ctx);
  ASSERT_GT(b.W, 0);
  EXPECT_EQ(b.Y, 10) << "docked at the top, below a window without a title bar";
  ASSERT_TRUE(click("Eraser"));
  EXPECT_EQ(v.app->currentTool, toolEraser);
  v.t->Frame();
  vexo::ui::Rect erasing = v.app->inkToolsHandle.Bounds(v.ctx);
  EXPECT_LT(erasing.W, b.W) << "no colours while erasing";
  v.app->Preview = true;
  EXPECT_FALSE(v.app->inkPanelVisible());
  v.app->Preview = false;
  ASSERT_TRUE(click("Done Drawing"));
  EXPECT_EQ(v.app->currentTool, toolSelect);
  EXPECT_FALSE(v.app->inkPanelVisible());
  EXPECT_TRUE(v.ed().Doc->Nodes.empty()) << "presses on the panel draw nothing";
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Hostile strokes from a file (the reader refuses odd counts and fewer than two samples; what
// it keeps: repeated samples, pressure lists of another length, width 0, 1e30 or below 0,
// vast coordinates, a bad colour, a broken cut) and a million points:
// the canvas draws them at any zoom, selected or not, and presses over them hit-test without
// a crash; nothing is reported, since nothing changed.
TEST(InkTest, HostileStrokesFromAFile) {
  auto read =
      doc::Read(readFile(vexo::base::SourcePath("internal/app/testdata/hostile-ink.vellumor")));
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  auto canvas = std::make_shared<doc::Canvas>(std::move(*read));
  std::vector<float> million;
  million.reserve(2'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    million.push_back(float(i % 2000) * 0.25f);
    million.push_back(float(i / 2000) * 0.25f + float(i % 7) * 0.1f);
  }
  auto big = card(doc::Kind::Ink, 100, 400, 500, 250);
  big->Set().Points = doc::List<float>(std::move(million));
  big->Set().Width = 2;
  canvas->Nodes.push_back(big);
  for (int passes : {1, 3}) {
    SCOPED_TRACE(passes);
    view v(canvas, passes);
    for (bool selected : {false, true}) {
      v.ed().Sel.clear();
      if (selected) {
        for (const auto& n : v.ed().Doc->Nodes) v.ed().Sel.push_back(n->ID);
      }
      for (double z : {1.0, 8.0, 0.05}) {
        v.ed().SetCam({0, 0, z});
        v.t->Frame();
      }
    }
    v.ed().SetCam({0, 0, 1});
    v.ed().Sel.clear();
    v.t->Frame();
    for (const auto& n : v.ed().Doc->Nodes) {
      v.down(n->X + 2, n->Y + 2);
      v.up(n->X + 2, n->Y + 2);
    }
    EXPECT_EQ(v.host->changes, 0);
  }
}

}  // namespace
}  // namespace plenith::app

// The canvas chrome read from the tester's element and accessibility trees: the toolbar at
// each edge, the title bar's controls and title, and the frame-rate badge.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/chrome/chrome.h"
#include "internal/prefs/prefs.h"
#include "vexo/internal/text/fake_engine.h"

namespace plenith::app {
namespace {

using namespace std::chrono_literals;
using testing::canvasOf;
using testing::view;

// The accessibility node with that label; null when none.
const vexo::platform::AccessNode* node(view& v, std::string_view label) {
  for (const auto& n : v.t->Host().access.Nodes) {
    if (n.Label == label) return &n;
  }
  return nullptr;
}

// Turns the tester's accessibility tree on and sets the title-bar area.
void open(view& v, vexo::ui::TitleBar bar = {}) {
  v.t->Host().bar = bar;
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
}

struct prefsReset {
  ~prefsReset() { prefs::Current() = {}; }
};

// The toolbar 16 in from its edge, below the title bar at the top; a vertical bar 40 wide.
TEST(ToolbarTest, Positions) {
  prefsReset reset;
  struct row {
    std::string at;
    float x, y;  // the bar's left and top edges; -1: centred
    bool vertical;
  };
  for (const row& r : std::vector<row>{{"bottom", -1, -1, false},
                                       {"", -1, -1, false},
                                       {"middle", -1, -1, false},
                                       {"top", -1, 16 + 38, false},
                                       {"left", 16, -1, true},
                                       {"right", 1000 - 16 - 40, -1, true}}) {
    SCOPED_TRACE(r.at);
    prefs::Current().ToolbarPosition = r.at;
    view v(canvasOf({}));
    open(v, {.Height = 38});
    vexo::ui::Rect b = v.app->toolbarHandle.Bounds(v.ctx);
    ASSERT_GT(b.W, 0);
    if (r.vertical) {
      EXPECT_EQ(b.W, 40);
      EXPECT_EQ(b.X, r.x);
      EXPECT_FLOAT_EQ(b.Y - (16 + 38), (700 - 16) - (b.Y + b.H));  // centred in its column
    } else {
      EXPECT_FLOAT_EQ(b.X - 16, (1000 - 16) - (b.X + b.W));
      EXPECT_EQ(b.Y, r.y >= 0 ? r.y : 700 - 16 - b.H);
    }
    const auto* bar = node(v, "Toolbar");
    ASSERT_NE(bar, nullptr);
  }
}

// In a low window a vertical bar scrolls within max(VH − top − 32, 32).
TEST(ToolbarTest, LowWindowScrolls) {
  prefsReset reset;
  prefs::Current().ToolbarPosition = "left";
  for (auto [h, want] : std::vector<std::pair<int64_t, float>>{{300, 300 - 38 - 32}, {100, 32}}) {
    view v(canvasOf({}), 1, 1000, h);
    open(v, {.Height = 38});
    EXPECT_EQ(v.app->toolbarHandle.Bounds(v.ctx).H, want) << h;
  }
}

// Every button carries its label as accessible name; code, diagram and formula buttons follow
// the card switches, and the buttons after them close up.
TEST(ToolbarTest, ButtonsAndBlockSwitches) {
  prefsReset reset;
  for (bool on : {true, false}) {
    prefs::Current().Blocks = {.Formula = on, .Code = on, .Diagram = on};
    view v(canvasOf({}));
    open(v);
    for (const char* label : {"Markdown", "Note", "Text (T)", "Picture", "PDF", "Mind Map",
                              "Notebook (B)", "Pen", "Frame (S)", "Connect (L)", "Hand (H)",
                              "Zoom out", "Zoom in", "Fit to view"}) {
      EXPECT_NE(node(v, label), nullptr) << label;
    }
    for (const char* label : {"Code", "Diagram", "Formula"}) {
      EXPECT_EQ(node(v, label) != nullptr, on) << label;
    }
    const auto *text = node(v, "Text (T)"), *next = node(v, on ? "Code" : "Picture");
    ASSERT_TRUE(text && next);
    EXPECT_FLOAT_EQ(next->Bounds.X, text->Bounds.X + text->Bounds.W + 1);
  }
}

TEST(ToolbarTest, ZoomPercent) {
  for (auto [z, want] : std::vector<std::pair<double, int64_t>>{
           {1.005, 101}, {0.125, 13}, {1, 100}, {0, 100}, {-2, 100}, {2.5, 250}}) {
    EXPECT_EQ(zoomPercent(z), want) << z;
  }
}

// The tool buttons toggle; with the pen the toolbar gives way to the drawing panel.
TEST(ToolbarTest, ToolToggles) {
  view v(canvasOf({}));
  open(v);
  auto click = [&](std::string_view label) {
    const auto* n = node(v, label);
    ASSERT_NE(n, nullptr) << label;
    v.t->Click(n->Bounds.X + n->Bounds.W / 2, n->Bounds.Y + n->Bounds.H / 2);
    v.t->Frame();
  };
  click("Hand (H)");
  EXPECT_EQ(v.app->currentTool, toolHand);
  click("Hand (H)");
  EXPECT_EQ(v.app->currentTool, toolSelect);
  click("Frame (S)");
  EXPECT_EQ(v.app->currentTool, toolFrame);
  double z = v.ed().Cam().Z;
  click("Zoom in");
  EXPECT_GT(v.ed().Cam().Z, z);
  click("Pen");
  EXPECT_EQ(v.app->currentTool, toolPen);
  EXPECT_TRUE(v.app->inkMenu);
  EXPECT_FALSE(v.app->canvasToolbarVisible());
  EXPECT_EQ(node(v, "Toolbar"), nullptr);
  v.app->Preview = false;
  v.app->stopDrawing();
  v.t->Frame();
  EXPECT_NE(node(v, "Toolbar"), nullptr);
}

// The fit insets take the toolbar's real size at its edge.
TEST(ToolbarTest, FitInsets) {
  prefsReset reset;
  for (std::string at : {"bottom", "top", "left", "right"}) {
    prefs::Current().ToolbarPosition = at;
    view v(canvasOf({}));
    open(v, {.Height = 38});
    v.t->Frame();
    vexo::ui::Rect b = v.app->toolbarHandle.Bounds(v.ctx);
    editor::Insets in = v.ed().FitInsets;
    if (at == "bottom") EXPECT_EQ(in.Bottom, b.H + 16);
    if (at == "top") EXPECT_EQ(in.Top, b.H + 16 + 38);
    if (at == "left") EXPECT_EQ(in.Left, 56);
    if (at == "right") EXPECT_EQ(in.Right, 56);
  }
}

}  // namespace
}  // namespace plenith::app

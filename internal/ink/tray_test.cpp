// Pen trays through a test view holding the four trays of the program: popovers opening and
// closing, their placement, Escape and hidden trays, the eraser's mode, the pens' extension
// and the accessibility of their controls.
#include "internal/ink/tray.h"

#include <set>

#include <gtest/gtest.h>

#include "internal/ink/access_test.h"
#include "internal/ink/art.h"
#include "internal/ink/color.h"
#include "internal/ink/pens.h"
#include "internal/ink/well.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;
using SK = vexo::platform::SurfaceEventKind;
using vexo::platform::Key;

// The four trays as rows 120 apart from the top, or as columns 120 apart from the left or
// right edge from 250 down (room for popovers centred on a pen), or the first one alone at the
// bottom when the pen toolbar is at the bottom; what a tray's surface shows is in shown, its
// tool in tool.
struct trayView {
  prefs::Preferences p;
  int saves = 0;
  penPrefs pr{p, [this] { ++saves; }};
  std::unordered_map<std::string, penTrayState> trays;
  std::set<std::string> shown{"canvas-pens", "pdf-pens", "nb-pens", "hand-pens"};
  std::string tool = "pen";  // "pen" or "eraser", for every tray
  std::string position = "top";
  bool still = false;
  bool escapeSeen = false;
  std::vector<doc::PenKind> selected;
  std::vector<double> widths;
  std::unique_ptr<ui::Tester> t;

  explicit trayView(std::string at = "top", bool isStill = false) : position(std::move(at)), still(isStill) {
    t = ui::coreNewTester([this](ui::Context& c) { build(c); }, 800, 700,
                          {.Text = &ui::testing::fakeText()});
    t->Send({.Kind = SK::AccessConnected});
    t->Frame();
  }
  void build(ui::Context& c) {
    escapeSeen = penPopoverKeys(c, trays, [this](const std::string& id) { return shown.count(id) > 0; }) || escapeSeen;
    const penTrayPlace place{.position = position, .VW = 800, .VH = 700};
    int row = 0;
    for (const char* id : {"canvas-pens", "pdf-pens", "nb-pens", "hand-pens"}) {
      const int at = row++;
      if (!shown.count(id)) continue;
      if (position == "bottom" && at > 0) continue;
      const bool vertical = position == "left" || position == "right";
      ui::Element r = (vertical ? ui::Column(c) : ui::Row(c)).Absolute();
      if (position == "left") r.Top(250).Left(float(20 + 120 * at)).Width(70);
      else if (position == "right") r.Top(250).Right(float(20 + 120 * at)).Width(70);
      else if (position == "bottom") r.Left(20).Height(70).Bottom(20);
      else r.Left(20).Height(70).Top(float(20 + 120 * at));
      r.Key(std::string("tray:") + id).Children([&] {
        penTrayState& st = trays[id];
        const penTrayArgs a{.id = id, .vertical = vertical, .active = tool == "pen", .still = still,
                            .place = place};
        visualPens(c, c.Theme(), st, pr, a,
                   [&](std::string_view text) { return inkColor(c.Theme(), text); },
                   [this](const doc::PenKind& k) { selected.push_back(k); }, p.InkWidth,
                   [this](double w) { widths.push_back(w); });
        if (std::string_view(id) != "hand-pens") {
          penTrayArgs e = a;
          e.active = tool == "eraser";
          visualEraser(c, c.Theme(), st, pr, e, std::string_view(id) == "pdf-pens" ? "Erase" : "Eraser",
                       [this] { tool = "eraser"; });
        }
        inkColorWell(c, c.Theme(), st, pr, place, id, vertical, std::string_view(id) == "nb-pens");
      });
    }
  }
  std::vector<const vexo::platform::AccessNode*> nodes(std::string_view label) {
    std::vector<const vexo::platform::AccessNode*> out;
    for (const auto& n : t->Host().access.Nodes) {
      if (n.Label == label) out.push_back(&n);
    }
    return out;
  }
  // The nth node labelled label, top to bottom and left to right; the popover's text that
  // repeats a pen's name is not counted.
  const vexo::platform::AccessNode* node(std::string_view label, size_t nth = 0) {
    auto all = nodes(label);
    const auto pens = inkPenChoices();
    if (std::any_of(pens.begin(), pens.end(), [&](const inkPenOption& o) { return o.name == label; })) {
      std::erase_if(all, [](auto n) { return n->Bounds.H < 20; });
    }
    std::sort(all.begin(), all.end(), [](auto a, auto b) {
      return std::pair(a->Bounds.Y, a->Bounds.X) < std::pair(b->Bounds.Y, b->Bounds.X);
    });
    return nth < all.size() ? all[nth] : nullptr;
  }
  bool click(std::string_view label, size_t nth = 0) { return testing::clickNode(*t, node(label, nth)); }
  static std::string_view pen(size_t i) { return inkPenChoices()[i].name; }
};

TEST(Tray, WidthPopoverOpensOnTheChosenPenAndClosesOnAnother) {
  trayView v;
  v.p.InkWidth = 2.34;
  ASSERT_TRUE(v.click(trayView::pen(0)));
  EXPECT_TRUE(v.trays["canvas-pens"].widths) << "a second click on the chosen ballpoint";
  ASSERT_NE(v.node("Pen width"), nullptr);
  EXPECT_EQ(v.trays["canvas-pens"].widthValue, 2.3) << "the width normalised";
  ASSERT_NE(v.node("Stroke preview"), nullptr);
  const auto* slider = v.node("Pen width slider");
  ASSERT_NE(slider, nullptr);
  EXPECT_DOUBLE_EQ(slider->Now, 2.3);
  ASSERT_TRUE(v.click(trayView::pen(0)));
  EXPECT_FALSE(v.trays["canvas-pens"].widths) << "and again closes it";

  ASSERT_TRUE(v.click(trayView::pen(0)));
  ASSERT_TRUE(v.trays["canvas-pens"].widths);
  v.t->Send({.Kind = SK::Scroll, .X = float(slider->Bounds.X + 20), .Y = float(slider->Bounds.Y + 5), .DY = -1});
  v.t->Frame();
  EXPECT_EQ(v.p.InkWidth, 2.4) << "a width change is stored";
  EXPECT_EQ(v.widths, (std::vector<double>{2.4}));
  const int saves = v.saves;
  ASSERT_TRUE(v.click(trayView::pen(1)));
  EXPECT_FALSE(v.trays["canvas-pens"].widths) << "another pen closes it";
  EXPECT_EQ(v.p.InkPen, "marker");
  EXPECT_EQ(v.saves, saves + 1);
  EXPECT_EQ(v.selected, (std::vector<doc::PenKind>{doc::PenKind::Marker}));
}

TEST(Tray, PopoversOpenAboveABottomToolbarAndBelowATopOne) {
  for (const std::string at : {"top", "bottom"}) {
    trayView v(at);
    ASSERT_TRUE(v.click(trayView::pen(0)));
    const auto* button = v.node(trayView::pen(0));
    const auto* pop = v.node("Pen width");
    ASSERT_TRUE(button && pop) << at;
    if (at == "bottom") {
      EXPECT_NEAR(pop->Bounds.Y + pop->Bounds.H + 12, button->Bounds.Y, 1) << "above";
    } else {
      EXPECT_NEAR(pop->Bounds.Y, button->Bounds.Y + button->Bounds.H + 12, 1) << "below";
    }
  }
  trayView low;
  ASSERT_TRUE(low.click(trayView::pen(0), 3));  // hand-pens, lower half of the view
  const auto* button = low.node(trayView::pen(0), 3);
  const auto* pop = low.node("Pen width");
  ASSERT_TRUE(button && pop);
  EXPECT_LT(pop->Bounds.Y, button->Bounds.Y) << "a pen in the lower half opens upwards";

  // On a column the width and eraser popovers stand beside the pen, 12 away, centred on it.
  for (const std::string at : {"left", "right"}) {
    trayView v(at);
    for (const std::string_view b : {trayView::pen(0), std::string_view("Eraser")}) {
      ASSERT_TRUE(v.click(b));
      if (b == "Eraser") {
        ASSERT_TRUE(v.click(b));  // the first click chose the eraser
      }
      const auto* n = v.node(b);
      const auto* p = v.node(b == "Eraser" ? "Eraser settings" : "Pen width");
      ASSERT_TRUE(n && p) << at << " " << b;
      if (at == "left") EXPECT_NEAR(p->Bounds.X, n->Bounds.X + n->Bounds.W + 12, 1) << b;
      else EXPECT_NEAR(p->Bounds.X + p->Bounds.W + 12, n->Bounds.X, 1) << b;
      EXPECT_NEAR(p->Bounds.Y + p->Bounds.H / 2, n->Bounds.Y + n->Bounds.H / 2, 1) << at << " " << b;
    }
  }
}

TEST(Tray, EscapeClosesEveryTrayAndHiddenTraysCloseNextFrame) {
  trayView v;
  ASSERT_TRUE(v.click("More colors", 0));
  ASSERT_TRUE(v.trays["canvas-pens"].colors);
  v.trays["nb-pens"].widths = true;  // a press opens one popover at a time: set the other
  v.t->Frame();
  ASSERT_TRUE(v.trays["nb-pens"].widths);
  v.escapeSeen = false;
  v.t->Send(ui::testing::keyDown(Key::Escape));
  v.t->Frame();
  v.t->Frame();
  EXPECT_TRUE(v.escapeSeen) << "reported as open";
  for (const auto& [id, st] : v.trays) EXPECT_FALSE(st.widths || st.colors || st.eraser) << id << st.widths << st.colors << st.eraser;

  ASSERT_TRUE(v.click(trayView::pen(0), 2));
  ASSERT_TRUE(v.trays["nb-pens"].widths);
  v.shown.erase("nb-pens");  // back from the notebook to the canvas
  v.t->Frame();
  EXPECT_FALSE(v.trays["nb-pens"].widths);
  v.escapeSeen = false;
  v.t->Frame();
  EXPECT_FALSE(v.escapeSeen) << "nothing open: penPopoverKeys reports false";
}

TEST(Tray, EraserPopoverStoresTheMode) {
  trayView v;
  v.p.EraserSize = 500;
  ASSERT_TRUE(v.click("Eraser"));
  EXPECT_EQ(v.tool, "eraser") << "a first click selects the eraser";
  EXPECT_FALSE(v.trays["canvas-pens"].eraser);
  ASSERT_TRUE(v.click("Eraser"));
  ASSERT_TRUE(v.trays["canvas-pens"].eraser);
  EXPECT_EQ(v.trays["canvas-pens"].eraserSize, 64) << "the stored size normalised";
  ASSERT_NE(v.node("Eraser size preview"), nullptr);
  ASSERT_NE(v.node("Eraser size slider"), nullptr);
  ASSERT_TRUE(v.click("Pixel"));
  EXPECT_EQ(v.p.EraserMode, "pixel");
  ASSERT_TRUE(v.click("Object"));
  EXPECT_EQ(v.p.EraserMode, "object");
  EXPECT_NE(v.node("Erase", 0), nullptr) << "the PDF tray's eraser label";
  v.tool = "pen";
  v.t->Frame();
  EXPECT_FALSE(v.trays["canvas-pens"].eraser) << "an inactive eraser closes its popover";
}

// The chosen pen sticks out by 4 and the others by -11; a change moves over 160 ms, or at once
// when still. Read from the pixels at the top of a bottom tray's pen.
TEST(Tray, SelectedPenSticksOutAndAnimates) {
  for (const bool still : {false, true}) {
    trayView v("bottom", still);
    v.p.PenColors = {{doc::PenKind::Pencil, "#ff0000"}};
    v.t->Frame();
    const auto* pencil = v.node(trayView::pen(2));
    ASSERT_NE(pencil, nullptr);
    // The pencil's lead, 6 units below the top of the button, shows only when it sticks out.
    const int64_t x = int64_t(pencil->Bounds.X + pencil->Bounds.W / 2);
    const int64_t y = int64_t(pencil->Bounds.Y + 6);
    auto red = [&] {
      const auto px = v.t->Image().At(x, y);
      return px[0] > 200 && px[1] < 80;
    };
    EXPECT_FALSE(red()) << "not chosen: -11";
    ASSERT_TRUE(v.click(trayView::pen(2)));
    if (!still) {
      EXPECT_FALSE(red()) << "moving";
      v.t->Advance(std::chrono::milliseconds(200));
      v.t->Frame();
    }
    EXPECT_TRUE(red()) << "chosen: 4" << (still ? " at once" : " after 160 ms");
  }
}

// Every pen, swatch, slider and picker control is reached with Tab and worked with Space and
// the arrow keys: a pen's width, the default pen, the picker's field (0.01 a step, stopping at
// 1) and the eraser's size and mode.
TEST(Tray, KeyboardPaths) {
  trayView v;
  auto key = [&](Key k) {
    v.t->Send(ui::testing::keyDown(k));
    v.t->Frame();
  };
  auto focus = [&]() -> const vexo::platform::AccessNode* {
    for (const auto& n : v.t->Host().access.Nodes) {
      if (n.ID == v.t->Host().access.Focus) return &n;
    }
    return nullptr;
  };
  auto focused = [&] { return focus() ? focus()->Label : std::string(); };
  // Tabs until label has the focus (in the canvas tray's row unless in a popover); false after
  // a lap of the window without it.
  auto tabTo = [&](std::string_view label, bool popover = false) {
    auto there = [&] { return focused() == label && (popover || focus()->Bounds.Y < 100); };
    for (int i = 0; i < 80 && !there(); ++i) key(Key::Tab);
    return there();
  };
  penTrayState& st = v.trays["canvas-pens"];
  ASSERT_TRUE(tabTo(trayView::pen(0)));
  key(Key::Space);
  ASSERT_TRUE(st.widths) << "Space on the chosen pen opens its width";
  key(Key::Tab);
  ASSERT_EQ(focused(), "Pen width slider") << "Tab goes on into the popover";
  key(Key::Right);
  EXPECT_DOUBLE_EQ(v.p.InkWidth, 2.1);
  key(Key::Escape);  // the first hides the slider's tooltip
  key(Key::Escape);
  EXPECT_FALSE(st.widths);

  ASSERT_TRUE(tabTo(trayView::pen(1)));
  key(Key::Space);
  EXPECT_EQ(v.p.InkPen, "marker");
  ASSERT_TRUE(tabTo("Ink red"));
  key(Key::Space);
  EXPECT_EQ(penColorName(v.p.PenColors, doc::PenKind::Marker), "red");

  ASSERT_TRUE(tabTo("More colors"));
  key(Key::Space);
  ASSERT_TRUE(st.colors);
  st.color = ui::RGB(255, 0, 0);
  ASSERT_TRUE(tabTo("Saturation and brightness", true));
  key(Key::Up);
  key(Key::Right);
  EXPECT_EQ(penColorHex(st.color), "#ff0000") << "saturation and value stop at 1";
  key(Key::Down);
  EXPECT_EQ(penColorHex(st.color), "#fc0000") << "value 0.99";
  key(Key::Left);
  EXPECT_EQ(penColorHex(st.color), "#fc0303") << "saturation 0.99";
  ASSERT_TRUE(tabTo("Hue", true));
  key(Key::Right);
  EXPECT_NE(penColorHex(st.color), "#fc0303") << "the hue moves";
  key(Key::Escape);
  EXPECT_FALSE(st.colors);

  ASSERT_TRUE(tabTo("Eraser"));
  key(Key::Space);
  EXPECT_EQ(v.tool, "eraser");
  key(Key::Space);
  ASSERT_TRUE(st.eraser);
  ASSERT_TRUE(tabTo("Eraser size slider", true));
  key(Key::Right);
  EXPECT_EQ(v.p.EraserSize, 13);
  ASSERT_TRUE(tabTo("Object", true)) << "the chosen segment takes the focus";
  key(Key::Right);
  EXPECT_EQ(v.p.EraserMode, "pixel");
}

TEST(Tray, EveryControlIsNamed) {
  trayView v;
  ASSERT_TRUE(v.click("More colors", 0));
  for (std::string_view label : {"Saturation and brightness", "Hue", "Opacity", "Hex",
                                 "Custom pen color", "Pen colors", "Toolbar preset 1"}) {
    EXPECT_NE(v.node(label), nullptr) << label;
  }
  EXPECT_EQ(v.nodes(trayView::pen(0)).size(), 4u) << "one ballpoint per tray";
  EXPECT_EQ(v.nodes("Eraser").size(), 2u) << "the hand pad has no eraser";
}

// Built in Simplified Chinese with each popover open in turn, no control keeps an English
// name: the labels handed down as values (popover titles, sliders, segments, palette slots)
// reach the catalogs as the literal ones do.
TEST(Tray, EveryControlIsNamedInTheWindowsLanguage) {
  trayView v;
  v.p.CustomColors = {"#abcdef"};
  std::set<std::string> english;
  auto inChinese = [&](std::string_view what) {
    v.t->Host().lang = "zh-Hans";
    v.t->Frame();
    v.t->Frame();
    for (const std::string& l : testing::latinLabels(*v.t)) english.insert(l + " (" + std::string(what) + ")");
    v.t->Host().lang = "";
    v.t->Frame();
  };
  inChinese("trays");
  ASSERT_TRUE(v.click(trayView::pen(0)));
  ASSERT_TRUE(v.trays["canvas-pens"].widths);
  inChinese("width popover");
  ASSERT_TRUE(v.click("More colors", 0));
  ASSERT_TRUE(v.click("Toolbar preset 3"));
  ASSERT_TRUE(v.trays["canvas-pens"].colors);
  inChinese("colour popover");
  v.trays["canvas-pens"].closePopovers();
  ASSERT_TRUE(v.click("Eraser"));
  ASSERT_TRUE(v.click("Eraser"));
  ASSERT_TRUE(v.trays["canvas-pens"].eraser);
  inChinese("eraser popover");
  EXPECT_TRUE(english.empty()) << ::testing::PrintToString(english);
}

}  // namespace
}  // namespace plenith::ink

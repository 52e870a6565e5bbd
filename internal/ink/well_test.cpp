// The colour well through a test tray: its swatches, the popover's save, replace and remove
// rules, its grid and its placement on a narrow vertical tray; and the pen preferences of a
// settings file made usable.
#include "internal/ink/well.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/ink/access_test.h"
#include "internal/ink/color.h"
#include "internal/ink/pens.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;
using SK = vexo::platform::SurfaceEventKind;
using strings = std::vector<std::string>;

// The default pen's well of "canvas-pens" at (20, 20) of a tester w by h.
struct wellView {
  // p and saves stand before pr because members are built in declaration order, and pr takes p and
  // a callback that counts on saves. That callback and the tester's frame function both hold this,
  // so a wellView has to stay where it was built.
  prefs::Preferences p;
  // Raised by pr's save callback, so a test can check how often an action saved as well as what it
  // stored.
  int saves = 0;
  penPrefs pr{p, [this] { ++saves; }};
  penTrayState st;
  penTrayPlace place;
  bool vertical = false;
  // Declared after p, pr, st and place, so it is destroyed before the state its frame function
  // draws from.
  std::unique_ptr<ui::Tester> t;
  bool paper = false;
  explicit wellView(int64_t w = 1000, int64_t h = 700, std::string position = "top",
                    bool onPaper = false)
      : paper(onPaper) {
    // VW and VH repeat the tester's own size, so the well is told the window it is really drawn
    // in.
    place = {.position = position, .VW = double(w), .VH = double(h)};
    vertical = position == "left" || position == "right";
    t = ui::coreNewTester(
        [this](ui::Context& c) {
          (vertical ? ui::Column(c) : ui::Row(c)).Absolute().Left(20).Top(20).Children([&] {
            inkColorWell(c, c.Theme(), st, pr, place, paper ? "nb-pens" : "canvas-pens",
                         vertical, paper);
          });
        },
        w, h, {.Text = &ui::testing::fakeText()});
    // node and click find controls through their accessibility nodes, so an accessibility client
    // is announced before the first frame is built.
    t->Send({.Kind = SK::AccessConnected});
    t->Frame();
  }
  // Null when no node carries the label, which some tests expect. Look a node up again after a
  // frame or click instead of keeping the pointer.
  const vexo::platform::AccessNode* node(std::string_view label) {
    return testing::accessNode(*t, label);
  }
  // Nodes and state can be read straight after it: the tests add no frame of their own between a
  // click and what it opened or changed.
  bool click(std::string_view label) { return testing::clickNode(*t, node(label)); }
  // The colour text in force for the current pen. An empty InkPen is the plain pen, and a pen with
  // nothing stored in PenColors gives "ink".
  std::string pen() { return penColorName(p.PenColors, currentInkPen(p.InkPen)); }
};

TEST(Well, SwatchesOfThePensPalette) {
  wellView v;
  const auto* red = v.node("Ink red");
  ASSERT_NE(red, nullptr);
  EXPECT_FALSE(red->States & vexo::platform::AccessChecked);
  const auto* ink = v.node("Ink ink");
  ASSERT_NE(ink, nullptr);
  EXPECT_TRUE(ink->States & vexo::platform::AccessChecked) << "the pen's colour text is ringed";
  EXPECT_NE(v.node("Ink #64748b"), nullptr);
  ASSERT_TRUE(v.click("Ink red"));
  EXPECT_EQ(v.pen(), "red");
  EXPECT_EQ(v.saves, 1);
  // Written past the well, so nothing is saved, and the new palette needs a frame before its
  // swatches can be found.
  v.p.InkPen = "marker";
  v.t->Frame();
  EXPECT_NE(v.node("Ink pink"), nullptr) << "the marker shows its own palette";
  ASSERT_TRUE(v.click("More colors"));
  EXPECT_TRUE(v.st.colors);
  EXPECT_EQ(v.node("Saved colors"), nullptr) << "no saved colours, no box";
  ASSERT_TRUE(v.click("More colors"));
  EXPECT_FALSE(v.st.colors) << "a second click closes";
}

// On paper that stays light (the notebook) "ink" shows as the paper ink, on the canvas as the
// theme's text colour; the marker keeps its own swatches everywhere.
TEST(Well, PaperInk) {
  // The middle of the 24-unit swatch lies within its 16-unit dot, clear of the border. A missing
  // node fails the expectation and yields zeros: ASSERT macros return void and so can't be used in
  // a lambda that returns a value.
  auto centre = [](wellView& v, std::string_view label) {
    const auto* n = v.node(label);
    EXPECT_NE(n, nullptr) << label;
    if (!n) return std::array<uint8_t, 4>{};
    return v.t->Image().At(int64_t(n->Bounds.X + n->Bounds.W / 2), int64_t(n->Bounds.Y + n->Bounds.H / 2));
  };
  wellView paper(1000, 700, "top", true);
  EXPECT_EQ(centre(paper, "Ink ink"), (std::array<uint8_t, 4>{0x20, 0x22, 0x28, 255}));
  wellView canvas;
  const vexo::ui::Color text = vexo::ui::LightTheme().Text;
  // On the canvas the expected pixel is the light theme's text colour, so the theme is fixed and
  // drawn again before sampling.
  canvas.t->SetDark(false);
  canvas.t->Frame();
  const auto px = centre(canvas, "Ink ink");
  EXPECT_EQ(px[0], text.R);
  EXPECT_EQ(px[1], text.G);
  EXPECT_EQ(px[2], text.B);
}

TEST(Well, SaveColorAppendsOnceAndSetsThePen) {
  wellView v;
  v.p.CustomColors = {"#111111", "#222222"};
  ASSERT_TRUE(v.click("More colors"));
  // Sets the picker's colour directly. The frame that follows lets the popover take it up before
  // the button is clicked.
  v.st.color = ui::RGB(0x22, 0x22, 0x22);
  v.t->Frame();
  ASSERT_TRUE(v.click("Save color"));
  EXPECT_EQ(v.p.CustomColors, (strings{"#111111", "#222222"})) << "one copy at its old place";
  EXPECT_EQ(v.pen(), "#222222");
  EXPECT_FALSE(v.st.colors);

  ASSERT_TRUE(v.click("More colors"));
  // An alpha of 128 is 0x80, so the canonical text has eight digits, #01020380. The opaque colour
  // above has six.
  v.st.color = ui::RGBA(1, 2, 3, 128);
  v.t->Frame();
  ASSERT_TRUE(v.click("Save color"));
  EXPECT_EQ(v.p.CustomColors, (strings{"#111111", "#222222", "#01020380"}));
  EXPECT_EQ(v.pen(), "#01020380");
}

// A colour saved onto a full list stays and shows: the oldest makes room, so that what is
// kept is what the next start loads.
TEST(Well, SavingPastTheCapDropsTheOldest) {
  wellView v(1000, 2400);
  // Gives 64 distinct texts, #000000 to #00003f, so the list is exactly full. The next colour
  // pushes out #000000, which leaves #000001 in front.
  for (size_t i = 0; i < kMaxSavedColors; ++i) v.p.CustomColors.push_back(fmt::format("#0000{:02x}", i));
  ASSERT_TRUE(v.click("More colors"));
  v.st.color = ui::RGB(0xab, 0xcd, 0xef);
  v.t->Frame();
  ASSERT_TRUE(v.click("Save color"));
  ASSERT_EQ(v.p.CustomColors.size(), kMaxSavedColors);
  EXPECT_EQ(v.p.CustomColors.front(), "#000001");
  EXPECT_EQ(v.p.CustomColors.back(), "#abcdef");
  EXPECT_EQ(v.pen(), "#abcdef");
  ASSERT_TRUE(v.click("More colors"));
  EXPECT_NE(v.node("Saved color #abcdef"), nullptr) << "shown";
  // Normalising stands for the next start. It has to leave the list as it is, or a colour just
  // saved would vanish on loading.
  prefs::Preferences loaded = v.p;
  normalizePenPreferences(loaded);
  EXPECT_EQ(loaded.CustomColors, v.p.CustomColors) << "kept as saved";
}

TEST(Well, EditSavedColorReplacesInPlace) {
  wellView v;
  v.p.CustomColors = {"#111111", "#222222", "#333333"};
  ASSERT_TRUE(v.click("More colors"));
  ASSERT_NE(v.node("Saved colors"), nullptr);
  const auto* saved = v.node("Saved color #333333");
  ASSERT_NE(saved, nullptr);
  // A press and release of button 1, five units inside the swatch's corner, opens its context
  // menu. The chosen item's ID is then handed to the host's callback, as the menu itself is not
  // drawn by the tester.
  v.t->Send(ui::testing::pointer(SK::PointerMove, float(saved->Bounds.X + 5), float(saved->Bounds.Y + 5)));
  v.t->Send(ui::testing::pointer(SK::PointerDown, float(saved->Bounds.X + 5), float(saved->Bounds.Y + 5), 1));
  v.t->Send(ui::testing::pointer(SK::PointerUp, float(saved->Bounds.X + 5), float(saved->Bounds.Y + 5), 1));
  v.t->Frame();
  auto menu = v.t->Host().menu;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Items.size(), 2u);
  v.t->Host().chosen(menu->Items[0]->ID);  // "Edit color"
  v.t->Frame();
  EXPECT_EQ(v.st.editColor, "#333333");
  ASSERT_NE(v.node("Edit saved color"), nullptr);
  // The colour being edited becomes one the list already has. #333333 gives up its place and
  // #111111 stays at index 0, so three entries become two.
  v.st.color = ui::RGB(0x11, 0x11, 0x11);
  v.t->Frame();
  ASSERT_TRUE(v.click("Save color"));
  EXPECT_EQ(v.p.CustomColors, (strings{"#111111", "#222222"})) << "only the earlier copy stays";
}

TEST(Well, RemovingThePensSavedColorFallsBackToTheFirstSlot) {
  for (const bool inPalette : {false, true}) {
    wellView v;
    // #0f766e is also a preset of the plain pen, so the pen can keep it after the saved copy is
    // gone. #abcdef is in no slot, so the pen goes back to the first slot, "ink".
    const std::string c = inPalette ? "#0f766e" : "#abcdef";
    v.p.CustomColors = {c};
    v.p.PenColors = setPenColor({}, doc::PenKind::Plain, c);
    ASSERT_TRUE(v.click("More colors"));
    const auto* saved = v.node("Saved color " + c);
    ASSERT_NE(saved, nullptr);
    v.t->Send(ui::testing::pointer(SK::PointerDown, float(saved->Bounds.X + 5), float(saved->Bounds.Y + 5), 1));
    v.t->Send(ui::testing::pointer(SK::PointerUp, float(saved->Bounds.X + 5), float(saved->Bounds.Y + 5), 1));
    v.t->Frame();
    ASSERT_NE(v.t->Host().menu, nullptr);
    v.t->Host().chosen(v.t->Host().menu->Items[1]->ID);  // "Remove color"
    v.t->Frame();
    EXPECT_TRUE(v.p.CustomColors.empty());
    EXPECT_FALSE(v.st.colors);
    EXPECT_EQ(v.pen(), inPalette ? c : "ink");
  }
}

TEST(Well, ReplaceColorOnAPresetSlot) {
  for (const bool current : {true, false}) {
    wellView v;
    // Red is the palette's second slot, so preset 2 holds the pen's own colour and preset 3 does
    // not.
    v.p.PenColors = setPenColor({}, doc::PenKind::Plain, "red");
    ASSERT_TRUE(v.click("More colors"));
    ASSERT_TRUE(v.click(current ? "Toolbar preset 2" : "Toolbar preset 3"));
    // Labels count from 1 and slots from 0: "Toolbar preset 2" edits slot 1.
    EXPECT_EQ(v.st.editPreset, current ? 1 : 2);
    EXPECT_EQ(v.pen(), "red") << "a click on a preset edits it, the pen keeps its colour";
    ASSERT_NE(v.node(current ? "Edit preset 2" : "Edit preset 3"), nullptr);
    v.st.color = ui::RGB(0x12, 0x34, 0x56);
    v.t->Frame();
    ASSERT_TRUE(v.click("Replace color"));
    EXPECT_EQ(v.p.PresetColors["ink"][current ? 1 : 2], "#123456");
    // The pen follows a replaced slot when that slot held its colour. Replacing slot 2 leaves it
    // red.
    EXPECT_EQ(v.pen(), current ? "#123456" : "red");
  }
}

// In the popover a saved colour dropped onto a preset replaces it, a preset of the palette
// dropped onto another swaps them, and the slot being edited, once its text changed under it,
// falls back to a new colour.
TEST(Well, DropsOntoPresetsWhileEditing) {
  wellView v;
  v.p.CustomColors = {"#abcdef"};
  ASSERT_TRUE(v.click("More colors"));
  ASSERT_TRUE(v.click("Toolbar preset 4"));
  ASSERT_EQ(v.st.editPreset, 3);
  ASSERT_TRUE(testing::dragNode(*v.t, v.node("Saved color #abcdef"), v.node("Toolbar preset 2")));
  EXPECT_EQ(v.p.PresetColors["ink"][1], "#abcdef");
  EXPECT_EQ(v.st.editPreset, 3) << "another slot changed: still editing";
  // Slot 1 holds #abcdef since the first drop and slot 3 holds "green". The swap exchanges the
  // two, and since slot 3 is the one being edited, its text changes under the editor.
  ASSERT_TRUE(testing::dragNode(*v.t, v.node("Toolbar preset 2"), v.node("Toolbar preset 4")));
  EXPECT_EQ(v.p.PresetColors["ink"][3], "#abcdef");
  EXPECT_EQ(v.p.PresetColors["ink"][1], "green");
  EXPECT_EQ(v.st.editPreset, -1) << "the edited slot changed: a new colour";
  EXPECT_NE(v.node("New color"), nullptr);
  EXPECT_EQ(v.pen(), "ink") << "the pen's colour is left alone";
}

TEST(Well, GridColumnsAndNarrowVerticalTrays) {
  // With four columns preset 5 is the first to wrap, and with eight it sits beside preset 1, so
  // comparing their tops tells the two grids apart.
  auto rows = [](wellView& v) {
    const auto* a = v.node("Toolbar preset 1");
    const auto* b = v.node("Toolbar preset 5");
    return a && b && b->Bounds.Y > a->Bounds.Y ? 2 : 1;
  };
  wellView wide(1000, 700);
  ASSERT_TRUE(wide.click("More colors"));
  EXPECT_EQ(rows(wide), 1) << "280 wide: 8 columns";
  wellView narrow(250, 700);
  ASSERT_TRUE(narrow.click("More colors"));
  EXPECT_EQ(rows(narrow), 2) << "202 wide: 4 columns";

  wellView column(200, 900, "left");
  ASSERT_TRUE(column.click("More colors"));
  const auto* more = column.node("More colors");
  const auto* pop = column.node("Pen colors");
  ASSERT_TRUE(more && pop);
  // The two checks together say that the popover spans the button's full width, starting no later
  // and ending no earlier.
  EXPECT_LE(pop->Bounds.X, more->Bounds.X) << "no room beside the button: it is covered";
  EXPECT_GE(pop->Bounds.X + pop->Bounds.W, more->Bounds.X + more->Bounds.W);
  wellView roomy(1000, 900, "left");
  ASSERT_TRUE(roomy.click("More colors"));
  more = roomy.node("More colors");
  pop = roomy.node("Pen colors");
  ASSERT_TRUE(more && pop);
  EXPECT_NEAR(pop->Bounds.X, more->Bounds.X + more->Bounds.W + 12, 1) << "beside, 12 apart";
}

TEST(Well, NormalizePenPreferences) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  prefs::Preferences p;
  p.InkWidth = nan;
  p.EraserSize = -3;
  // The mode is matched exactly: capitals make it unknown, and it becomes "object".
  p.EraserMode = "PIXEL";
  p.InkPen = "brush";
  // Covers a text to be trimmed, lowered and widened (" #ABC " becomes #aabbcc), a name good for
  // one pen and not for another, and an unknown kind. Fountain is left out on purpose of the count
  // below: it is filled in with "ink", which makes four entries.
  p.PenColors = {{doc::PenKind::Plain, " #ABC "},
                 {doc::PenKind::Marker, "pink"},
                 {doc::PenKind::Pencil, "pink"},
                 {doc::PenKind("crayon"), "#fff"}};
  // The 500 entries hold 300 distinct colours, #000000 to #00012b, so both duplicates and the cap
  // come into play.
  for (int i = 0; i < 500; ++i) p.CustomColors.push_back(fmt::format("#{:06x}", i % 300));
  // "garbage" is dropped and the two whites become one. The 64 kept are then #ffffff and #000000
  // to #00003e: normalising keeps the front of an overlong list, while saving drops the front.
  p.CustomColors.insert(p.CustomColors.begin(), {"garbage", "#FFF", "#ffffff"});
  p.PresetColors = {{"ink", {"ink", "#F00"}}, {"nope", {"red"}}};
  normalizePenPreferences(p);
  EXPECT_EQ(p.InkWidth, 2);
  EXPECT_EQ(p.EraserSize, 12);
  EXPECT_EQ(p.EraserMode, "object");
  EXPECT_EQ(p.InkPen, "");
  EXPECT_EQ(p.PenColors.size(), 4u) << "one entry per pen kind, unknown kinds dropped";
  EXPECT_EQ(p.PenColors[doc::PenKind::Plain], "#aabbcc");
  EXPECT_EQ(p.PenColors[doc::PenKind::Marker], "pink");
  EXPECT_EQ(p.PenColors[doc::PenKind::Pencil], "ink") << "highlight names are the marker's only";
  EXPECT_EQ(p.PenColors[doc::PenKind::Fountain], "ink");
  ASSERT_EQ(p.CustomColors.size(), kMaxSavedColors);
  EXPECT_EQ(p.CustomColors[0], "#ffffff");
  EXPECT_EQ(p.CustomColors[1], "#000000");
  EXPECT_EQ(p.PresetColors.size(), 1u);
  EXPECT_EQ(p.PresetColors["ink"][1], "#ff0000");
  // Preferences are normalised on each load, so a second pass must change nothing.
  prefs::Preferences again = p;
  normalizePenPreferences(again);
  EXPECT_EQ(again.CustomColors, p.CustomColors) << "canonical values stay as they are";
  EXPECT_EQ(again.PenColors, p.PenColors);
  // A hexadecimal highlight is made canonical, but a name has to match exactly: "Green" with a
  // capital and " blue" with a leading space both become "yellow".
  for (const auto& [stored, want] : std::vector<std::pair<std::string, std::string>>{
           {"#ABC", "#aabbcc"}, {"orange", "orange"}, {"Green", "yellow"}, {" blue", "yellow"}}) {
    prefs::Preferences h;
    h.HighlightColor = stored;
    normalizePenPreferences(h);
    EXPECT_EQ(h.HighlightColor, want) << stored;
  }
}

}  // namespace
}  // namespace plenith::ink

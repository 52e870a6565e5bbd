// The preset palettes: defaults, normalisation of stored slots, replace and swap rules, and the
// palette editor page with its drags, through the tester.
#include "internal/ink/presets.h"

#include <gtest/gtest.h>

#include "internal/ink/access_test.h"

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;
using SK = vexo::platform::SurfaceEventKind;
using strings = std::vector<std::string>;

// Written out here rather than read from the palette tables, so that a change to the defaults
// makes these tests fail.
const strings inkDefaults{"ink", "red", "orange", "green", "blue", "purple", "#0f766e", "#64748b"};
const strings markerDefaults{"yellow", "green", "blue", "pink", "orange", "ink", "red", "purple"};

TEST(Presets, NamesAndDefaults) {
  EXPECT_EQ(penPalette::Ink.names({}), inkDefaults);
  EXPECT_EQ(penPalette::Marker.names({}), markerDefaults);
  EXPECT_EQ(penPalette::Highlight.names({})[5], "#a78bfa");
  // An unknown name is a valid penPalette value that simply has no slots.
  EXPECT_TRUE(penPalette("teal").names({}).empty());
  EXPECT_TRUE(penPalette::Ink.slotLocked(0));
  EXPECT_TRUE(penPalette::Highlight.slotLocked(0));
  EXPECT_FALSE(penPalette::Marker.slotLocked(0));
  EXPECT_FALSE(penPalette::Ink.slotLocked(1));
  EXPECT_EQ(paletteForPen(doc::PenKind::Marker), penPalette::Marker);
  EXPECT_EQ(paletteForPen(doc::PenKind::Pencil), penPalette::Ink);
}

TEST(Presets, NormalizeStoredPresets) {
  struct row {
    const char* name;
    presetMap in, want;
  };
  // "red" is offered to the locked slot 0 and must be dropped in favour of "ink"; " #FFF " checks
  // trimming and expansion in slot 1. The other six slots come from the defaults.
  strings inkFixed = inkDefaults;
  inkFixed[1] = "#ffffff";
  // Only slot 3 changes, to a name that slot 0 already holds. "teal", the empty text and "#GGG"
  // are neither hexadecimal nor default names, so slots 0, 4 and 5 keep "yellow", "orange" and
  // "ink".
  strings markerTwice = markerDefaults;
  markerTwice[3] = "yellow";
  for (const row& r : std::vector<row>{
           {"slot 0 locked, canonical hex, missing at defaults",
            {{"ink", {"red", " #FFF "}}},
            {{"ink", inkFixed}}},
           {"equal to defaults and unknown palettes dropped",
            {{"ink", inkDefaults}, {"teal", {"#fff"}}, {"marker", {"yellow"}}},
            {}},
           {"unknown text keeps the slot's default, a default name may stand twice",
            {{"marker", {"teal", "green", "blue", "yellow", "", "#GGG"}}},
            {{"marker", markerTwice}}},
       }) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(normalizePresetColors(r.in), r.want);
  }
  presetMap longer = normalizePresetColors({{"highlight", strings(40, "#000")}});
  strings cut(8, "#000000");
  cut[0] = "yellow";
  EXPECT_EQ(longer["highlight"], cut) << "slots beyond eight dropped, slot 0 locked";
}

TEST(Presets, ReplaceAndSwap) {
  prefs::Preferences p;
  // Counts the calls of save, so the test can show that none of the refused replacements saves
  // anything.
  int saves = 0;
  penPrefs pr{p, [&] { ++saves; }};
  EXPECT_FALSE(penPalette::Ink.replace(pr, 0, "#123456")) << "locked slot";
  EXPECT_FALSE(penPalette::Ink.replace(pr, 3, "ink")) << "swap with the locked slot";
  EXPECT_FALSE(penPalette::Ink.replace(pr, 8, "#123456"));
  EXPECT_FALSE(penPalette::Ink.replace(pr, -1, "#123456"));
  EXPECT_FALSE(penPalette::Ink.replace(pr, 1, "red")) << "unchanged";
  EXPECT_FALSE(penPalette("teal").replace(pr, 0, "red"));
  EXPECT_EQ(saves, 0);
  // "ink" stands in slot 5 of the marker palette, where it isn't locked, so the two slots swap.
  ASSERT_TRUE(penPalette::Marker.replace(pr, 0, "ink"));
  strings swapped = markerDefaults;
  std::swap(swapped[0], swapped[5]);
  EXPECT_EQ(p.PresetColors["marker"], swapped);
  ASSERT_TRUE(penPalette::Ink.replace(pr, 1, "#123456"));
  EXPECT_EQ(p.PresetColors["ink"][1], "#123456");
  EXPECT_EQ(saves, 2);
  // Undoes the swap made above: "yellow" is found in slot 5 and returns to slot 0. The list then
  // equals the defaults and its entry is erased.
  ASSERT_TRUE(penPalette::Marker.replace(pr, 0, "yellow"));
  EXPECT_FALSE(p.PresetColors.count("marker")) << "back at its defaults: not stored";

  // "red" is left out of the result because it is a marker slot already. The two hexadecimal texts
  // match no slot text and are appended in their saved order.
  p.CustomColors = {"#ff0000", "#ffd600", "red"};
  strings avail = markerDefaults;
  avail.insert(avail.end(), {"#ff0000", "#ffd600"});
  EXPECT_EQ(availablePenColors(penPalette::Marker, p), avail);
}

// The palette editor page in a tester 700 by 600, with saved colours.
struct editorView {
  // The order of the members matters: pr refers to p, and the tester's callback uses ed and pr.
  // Being declared last, t is destroyed first. The callbacks hold this, so an editorView must stay
  // where it was built.
  prefs::Preferences p;
  int saves = 0;
  penPrefs pr{p, [this] { ++saves; }};
  paletteEditor ed{.open = true};
  std::unique_ptr<ui::Tester> t;
  editorView() {
    t = ui::coreNewTester([this](ui::Context& c) { ed.view(c, c.Theme(), pr); }, 700, 600,
                          {.Text = &ui::testing::fakeText()});
    t->Send({.Kind = SK::AccessConnected});
    t->Frame();
  }
  const vexo::platform::AccessNode* node(std::string_view label) {
    return testing::accessNode(*t, label);
  }
  void drag(std::string_view from, std::string_view to) {
    // A failed ASSERT returns from drag only, and the calling test goes on; gtest also requires
    // the function to return void for it.
    ASSERT_TRUE(testing::dragNode(*t, node(from), node(to))) << from << " " << to;
  }
};

TEST(Presets, EditorDragsKeepToTheirPalette) {
  editorView v;
  v.p.CustomColors = {"#abcdef"};
  v.t->Frame();
  EXPECT_EQ(v.node("Restore Presets"), nullptr) << "absent while nothing is stored";
  ASSERT_NE(v.node("Pen preset 1"), nullptr);
  // Drags between rows carry the kind "marker", which the Pen row's swatches refuse.
  v.drag("Marker preset 2", "Pen preset 3");
  EXPECT_TRUE(v.p.PresetColors.empty()) << "a preset of another palette is no candidate";
  v.drag("Pen preset 3", "Pen preset 3");
  EXPECT_TRUE(v.p.PresetColors.empty()) << "nor is a preset dropped on itself";
  v.drag("Saved color #abcdef", "Pen preset 3");
  ASSERT_EQ(v.p.PresetColors.count("ink"), 1u);
  EXPECT_EQ(v.p.PresetColors["ink"][2], "#abcdef");
  // Slot 1 still holds "red" and slot 2 the saved colour, so this drag within one palette swaps
  // them instead of overwriting.
  v.drag("Pen preset 2", "Pen preset 3");
  EXPECT_EQ(v.p.PresetColors["ink"][1], "#abcdef");
  EXPECT_EQ(v.p.PresetColors["ink"][2], "red");
  v.drag("Saved color #abcdef", "Pen preset 1");
  EXPECT_EQ(v.p.PresetColors["ink"][0], "ink") << "the locked slot takes nothing";
  v.t->Frame();
  ASSERT_NE(v.node("Restore Presets"), nullptr);
}

// In Simplified Chinese no row, section, swatch or popover control keeps an English name.
TEST(Presets, EditorIsNamedInTheWindowsLanguage) {
  editorView v;
  v.p.CustomColors = {"#abcdef"};
  // Any stored palette makes the Restore Presets button appear, and the saved colour brings up its
  // own hint, so their texts are checked too. The two stored slots are shown as they are, without
  // filling up the row.
  v.p.PresetColors = {{"ink", {"ink", "#123456"}}};
  // Setting the record directly opens the popover without a click; slot 2 exists in the highlight
  // palette, so one swatch becomes its anchor.
  v.ed.editing = true;
  v.ed.kind = penPalette::Highlight;
  v.ed.slot = 2;
  v.t->Host().lang = "zh-Hans";
  v.t->Frame();
  v.t->Frame();
  ASSERT_NE(v.node("编辑预设颜色"), nullptr) << "the slot popover is open";
  EXPECT_EQ(testing::latinLabels(*v.t), strings{});
}

TEST(Presets, EditorSlotPopoverReplaces) {
  editorView v;
  const auto* slot = v.node("Marker preset 4");
  ASSERT_NE(slot, nullptr);
  // Half of the swatch's 28 puts the click at its centre.
  v.t->Click(float(slot->Bounds.X + 14), float(slot->Bounds.Y + 14));
  v.t->Frame();
  EXPECT_TRUE(v.ed.editing);
  EXPECT_EQ(v.ed.kind, penPalette::Marker);
  EXPECT_EQ(v.ed.slot, 3);
  EXPECT_EQ(v.ed.color.A, 255) << "a named slot loads its swatch colour opaque";
  ASSERT_NE(v.node("Preset color"), nullptr);
  // Stands for a choice in the picker, which is bound to this field. The components 1, 2 and 3
  // give the text "#010203" expected below.
  v.ed.color = ui::RGB(1, 2, 3);
  v.t->Frame();
  const auto* replace = v.node("Replace color");
  ASSERT_NE(replace, nullptr);
  v.t->Click(float(replace->Bounds.X + 4), float(replace->Bounds.Y + 4));
  v.t->Frame();
  EXPECT_FALSE(v.ed.editing);
  EXPECT_EQ(v.p.PresetColors["marker"][3], "#010203");
  // Opening the popover and changing the draft save nothing; the one save comes from Replace
  // color.
  EXPECT_EQ(v.saves, 1);
}

}  // namespace
}  // namespace plenith::ink

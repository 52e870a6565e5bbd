#include "vexo/ui/toolbar.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/widgetset/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using testing::tester;

// A toolbar row laid out by the rule alone: items of fixed widths and an overflow button.
struct laidOut {
  std::vector<bool> shown;  // items, then the button
  std::vector<toolbarItem> entries;
};

laidOut layOut(float width, float buttonWidth, const std::function<void(Context&)>& items) {
  laidOut out;
  node* bar = nullptr;
  auto t = tester([&](Context& c) {
    Element row = Row(c).Gap(8).Width(width).AlignSelf(AlignStart);
    bar = row.resolve();
    bar->more.edit().toolbar = std::make_shared<toolbarList>();
    row.Children([&] {
      items(c);
      Box(c).Width(buttonWidth).Height(10);
    });
  });
  t->Frame();
  for (node* ch = bar->first; ch; ch = ch->next) {
    out.shown.push_back(!(ch->flags & flagInvisible) && ch->more->collapsed == 0);
  }
  out.entries = bar->more->toolbar->items;
  return out;
}

TEST(ToolbarLayout, ItemsThatDoNotFitOverflowAndTheButtonHidesWhenAllFit) {
  auto three = [](Context& c) {
    for (const char* l : {"a", "b", "c"}) ButtonBase(c).Width(100).Height(10).Label(l);
  };
  struct row {
    float width;
    std::vector<bool> shown;
    std::vector<std::string> entries;
  } rows[] = {
      {316.4f, {true, true, true, false}, {}},  // 316 <= 316.9: all fit, no button
      {300, {true, true, false, true}, {"c"}},  // room 300 - 40 - 8 + 0.5 = 252.5 holds two
      {100, {false, false, false, true}, {"a", "b", "c"}},
  };
  for (const row& r : rows) {
    laidOut got = layOut(r.width, 40, three);
    EXPECT_EQ(got.shown, r.shown) << r.width;
    std::vector<std::string> labels;
    for (const toolbarItem& it : got.entries) labels.push_back(it.label);
    EXPECT_EQ(labels, r.entries) << r.width;
  }
  // Only the button: it collapses.
  EXPECT_EQ(layOut(300, 40, [](Context&) {}).shown, std::vector<bool>{false});
}

TEST(ToolbarLayout, GroupsStartSeparatedAndEntriesDescribeTheirControls) {
  bool on = true;
  laidOut got = layOut(80, 40, [&](Context& c) {  // room 32.5: only the first fits
    ButtonBase(c).Width(30).Height(10).Label("first");
    Row(c).Children([&] {  // a group of three
      ButtonBase(c).Width(30).Height(10).Label("g1");
      ToggleBase(c, on).Width(30).Height(10).Children([&] { Text(c, "g2"); });
      ButtonBase(c).Width(30).Height(10).Label("g3").Disabled(true);
    });
    ButtonBase(c).Width(30).Height(10).Label("after").Menu([](Menu&) {});
  });
  ASSERT_EQ(got.entries.size(), 4u);
  struct want {
    std::string label;
    bool startsGroup, toggle, checked, disabled, menu;
  } wants[] = {{"g1", true, false, false, false, false},
               {"g2", false, true, true, false, false},
               {"g3", false, false, false, true, false},
               {"after", true, false, false, false, true}};
  for (size_t i = 0; i < 4; ++i) {
    const toolbarItem& e = got.entries[i];
    EXPECT_EQ(e.label, wants[i].label);
    EXPECT_EQ(e.startsGroup, wants[i].startsGroup) << e.label;
    EXPECT_EQ(e.toggle, wants[i].toggle) << e.label;
    EXPECT_EQ(e.checked, wants[i].checked) << e.label;
    EXPECT_EQ(e.disabled, wants[i].disabled) << e.label;
    EXPECT_EQ(e.menu, wants[i].menu) << e.label;
    EXPECT_NE(e.id, 0u);
  }
}

// The toolbar measures its items without its button, and a wider window brings items back.
TEST(Toolbar, TakesItemsOutAndBringsThemBack) {
  float width = 120;
  node* bar = nullptr;
  auto t = tester([&](Context& c) {
    Row(c).Width(width).AlignItems(AlignStart).Children([&] {
      bar = Toolbar(c, [&] {
              for (const char* l : {"a", "b", "c"}) ButtonBase(c).Size(50, 20).Label(l);
            }).resolve();
    });
  });
  auto shown = [&] {
    std::vector<bool> out;
    for (node* ch = bar->first; ch; ch = ch->next) out.push_back(ch->more->collapsed == 0);
    return out;
  };
  t->Frame();
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, true}));
  width = 190;
  t->Frame();
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(bar->w, 158);  // three items and two gaps of 4: the button is not asked for
}

// Choosing an entry of the overflow menu clicks the control that was taken out.
TEST(Toolbar, OverflowMenuEntryClicksTheControl) {
  bool on = false;
  node* bar = nullptr;
  auto t = tester([&](Context& c) {
    Row(c).Width(120).AlignItems(AlignStart).Children([&] {
      bar = Toolbar(c, [&] {
              ButtonBase(c).Size(50, 20).Label("a");
              ToggleBase(c, on).Size(50, 20).Label("b");
              ButtonBase(c).Size(50, 20).Label("c");
            }).resolve();
    });
  });
  t->Frame();
  node* more = bar->last;
  ASSERT_EQ(more->more->collapsed, 0);
  t->Click(more->x + more->w / 2, more->y + more->h / 2);
  t->Send(testing::keyDown(platform::Key::Down));  // b, then c: disabled items are none here
  t->Send(testing::keyDown(platform::Key::Enter));
  t->Frame();
  EXPECT_TRUE(on);
}

}  // namespace
}  // namespace vexo::ui

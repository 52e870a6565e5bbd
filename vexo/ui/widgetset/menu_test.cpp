// Native menus through the headless host: requests by pointer, keyboard and menu button, the
// collected platform menu, and the replay of a choice.
#include "vexo/ui/menu.h"

#include <gtest/gtest.h>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using platform::Key;
using platform::MenuItemType;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;
using testing::keyDown;
using testing::pointer;
using testing::tester;

// The vanished-owner test sends these three events by hand instead, because it changes the tree
// between the press and the release.
void rightClick(Tester& t, float x, float y) {
  t.Send(pointer(K::PointerMove, x, y, 0));
  t.Send(pointer(K::PointerDown, x, y, 1));
  t.Send(pointer(K::PointerUp, x, y, 1));
}

TEST(Menu, CollectsItemsAndReplaysTheChoice) {
  std::vector<std::string> chosen;
  bool insertBefore = false;
  auto t = tester([&](Context& c) {
    Element area = Box(c).Absolute().Left(0).Top(0).Size(100, 50);
    area.ContextMenu([&](Menu& m) {
      // The extra item appears only in a run that has no platform menu, which is the replay. The
      // collected menu never holds it, so place 1 means Cut when collected and Inserted when
      // replayed.
      if (insertBefore && !m.menu) m.Item("Inserted");
      MenuItem cut = m.Item("Cut").Shortcut(platform::ModCtrl, platform::KeyLetter('X'));
      if (cut.Chosen()) chosen.push_back("Cut");
      m.Separator();
      MenuItem more = m.Submenu("More", [&](Menu& sub) {
        if (sub.Item("Deeper").Chosen()) chosen.push_back("Deeper");
      });
      if (more.Checked(true).Chosen()) chosen.push_back("More");
      if (m.Item("Paste").Disabled(true).Chosen()) chosen.push_back("Paste");
      if (m.Item("Bold").Checked(false).Chosen()) chosen.push_back("Bold");
    });
  });
  t->Frame();
  rightClick(*t, 30, 20);
  auto menu = t->Host().menu;
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(t->Host().menuAt.X, 30);
  EXPECT_EQ(t->Host().menuAt.Y, 20);
  ASSERT_EQ(menu->Items.size(), 5u);
  const auto& it = menu->Items;
  // Identifiers count from 1 in build order and the separator uses one too: Cut 1, separator 2,
  // More 3, Deeper 4, Paste 5.
  EXPECT_EQ(it[0]->ID, 1);
  EXPECT_EQ(it[0]->Accelerator, "Ctrl+x");
  EXPECT_EQ(it[1]->Type, MenuItemType::Separator);
  EXPECT_EQ(it[2]->Type, MenuItemType::Submenu);  // Checked leaves a submenu alone
  ASSERT_NE(it[2]->Submenu, nullptr);
  EXPECT_EQ(it[2]->Submenu->Items.at(0)->ID, 4);  // numbered with the parent
  EXPECT_EQ(it[3]->ID, 5);
  EXPECT_FALSE(it[3]->Enabled);
  EXPECT_EQ(it[4]->Type, MenuItemType::Checkbox);
  EXPECT_FALSE(it[4]->Checked);

  // The callback alone runs no handler that the test can see; the frame after it runs the builder
  // again, and there Chosen() answers for the replayed item. A failed assertion leaves only this
  // lambda, not the test.
  auto choose = [&](int64_t id) {
    auto done = t->Host().chosen;
    ASSERT_TRUE(done);
    done(id);
    t->Frame();
  };
  choose(4);
  choose(3);  // a submenu item is never chosen
  choose(5);  // nor a disabled one
  // No item has this identifier, so the replay must match nothing.
  choose(99);
  EXPECT_EQ(chosen, std::vector<std::string>{"Deeper"});
  // The replay matches place and label together: an item inserted before moves the rest.
  rightClick(*t, 30, 20);
  insertBefore = true;
  // Place 1 was labelled Cut when the menu was collected but is Inserted in the replay, so neither
  // item may report the choice.
  choose(1);
  EXPECT_EQ(chosen, std::vector<std::string>{"Deeper"});
}

TEST(Menu, KeyboardAndMenuButtonsAtZoomedPoints) {
  bool rtl = false;
  int builds = 0;
  auto t = tester([&](Context& c) {
    c.SetZoom(1.5f);
    Element root = Box(c).Size(200, 100);
    if (rtl) root.Direction(RightToLeft);
    root.Children([&] {
      Element b = ButtonBase(c).Absolute().Left(10).Top(20).Size(40, 20);
      b.Menu([&](Menu& m) {
        ++builds;
        m.Item("Open");
      });
      Element tall = Box(c).Absolute().Left(60).Top(4).Size(40, 60).Focusable();
      tall.ContextMenu([](Menu& m) { m.Item("Info"); });
    });
  });
  t->Frame();
  // The first Tab reaches the button and the later one the tall box, following build order.
  t->Send(keyDown(Key::Tab));
  t->Send(keyDown(Key::Enter));
  ASSERT_NE(t->Host().menu, nullptr);
  EXPECT_EQ(t->Host().menuAt.X, 15);  // 10 x 1.5
  EXPECT_EQ(t->Host().menuAt.Y, 60);  // the bottom, 40 x 1.5
  // The builder has run for the request alone, not in the earlier frames where the button was
  // merely built.
  EXPECT_EQ(builds, 1);
  t->Send(keyDown(Key::Tab));
  t->Send(keyDown(platform::KeyF(10), platform::ModShift));
  EXPECT_EQ(t->Host().menu->Items.at(0)->Label, "Info");
  EXPECT_EQ(t->Host().menuAt.X, 90);  // the start edge
  // The offset is added before zooming: (4 + 32) x 1.5 = 54.
  EXPECT_EQ(t->Host().menuAt.Y, 54);  // 32 below the top
  EXPECT_EQ(t->runtime().focused != 0, true);
  rtl = true;
  // The new direction must be built into the tree before the key asks for a menu.
  t->Frame();
  t->Send(keyDown(Key::ContextMenu));
  EXPECT_TRUE(t->Host().menu->RightToLeft);
}

TEST(Menu, UnselectableStopsAndAVanishedOwnerShowsNothing) {
  bool build = true;
  auto t = tester([&](Context& c) {
    if (!build) return;
    Element outer = Box(c).Absolute().Left(0).Top(0).Size(100, 50);
    outer.ContextMenu([](Menu& m) { m.Item("Outer"); });
    outer.Children([&] { Box(c).Size(20, 20).Unselectable(); });
  });
  t->Frame();
  rightClick(*t, 5, 5);  // on the unselectable box
  EXPECT_EQ(t->Host().menu, nullptr);
  // This point lies outside the 20 x 20 unselectable box, so the outer box would show its menu if
  // it were still built at the release.
  t->Send(pointer(K::PointerMove, 60, 30, 0));
  t->Send(pointer(K::PointerDown, 60, 30, 1));
  build = false;
  t->Send(pointer(K::PointerUp, 60, 30, 1));
  EXPECT_EQ(t->Host().menu, nullptr);
}

}  // namespace
}  // namespace vexo::ui

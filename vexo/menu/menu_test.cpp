/*
 * Exercises the menu model against a headless back end, from item preparation to clicks and
 * popups. Tests that need no running application inspect the model or its snapshot directly. The
 * others work inside Fixture::Run, where setters and list changes only post their updates, so
 * Flush must run before the back end's menu is compared. Clicks are simulated with the number that
 * preparation gave the item, which is why items must be in a menu, and still owned, before they
 * are clicked.
 */
#include "vexo/menu/menu.h"

#include <gtest/gtest.h>

#include "vexo/app/app.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/menu/roles.h"
#include "vexo/menu/fixture_test.h"

namespace vexo::menu {
namespace {

using PT = platform::MenuItemType;

using testing::labels;

// Reads the model's own IDs in list order, without descending into submenus; labels, by contrast,
// reads a snapshot.
std::vector<std::string> ids(const MenuPtr& m) {
  std::vector<std::string> out;
  for (const auto& it : m->Items()) out.push_back(it->ID);
  return out;
}

// Each row gives the fields as an application would fill them, followed by what preparation should
// leave in the item. Together they show that a role fills only empty fields and that an explicit
// type is kept.
TEST(MenuItemTest, PreparationFillsTypeLabelAcceleratorAndSubmenu) {
  testing::Fixture f;
  struct row {
    const char* name;
    MenuItem fields;
    MenuItemType type;
    std::string label, accelerator;
    bool hidden, submenu;
    // Checked only when a submenu is expected; it counts direct children, separators included.
    size_t subItems;
  };
  std::vector<row> rows = {
      {"plain", {.Label = "A"}, MenuItemType::Normal, "A", "", false, false, 0},
      {"role only", {.Role = roles::Copy}, MenuItemType::Normal, "Copy", "CmdOrCtrl+C", false,
       false, 0},
      {"own accelerator", {.Role = roles::Copy, .Accelerator = "Ctrl+Insert"},
       MenuItemType::Normal, "Copy", "Ctrl+Insert", false, false, 0},
      {"own label", {.Label = "Duplicate it", .Role = roles::Copy}, MenuItemType::Normal,
       "Duplicate it", "CmdOrCtrl+C", false, false, 0},
      {"unknown role", {.Role = MenuRole("frobnicate")}, MenuItemType::Normal, "frobnicate", "",
       false, false, 0},
      {"hidden role", {.Role = roles::About}, MenuItemType::Normal, "About Tool", "", true, false,
       0},
      {"empty submenu", {.Label = "S", .Submenu = std::vector<ItemPtr>{}}, MenuItemType::Submenu,
       "S", "", false, true, 0},
      {"explicit type kept", {.Label = "C", .Type = MenuItemType::Checkbox},
       MenuItemType::Checkbox, "C", "", false, false, 0},
      {"role submenu", {.Role = roles::EditMenu}, MenuItemType::Submenu, "Edit", "", false, true, 9},
      {"app menu", {.Role = roles::AppMenu}, MenuItemType::Submenu, "Tool", "", true, true, 9},
      {"file menu without documents", {.Role = roles::FileMenu}, MenuItemType::Submenu, "File",
       "", false, true, 1},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Copies the fields, so the row keeps its original label and role for the roleLabel check
    // after preparation has filled in the item.
    auto item = NewMenuItem(r.fields);
    auto m = NewMenu({item});
    EXPECT_EQ(item->Type, r.type);
    EXPECT_EQ(item->Label, r.label);
    EXPECT_EQ(item->Accelerator, r.accelerator);
    EXPECT_EQ(item->Hidden, r.hidden);
    // Fatal on a mismatch, because the next check dereferences the submenu.
    ASSERT_EQ(item->internal.sub != nullptr, r.submenu);
    if (r.submenu) {
      EXPECT_EQ(item->internal.sub->Items().size(), r.subItems);
    }
    // Only a label that came from the role is remembered for relabelling.
    EXPECT_EQ(item->internal.roleLabel.empty(), r.fields.Label.size() > 0 || r.fields.Role.empty());
  }
  // Without a document kind the File menu holds only the exit item.
  auto file = NewMenuItem({.Role = roles::FileMenu});
  (void)NewMenu({file});
  // Goes through a snapshot because labels reads platform records, not model items.
  EXPECT_EQ(labels(snapshot(file->internal.sub)), (std::vector<std::string>{"Exit"}));
}

// The ID x appears both inside the submenu and after it, so the search order and the recursive
// removal each have something to show.
TEST(MenuTest, InsertClampsRemoveRecursesItemByIDIsDepthFirst) {
  testing::Fixture f;
  auto inner = NewMenuItem({.ID = "x", .Label = "inner x"});
  auto m = NewMenu({NewMenuItem({.ID = "a"}),
                    NewMenuItem({.ID = "sub", .Submenu = std::vector<ItemPtr>{
                                                  inner, NewMenuItem({.ID = "y"}),
                                                  NewMenuItem({.Label = "no id"})}}),
                    NewMenuItem({.ID = "x", .Label = "outer x"})});
  // From a, sub, x: -5 is clamped to 0 and gives front, a, sub, x. Then 99 is clamped to 4 and
  // appends end, and index 2 puts middle before sub.
  m->Insert(-5, NewMenuItem({.ID = "front"}));
  m->Insert(99, NewMenuItem({.ID = "end"}));
  m->Insert(2, NewMenuItem({.ID = "middle"}));
  EXPECT_EQ(ids(m), (std::vector<std::string>{"front", "a", "middle", "sub", "x", "end"}));
  // An item is compared before its submenu is searched; the submenu comes before later items.
  EXPECT_EQ(m->ItemByID("x"), inner);
  EXPECT_EQ(m->ItemByID("y")->ID, "y");
  EXPECT_EQ(m->ItemByID("nothing"), nullptr);
  // Empty IDs match only an empty name, and are never removed.
  EXPECT_EQ(m->ItemByID("")->Label, "no id");
  // The ID x is removed at both levels, while the empty string matches nothing, so the item
  // without an ID stays in the submenu.
  m->Remove({"x", "", "end"});
  EXPECT_EQ(ids(m), (std::vector<std::string>{"front", "a", "middle", "sub"}));
  // Looks at the prepared submenu, since Remove does not touch the Submenu field.
  auto sub = m->ItemByID("sub")->internal.sub;
  EXPECT_EQ(ids(sub), (std::vector<std::string>{"y", ""}));
}

// The registry is shared by the whole process and survives the fixture's reset, so numbers are
// compared with each other and never with fixed values.
TEST(MenuTest, NumbersAreNeverReusedAndFreedItemsLeaveTheRegistry) {
  testing::Fixture f;
  auto keep = NewMenuItem({.Label = "kept"});
  auto m = NewMenu({keep});
  int64_t kept = keep->internal.uid;
  int64_t last = kept;
  // Preparing the same item again keeps its number.
  auto other = NewMenu({keep});
  EXPECT_EQ(keep->internal.uid, kept);
  // Enough rounds to reach a sweep. From an empty registry, the kept item and 511 loose ones make
  // 512 entries; the sweep leaves the kept one and the current one, and the remaining 89 rounds
  // end at 91.
  for (int i = 0; i < 600; ++i) {
    auto loose = NewMenuItem({.Label = "loose"});
    (void)NewMenu({loose});
    EXPECT_GT(loose->internal.uid, last);
    last = loose->internal.uid;
    // The loose item is still owned here although its menu is already gone, because the registry
    // follows the item and not the menu.
    EXPECT_EQ(lookupMenuItem(last), loose);
  }
  // The sweeps dropped the freed items but kept the live one under its number.
  EXPECT_LT(registrySize(), 300u);
  EXPECT_EQ(lookupMenuItem(kept), keep);
  // The last loose item was freed at the end of its round. Its entry may still be in the registry,
  // but the weak pointer no longer yields an item.
  EXPECT_EQ(lookupMenuItem(last), nullptr);
  // Numbering starts at 1, so 0 finds nothing.
  EXPECT_EQ(lookupMenuItem(0), nullptr);
}

// Items are built so that each snapshot field differs from its default in at least one of them,
// with opposite cases for visibility and the native command.
TEST(MenuTest, SnapshotCarriesEveryField) {
  testing::Fixture f;
  auto icon = NewMenuIcon("png-bytes", true);
  auto engine = NewMenuItem({.ID = "inspect", .Label = "Inspect"});
  // Set directly on the bookkeeping, since no public setter exists for it. The second engine item
  // differs by having a Click, which should suppress both Native and Name.
  engine->internal.native = 42;
  auto clicked = NewMenuItem({.ID = "back", .Label = "Back", .Click = [](auto&, auto&) {}});
  clicked->internal.native = 7;
  auto m = NewMenu({
      NewMenuItem({.Label = "A", .Role = roles::Copy, .Disabled = true, .Checked = true,
                   .ToolTip = "tip", .Icon = icon}),
      Separator(),
      NewMenuItem({.Label = "C", .Type = MenuItemType::Checkbox, .Hidden = true}),
      NewMenuItem({.Label = "R", .Type = MenuItemType::Radio}),
      NewMenuItem({.Label = "S", .Submenu = std::vector<ItemPtr>{NewMenuItem({.Label = "in"})}}),
      engine,
      clicked,
  });
  auto snap = snapshot(m);
  ASSERT_EQ(snap->Items.size(), 7u);
  EXPECT_FALSE(snap->RightToLeft);
  const auto& a = *snap->Items[0];
  // The record carries the registry number, which is how a later click finds its way back to the
  // item.
  EXPECT_EQ(a.ID, m->Items()[0]->internal.uid);
  EXPECT_EQ(a.Label, "A");
  EXPECT_EQ(a.Role, "copy");
  EXPECT_EQ(a.Accelerator, "CmdOrCtrl+C");
  EXPECT_FALSE(a.Enabled);
  EXPECT_TRUE(a.Visible);
  EXPECT_TRUE(a.Checked);
  EXPECT_EQ(a.ToolTip, "tip");
  ASSERT_TRUE(a.Icon);
  EXPECT_EQ(a.Icon->PNG, "png-bytes");
  EXPECT_TRUE(a.Icon->Template);
  EXPECT_EQ(snap->Items[1]->Type, PT::Separator);
  EXPECT_EQ(snap->Items[2]->Type, PT::Checkbox);
  EXPECT_FALSE(snap->Items[2]->Visible);  // hidden items are sent, marked invisible
  EXPECT_EQ(snap->Items[3]->Type, PT::Radio);
  EXPECT_EQ(snap->Items[4]->Type, PT::Submenu);
  ASSERT_TRUE(snap->Items[4]->Submenu);
  EXPECT_EQ(labels(snap->Items[4]->Submenu), (std::vector<std::string>{"in"}));
  // An engine item stays the engine's command only while it has no Click.
  EXPECT_EQ(snap->Items[5]->Native, 42);
  EXPECT_EQ(snap->Items[5]->Name, "inspect");
  EXPECT_EQ(snap->Items[6]->Native, 0);
  EXPECT_EQ(snap->Items[6]->Name, "");
  EXPECT_EQ(snapshot(nullptr), nullptr);
}

// The separator splits four radio items into two groups. Checking b1 and then b2 moves the mark
// within the second group, while a1 keeps its mark in the first.
TEST(MenuTest, RadioGroupsEndAtOtherItems) {
  testing::Fixture f;
  auto radio = [](const char* id) {
    return NewMenuItem({.ID = id, .Type = MenuItemType::Radio});
  };
  auto m = NewMenu({radio("a1"), radio("a2"), Separator(), radio("b1"), radio("b2")});
  m->ItemByID("a1")->SetChecked(true);
  m->ItemByID("b1")->SetChecked(true);
  m->ItemByID("b2")->SetChecked(true);
  EXPECT_TRUE(m->ItemByID("a1")->IsChecked());
  EXPECT_FALSE(m->ItemByID("b1")->IsChecked());
  EXPECT_TRUE(m->ItemByID("b2")->IsChecked());
  // Unchecking clears only that item.
  m->ItemByID("b2")->SetChecked(false);
  EXPECT_FALSE(m->ItemByID("b1")->IsChecked());
  EXPECT_FALSE(m->ItemByID("b2")->IsChecked());
  EXPECT_TRUE(m->ItemByID("a1")->IsChecked());
}

// A loose item has number 0, so its setters change the fields and return before posting anything.
TEST(MenuTest, SettersOfLooseItemsSendNothing) {
  testing::Fixture f;
  f.Run([&] {
    auto loose = NewMenuItem({.Label = "loose"});
    loose->SetLabel("changed");
    loose->SetEnabled(false);
    // Runs whatever the setters might have posted before the item enters a menu.
    f.Flush();
    // The change goes out with the first full snapshot.
    auto snap = snapshot(NewMenu({loose}));
    EXPECT_EQ(snap->Items[0]->Label, "changed");
    EXPECT_FALSE(snap->Items[0]->Enabled);
  });
}

TEST(MenuTest, ChangesReachTheApplicationMenuOnScreen) {
  testing::Fixture f;
  // Labels repeat the IDs so that the back end's menu can be compared by name.
  auto radio = [](const char* id) {
    return NewMenuItem({.ID = id, .Label = id, .Type = MenuItemType::Radio});
  };
  auto m = NewMenu({NewMenuItem({.ID = "a", .Label = "A"}), radio("r1"), radio("r2")});
  SetApplicationMenu(m);
  f.Run([&] {
    EXPECT_EQ(labels(f.backend->ApplicationMenu()), (std::vector<std::string>{"A", "r1", "r2"}));
    m->ItemByID("a")->SetLabel("A2");
    // Posts records for both r2 and r1, because the whole radio group is resent.
    m->ItemByID("r2")->SetChecked(true);
    // The setters have only posted so far; without this the back end would still hold the old
    // records.
    f.Flush();
    auto shown = f.backend->ApplicationMenu();
    EXPECT_EQ(labels(shown), (std::vector<std::string>{"A2", "r1", "r2"}));
    EXPECT_TRUE(shown->Items[2]->Checked);
    // The group's other item was sent unchecked.
    EXPECT_FALSE(shown->Items[1]->Checked);
    // Each of these three calls posts its own full resend. The snapshots are taken when the posts
    // run, so the final list is what ends up on screen.
    m->Append({NewMenuItem({.Label = "B"})});
    m->Insert(0, NewMenuItem({.Label = "first"}));
    m->Remove({"r1"});
    f.Flush();
    EXPECT_EQ(labels(f.backend->ApplicationMenu()),
              (std::vector<std::string>{"first", "A2", "r2", "B"}));
    // A transient menu changes nothing on screen.
    auto before = f.backend->ApplicationMenu();
    auto popup = NewMenu({NewMenuItem({.Label = "p"})});
    popup->setTransient(true);
    popup->Append({NewMenuItem({.Label = "q"})});
    f.Flush();
    // Compares the menu objects rather than their labels, so a resend with the same content would
    // be noticed too.
    EXPECT_EQ(f.backend->ApplicationMenu(), before);
  });
}

// Append runs before the application is ready, so refreshMenus hands over a fresh snapshot at once
// instead of posting. Without that, only A would appear.
TEST(MenuTest, ChangesBeforeReadyGoOutWithTheReadySequence) {
  testing::Fixture f;
  auto m = NewMenu({NewMenuItem({.Label = "A"})});
  SetApplicationMenu(m);
  m->Append({NewMenuItem({.Label = "B"})});
  f.Run([&] {
    EXPECT_EQ(labels(f.backend->ApplicationMenu()), (std::vector<std::string>{"A", "B"}));
  });
}

TEST(MenuTest, ClicksCheckItemsAndRunClick) {
  testing::Fixture f;
  std::vector<std::string> clicks;
  // Adds a suffix when a window arrives, so the expected list also shows that none did.
  auto record = [&](const ItemPtr& item, const WindowPtr& w) {
    clicks.push_back(item->ID + (w ? " with window" : ""));
  };
  auto m = NewMenu({
      NewMenuItem({.ID = "check", .Type = MenuItemType::Checkbox, .Click = record}),
      NewMenuItem({.ID = "r1", .Type = MenuItemType::Radio, .Checked = true, .Click = record}),
      NewMenuItem({.ID = "r2", .Type = MenuItemType::Radio}),
      NewMenuItem({.ID = "odd", .Role = MenuRole("frobnicate"), .Click = record}),
  });
  SetApplicationMenu(m);
  f.Run([&] {
    // Looks the number up by ID each time, as the numbers depend on what earlier tests registered.
    auto uid = [&](const char* id) { return m->ItemByID(id)->internal.uid; };
    f.backend->ClickMenuItem(uid("check"));
    EXPECT_TRUE(m->ItemByID("check")->IsChecked());
    f.backend->ClickMenuItem(uid("check"));
    EXPECT_FALSE(m->ItemByID("check")->IsChecked());
    // An already checked radio item stays checked.
    f.backend->ClickMenuItem(uid("r1"));
    EXPECT_TRUE(m->ItemByID("r1")->IsChecked());
    EXPECT_FALSE(m->ItemByID("r2")->IsChecked());
    // r2 has no Click, so it adds nothing to the list but must still take the mark from r1.
    f.backend->ClickMenuItem(uid("r2"));
    f.Flush();
    EXPECT_FALSE(f.backend->ApplicationMenu()->Items[1]->Checked);
    EXPECT_TRUE(f.backend->ApplicationMenu()->Items[2]->Checked);
    f.backend->ClickMenuItem(uid("odd"));
    // The lookup finds no item, so the click ends before any role or callback.
    f.backend->ClickMenuItem(987654);  // never registered
    EXPECT_EQ(clicks, (std::vector<std::string>{"check", "check", "r1", "odd"}));
    // Neither the unknown role nor the unregistered number makes the application exit.
    EXPECT_TRUE(f.exits.empty());
  });
}

// The role is performed before Click runs, yet the before-quit handler is heard last: quitting
// starts only after the click has been fully handled.
TEST(MenuTest, QuitRoleQuitsAfterTheClick) {
  testing::Fixture f;
  std::vector<std::string> steps;
  auto m = NewMenu({NewMenuItem(
      {.Role = roles::Quit, .Click = [&](auto&, auto&) { steps.push_back("click"); }})});
  SetApplicationMenu(m);
  f.app->OnBeforeQuit([&](events::QuitEvent&) { steps.push_back("before-quit"); });
  // The fixture's own quit is turned off, so the role alone has to end the run.
  f.Run(
      [&] {
        f.backend->ClickMenuItem(m->Items()[0]->internal.uid);
        steps.push_back("clicked");
      },
      /*quit=*/false);
  EXPECT_EQ(steps, (std::vector<std::string>{"click", "clicked", "before-quit"}));
}

TEST(MenuTest, PopupBeforeRunStopsTheProgram) {
  testing::Fixture f;
  auto m = NewMenu({NewMenuItem({.Label = "A"})});
  // The fatal message is caught as a value, so the test can check that it names the method that
  // was called.
  auto msg = base::CatchFatal([&] { m->PopupAt(nullptr, 1, 2); });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg,
            "vexo: Menu.PopupAt called before App.Run; call it once the application is ready "
            "(App.WhenReady)");
  // Both methods share one implementation; this shows that each passes its own name to it.
  msg = base::CatchFatal([&] { m->Popup(nullptr); });
  ASSERT_TRUE(msg);
  EXPECT_TRUE(msg->starts_with("vexo: Menu.Popup called before App.Run"));
}

TEST(MenuTest, PopupShowsTheSnapshotAndReportsTheChoice) {
  testing::Fixture f;
  int clicked = 0;
  auto item = NewMenuItem({.Label = "A", .Click = [&](auto&, auto&) { ++clicked; }});
  auto m = NewMenu({item});
  f.Run([&] {
    // The choice is set beforehand because Popup returns only once the menu has closed.
    f.backend->ChoosePopupItem(item->internal.uid);
    m->Popup(nullptr);
    // No choice for the second popup, so the click count must stay at 1.
    f.backend->ChoosePopupItem(std::nullopt);
    // Calls the shared implementation directly, since the public methods always pass false for
    // right-to-left.
    m->popup(nullptr, platform::Point{3, 4}, true);
    ASSERT_EQ(f.backend->Popups.size(), 2u);
    EXPECT_FALSE(f.backend->Popups[0]->RightToLeft);
    EXPECT_TRUE(f.backend->Popups[1]->RightToLeft);
    EXPECT_EQ(labels(f.backend->Popups[0]), (std::vector<std::string>{"A"}));
  });
  EXPECT_EQ(clicked, 1);
}

TEST(MenuTest, ContentMenusReportThePlatformIDs) {
  testing::Fixture f;
  // Builds records as native content would, with small IDs of its own that differ in meaning from
  // registry numbers.
  auto item = [](int64_t id, PT type, const char* label) {
    auto p = std::make_shared<platform::MenuItem>();
    p->ID = id;
    p->Type = type;
    p->Label = label;
    p->Role = "copy";  // not carried over
    return p;
  };
  auto sub = item(3, PT::Submenu, "More");
  sub->Submenu = std::make_shared<platform::Menu>();
  sub->Submenu->Items.push_back(item(31, PT::Radio, "inner"));
  // Disabled and checked are both set against their usual values, so a flag lost or inverted in
  // the conversion would show.
  auto disabled = item(2, PT::Checkbox, "Check");
  disabled->Enabled = false;
  disabled->Checked = true;
  std::vector<int64_t> chosen;
  // The last item is a submenu without a menu record, which should still come out as an empty
  // submenu.
  auto m = NewMenu(contentMenu({item(1, PT::Normal, "One"), disabled, item(9, PT::Separator, ""),
                                sub, item(4, PT::Submenu, "Empty")},
                               [&](int64_t id) { chosen.push_back(id); }));
  auto snap = snapshot(m);
  EXPECT_EQ(labels(snap), (std::vector<std::string>{"One", "Check", "-", "More", "Empty"}));
  EXPECT_EQ(snap->Items[0]->Role, "");
  EXPECT_FALSE(snap->Items[1]->Enabled);
  EXPECT_TRUE(snap->Items[1]->Checked);
  EXPECT_EQ(snap->Items[1]->Type, PT::Checkbox);
  EXPECT_EQ(snap->Items[3]->Submenu->Items[0]->Type, PT::Radio);
  ASSERT_TRUE(snap->Items[4]->Submenu);
  EXPECT_TRUE(snap->Items[4]->Submenu->Items.empty());
  f.Run([&] {
    // Clicks go in with the registry number from the new snapshot, while done reports the
    // platform's own ID, 2 here and 31 for the nested item. The menu need not be the application
    // menu, as lookup uses only the registry.
    f.backend->ClickMenuItem(snap->Items[1]->ID);
    f.backend->ClickMenuItem(snap->Items[3]->Submenu->Items[0]->ID);
  });
  EXPECT_EQ(chosen, (std::vector<int64_t>{2, 31}));
}

}  // namespace
}  // namespace vexo::menu

#include "vexo/menu/menu.h"

#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using MenuTest = WinTest;

std::string itemText(HMENU m, int pos) {
  wchar_t buf[256] = {};
  GetMenuStringW(m, pos, buf, 256, MF_BYPOSITION);
  return wstr(buf);
}

// Holds the keys for GetKeyState of this thread until the end of the scope.
class HeldKeys {
 public:
  explicit HeldKeys(std::initializer_list<int> vks) {
    GetKeyboardState(saved_);
    BYTE s[256];
    std::copy(std::begin(saved_), std::end(saved_), s);
    for (int vk : vks) s[vk] = 0x80;
    SetKeyboardState(s);
  }
  ~HeldKeys() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

TEST(MenuTableTest, IdsWrapSkipInUseAndAFullTableSaysSo) {
  MenuTable t;
  int64_t a = t.newOwner(), b = t.newOwner();
  EXPECT_EQ(t.add({.owner = a}), 1);
  for (int i = 2; i < lastCommand; ++i) ASSERT_TRUE(t.add({.owner = b}));
  EXPECT_EQ(t.add({.owner = b}), lastCommand);
  // Full: an answer instead of a search without end.
  EXPECT_EQ(t.add({.owner = b}), std::nullopt);
  t.drop(a);
  // After 0xEFFF the ids start again at 1, which is free once more.
  EXPECT_EQ(t.add({.owner = a}), 1);
  t.drop(b);
  EXPECT_EQ(t.size(), 1u);
  MenuTable u;
  u.add({.owner = 1});
  u.drop(0);  // owner 0 holds nothing
  EXPECT_EQ(u.size(), 1u);
}

TEST(MenuTableTest, AcceleratorTextAndVirtualKeys) {
  using namespace accelerator;
  EXPECT_EQ(acceleratorText(Ctrl | Shift, "s"), "Ctrl+Shift+S");
  EXPECT_EQ(acceleratorText(Alt, "F4"), "Alt+F4");
  EXPECT_EQ(acceleratorText(Meta | Ctrl | Alt | Shift, "PageUp"), "Ctrl+Alt+Shift+Win+PageUp");
  struct Case {
    const char* key;
    std::optional<uint32_t> vk;
  } cases[] = {{"z", 0x5A}, {"a", 0x41}, {"7", 0x37}, {"F1", 0x70}, {"F24", 0x87},
               {"F25", {}}, {"F0", {}},  {"Num5", 0x65}, {"Num10", {}}, {"=", 0xBB},
               {"+", 0xBB}, {"`", 0xC0}, {"\\", 0xDC}, {"MediaStop", 0xB2}, {"Enter", 0x0D},
               {"Z", {}},  {"", {}}};
  for (const auto& c : cases) EXPECT_EQ(virtualKey(c.key), c.vk) << c.key;
}

TEST_F(MenuTest, BuildGivesVisibleItemsIdsAccelTextAndTableEntries) {
  platform::Menu m;
  auto hidden = item(1, "Hidden");
  hidden->Visible = false;
  auto check = item(3, "Check", "", platform::MenuItemType::Checkbox);
  auto radio = item(4, "Radio", "", platform::MenuItemType::Radio);
  radio->Checked = true;
  auto off = item(5, "Off", "Alt+F4");
  off->Enabled = false;
  auto native = item(6, "Native", "Ctrl+Q");
  native->Native = 12;
  auto sub = item(7, "Sub");
  sub->Type = platform::MenuItemType::Submenu;
  sub->Submenu = std::make_shared<platform::Menu>();
  sub->Submenu->Items = {item(8, "Later", "CmdOrCtrl+Shift+Z")};
  m.Items = {hidden,
             item(2, "Undo", "CmdOrCtrl+Shift+Z"),
             item(0, "", "", platform::MenuItemType::Separator),
             check,
             radio,
             off,
             native,
             item(9, "Bad", "Ctrl+Nope+"),
             sub};
  MenuTable t;
  AccelTable accels;
  HMENU h = buildMenu(t, m, false, t.newOwner(), &accels, 96);
  ASSERT_TRUE(h);
  ASSERT_EQ(GetMenuItemCount(h), 8);  // the hidden item takes no position
  EXPECT_EQ(itemText(h, 0), "Undo\tCtrl+Shift+Z");
  EXPECT_EQ(GetMenuState(h, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
  EXPECT_EQ(GetMenuState(h, 2, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(h, 3, MF_BYPOSITION) & (MF_CHECKED | MFT_RADIOCHECK),
            UINT(MF_CHECKED | MFT_RADIOCHECK));
  EXPECT_EQ(itemText(h, 4), "Off\tAlt+F4");
  EXPECT_NE(GetMenuState(h, 4, MF_BYPOSITION) & MF_GRAYED, 0u);
  EXPECT_EQ(itemText(h, 5), "Native\tCtrl+Q");  // verbatim, and no table entry
  EXPECT_EQ(itemText(h, 6), "Bad");             // unparsable: left out silently
  HMENU s = GetSubMenu(h, 7);
  ASSERT_TRUE(s);
  EXPECT_EQ(itemText(s, 0), "Later\tCtrl+Shift+Z");
  // Separators and submenus take no id; the later item owns a shared accelerator.
  EXPECT_EQ(t.size(), 7u);
  uint16_t later = static_cast<uint16_t>(GetMenuItemID(s, 0));
  EXPECT_EQ(accels, (AccelTable{{{0x5A, accelerator::Ctrl | accelerator::Shift}, later},
                                {{0x73, accelerator::Alt}, static_cast<uint16_t>(GetMenuItemID(h, 4))}}));
  EXPECT_EQ(t.find(later)->uid, 8);
  EXPECT_EQ(t.find(later)->menu, s);
  EXPECT_TRUE(t.find(static_cast<uint16_t>(GetMenuItemID(h, 3)))->radio);
  DestroyMenu(h);
}

TEST_F(MenuTest, ABarFromTheMenuModelRoutesClickAndAcceleratorToOneCommand) {
  auto save = menu::NewMenuItem({.Label = "Save", .Accelerator = "CmdOrCtrl+S"});
  auto copy = menu::NewMenuItem({.Label = "Copy", .Role = menu::MenuRole("copy"),
                                 .Accelerator = "CmdOrCtrl+C"});
  auto file = menu::NewMenuItem({.Label = "&File", .Submenu = std::vector{save, copy}});
  auto snap = menu::snapshot(menu::NewMenu({file}));
  auto [w, h] = open();
  w->SetMenu(snap);
  ASSERT_TRUE(GetMenu(w->hwnd));
  HMENU sub = GetSubMenu(GetMenu(w->hwnd), 0);
  ASSERT_TRUE(sub);
  UINT id = GetMenuItemID(sub, 0);

  SendMessageW(w->hwnd, WM_COMMAND, id, 0);  // the click
  {
    HeldKeys ctrl({VK_CONTROL});
    SendMessageW(surfaceOf(*w).hwnd, WM_KEYDOWN, 'S', 1);
    // The character of a key that ran a command reaches nobody.
    h->Events.clear();
    SendMessageW(surfaceOf(*w).hwnd, WM_CHAR, 's', 1);
    EXPECT_TRUE(h->Events.empty());
  }
  std::string clicked = "MenuItemClicked " + std::to_string(save->internal.uid);
  EXPECT_EQ(count(h->Calls, clicked), 2);

  // An edit role goes to the content as an edit command once the content says it is enabled,
  // and only when the content did not take the key itself.
  bool enabled = false;
  h->OnSurfaceEvent = [&](const platform::SurfaceEvent& e) {
    return e.Kind == platform::SurfaceEventKind::EditQuery && enabled;
  };
  auto copyKey = [&] {
    h->Events.clear();
    HeldKeys ctrl({VK_CONTROL});
    SendMessageW(surfaceOf(*w).hwnd, WM_KEYDOWN, 'C', 1);
    return ofKind(h->Events, platform::SurfaceEventKind::EditCommand);
  };
  EXPECT_TRUE(copyKey().empty());
  EXPECT_EQ(ofKind(h->Events, platform::SurfaceEventKind::EditQuery).size(), 1u);
  enabled = true;
  auto edits = copyKey();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].Text, "copy");
  EXPECT_EQ(count(h->Calls, "MenuItemClicked " + std::to_string(copy->internal.uid)), 0);

  // A replaced menu leaves old ids inert.
  w->SetMenu(menu::snapshot(menu::NewMenu({menu::NewMenuItem({.Label = "Other"})})));
  h->Calls.clear();
  SendMessageW(w->hwnd, WM_COMMAND, id, 0);
  EXPECT_EQ(count(h->Calls, clicked), 0);
  EXPECT_EQ(backend->menus.size(), 1u);
  // An empty menu leaves no bar.
  w->SetMenu(std::make_shared<platform::Menu>());
  EXPECT_EQ(GetMenu(w->hwnd), nullptr);
  EXPECT_EQ(backend->menus.size(), 0u);
}

TEST_F(MenuTest, ApplicationMenuGoesToWindowsWithoutTheirOwnAndUpdatesInPlace) {
  auto [plain, h1] = open();
  platform::WindowOptions panel;
  panel.Panel = true;
  auto [p, h2] = open(panel);
  auto own = std::make_shared<platform::Menu>();
  own->Items = {item(50, "Own")};
  plain->SetMenu(own);
  auto [other, h3] = open();

  auto app = std::make_shared<platform::Menu>();
  app->Items = {item(60, "App", "Ctrl+N")};
  backend->SetApplicationMenu(app);
  EXPECT_EQ(itemText(GetMenu(other->hwnd), 0), "App\tCtrl+N");
  EXPECT_EQ(itemText(GetMenu(plain->hwnd), 0), "Own");
  EXPECT_EQ(GetMenu(p->hwnd), nullptr);
  auto [later, h4] = open();  // made afterwards: takes it too
  EXPECT_EQ(itemText(GetMenu(later->hwnd), 0), "App\tCtrl+N");

  auto changed = *app->Items[0];
  changed.Label = "Renamed";
  changed.Enabled = false;
  backend->UpdateMenuItem(changed);
  EXPECT_EQ(itemText(GetMenu(other->hwnd), 0), "Renamed\tCtrl+N");
  EXPECT_NE(GetMenuState(GetMenu(other->hwnd), 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  EXPECT_EQ(other->menu()->Items[0]->Label, "Renamed");

  // A window without a target of its own sends a command without a window to the application.
  auto id = static_cast<uint16_t>(GetMenuItemID(GetMenu(other->hwnd), 0));
  backend->menuCommand(id, other.get());
  EXPECT_EQ(count(h3->Calls, "MenuItemClicked 60"), 1);
}

TEST_F(MenuTest, PopupMenuRunsTheChosenCommandAndForgetsItsIds) {
  // Drawn by the system, then by the back end.
  for (uint32_t build : {19045u, 22000u}) {
    hooks().Build = build;
    auto [w, h] = open();
    w->Show();
    auto m = std::make_shared<platform::Menu>();
    m->Items = {item(70, "First"), item(71, "Second")};
    // Keys queued before the popup opens are read by its loop: down, down, enter.
    for (WPARAM vk : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(w->hwnd, WM_KEYDOWN, vk, 1);
    // Should the keys not arrive, the popup still closes.
    UINT_PTR guard = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    platform::Point at{10, 10};
    backend->PopupMenu(m, w, &at);
    KillTimer(nullptr, guard);
    EXPECT_EQ(count(h->Calls, "MenuItemClicked 71"), 1) << build;
    EXPECT_EQ(backend->menus.size(), 0u) << build;
    EXPECT_TRUE(backend->menus.looks().empty()) << build;
    EXPECT_FALSE(backend->menuHooked()) << build;
    w->Close();
  }
  // The drawn items went through the system's menu loop: measured, then drawn.
  EXPECT_FALSE(backend->menuExtra.empty());
}

}  // namespace
}  // namespace vexo::windows::detail

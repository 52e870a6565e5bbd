// Menu icons through the optional hooks, and the edit roles of windows that show web pages.
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

// The string only labels the icon: the bitmap maker and the painter in these tests never decode
// it, so any short text will do.
std::shared_ptr<const platform::MenuIcon> icon(std::string png, bool templ = false) {
  auto i = std::make_shared<platform::MenuIcon>();
  i->PNG = std::move(png);
  i->Template = templ;
  return i;
}

// Submenus have to be looked up by position, as they get no id in the table. A null answer means
// either an item without a bitmap or a failed lookup.
HBITMAP itemBitmap(HMENU menu, UINT item, bool byPosition) {
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_BITMAP;
  if (!GetMenuItemInfoW(menu, item, byPosition, &mi)) return nullptr;
  return mi.hbmpItem;
}

// Searches the table from the model's uid back to the command id. The table hands out ids from 1,
// so 0 can stand for "not found".
uint16_t idOf(MenuTable& t, int64_t uid) {
  for (const auto& [id, e] : t.entries())
    if (e.uid == uid) return id;
  return 0;
}

// A back end with an icon bitmap maker that records what it is asked for; "none" makes none.
class MenuIconTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // With this build the popups are drawn by the system and so need real bitmaps; the drawn-menu
    // test below sets a later one.
    hooks().Build = 19045;
    backend->menus.iconBitmaps = [this](const platform::MenuIcon& i, uint32_t dpi, uint32_t tint) {
      // The request is noted before the answer is chosen, so an icon for which nothing is made
      // still shows up in the list.
      asked.push_back({i.PNG, dpi, tint});
      return i.PNG == "none" ? nullptr : CreateBitmap(4, 4, 1, 32, nullptr);
    };
  }
  struct Ask {
    std::string png;
    uint32_t dpi, tint;
    // Lets a test compare the whole list of requests, order included, in one EXPECT_EQ.
    bool operator==(const Ask&) const = default;
  };
  std::vector<Ask> asked;
};

TEST_F(MenuIconTest, SystemDrawnPopupsShowIconsAsBitmapsThatGoWithTheirOwner) {
  auto hidden = item(1, "Hidden");
  hidden->Visible = false;
  hidden->Icon = icon("h");
  auto open = item(2, "Open");
  open->Icon = icon("o");
  auto sub = item(3, "Recent");
  sub->Icon = icon("r");
  sub->Submenu = std::make_shared<platform::Menu>();
  sub->Submenu->Items = {item(4, "a.vellumor")};
  auto without = item(5, "Nothing made");
  without->Icon = icon("none");
  platform::Menu m;
  m.Items = {hidden, open, sub, without, item(6, "Plain")};

  int64_t owner = backend->menus.newOwner();
  HMENU h = buildMenu(backend->menus, m, false, owner, nullptr, 144);
  ASSERT_TRUE(h);
  uint32_t tint = backend->menuTextColor();
  // Requests follow the order of the items. The hidden item asks for nothing, while "none" is
  // asked for and answered with null. All carry the 144 DPI given to buildMenu.
  EXPECT_EQ(asked, (std::vector<Ask>{{"o", 144, tint}, {"r", 144, tint}, {"none", 144, tint}}));
  uint16_t openID = idOf(backend->menus, 2);
  HBITMAP openBmp = itemBitmap(h, openID, false);
  ASSERT_TRUE(openBmp);
  EXPECT_EQ(backend->menus.find(openID)->bmp, openBmp);
  // The hidden item takes no position: the submenu is at 1.
  HBITMAP subBmp = itemBitmap(h, 1, true);
  ASSERT_TRUE(subBmp);
  EXPECT_EQ(itemBitmap(h, idOf(backend->menus, 5), false), nullptr);
  EXPECT_EQ(itemBitmap(h, idOf(backend->menus, 6), false), nullptr);
  // Only "o" and "r" count; the null made for "none" is not held.
  EXPECT_EQ(backend->menus.bitmaps(), 2u);

  backend->menus.drop(owner);
  EXPECT_EQ(backend->menus.bitmaps(), 0u);
  // GetObjectType gives 0 for a handle that is no longer a GDI object, which shows that drop
  // deleted the bitmaps. It has to be checked before DestroyMenu, so that the deletion can be
  // credited to drop alone.
  EXPECT_EQ(GetObjectType(openBmp), 0u);
  EXPECT_EQ(GetObjectType(subBmp), 0u);
  DestroyMenu(h);

  // Bars never get bitmaps; without a maker there are none.
  asked.clear();
  HMENU bar = buildMenu(backend->menus, m, true, backend->menus.newOwner(), nullptr, 96);
  // The maker is removed only after the bar is built. The bar thus had a maker and did not use it,
  // whereas the next popup has none to use.
  backend->menus.iconBitmaps = nullptr;
  HMENU plain = buildMenu(backend->menus, m, false, backend->menus.newOwner(), nullptr, 96);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(itemBitmap(plain, idOf(backend->menus, 2), false), nullptr);
  DestroyMenu(bar);
  DestroyMenu(plain);
}

TEST_F(MenuIconTest, AChangedIconReplacesTheBitmapAndNoIconRemovesIt) {
  auto open = item(2, "Open");
  open->Icon = icon("a");
  platform::Menu m;
  m.Items = {open};
  int64_t owner = backend->menus.newOwner();
  HMENU h = buildMenu(backend->menus, m, false, owner, nullptr, 96);
  uint16_t id = idOf(backend->menus, 2);
  HBITMAP first = itemBitmap(h, id, false);
  ASSERT_TRUE(first);

  backend->UpdateMenuItem(*open);  // the same icon: nothing is made again
  EXPECT_EQ(asked.size(), 1u);
  // A separate item object with the same uid: the update finds its target by uid, not by pointer.
  auto changed = item(2, "Open");
  changed->Icon = icon("b");
  backend->UpdateMenuItem(*changed);
  HBITMAP second = itemBitmap(h, id, false);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetObjectType(first), 0u);
  // UpdateMenuItem is given no DPI, yet the new request carries the 96 the menu was built with.
  EXPECT_EQ(asked.back(), (Ask{"b", 96, backend->menuTextColor()}));

  // An item without an icon clears the bitmap from the menu, deletes it and lowers the table's
  // count to 0.
  backend->UpdateMenuItem(*item(2, "Open"));
  EXPECT_EQ(itemBitmap(h, id, false), nullptr);
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_EQ(backend->menus.bitmaps(), 0u);
  backend->menus.drop(owner);
  DestroyMenu(h);
}

// Drawn menus: an item that gains an icon gives its whole menu the icon column, and the icon
// painter draws into the item, faded when a colour picture is disabled.
TEST_F(MenuIconTest, DrawnMenusTakeTheIconColumnAndPaintIcons) {
  hooks().Build = 22000;
  platform::Menu m;
  m.Items = {item(1, "Cut"), item(2, "Copy")};
  int64_t owner = backend->menus.newOwner();
  HMENU h = buildMenu(backend->menus, m, false, owner, nullptr, 96);
  // Collects the icon-column flag of each look that belongs to this menu, so looks of other menus
  // could not disturb the result.
  auto columns = [&] {
    std::vector<bool> out;
    for (const auto& [id, l] : backend->menus.looks())
      if (l.menu == h) out.push_back(l.icons);
    return out;
  };
  EXPECT_EQ(columns(), (std::vector<bool>{false, false}));
  auto copy = item(2, "Copy");
  copy->Icon = icon("c");
  backend->UpdateMenuItem(*copy);
  // Only "Copy" gained an icon, but "Cut" must reserve the column too, or the two labels would
  // start at different places.
  EXPECT_EQ(columns(), (std::vector<bool>{true, true}));
  EXPECT_TRUE(asked.empty());  // drawn items take no bitmaps

  struct Painted {
    int x, y, size;
    uint32_t tint;
    double alpha;
  };
  std::vector<Painted> painted;
  backend->menuIconPainter = [&](uint32_t* px, int width, const platform::MenuIcon&, int x, int y,
                                 int size, uint32_t tint, double alpha) {
    painted.push_back({x, y, size, tint, alpha});
    // One marked pixel is enough to prove later that the position, the row width and the buffer
    // handed to the painter fit together.
    px[y * width + x] = 0x00FF00;
  };
  // Fixes the palette, so the expected tints are the light theme's text and disabled text whatever
  // the machine is set to.
  backend->Theme().SetSource(platform::ThemeSource::Light);
  ULONG_PTR look = backend->menus.find(idOf(backend->menus, 2))->look;
  struct Case {
    UINT state;
    bool templ;
    double alpha;
    uint32_t tint;
  } cases[] = {
      {0, false, 1, 0x1A1A1A},
      {ODS_DISABLED, false, 0.4, 0x9F9F9F},
      {ODS_DISABLED, true, 1, 0x9F9F9F},
  };
  for (const auto& c : cases) {
    // The icon is swapped directly in the look, so one built menu serves all the cases without
    // another update.
    backend->menus.findLook(look)->icon = icon("c", c.templ);
    auto bmp = newBitmap(nullptr, 200, 32);
    DRAWITEMSTRUCT d{.CtlType = ODT_MENU, .itemState = c.state, .hDC = bmp->dc,
                     .rcItem = {0, 0, 200, 32}, .itemData = look};
    ASSERT_TRUE(
        backend->menuItemMessage(backend->appHwnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d))
            .second);
    ASSERT_FALSE(painted.empty());
    const Painted& p = painted.back();
    // After the left margin, centred above the last item's padding, 16 pixels square at 96 DPI.
    EXPECT_EQ(p.x, 16);
    // "Copy" is the last item, so 4 of its 32 pixels are bottom padding: (32 - 4 - 16) / 2 = 6.
    EXPECT_EQ(p.y, (32 - 4 - 16) / 2);
    EXPECT_EQ(p.size, 16);
    EXPECT_EQ(p.tint, c.tint);
    EXPECT_DOUBLE_EQ(p.alpha, c.alpha);
    // The mark was set in an off-screen buffer, so finding it here shows that the buffer was
    // copied to the target. The label cannot cover it, because it starts after the icon column at
    // 16 + 28 = 44. The mask ignores the unused top byte.
    EXPECT_EQ(bmp->px[p.y * 200 + p.x] & 0xFFFFFF, 0x00FF00u);
  }
  backend->menus.drop(owner);
  DestroyMenu(h);
}

// The page's own editing commands, in the form the page's protocol takes them.
class recordingPage final : public PageCalls {
 public:
  void CallDevToolsProtocolMethod(const std::string& method, const std::string& params) override {
    calls.push_back(method + " " + params);
  }
  std::vector<std::string> calls;
};

TEST_F(MenuIconTest, AWebPageRunsEditRolesAsItsOwnCommands) {
  auto opened = open();
  ASSERT_TRUE(opened.window);
  auto w = opened.window;
  auto& h = opened.handler;
  auto page = std::make_shared<recordingPage>();
  w->page = page;
  // The quotes in the text check that it is escaped when it is put into the JSON parameters.
  ASSERT_TRUE(backend->Clipboard().WriteText("pasted \"text\""));

  platform::Menu m;
  std::vector<std::string> roles = {"bold", "strikethrough", "alignCenter", "selectAll",
                                    "paste", "pasteAndMatchStyle", "quit"};
  for (size_t i = 0; i < roles.size(); ++i) {
    // The uids count from 1, which makes "quit" number 7 in the last check.
    auto it = item(int64_t(i) + 1, roles[i]);
    it->Role = roles[i];
    m.Items.push_back(it);
  }
  int64_t owner = backend->menus.newOwner();
  HMENU menu = buildMenu(backend->menus, m, false, owner, nullptr, 96);
  for (size_t i = 0; i < roles.size(); ++i)
    backend->menuCommand(idOf(backend->menus, int64_t(i) + 1), w.get());

  auto eval = [](const std::string& command) {
    return R"x(Runtime.evaluate {"expression":"document.execCommand(\")x" + command +
           R"x(\")","userGesture":true})x";
  };
  std::string insert = R"(Input.insertText {"text":"pasted \"text\""})";
  // Two roles change their name on the way: "alignCenter" becomes "justifyCenter" and
  // "strikethrough" gets a capital T. Both paste roles insert the clipboard's plain text, so their
  // calls are equal.
  EXPECT_EQ(page->calls, (std::vector<std::string>{eval("bold"), eval("strikeThrough"),
                                                   eval("justifyCenter"), eval("selectAll"),
                                                   insert, insert}));
  // A role the page has no command for is the application's.
  EXPECT_EQ(count(h->Calls, "MenuItemClicked 7"), 1);
  backend->menus.drop(owner);
  DestroyMenu(menu);
  w->Close();
}

}  // namespace
}  // namespace vexo::windows::detail

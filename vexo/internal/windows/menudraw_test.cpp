#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

// A window whose menu items are drawn by the back end, as on the newer systems.
class MenuDrawTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    hooks().Build = 22000;
  }
  void light() { backend->Theme().SetSource(platform::ThemeSource::Light); }
  void dark() { backend->Theme().SetSource(platform::ThemeSource::Dark); }
};

// A 32-bit bitmap to draw into, read back as 0x00RRGGBB.
struct Canvas {
  Canvas(int w, int h) : w(w), bmp(newBitmap(nullptr, w, h)) {}
  uint32_t at(int x, int y) const { return bmp->px[y * w + x] & 0xFFFFFF; }
  int w;
  std::unique_ptr<Bitmap> bmp;
};

TEST(MenuLookTest, SizesAt96And144Dpi) {
  struct Case {
    const char* what;
    MenuLook look;
    uint32_t dpi;
    int64_t width, height;
  } cases[] = {
      // label width 30, accelerator width 40
      {"plain with accelerator", {.accel = "Ctrl+O"}, 96, 32 + 30 + 40 + 32, 32},
      {"first", {.accel = "Ctrl+O", .first = true}, 96, 32 + 30 + 40 + 32, 36},
      {"alone", {.first = true, .last = true}, 96, 32 + 30, 40},
      {"check column, icons and submenu", {.submenu = true, .column = true, .icons = true}, 96,
       32 + 30 + 28 + 28 + 28, 32},
      {"separator", {.separator = true}, 96, 0, 9},
      {"separator last", {.separator = true, .last = true}, 96, 0, 13},
      {"plain", {.accel = "Ctrl+O"}, 144, 48 + 30 + 40 + 48, 48},
      {"first and last", {.first = true, .last = true}, 144, 48 + 30, 60},
      {"check column", {.column = true}, 144, 48 + 30 + 42, 48},
      {"separator alone", {.separator = true, .first = true, .last = true}, 144, 0, 14 + 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookWidth(c.look, c.dpi, 30, 40), c.width) << c.what;
    EXPECT_EQ(lookHeight(c.look, c.dpi), c.height) << c.what;
  }
}

TEST(MenuLookTest, ColoursAndGlyphs) {
  MenuPalette light = menuPalette(false, false), dark = menuPalette(true, false);
  EXPECT_EQ(light[MenuBackground], 0xF9F9F9u);
  EXPECT_EQ(dark[MenuBackground], 0x2B2B2Bu);
  // High contrast wins over dark and takes the system's colours and border.
  MenuPalette hc = menuPalette(true, true);
  EXPECT_EQ(hc[MenuBackground], GetSysColor(COLOR_MENU));
  EXPECT_EQ(hc[MenuHoverBackground], GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(hc[MenuBorder], 0xFFFFFFFFu);

  struct Case {
    UINT state;
    bool hc;
    COLORREF text, accel;
  } cases[] = {
      {0, false, 0xFFFFFF, 0xCFCFCF},
      {ODS_SELECTED, false, 0xFFFFFF, 0xCFCFCF},
      // Hovered but disabled: the highlight shows, the text stays disabled.
      {ODS_SELECTED | ODS_DISABLED, false, 0x787878, 0x787878},
      {ODS_GRAYED, false, 0x787878, 0x787878},
  };
  for (const auto& c : cases)
    EXPECT_EQ(itemColors(dark, c.state, c.hc), std::make_pair(c.text, c.accel)) << c.state;
  EXPECT_EQ(itemColors(hc, ODS_SELECTED, true),
            std::make_pair(hc[MenuHoverText], hc[MenuHoverText]));
  EXPECT_EQ(itemColors(hc, 0, true), std::make_pair(hc[MenuText], hc[MenuAccelText]));

  EXPECT_EQ(markGlyph({.radio = true, .column = true}, ODS_CHECKED), 0xE915);
  EXPECT_EQ(markGlyph({.column = true}, ODS_CHECKED), 0xE73E);
  EXPECT_EQ(markGlyph({.column = true}, 0), 0);
  EXPECT_EQ(markGlyph({}, ODS_CHECKED), 0);

  EXPECT_EQ(menuBarColors(false, true)[BarHot], 0x363636u);
  EXPECT_EQ(menuBarColors(true, true)[BarPushed], 0x333333u);
  EXPECT_EQ(menuBarColors(true, false)[BarBackground], 0xFFFFFFu);
}

TEST(MenuLookTest, RoundedCoverageAndBlend) {
  RECT r{4, 0, 36, 32};
  struct Case {
    double x, y, want;
  } cases[] = {
      {20, 16, 1},         // inside, away from the corners
      {4.5, 16, 1},        // on the left edge, between the corners
      {4.5, 0.5, 0},       // the corner pixel lies outside the circle
      {8, 0.5, 1},         // on the top edge past the corner's circle
      {100, 16, 0},        // far outside
      {6, 2, 1},           // inside the corner's circle
  };
  for (const auto& c : cases)
    EXPECT_NEAR(roundedCoverage(r, c.x, c.y, 4), c.want, 1e-9) << c.x << "," << c.y;
  // Half way round a corner falls off over one pixel.
  double k = roundedCoverage(r, 4 + 4 - 4 / std::sqrt(2.0), 4 - 4 / std::sqrt(2.0), 4);
  EXPECT_NEAR(k, 0.5, 1e-9);

  EXPECT_EQ(blend(0xFFFFFF, 0x000000, 1), 0xFFFFFFu);
  EXPECT_EQ(blend(0xFFFFFF, 0x000000, 0), 0x000000u);
  EXPECT_EQ(blend(0x0000FF, 0x000000, 0.5), 0x000080u);  // 127.5 rounds away from zero
  EXPECT_EQ(blend(0x383838, 0x2B2B2B, 0.5), 0x323232u);
  EXPECT_EQ(blend(0x102030, 0x302010, 0.25), 0x282018u);
}

TEST_F(MenuDrawTest, PopupItemsAreOwnerDrawnFromTheNewerBuildOnly) {
  platform::Menu m;
  auto radio = item(2, "Radio", "", platform::MenuItemType::Radio);
  radio->Checked = true;
  m.Items = {item(1, "&Open", "Ctrl+O"), item(0, "", "", platform::MenuItemType::Separator), radio};
  int64_t owner = backend->menus.newOwner();
  HMENU h = buildMenu(backend->menus, m, false, owner, nullptr, 96);
  ASSERT_TRUE(h);
  auto info = [](HMENU menu, int pos) {
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_DATA;
    GetMenuItemInfoW(menu, pos, TRUE, &mi);
    return mi;
  };
  std::vector<MenuLook> looks;
  for (int j = 0; j < 3; ++j) {
    auto mi = info(h, j);
    EXPECT_TRUE(mi.fType & MFT_OWNERDRAW) << j;
    MenuLook* l = backend->menus.findLook(mi.dwItemData);
    ASSERT_TRUE(l) << j;
    EXPECT_EQ(l->pos, j);
    EXPECT_EQ(l->menu, h);
    EXPECT_TRUE(l->column);  // a radio item gives the menu its check column
    looks.push_back(*l);
  }
  EXPECT_EQ(looks[0].label, "&Open");
  EXPECT_EQ(looks[0].accel, "Ctrl+O");
  EXPECT_TRUE(looks[0].first && !looks[0].last && looks[2].last);
  EXPECT_TRUE(looks[1].separator);
  EXPECT_TRUE(info(h, 1).fType & MFT_SEPARATOR);
  EXPECT_TRUE(looks[2].radio);
  EXPECT_TRUE(info(h, 2).fType & MFT_RADIOCHECK);
  DestroyMenu(h);
  backend->menus.drop(owner);
  EXPECT_TRUE(backend->menus.looks().empty());

  // Older systems and menu bars: the system draws.
  hooks().Build = 19045;
  HMENU old = buildMenu(backend->menus, m, false, owner, nullptr, 96);
  hooks().Build = 22000;
  HMENU bar = buildMenu(backend->menus, m, true, owner, nullptr, 96);
  for (HMENU x : {old, bar}) {
    EXPECT_FALSE(info(x, 0).fType & MFT_OWNERDRAW);
    DestroyMenu(x);
  }
  EXPECT_TRUE(backend->menus.looks().empty());
  backend->menus.drop(owner);
}

TEST_F(MenuDrawTest, MeasuringTakesOffTheExtraWidthUntilSettingsChange) {
  auto w = open();
  ASSERT_TRUE(w.window);
  hooks().Dpi = [](HWND) { return 144u; };
  HMENU menu = CreatePopupMenu();
  int64_t owner = backend->menus.newOwner();
  ULONG_PTR a = backend->menus.addLook({.owner = owner, .label = "Open", .accel = "Ctrl+O",
                                        .first = true, .menu = menu});
  ULONG_PTR b = backend->menus.addLook({.owner = owner, .label = "Close", .last = true, .menu = menu});
  HWND hwnd = w.window->hwnd;
  auto measure = [&](ULONG_PTR id) {
    MEASUREITEMSTRUCT m{.CtlType = ODT_MENU, .itemData = id};
    auto r = backend->menuItemMessage(hwnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_TRUE(r.second);
    return std::make_pair(static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight));
  };
  auto [wa, ha] = measure(a);
  auto [wb, hb] = measure(b);
  EXPECT_EQ(ha, 48 + 6);
  EXPECT_EQ(hb, 48 + 6);
  EXPECT_GT(wa, 48 + 48);  // both texts and their gap
  int widest = std::max(wa, wb);

  // The system made the menu 7 pixels wider than asked.
  Canvas c(widest + 7, ha);
  DRAWITEMSTRUCT d{.CtlType = ODT_MENU, .itemState = ODS_SELECTED, .hDC = c.bmp->dc,
                   .rcItem = {0, 0, widest + 7, ha}, .itemData = a};
  EXPECT_TRUE(backend->menuItemMessage(hwnd, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d)).second);
  EXPECT_EQ(backend->menuExtra[144], 7);
  // Light palette: the top padding keeps the background, the highlight is rounded.
  EXPECT_EQ(c.at(20, 2), 0xF9F9F9u);
  EXPECT_EQ(c.at(3, 30), 0xF9F9F9u);
  EXPECT_EQ(c.at(8, 7), blend(0xF0F0F0, 0xF9F9F9, roundedCoverage({6, 6, widest + 1, ha}, 8.5, 7.5, 6)));
  EXPECT_EQ(c.at(8, 30), 0xF0F0F0u);

  // Opened again: as wide as the content.
  EXPECT_EQ(measure(a).first, wa - 7);
  backend->dropMenuFonts();
  EXPECT_EQ(measure(a).first, wa);

  // Looks that are not ours and other controls go to default processing.
  MEASUREITEMSTRUCT other{.CtlType = ODT_MENU, .itemData = 999999};
  EXPECT_FALSE(backend->menuItemMessage(hwnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&other)).second);
  MEASUREITEMSTRUCT button{.CtlType = ODT_BUTTON, .itemData = a};
  EXPECT_FALSE(backend->menuItemMessage(hwnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&button)).second);
  backend->menus.drop(owner);
  DestroyMenu(menu);
}

TEST_F(MenuDrawTest, ADarkSeparatorNeverTakesTheHighlight) {
  dark();
  HMENU menu = CreatePopupMenu();
  int64_t owner = backend->menus.newOwner();
  ULONG_PTR sep = backend->menus.addLook({.owner = owner, .separator = true, .menu = menu});
  Canvas c(100, 9);
  DRAWITEMSTRUCT d{.CtlType = ODT_MENU, .itemState = ODS_SELECTED, .hDC = c.bmp->dc,
                   .rcItem = {0, 0, 100, 9}, .itemData = sep};
  backend->menuItemMessage(backend->appHwnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  // A separator never takes the highlight; its line is in the middle, inside the padding.
  EXPECT_EQ(c.at(50, 4), 0x3D3D3Du);
  EXPECT_EQ(c.at(2, 4), 0x2B2B2Bu);
  EXPECT_EQ(c.at(50, 2), 0x2B2B2Bu);
  backend->menus.drop(owner);
  DestroyMenu(menu);
}

TEST_F(MenuDrawTest, PopupBackgroundsButNotTheWindowMenu) {
  auto w = open();
  ASSERT_TRUE(w.window);
  auto back = [](HMENU m) {
    MENUINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIM_BACKGROUND;
    GetMenuInfo(m, &mi);
    return mi.hbrBack;
  };
  HMENU popup = CreatePopupMenu(), system = CreatePopupMenu();
  SendMessageW(w.window->hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  SendMessageW(w.window->hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system), MAKELPARAM(0, 1));
  EXPECT_EQ(back(popup), backend->menuBrush(0xF9F9F9));
  EXPECT_EQ(back(system), nullptr);
  DestroyMenu(popup);
  DestroyMenu(system);

  // The hook that rounds menu windows lives for the menu loop only.
  SendMessageW(w.window->hwnd, WM_ENTERMENULOOP, 0, 0);
  EXPECT_TRUE(backend->menuHooked());
  SendMessageW(w.window->hwnd, WM_EXITMENULOOP, 0, 0);
  EXPECT_FALSE(backend->menuHooked());
  hooks().Build = 19045;
  backend->hookMenus(true);
  EXPECT_FALSE(backend->menuHooked());
}

TEST_F(MenuDrawTest, TheMenuBarIsDrawnByTheWindowWhereItShould) {
  platform::WindowOptions o;
  auto w = open(o);
  ASSERT_TRUE(w.window);
  auto m = std::make_shared<platform::Menu>();
  m->Items = {item(1, "File")};
  w.window->SetMenu(m);
  struct Case {
    uint32_t build;
    bool dark, hc, draws;
  } cases[] = {
      {22000, false, false, true}, {22000, true, false, true},  {19045, true, false, true},
      {19045, false, false, false}, {22000, true, true, false},
  };
  for (const auto& c : cases) {
    hooks().Build = c.build;
    hooks().HighContrast = [hc = c.hc] { return hc; };
    c.dark ? dark() : light();
    EXPECT_EQ(w.window->drawsMenuBar(), c.draws) << c.build << c.dark << c.hc;
  }
  hooks().HighContrast = nullptr;
  hooks().Build = 22000;
  light();

  // Measuring a bar item: wider by 8 and at least 30 high (96 DPI).
  struct {
    MEASUREITEMSTRUCT item;
    HMENU menu;
    HDC dc;
    DWORD flags;
    int pos;
  } rec{};
  rec.item.itemWidth = 20;
  rec.item.itemHeight = 19;
  auto r = w.window->menuBarMessage(0x94, 0, reinterpret_cast<LPARAM>(&rec));
  EXPECT_TRUE(r.second);
  EXPECT_EQ(rec.item.itemWidth, 28u);
  EXPECT_EQ(rec.item.itemHeight, 30u);

  // A hot bar item: a rounded highlight inset from the white bar.
  Canvas c(60, 30);
  struct {
    DRAWITEMSTRUCT item;
    HMENU menu;
    HDC dc;
    DWORD flags;
    int pos;
  } draw{};
  draw.item.itemState = ODS_HOTLIGHT;
  draw.item.rcItem = {0, 0, 60, 30};
  draw.menu = w.window->nativeMenu();
  draw.dc = c.bmp->dc;
  EXPECT_TRUE(w.window->menuBarMessage(0x92, 0, reinterpret_cast<LPARAM>(&draw)).second);
  EXPECT_EQ(c.at(1, 15), 0xFFFFFFu);
  EXPECT_EQ(c.at(30, 1), 0xFFFFFFu);
  EXPECT_EQ(c.at(30, 26), 0xF0F0F0u);
  EXPECT_EQ(c.at(30, 27), 0xFFFFFFu);
  // High contrast: the system draws the bar.
  hooks().HighContrast = [] { return true; };
  EXPECT_FALSE(w.window->menuBarMessage(0x94, 0, reinterpret_cast<LPARAM>(&rec)).second);
}

int setModeArg = 0, flushes = 0;
int WINAPI fakeSetMode(int mode) {
  setModeArg = mode;
  return 0;
}
void WINAPI fakeFlush() { ++flushes; }

TEST_F(MenuDrawTest, SystemMenusFollowTheThemeWhereTheSystemOffersIt) {
  setModeArg = flushes = 0;
  dark();
  backend->applyMenuTheme({fakeSetMode, fakeFlush});
  EXPECT_EQ(setModeArg, 2);
  light();
  backend->applyMenuTheme({fakeSetMode, nullptr});
  EXPECT_EQ(setModeArg, 3);
  EXPECT_EQ(flushes, 1);
  // Without the first entry point nothing is called.
  backend->applyMenuTheme({nullptr, fakeFlush});
  EXPECT_EQ(flushes, 1);

  EXPECT_FALSE(lookupMenuTheme(L"uxtheme.dll", 17763).setMode);
  EXPECT_FALSE(lookupMenuTheme(L"no-such-library.dll", 22000).setMode);
  // Whatever this system offers, applying it must not fail.
  backend->applyMenuTheme();
}

}  // namespace
}  // namespace vexo::windows::detail

// Window and application icons, the about panel, and the theme the application chooses.
#include "vexo/internal/headless/services.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

// A square image with all four bytes of each pixel set to 0xC0. Only its size matters to the
// tests.
std::string png(int side) {
  image::RGBA img{.Width = side, .Height = side};
  img.Pix.assign(size_t(side) * side * 4, 0xC0);
  return image::EncodePNG(img).value();
}

// The handle still belongs to the window or the application, so the tests must not destroy it.
HICON shownIcon(HWND hwnd, WPARAM which) {
  return reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, which, 0));
}

// Returns 0 for a handle that is no longer an icon, which the test below uses to see that one was
// destroyed. GetIconInfo hands out new bitmaps, and both must be deleted here. An icon without a
// colour bitmap is measured by its mask.
int iconWidth(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bm.bmWidth;
}

using IconTest = WinTest;

TEST_F(IconTest, AWindowsOwnIconsAtTheSystemSizesAndTheApplicationsInTheirPlace) {
  auto a = open();
  ASSERT_TRUE(a.window);
  HWND hwnd = a.window->hwnd;
  ASSERT_TRUE(a.window->SetIcon(png(48)));
  HICON small = shownIcon(hwnd, ICON_SMALL), big = shownIcon(hwnd, ICON_BIG);
  ASSERT_TRUE(small && big);
  // The 48-pixel image must have been scaled to each system size, not kept at its own.
  EXPECT_EQ(iconWidth(small), GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(iconWidth(big), GetSystemMetrics(SM_CXICON));

  // Bytes that are no PNG: an error, and the icons stay.
  for (std::string bad : {std::string("GIF89a not a png at all........"), png(8).substr(0, 20)}) {
    // The first input has the wrong signature. The second keeps the PNG signature but ends after
    // 20 bytes, inside the header: 8 of signature, 8 of chunk length and type, 4 of width and no
    // height.
    EXPECT_FALSE(a.window->SetIcon(bad));
    EXPECT_EQ(shownIcon(hwnd, ICON_SMALL), small);
  }
  EXPECT_FALSE(backend->App().SetDockIcon("not a png"));

  // The application's icon: on every window now and on windows made later.
  ASSERT_TRUE(backend->App().SetDockIcon(png(32)));
  HICON app = backend->appIcon;
  ASSERT_TRUE(app);
  // SetDockIcon passes size 0, which keeps the image's own size.
  EXPECT_EQ(iconWidth(app), 32);
  // The application's icon is shown even on a window that had set its own.
  EXPECT_EQ(shownIcon(hwnd, ICON_BIG), app);
  auto later = open();
  ASSERT_TRUE(later.window);
  EXPECT_EQ(shownIcon(later.window->hwnd, ICON_SMALL), app);

  // No bytes: the window's own icons go, the application's shows.
  ASSERT_TRUE(a.window->SetIcon(png(48)));
  // Fetched again because setting the icon anew replaced the handles read earlier.
  HICON own = shownIcon(hwnd, ICON_SMALL);
  ASSERT_TRUE(a.window->SetIcon(""));
  EXPECT_EQ(shownIcon(hwnd, ICON_SMALL), app);
  EXPECT_EQ(shownIcon(hwnd, ICON_BIG), app);
  // Clearing must free the window's own icon and not merely stop showing it. The application's
  // icon is shared by the windows and has to survive.
  EXPECT_EQ(iconWidth(own), 0) << "the window's own icon was not destroyed";
}

// Covers the version alone, all parts together, and no version at all, where the detail must not
// begin with an empty line.
TEST(AboutPanelTest, TheDetailHasALineForEachPartGiven) {
  platform::Texts english = platform::TextsOrDefault();
  struct Case {
    platform::AboutPanelOptions o;
    std::string detail;
  } cases[] = {
      {{.ApplicationName = "Vellumor", .ApplicationVersion = "1.2"}, "1.2"},
      {{.ApplicationName = "Vellumor",
        .ApplicationVersion = "1.2",
        .Version = "345",
        .Copyright = "(c) Us",
        .Credits = "Thanks"},
       "1.2 (345)\n(c) Us\nThanks"},
      {{.ApplicationName = "Vellumor", .Credits = "Thanks"}, "Thanks"},
  };
  for (const auto& c : cases) {
    auto box = aboutBox(c.o, english);
    EXPECT_EQ(box.Detail, c.detail);
    EXPECT_EQ(box.Title, "About Vellumor");
    EXPECT_EQ(box.Message, "Vellumor");
    EXPECT_EQ(box.Type, platform::MessageBoxType::Info);
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
  }
  platform::Texts german = english;
  // The NUL marks the place of the application's name. It is appended as a character because a
  // literal converted to a string would end there, and the literal is split so that the "be" of
  // "ber" is not read as more hex digits.
  german.About = std::string("\xC3\x9C" "ber ") + '\0';
  german.OK = "Gut";
  auto box = aboutBox(cases[0].o, german);
  EXPECT_EQ(box.Title, "\xC3\x9C" "ber Vellumor");
  EXPECT_EQ(box.Buttons, std::vector<std::string>{"Gut"});
}

// Global because the hook takes a plain function pointer, which cannot carry captured state.
// Entries stay from one test to the next, so a test clears it first.
std::vector<int> menuModes;
int WINAPI recordMode(int mode) {
  menuModes.push_back(mode);
  return 0;
}

// The theme source decides, else the user's setting; each new source, and each change of the
// system's colours, themes the system's menus again.
TEST_F(IconTest, TheThemeSourceAndTheSystemSettingThemeMenusAndWindows) {
  // The hook reads this variable at each call, so assigning to it later acts as the user changing
  // the setting.
  bool systemDark = false;
  hooks().SystemDark = [&] { return systemDark; };
  hooks().MenuTheme = MenuThemeCalls{.setMode = recordMode};
  menuModes.clear();
  platform::WindowOptions o;
  o.TitleBarStyle = platform::TitleBarStyle::Hidden;
  auto a = open(o);
  // caption() must exist before buttonsDark() is asked; the hidden title bar is chosen for that.
  ASSERT_TRUE(a.window && a.window->caption());
  auto& theme = backend->Theme();
  // Dark and Light each run against the opposite system setting, so a source that was ignored
  // would show. System runs with both settings and must follow them.
  struct Case {
    platform::ThemeSource source;
    bool system, dark;
  } cases[] = {
      {platform::ThemeSource::Dark, false, true},
      {platform::ThemeSource::Light, true, false},
      {platform::ThemeSource::System, true, true},
      {platform::ThemeSource::System, false, false},
  };
  for (const auto& c : cases) {
    systemDark = c.system;
    theme.SetSource(c.source);
    EXPECT_EQ(theme.IsDark(), c.dark) << c.source.str();
    // The menus are expected to get mode 2 for dark and 3 for light.
    EXPECT_EQ(menuModes.back(), c.dark ? 2 : 3) << c.source.str();
    EXPECT_EQ(a.window->buttonsDark(), c.dark) << c.source.str();
  }
  size_t before = menuModes.size();
  // The last case left the source at System and the setting light, so this change must turn the
  // result dark.
  systemDark = true;
  SendMessageW(backend->appHwnd(), WM_SETTINGCHANGE, 0,
               reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  // One message must theme the menus exactly once.
  EXPECT_EQ(menuModes.size(), before + 1);
  EXPECT_EQ(menuModes.back(), 2);
  // This is the count for the whole test, the four SetSource calls included.
  EXPECT_EQ(count(app->Calls, "ThemeChanged"), 1);
}

TEST(SystemThemeTest, TheUsersSettingForApplicationsIsRead) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  DWORD old = 0, size = sizeof old;
  // Works on the real user setting, so the old value, or the fact that there was none, is kept for
  // putting back at the end.
  bool had = RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                          &old, &size) == ERROR_SUCCESS;
  for (DWORD light : {0u, 1u}) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light,
                              sizeof light),
              ERROR_SUCCESS);
    // The stored value says "light", so 0 means dark.
    EXPECT_EQ(systemAppsDark(), light == 0);
  }
  if (had) RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &old, sizeof old);
  else RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
  if (!had) {
    // With no stored value the answer is light. This can be checked only where the value did not
    // exist before, after it was deleted again.
    EXPECT_FALSE(systemAppsDark());
  }
}

}  // namespace
}  // namespace vexo::windows::detail

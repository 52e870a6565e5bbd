/*
 * Checks that the back end turns the system's appearance settings into the toolkit's theme and
 * preferences, and that changes to them are noticed. The tests feed settings in through hooks,
 * registry values and system parameters, then compare what backend->Theme() returns or which calls
 * the application recorded. Registry and system parameter changes outlive a process, so guards or
 * saved values put the user's own settings back. Hooks stand in for settings that would be awkward
 * to change for real, such as high contrast, DPI and the window frame attribute. The last test
 * covers displays and the pointer, including their scaling.
 */
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/tool_test.h"

namespace vexo::windows::detail {
namespace {

// Compares field by field, so that a failure names the field as well as the case given in what.
void expectPreferences(const platform::Preferences& got, const platform::Preferences& want,
                       const std::string& what) {
  EXPECT_EQ(got.Accent, want.Accent) << what;
  EXPECT_EQ(got.ReduceMotion, want.ReduceMotion) << what;
  EXPECT_EQ(got.ReduceTransparency, want.ReduceTransparency) << what;
  EXPECT_EQ(got.HighContrast, want.HighContrast) << what;
  EXPECT_EQ(got.TextScale, want.TextScale) << what;
}

TEST(PreferencesTest, SystemValuesBecomePreferences) {
  // The registry's accent holds red in its lowest byte: 0x00D77800 gives R = 0x00, G = 0x78, B =
  // 0xD7. The top byte is dropped and alpha is 255, so 0xFFD77800 gives the same colour.
  const platform::Color blue{.R = 0, .G = 0x78, .B = 0xD7, .A = 255};
  // A field left out of in is a setting that could not be read. A text scale counts from 100 to
  // 500 percent, both included, and is divided by 100; 99, 501 and a missing value all give 0.
  struct Case {
    std::string name;
    SystemPreferences in;
    platform::Preferences want;
  } cases[] = {
      {"nothing readable", {}, {.TextScale = 0}},
      {"accent, red lowest", {.accentColor = 0x00D77800}, {.Accent = blue, .TextScale = 0}},
      {"top byte is no alpha", {.accentColor = 0xFFD77800}, {.Accent = blue, .TextScale = 0}},
      {"black is an accent too", {.accentColor = 0}, {.Accent = {.A = 255}, .TextScale = 0}},
      {"text 150%", {.textScale = 150}, {.TextScale = 1.5}},
      {"text 100%", {.textScale = 100}, {.TextScale = 1}},
      {"text 500%", {.textScale = 500}, {.TextScale = 5}},
      {"text 99%", {.textScale = 99}, {.TextScale = 0}},
      {"text 501%", {.textScale = 501}, {.TextScale = 0}},
      {"animations off", {.animation = false}, {.ReduceMotion = true, .TextScale = 0}},
      {"animations on", {.animation = true}, {.TextScale = 0}},
      {"transparency off", {.transparency = 0}, {.ReduceTransparency = true, .TextScale = 0}},
      {"transparency on", {.transparency = 1}, {.TextScale = 0}},
      {"high contrast", {.highContrast = true}, {.HighContrast = true, .TextScale = 0}},
  };
  for (const auto& c : cases) expectPreferences(preferencesOf(c.in), c.want, c.name);
}

// A 32-bit value of the current user's registry (the tests' own prefix), put back as it was.
class UserValue {
 public:
  // Remembers the value before a test touches it; old_ stays empty when the value is missing or is
  // not a DWORD. The two pointers are kept without copying the text, so they must outlive the
  // object, as string literals do.
  UserValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
    DWORD v = 0, size = sizeof v;
    if (RegGetValueW(HKEY_CURRENT_USER, key_, name_, RRF_RT_REG_DWORD, nullptr, &v, &size) ==
        ERROR_SUCCESS)
      old_ = v;
  }
  // Tests whether a value was there, not whether it was nonzero: an old 0 is written back as 0,
  // and only a value that did not exist is deleted.
  ~UserValue() { old_ ? set(*old_) : remove(); }
  void set(DWORD v) {
    HKEY k;
    // Opens the key or creates it, so a value can be set even where the user has no such key yet.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(k);
  }
  void remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_); }

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  std::optional<DWORD> old_;
};

using ThemeTest = WinTest;

// The toolkit keeps the preferences until a theme change: every setting that may change them
// must send one, and what it reads then must be the system's.
TEST_F(ThemeTest, SettingChangesReachTheToolkitWithTheSystemsPreferences) {
  UserValue scale(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
  UserValue accent(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor");
  UserValue transparency(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                         L"EnableTransparency");
  bool hc = false;
  // Holds hc by reference, so assigning hc further down changes what the back end reads without a
  // new hook.
  hooks().HighContrast = [&] { return hc; };
  scale.set(150);
  accent.set(0x00D77800);
  transparency.set(1);
  expectPreferences(backend->Theme().Preferences(),
                    {.Accent = {.R = 0, .G = 0x78, .B = 0xD7, .A = 255}, .TextScale = 1.5},
                    "as set");

  HWND a = backend->appHwnd();
  using Calls = std::vector<std::string>;
  // One WM_SETTINGCHANGE each: wp and text are its two parameters, calls is the exact list the
  // application must record, and dropsFonts tells whether the cached menu fonts must be gone
  // afterwards.
  struct Case {
    WPARAM wp;
    const wchar_t* text;
    Calls calls;
    bool dropsFonts;
  } cases[] = {
      {SPI_SETHIGHCONTRAST, nullptr, {"ThemeChanged"}, true},
      {SPI_SETCLIENTAREAANIMATION, nullptr, {"ThemeChanged"}, true},
      {0, L"TextScaleFactor", {"ThemeChanged"}, true},
      {SPI_SETNONCLIENTMETRICS, L"WindowMetrics", {"ThemeChanged"}, true},
      {0, L"ImmersiveColorSet", {"ThemeChanged"}, true},  // once, not twice
      {0, L"intl", {"LocaleChanged"}, false},
      {SPI_SETDESKWALLPAPER, nullptr, {}, false},
      {0, L"Environment", {}, false},
  };
  // Asking for a menu face first fills menuFonts; otherwise an empty cache after the message would
  // not show that the message emptied it.
  for (const auto& c : cases) {
    (void)backend->menuFace(96);
    app->Calls.clear();
    // SendMessageW returns only once the window has handled the message, so the checks can follow
    // directly.
    SendMessageW(a, WM_SETTINGCHANGE, c.wp, reinterpret_cast<LPARAM>(c.text));
    std::string what = c.text ? wstr(c.text) : fmt::format("{:#x}", c.wp);
    EXPECT_EQ(app->Calls, c.calls) << what;
    EXPECT_EQ(backend->menuFonts.empty(), c.dropsFonts) << what;
  }

  // No settings message is sent from here on: Preferences() must read the system's current values
  // when called, not repeat the earlier ones.
  hc = true;
  scale.set(200);
  transparency.set(0);
  expectPreferences(backend->Theme().Preferences(),
                    {.Accent = {.R = 0, .G = 0x78, .B = 0xD7, .A = 255},
                     .ReduceTransparency = true,
                     .HighContrast = true,
                     .TextScale = 2},
                    "changed");
  scale.remove();
  accent.remove();
  auto p = backend->Theme().Preferences();
  EXPECT_EQ(p.TextScale, 0);  // the toolkit reads it as 1
  EXPECT_EQ(p.Accent, platform::Color{});
}

// Motion comes from the system parameter rather than the registry.
// The frame follows the theme: set on a new window and on every window when the theme
// changes; where the system knows the attribute only by its older number, by that one.
TEST_F(ThemeTest, WindowFramesAreDarkWithTheTheme) {
  // The first round accepts attribute 20. The second refuses it with E_INVALIDARG, so the back end
  // has to fall back to 19.
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "older Windows 10" : "current");
    std::vector<std::pair<DWORD, BOOL>> calls;
    hooks().DwmSetAttribute = [&](HWND, DWORD attr, const void* v, DWORD size) -> HRESULT {
      // Other frame attributes succeed without being recorded, so calls holds dark mode requests
      // only.
      if (attr != 19 && attr != 20) return S_OK;
      EXPECT_EQ(size, sizeof(BOOL));
      calls.emplace_back(attr, *static_cast<const BOOL*>(v));
      return old && attr == 20 ? E_INVALIDARG : S_OK;
    };
    DWORD used = old ? 19 : 20;
    backend->setThemeSource(platform::ThemeSource::Dark);
    auto [w, h] = open();
    ASSERT_FALSE(calls.empty());
    // Looks at the last call only, because in the older round the refused attempt with 20 is
    // recorded too.
    EXPECT_EQ(calls.back(), std::make_pair(used, TRUE));
    // Forgets the calls from opening, so that what follows comes from the theme change on a window
    // already open.
    calls.clear();
    backend->setThemeSource(platform::ThemeSource::Light);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(used, FALSE));
    w->Close();
    // The hook refers to calls, which ends with this round, so it must be gone before then.
    hooks().DwmSetAttribute = nullptr;
  }
}

TEST_F(ThemeTest, ClientAreaAnimationOffReducesMotion) {
  BOOL was = TRUE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &was, 0));
  auto set = [](BOOL on) {
    // This parameter takes the BOOL itself in place of the pointer, not its address. The final 0
    // neither saves the setting to the user's profile nor broadcasts a change.
    return SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(on), 0);
  };
  ASSERT_TRUE(set(FALSE));
  bool reduced = backend->Theme().Preferences().ReduceMotion;
  ASSERT_TRUE(set(TRUE));
  bool full = backend->Theme().Preferences().ReduceMotion;
  set(was);
  // Judged only after the user's setting is back; the readings were taken while it was changed.
  EXPECT_TRUE(reduced);
  EXPECT_FALSE(full);
}

}  // namespace
}  // namespace vexo::windows::detail

namespace vexo::windows::detail {
namespace {

constexpr std::string_view personalize =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The values are written by reg.exe, another process, as the user's settings would be.
TEST_F(ThemeTest, SystemSettingsWrittenByAnotherProcess) {
  // Each guard reads the present value and restores it through reg.exe at the end of the test. set
  // waits for reg.exe to exit, so the new value can be read right after it.
  RegValue light(std::string(personalize), "AppsUseLightTheme");
  RegValue accent("Software\\Microsoft\\Windows\\DWM", "AccentColor");
  RegValue scale("Software\\Microsoft\\Accessibility", "TextScaleFactor");
  // With the source "system", 0 means dark while 1 or a missing value means light. A source of
  // "dark" or "light" wins over the registry, whatever it holds.
  struct Case {
    std::optional<uint32_t> light;
    std::string source;
    bool dark;
  } cases[] = {
      {0, "system", true},  {1, "system", false}, {std::nullopt, "system", false},
      {1, "dark", true},    {0, "light", false},  {std::nullopt, "dark", true},
      {0, "", true},
  };
  for (const auto& c : cases) {
    light.set(c.light);
    backend->Theme().SetSource(platform::ThemeSource(c.source));
    EXPECT_EQ(backend->Theme().IsDark(), c.dark)
        << c.source << " " << (c.light ? std::to_string(*c.light) : "missing");
  }
  backend->Theme().SetSource(platform::ThemeSource::System);

  // In 0xFF0000FF the lowest byte is red, so the colour is pure red; the scales 99 and 501 lie
  // just outside the accepted range.
  struct Pref {
    std::optional<uint32_t> accent, scale;
    platform::Color color;
    double textScale;
  } prefs[] = {
      {0x00D77800, 150, {.R = 0, .G = 0x78, .B = 0xD7, .A = 255}, 1.5},
      {std::nullopt, 99, {}, 0},
      {0xFF0000FF, 501, {.R = 0xFF, .A = 255}, 0},
      {std::nullopt, std::nullopt, {}, 0},
  };
  for (const auto& p : prefs) {
    accent.set(p.accent);
    scale.set(p.scale);
    auto got = backend->Theme().Preferences();
    EXPECT_EQ(got.Accent, p.color) << p.textScale;
    EXPECT_EQ(got.TextScale, p.textScale);
  }
  EXPECT_EQ(backend->Theme().UIFont(), "");
  auto fr = backend->Theme().FontRendering();
  EXPECT_EQ(fr.Antialias + fr.Hinting + fr.Subpixels, "");
}

// Every top-level window gets the broadcast; the application hears of it once.
TEST_F(ThemeTest, ABroadcastSettingChangeReachesTheApplicationOnce) {
  auto w = open();
  // Drops what opening the window recorded, so only the broadcast counts.
  app->Calls.clear();
  DWORD_PTR result = 0;
  // The time limit keeps a window of another program that does not answer from blocking the test.
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                      reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000,
                      &result);
  // Handles what is still queued before counting, so a second notice arriving late would be seen.
  drain();
  EXPECT_EQ(count(app->Calls, "ThemeChanged"), 1) << ::testing::PrintToString(app->Calls);
}

// Without the system's preferred-app-mode entry points, menus keep their look and nothing
// breaks when the theme changes.
TEST_F(ThemeTest, MenusKeepTheirLookWithoutTheUxthemeOrdinals) {
  if (!underWine()) GTEST_SKIP() << "Windows has the ordinals";
  MenuThemeCalls calls = lookupMenuTheme(L"uxtheme.dll", 19041);
  EXPECT_EQ(calls.setMode, nullptr);
  EXPECT_EQ(calls.flush, nullptr);
  auto w = open();
  backend->Theme().SetSource(platform::ThemeSource::Dark);
  backend->Theme().SetSource(platform::ThemeSource::Light);
  EXPECT_FALSE(backend->Theme().IsDark());
}

TEST_F(ThemeTest, DisplaysAndThePointerInDIPs) {
  auto displays = backend->Screen().Displays();
  ASSERT_EQ(displays.size(), 1u);  // the one screen of the test display, 1280 × 1024
  const auto& d = displays[0];
  EXPECT_EQ(d.Bounds, (platform::Rect{0, 0, 1280, 1024}));
  EXPECT_TRUE(d.Primary);
  EXPECT_EQ(d.ScaleFactor, 1);
  EXPECT_NE(d.ID, 0);
  // rfind from position 0 finds the text only at the very start, so this checks the prefix and
  // leaves the display's number open.
  EXPECT_EQ(d.Label.rfind("\\\\.\\DISPLAY", 0), 0u) << d.Label;
  // The work area may be smaller than the screen, for instance by a taskbar, so only its limits
  // are checked.
  EXPECT_GE(d.WorkArea.X, 0);
  EXPECT_LE(d.WorkArea.X + d.WorkArea.Width, 1280);
  EXPECT_LE(d.WorkArea.Y + d.WorkArea.Height, 1024);
  EXPECT_GT(d.WorkArea.Width * d.WorkArea.Height, 0);

  // At twice the DPI, every length halves.
  hooks().Dpi = [](HWND) { return 192u; };
  auto scaled = backend->Screen().Displays();
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0].Bounds, (platform::Rect{0, 0, 640, 512}));
  EXPECT_EQ(scaled[0].ScaleFactor, 2);
  // Back to a scale of 1, where the pixels given to xdotool equal the DIPs expected below.
  hooks().Dpi = nullptr;

  // xdotool moves the X pointer; Wine reads it back from the display.
  for (auto [x, y] : {std::pair{200, 300}, std::pair{1000, 40}}) {
    ToolRun r = unixTool(fmt::format("/usr/bin/xdotool mousemove {} {}", x, y));
    ASSERT_EQ(r.code, 0u) << r.out;
    platform::Point want{x, y};
    // The move arrives some time after xdotool ends, so the position is polled while messages are
    // handled. Using two different points keeps a stale position from passing both rounds.
    EXPECT_TRUE(pump([&] { return backend->Screen().CursorPoint() == want; }))
        << backend->Screen().CursorPoint().X << "," << backend->Screen().CursorPoint().Y;
  }
}

}  // namespace
}  // namespace vexo::windows::detail

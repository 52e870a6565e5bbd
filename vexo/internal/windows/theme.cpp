// The application's light or dark choice: the theme source the application sets, else the
// user's setting for applications. A new source, or a new system setting, themes the system's
// menus and every window again. Also the user's appearance preferences (accent, motion,
// transparency, contrast, text size), read anew on every call.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

constexpr std::string_view personalizeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

std::optional<uint32_t> userDWORD(std::string_view key, std::string_view value) {
  return regDWORD(HKEY_CURRENT_USER, key, value);
}

}  // namespace

bool systemTaskbarDark() { return userDWORD(personalizeKey, "SystemUsesLightTheme") == 0u; }

bool systemAppsDark() {
  if (hooks().SystemDark) return hooks().SystemDark();
  return userDWORD(personalizeKey, "AppsUseLightTheme") == 0u;
}

bool Backend::isDark() const {
  if (themeSource_ == platform::ThemeSource::Dark) return true;
  if (themeSource_ == platform::ThemeSource::Light) return false;
  return systemAppsDark();
}

void Backend::setThemeSource(const platform::ThemeSource& source) {
  themeSource_ = source;
  applyTheme();
}

void Backend::applyTheme() {
  applyMenuTheme();
  std::vector<std::shared_ptr<Window>> all;
  for (auto& [hwnd, w] : windows) all.push_back(w);
  for (auto& w : all) {
    applyWindowTheme(*w);
    if (w->view()) w->view()->ApplyTheme();
  }
}

void Backend::applyWindowTheme(Window& w) {
  BOOL dark = isDark();
  // DWMWA_USE_IMMERSIVE_DARK_MODE; Windows 10 before its 2004 update knows it as 19.
  if (failed(dwmSetAttribute(w.hwnd, 20, &dark, sizeof dark)))
    dwmSetAttribute(w.hwnd, 19, &dark, sizeof dark);
  if (w.caption()) w.caption()->paint();
  // Windows 10 keeps the old caption colours until the frame is painted again.
  if (w.menuShown()) RedrawWindow(w.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  else if (!w.captionless()) RedrawWindow(w.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

// ===== Preferences =====

SystemPreferences systemPreferences(bool highContrast) {
  SystemPreferences s;
  s.accentColor = userDWORD("Software\\Microsoft\\Windows\\DWM", "AccentColor");
  s.transparency = userDWORD(personalizeKey, "EnableTransparency");
  s.textScale = userDWORD("Software\\Microsoft\\Accessibility", "TextScaleFactor");
  BOOL on = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) s.animation = on != FALSE;
  s.highContrast = highContrast;
  return s;
}

platform::Preferences preferencesOf(const SystemPreferences& s) {
  platform::Preferences p{.TextScale = 0};
  if (s.accentColor) {
    uint32_t c = *s.accentColor;  // red in the lowest byte; the top byte is not alpha
    p.Accent = {.R = static_cast<uint8_t>(c), .G = static_cast<uint8_t>(c >> 8),
                .B = static_cast<uint8_t>(c >> 16), .A = 255};
  }
  p.ReduceMotion = s.animation == false;
  p.ReduceTransparency = s.transparency == 0u;
  p.HighContrast = s.highContrast;
  if (s.textScale && *s.textScale >= 100 && *s.textScale <= 500) p.TextScale = *s.textScale / 100.0;
  return p;
}

bool preferencesChanged(WPARAM wp, std::string_view text) {
  if (wp == SPI_SETHIGHCONTRAST || wp == SPI_SETCLIENTAREAANIMATION) return true;
  return text == "TextScaleFactor" || text == "ImmersiveColorSet" || text == "WindowMetrics";
}

bool ThemeService::IsDark() { return b_.isDark(); }

platform::Preferences ThemeService::Preferences() {
  return preferencesOf(systemPreferences(b_.highContrast()));
}

void ThemeService::SetSource(const platform::ThemeSource& source) { b_.setThemeSource(source); }

}  // namespace vexo::windows::detail

// The application's light or dark choice: the theme source the application sets, else the
// user's setting for applications. A new source, or a new system setting, themes the system's
// menus and every window again.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

bool systemAppsDark() {
  if (hooks().SystemDark) return hooks().SystemDark();
  DWORD v = 1, size = sizeof v;
  LSTATUS r = RegGetValueW(HKEY_CURRENT_USER,
                           L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &v, &size);
  return r == ERROR_SUCCESS && v == 0;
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
  for (auto& w : all) applyWindowTheme(*w);
}

void Backend::applyWindowTheme(Window& w) {
  BOOL dark = isDark();
  dwmSetAttribute(w.hwnd, 20, &dark, sizeof dark);  // DWMWA_USE_IMMERSIVE_DARK_MODE
  if (w.caption()) w.caption()->paint();
  if (w.menuShown()) RedrawWindow(w.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
}

bool ThemeService::IsDark() { return b_.isDark(); }

void ThemeService::SetSource(const platform::ThemeSource& source) {
  rest_.SetSource(source);
  b_.setThemeSource(source);
}

}  // namespace vexo::windows::detail

// Icons of the application and of its windows, made from PNG bytes, and the about panel.
#include "vexo/internal/image/image.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

base::Result<HICON> iconFromPNG(std::string_view png, int64_t size) {
  if (image::Sniff(png) != image::Format::PNG) {
    return base::Fail(base::NewError("vexo: the icon is not a PNG image"));
  }
  auto [w, h] = TRY(image::HeaderSize(image::Format::PNG, png));
  TRY(image::CheckSize(w, h));
  if (size > 0) w = h = size;
  // The system reads the bytes only; the buffer is not written.
  auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(png.data()));
  HICON icon = CreateIconFromResourceEx(bytes, static_cast<DWORD>(png.size()), TRUE, 0x30000,
                                        static_cast<int>(w), static_cast<int>(h), 0);
  if (!icon) return base::Fail(base::NewError("vexo: cannot create an icon from the image"));
  return icon;
}

namespace {

// A system icon size at a DPI, or the 96-DPI size scaled where the system cannot tell.
int64_t iconSize(int metric, int64_t at96, uint32_t dpi) {
  using fn = int(WINAPI*)(int, UINT);
  static auto forDpi = bind<fn>(L"user32.dll", "GetSystemMetricsForDpi");
  if (forDpi)
    if (int v = forDpi(metric, dpi)) return v;
  return at96 * dpi / 96;
}

}  // namespace

void Window::setIcon(HICON small, HICON big) {
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
}

void Window::freeIcons() {
  for (HICON& i : icons_) {
    if (i) DestroyIcon(i);
    i = nullptr;
  }
}

base::Result<> Window::SetIcon(const std::string& png) {
  std::array<HICON, 2> made{};
  if (!png.empty()) {
    uint32_t d = dpi();
    made[0] = TRY(iconFromPNG(png, iconSize(SM_CXSMICON, 16, d)));
    auto big = iconFromPNG(png, iconSize(SM_CXICON, 32, d));
    if (!big) {
      DestroyIcon(made[0]);
      return base::Fail(big.error());
    }
    made[1] = *big;
  }
  freeIcons();
  icons_ = made;
  // Without its own, the window shows the application's, which it does not own.
  setIcon(made[0] ? made[0] : b_.appIcon, made[1] ? made[1] : b_.appIcon);
  return {};
}

base::Result<> AppController::SetDockIcon(const std::string& png) {
  HICON icon = TRY(iconFromPNG(png, 0));
  if (b_.appIcon) DestroyIcon(b_.appIcon);
  b_.appIcon = icon;
  for (auto& [hwnd, w] : b_.windows) w->setIcon(icon, icon);
  return {};
}

platform::MessageBoxOptions aboutBox(const platform::AboutPanelOptions& o,
                                     const platform::Texts& texts) {
  std::string detail = o.ApplicationVersion;
  if (!o.Version.empty()) detail += " (" + o.Version + ")";
  for (const std::string* line : {&o.Copyright, &o.Credits}) {
    if (line->empty()) continue;
    if (!detail.empty()) detail += "\n";
    detail += *line;
  }
  return {.Type = platform::MessageBoxType::Info,
          .Title = platform::AboutText(texts, o.ApplicationName),
          .Message = o.ApplicationName,
          .Detail = detail,
          .Buttons = {texts.OK}};
}

void AppController::ShowAboutPanel(const platform::AboutPanelOptions& options) {
  b_.messageBox(nullptr, aboutBox(options, platform::TextsOrDefault()));
}

}  // namespace vexo::windows::detail

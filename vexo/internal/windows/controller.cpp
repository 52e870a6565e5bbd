// The application controller's own presence on Windows: activation, hiding and showing every
// window, attention requests and the package identity; and flashing a window.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

void flash(HWND hwnd, DWORD flags) {
  FLASHWINFO f{};
  f.cbSize = sizeof f;
  f.hwnd = hwnd;
  f.dwFlags = flags;
  FlashWindowEx(&f);
}

platform::AppController& Backend::App() {
  if (!app_) app_ = std::make_unique<AppController>(*this, services_->App());
  return *app_;
}

void AppController::Activate() {
  if (IsActive()) return;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    auto it = b_.windows.find(h);
    if (it == b_.windows.end() || !IsWindowVisible(h)) continue;
    const auto& o = it->second->options();
    if (o.Flyout && !o.Focusable) continue;
    it->second->Focus();
    return;
  }
}

bool AppController::IsActive() { return b_.windows.count(GetForegroundWindow()) > 0; }

void AppController::Hide() {
  hidden_.clear();
  std::vector<std::shared_ptr<Window>> shown;
  for (auto& [hwnd, w] : b_.windows)
    if (IsWindowVisible(hwnd)) shown.push_back(w);
  // Hiding sends messages, which may change the table.
  for (auto& w : shown) {
    hidden_.push_back(w);
    ShowWindow(w->hwnd, SW_HIDE);
  }
}

void AppController::Unhide() {
  auto shown = std::move(hidden_);
  hidden_.clear();
  for (auto& weak : shown)
    if (auto w = weak.lock(); w && !w->closed()) w->ShowInactive();
}

int64_t AppController::Bounce(bool critical) {
  // Until the window comes to the foreground.
  DWORD flags = (critical ? FLASHW_ALL : FLASHW_TRAY) | FLASHW_TIMERNOFG;
  for (auto& [hwnd, w] : b_.windows) flash(hwnd, flags);
  return 1;
}

void AppController::CancelBounce(int64_t) {
  for (auto& [hwnd, w] : b_.windows) flash(hwnd, FLASHW_STOP);
}

std::optional<platform::PackageInfo> AppController::Package() {
  wchar_t path[MAX_PATH * 4] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (n == 0 || n >= std::size(path)) return std::nullopt;
  return packageInfo(path);
}

void Window::FlashFrame(bool on) { flash(hwnd, on ? FLASHW_ALL | FLASHW_TIMERNOFG : FLASHW_STOP); }

}  // namespace vexo::windows::detail

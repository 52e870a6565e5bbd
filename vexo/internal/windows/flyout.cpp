// Flyouts: borderless popups placed beside an anchor in their parent or beside a tray icon, and
// dismissed when a focusable one loses activation.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// The monitor's area without taskbars, in screen pixels. GetMonitorInfoW fails unless cbSize is
// set first.
RECT workArea(HMONITOR m) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(m, &mi);
  return mi.rcWork;
}

// Turns edges into origin and size, widening before the subtraction so that it can't overflow 32
// bits.
platform::Rect rectOf(const RECT& r) {
  return {r.left, r.top, int64_t{r.right} - r.left, int64_t{r.bottom} - r.top};
}

}  // namespace

// Does nothing for a window not opened as a flyout or already closed. The position and size come
// in logical units and are converted to pixels here.
void Window::PlaceFlyout(const platform::Flyout& f, platform::Size size) {
  if (!opts_.Flyout || closed_) return;
  flyout_ = f;
  flyoutSize_ = size;
  constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  RECT anchor;
  uint32_t dpi;
  if (f.Tray) {
    // The tray icons of this back end report no rectangle: centre on the primary monitor.
    HMONITOR m = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    dpi = monitorDPI(m);
    RECT wa = workArea(m);
    // Limited to the work area, so the margin is never negative: 450 pixels in a width of 1920
    // start (1920 - 450) / 2 = 735 from the left.
    int64_t w = std::min<int64_t>(toPx(size.Width, dpi), wa.right - wa.left);
    int64_t h = std::min<int64_t>(toPx(size.Height, dpi), wa.bottom - wa.top);
    SetWindowPos(hwnd, nullptr, static_cast<int>(wa.left + (wa.right - wa.left - w) / 2),
                 static_cast<int>(wa.top + (wa.bottom - wa.top - h) / 2), static_cast<int>(w),
                 static_cast<int>(h), flags);
    return;
  }
  if (!parent_ || parent_->closed_) return;
  dpi = dpiOf(parent_->hwnd);
  // The anchor is relative to the parent's client area, so that area's screen origin is added.
  POINT o{0, 0};
  ClientToScreen(parent_->hwnd, &o);
  anchor.left = static_cast<LONG>(o.x + toPx(f.Anchor.X, dpi));
  anchor.top = static_cast<LONG>(o.y + toPx(f.Anchor.Y, dpi));
  anchor.right = static_cast<LONG>(anchor.left + toPx(f.Anchor.Width, dpi));
  anchor.bottom = static_cast<LONG>(anchor.top + toPx(f.Anchor.Height, dpi));
  // An empty anchor still has a monitor.
  RECT probe{anchor.left, anchor.top, std::max(anchor.right, anchor.left + 1),
             std::max(anchor.bottom, anchor.top + 1)};
  RECT wa = workArea(MonitorFromRect(&probe, MONITOR_DEFAULTTONEAREST));
  platform::Flyout px = f;
  // Place gets all its lengths in pixels, so the gap is converted like the rest.
  px.Gap = toPx(f.Gap, dpi);
  platform::Size sz{toPx(size.Width, dpi), toPx(size.Height, dpi)};
  platform::Rect r = px.Place(rectOf(anchor), sz, rectOf(wa)).Rect;
  SetWindowPos(hwnd, nullptr, static_cast<int>(r.X), static_cast<int>(r.Y),
               static_cast<int>(r.Width), static_cast<int>(r.Height), flags);
}

// Walks up w's chain of parents; a null w gives false.
bool Window::isSelfOrParentOf(const Window* w) const {
  for (; w; w = w->parent_.get())
    if (w == this) return true;
  return false;
}

bool Window::ownsFocusableFlyout() {
  for (const auto& [h, w] : b_.windows) {
    if (!w->opts_.Flyout || !w->opts_.Flyout->Focusable || w->closed_ || !IsWindowVisible(h))
      continue;
    if (w->parent_ && isSelfOrParentOf(w->parent_.get())) return true;
  }
  return false;
}

// The handler can keep the flyout open by answering no.
void Window::dismissFlyout() {
  if (closed_ || !IsWindowVisible(hwnd)) return;
  if (h_->ShouldClose()) Close();
}

std::pair<LRESULT, bool> Window::flyoutMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // The latest placement decides; before the first one the opening options do.
  bool focusable = flyout_ ? flyout_->Focusable : opts_.Flyout->Focusable;
  switch (msg) {
    case WM_ACTIVATE: {
      if (LOWORD(wp) != WA_INACTIVE || !focusable) return {0, false};
      auto other = b_.windows.find(reinterpret_cast<HWND>(lp));
      // Activation moving to a flyout opened from this one keeps it open. A null handle or another
      // program's window is not found and dismisses it.
      if (other != b_.windows.end() && isSelfOrParentOf(other->second.get())) return {0, false};
      // Posted so that the change of activation finishes before the window closes.
      PostMessageW(hwnd, msgDismissFlyout, 0, 0);
      return {0, false};
    }
    case WM_MOUSEACTIVATE:
      if (focusable) return {0, false};
      // The click still arrives, but the window is not activated.
      return {MA_NOACTIVATE, true};
    case WM_NCCALCSIZE:
      if (wp == 0) return {0, false};
      // Zero here makes the client area fill the whole window, leaving no frame.
      return {0, true};
    case msgDismissFlyout:
      dismissFlyout();
      return {0, true};
  }
  return {0, false};
}

}  // namespace vexo::windows::detail

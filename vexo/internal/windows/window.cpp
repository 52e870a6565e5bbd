// Top-level windows: creation, placement, their window procedure and the contract's window
// operations.
//
// Sections: creation and placement, frames, the window procedure, closing, operations.
#include <dwmapi.h>

#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

constexpr UINT noZorderNoActivate = SWP_NOZORDER | SWP_NOACTIVATE;

RECT workArea(HMONITOR m) {
  MONITORINFO mi{};
  // GetMonitorInfoW reads cbSize to learn which structure it was given, so it has to be set before
  // the call.
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(m, &mi);
  return mi.rcWork;
}

RECT monitorRect(HMONITOR m) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(m, &mi);
  return mi.rcMonitor;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Has the window's frame computed again (WM_NCCALCSIZE) without moving or sizing it.
void recomputeFrame(HWND h) {
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The limits are half the int range so that later sums and differences of two clamped values still
// fit: 1073741823 - (-1073741824) is exactly INT32_MAX. Widths computed as right - left rely on
// this.
int clampInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

}  // namespace

// ===== Creation and placement =====

Window::Window(Backend& b, std::shared_ptr<platform::WindowHandler> h,
               const platform::WindowOptions& o)
    : b_(b), h_(std::move(h)), opts_(o) {
  movable_ = o.Movable;
  closable_ = o.Closable;
  frameless_ = o.Frameless;
  shadow_ = o.HasShadow;
  autoHideMenu_ = o.AutoHideMenu;
  minW_ = o.MinSize.Width, minH_ = o.MinSize.Height;
  maxW_ = o.MaxSize.Width, maxH_ = o.MaxSize.Height;
  // Frameless wins over any title bar style, and Hidden and HiddenInset are treated alike here.
  hiddenTitleBar_ = !o.Frameless && (o.TitleBarStyle == platform::TitleBarStyle::Hidden ||
                                     o.TitleBarStyle == platform::TitleBarStyle::HiddenInset);
  initPage(o);
}

Window::~Window() {
  // cleanup() nulls the brush after freeing it, so this frees only a brush made outside that path,
  // such as one set after closing.
  if (bgBrush_) DeleteObject(bgBrush_);
}

// Null options mean a default WindowOptions. The Window has to be owned by a shared_ptr before
// create() runs, because create() registers it through shared_from_this().
base::Result<std::shared_ptr<platform::Window>> Backend::NewWindow(
    const platform::WindowOptions* options, std::shared_ptr<platform::WindowHandler> handler) {
  platform::WindowOptions o = options ? *options : platform::WindowOptions{};
  // A page needs the browser environment first: its failure (no runtime) is the window's.
  if (!o.Surface) TRY(startEnvironment(&o));
  auto w = std::make_shared<Window>(*this, std::move(handler), o);
  TRY(w->create());
  return std::shared_ptr<platform::Window>(w);
}

// Builds the native window in a fixed order: styles, handle, registration, placement, looks, then
// content. Everything after CreateWindowExW may send messages back into message(), so the fields
// read there must already be set.
base::Result<> Window::create() {
  const auto& o = opts_;
  // Without a redirection bitmap only DirectComposition shows the content, so ask for it first.
  if (!o.Vibrancy.empty() && systemBackdrops()) noRedirect_ = b_.composition() != nullptr;
  if (o.Transparent) noRedirect_ = b_.composition() != nullptr;

  HWND owner = nullptr;
  // A closed or foreign parent is ignored, which leaves parent_ null. A panel without a live
  // parent is owned by the app's window instead.
  if (auto p = std::dynamic_pointer_cast<Window>(o.Parent); p && !p->closed_) {
    owner = p->hwnd;
    parent_ = p;
  } else if (o.Panel) {
    owner = b_.appHwnd();
  }

  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // A window that can't be resized loses its maximize box too, even when Maximizable is set.
  if (!o.Resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!o.Minimizable) style &= ~WS_MINIMIZEBOX;
  if (!o.Maximizable) style &= ~WS_MAXIMIZEBOX;
  DWORD ex = o.Focusable ? 0 : WS_EX_NOACTIVATE;
  if (o.Panel) {
    style &= ~WS_SYSMENU;
    ex |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  }
  const wchar_t* cls = L"VexoWindow";
  if (o.Flyout) {
    // These assignments replace the styles gathered above, so for a flyout the Resizable,
    // Focusable and Panel choices no longer count; its own options decide.
    style = WS_POPUP | WS_CLIPCHILDREN;
    ex = WS_EX_TOOLWINDOW | (o.Flyout->Tray ? WS_EX_TOPMOST : 0) |
         (o.Flyout->Focusable ? 0 : WS_EX_NOACTIVATE);
    noRedirect_ = b_.composition() != nullptr;
    if (o.HasShadow) cls = L"VexoFlyoutShadow";
  }
  if (noRedirect_) ex |= WS_EX_NOREDIRECTIONBITMAP;

  std::wstring title = u16(o.Title);
  // Created hidden and with no size: the real size depends on the DPI of the monitor chosen below,
  // and showing is left to Show().
  hwnd = CreateWindowExW(ex, cls, title.c_str(), style, 0, 0, 0, 0, owner, nullptr,
                         instance(), nullptr);
  if (!hwnd) return base::Fail(base::NewError("vexo: cannot create a window"));
  b_.windows[hwnd] = shared_from_this();
  // The frame was computed during creation, before this window could answer for it; placing
  // the window recomputes it only when the size changes, so recompute it now.
  if (captionless()) recomputeFrame(hwnd);

  // CornerRadius acts only as a switch here: a radius of 4 and one of 20 ask the system for the
  // same rounding.
  if (o.Panel || (o.Frameless && o.CornerRadius > 0) || (o.Flyout && o.HasShadow)) {
    DWORD round = 2;  // DWMWCP_ROUND
    dwmSetAttribute(hwnd, 33, &round, sizeof round);
  }
  if (o.Flyout) PlaceFlyout(*o.Flyout, {o.Width, o.Height});
  else placeInitially();
  if (!o.Closable) SetClosable(false);
  if (o.AlwaysOnTop) SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  // An opacity of 0 counts as not set and leaves the window opaque; 0.5 makes it layered.
  if (o.Opacity > 0 && o.Opacity < 1) {
    opacity_ = o.Opacity;
    updateLayered();
  }
  if (o.BackgroundColor) SetBackgroundColor(*o.BackgroundColor);
  if (captionless() && shadow_) SetHasShadow(true);
  if (captionless() && windows11()) {
    DWORD none = 0xFFFFFFFE;  // no caption colour
    dwmSetAttribute(hwnd, 35, &none, sizeof none);
  }

  if (o.Surface) surface_ = std::make_shared<detail::Surface>(b_, *this);
  if (surface_ && !surface_->create()) {
    // Dropped before DestroyWindow, so that cleanup(), which runs on WM_DESTROY, finds no
    // half-made surface to detach.
    surface_.reset();
    DestroyWindow(hwnd);
    return base::Fail(base::NewError("vexo: cannot create the window's surface"));
  }
  if (hiddenTitleBar_) {
    auto c = std::make_unique<CaptionBar>(b_, *this);
    // Kept only if its window could be made. Without it creation goes on, which is why every use
    // of caption_ tests it first.
    if (c->create()) caption_ = std::move(c);
  }
  newTopEdge();
  layoutTopEdge();
  if (caption_) caption_->layout();
  b_.applyWindowTheme(*this);
  if (!o.Vibrancy.empty()) SetVibrancy(o.Vibrancy);
  // Disabling the owner is what makes the window modal. destroy() and cleanup() enable it again.
  if (o.Modal && parent_) EnableWindow(parent_->hwnd, FALSE);
  // Full screen wins over maximized. Maximizing is only noted, since doing it now would show the
  // window; Show() acts on the note.
  if (o.FullScreen) SetFullScreen(true);
  else if (o.Maximized) showMaximized_ = true;
  skipTaskbar_ = o.SkipTaskbar;
  if (b_.appIcon) setIcon(b_.appIcon, b_.appIcon);
  if (b_.appMenu() && hasAppMenu()) installMenu(b_.appMenu());
  if (!o.Surface) startPage();
  return {};
}

void Window::placeInitially() {
  const auto& o = opts_;
  // The point 0,0 lies on the primary monitor, so a centred window starts there whatever X and Y
  // say.
  HMONITOR m = o.Center ? MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY)
                        : MonitorFromPoint({clampInt(o.X), clampInt(o.Y)}, MONITOR_DEFAULTTONEAREST);
  uint32_t dpi = monitorDPI(m);
  int64_t w = toPx(o.Width, dpi), h = toPx(o.Height, dpi);
  if (o.UseContentSize) {
    SIZE s = outerSize(w, h, dpi);
    w = s.cx, h = s.cy;
  }
  int64_t x = toPx(o.X, dpi), y = toPx(o.Y, dpi);
  RECT wa = workArea(m);
  if (o.Center) {
    // A window bigger than its screen is shrunk by the system: centre on what it gets.
    w = std::min<int64_t>(w, wa.right - wa.left);
    h = std::min<int64_t>(h, wa.bottom - wa.top);
    x = wa.left + (int64_t{wa.right} - wa.left - w) / 2;
    y = wa.top + (int64_t{wa.bottom} - wa.top - h) / 2;
  }
  SetWindowPos(hwnd, nullptr, clampInt(x), clampInt(y), clampInt(w), clampInt(h), noZorderNoActivate);
  // outerSize() can only estimate the frame, so the client area is measured now that the window
  // has its size and the difference is made up.
  if (o.UseContentSize && !captionless())
    fitContent(w, h, toPx(o.Width, dpi), toPx(o.Height, dpi), false, 0, 0);
  // Fitting the content may have changed the size, which would leave the window off centre.
  if (o.Center) centreIn(wa);
}

// Centres on the size the window really has, shrinking it to the work area if needed. In a
// 1920x1040 area at 0,0 an 800x600 window goes to 560,220. Nothing is sent if it is already there.
void Window::centreIn(const RECT& wa) {
  RECT r;
  GetWindowRect(hwnd, &r);
  int64_t waW = int64_t{wa.right} - wa.left, waH = int64_t{wa.bottom} - wa.top;
  int64_t w = std::min<int64_t>(r.right - r.left, waW), h = std::min<int64_t>(r.bottom - r.top, waH);
  int64_t x = wa.left + (waW - w) / 2, y = wa.top + (waH - h) / 2;
  if (x == r.left && y == r.top && w == r.right - r.left && h == r.bottom - r.top) return;
  SetWindowPos(hwnd, nullptr, clampInt(x), clampInt(y), clampInt(w), clampInt(h), noZorderNoActivate);
}

SIZE Window::outerSize(int64_t w, int64_t h, uint32_t dpi) {
  RECT r{0, 0, clampInt(w), clampInt(h)};
  // During create() the menu is not installed yet, so a menu that will be installed counts as
  // well; otherwise the content would lose the bar's height later. Auto-hidden menus and windows
  // without a redirection bitmap reserve no room.
  bool menu = !autoHideMenu_ && !noRedirect_ &&
              (hmenu_ != nullptr || (b_.appMenu() && hasAppMenu()));
  r = addFrame(r, menu, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

// Turns a client rectangle into the window rectangle around it. For captionless windows it must
// stay the exact inverse of frameCalcSize(): a change to one needs the same change in the other.
RECT Window::addFrame(RECT r, bool menu, uint32_t dpi) {
  using fn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  // Looked up at run time because older systems lack it. Without it the rectangle comes back
  // unchanged and fitContent() has to find the whole frame.
  static auto adjust = bind<fn>(L"user32.dll", "AdjustWindowRectExForDpi");
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  if ((captionless() && !(style & WS_THICKFRAME)) || !adjust) return r;
  LONG top = r.top;
  adjust(&r, style, captionless() ? FALSE : menu, ex, dpi);
  if (!captionless()) return r;
  // The system added room for a caption these windows don't have, so the top goes back. With a
  // hidden title bar on Windows 11 a client top of 100 gives a window top of 99, and
  // frameCalcSize() turns 99 into 100 again.
  r.top = top;
  if (hiddenTitleBar_ && windows11()) r.top -= 1;
  int fb = frameBorder();
  r.left += fb, r.right -= fb, r.bottom -= fb;
  return r;
}

// Corrects a window just set to outerW x outerH by the error measured in its client area. If
// 816x639 was meant to hold 800x600 but the client is 800x580, because a menu bar wrapped onto a
// second row, the height becomes 639 + 600 - 580 = 659. With move set, the client's origin is
// brought to x, y as well.
void Window::fitContent(int64_t outerW, int64_t outerH, int64_t wantW, int64_t wantH, bool move,
                        int64_t x, int64_t y) {
  RECT client, window;
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &window);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  int64_t dx = move ? x - origin.x : 0, dy = move ? y - origin.y : 0;
  if (client.right == wantW && client.bottom == wantH && dx == 0 && dy == 0) return;
  SetWindowPos(hwnd, nullptr, clampInt(window.left + dx), clampInt(window.top + dy),
               clampInt(outerW + wantW - client.right), clampInt(outerH + wantH - client.bottom),
               noZorderNoActivate);
}

// ===== Frames =====

int Window::frameBorder() {
  // One pixel of the sizing border is given to the client area of a resizable frameless window
  // before Windows 11. addFrame(), frameCalcSize() and SetHasShadow() all depend on this same
  // value.
  return frameless_ && !windows11() && hasStyle(WS_THICKFRAME) ? 1 : 0;
}

void Window::frameCalcSize(NCCALCSIZE_PARAMS* p) {
  // rgrc[0] comes in as the proposed window rectangle and goes out as the client rectangle.
  RECT& r = p->rgrc[0];
  if (showMaximized_ || IsZoomed(hwnd)) {
    // A maximized window reaches past the screen by its sizing border, so its client area is cut
    // to the work area. A rectangle that touches no monitor is left as it is.
    if (HMONITOR m = MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) r = workArea(m);
    return;
  }
  if (!hasStyle(WS_THICKFRAME)) return;  // all client area
  // The default handling takes the caption off the top. Putting the old top back lets the client
  // area cover it, while the side and bottom borders stay for resizing.
  LONG top = r.top;
  DefWindowProcW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(p));
  r.top = top;
  if (hiddenTitleBar_ && windows11()) r.top += 1;
  int fb = frameBorder();
  r.left -= fb, r.right += fb, r.bottom += fb;
}

// Without a maximize box the system maximizes a window over the whole monitor, taskbar included.
// This rewrites the proposed position to the work area and keeps the border's overhang. On a
// 1920x1080 monitor with a work area 1040 high, -8,-8 to 1928,1088 becomes -8,-8 to 1928,1048.
void Window::maximizeInWorkArea(WINDOWPOS* pos) {
  if (fullScreen_ || (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) || hasStyle(WS_MAXIMIZEBOX)) return;
  if (!IsZoomed(hwnd)) return;
  RECT proposed{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
  HMONITOR m = MonitorFromRect(&proposed, MONITOR_DEFAULTTONULL);
  if (!m) return;
  RECT mon = monitorRect(m), wa = workArea(m);
  if (sameRect(mon, wa)) return;
  // Only a rectangle that covers the whole monitor is the system's full-monitor maximize; a
  // smaller one is left alone.
  if (proposed.left > mon.left || proposed.top > mon.top || proposed.right < mon.right ||
      proposed.bottom < mon.bottom)
    return;
  RECT r{wa.left - (mon.left - proposed.left), wa.top - (mon.top - proposed.top),
         wa.right + (proposed.right - mon.right), wa.bottom + (proposed.bottom - mon.bottom)};
  pos->x = r.left, pos->y = r.top, pos->cx = r.right - r.left, pos->cy = r.bottom - r.top;
}

// Second step after maximizeInWorkArea(), run once the window is maximized, when its visible frame
// can be measured. It moves the window so that this visible frame, not the window rectangle with
// its unseen borders, fills the work area. With a window from -8 to 1928 and a frame from 0 to
// 1920, the left stays -8 and the width 1936.
void Window::fitWorkArea() {
  if (fullScreen_ || hasStyle(WS_MAXIMIZEBOX)) return;
  RECT window, frame{};
  GetWindowRect(hwnd, &window);
  if (failed(dwmGetAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)) ||
      frame.left >= frame.right)
    frame = window;
  HMONITOR m = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  RECT wa = workArea(m);
  // Stopping once the frame fits also ends the recursion, since the SetWindowPos below can send
  // another WM_SIZE that leads back here.
  if (sameRect(wa, monitorRect(m)) || sameRect(frame, wa)) return;
  SetWindowPos(hwnd, nullptr, wa.left + (window.left - frame.left), wa.top + (window.top - frame.top),
               (wa.right - wa.left) + (window.right - window.left) - (frame.right - frame.left),
               (wa.bottom - wa.top) + (window.bottom - window.top) - (frame.bottom - frame.top),
               noZorderNoActivate);
}

// Lays out the content, then turns the size type into handler events. state_ holds the last
// reported state: 0 normal, 1 minimized, 2 maximized. It is called for WM_SIZE and once by
// SetFullScreen() at the end of a switch.
void Window::sized(WPARAM type) {
  if (surface_) {
    surface_->fillUncovered();
    surface_->fit();
    surface_->fillUnder();
  }
  if (view_) view_->Resize();
  layoutTopEdge();
  if (caption_) caption_->layout();
  if (type != SIZE_MINIMIZED && !vibrancy_.empty()) extendGlass(false);
  switch (type) {
    case SIZE_RESTORED:
      if (state_ == 1) h_->Restored();
      else if (state_ == 2) h_->Unmaximized();
      state_ = 0;
      break;
    case SIZE_MINIMIZED:
      if (state_ != 1) {
        state_ = 1;
        h_->Minimized();
      }
      break;
    case SIZE_MAXIMIZED:
      // This may resize the window and run sized() again inside this call. The inner run sets
      // state_ to 2, so the outer one doesn't report Maximized a second time.
      fitWorkArea();
      if (state_ != 2) {
        // Going from minimized straight to maximized reports both steps: Restored, then Maximized.
        if (state_ == 1) h_->Restored();
        state_ = 2;
        h_->Maximized();
      }
      break;
  }
  h_->Resized();
}

void Window::paintBackground(HDC dc) {
  HBRUSH brush = surface_ && surface_->bgBrush() ? surface_->bgBrush() : bgBrush_;
  // With a vibrancy material nothing is painted, as a solid fill would cover it.
  if (!brush || !vibrancy_.empty()) return;
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, brush);
}

// ===== The window procedure =====

std::pair<LRESULT, bool> Window::message(UINT msg, WPARAM wp, LPARAM lp) {
  if (opts_.Flyout)
    if (auto r = flyoutMessage(msg, wp, lp); r.second) return r;
  if (auto r = menuBarMessage(msg, wp, lp); r.second) return r;
  // Explorer made (or remade) the button: progress and presence again.
  if (msg != 0 && msg == b_.taskbarButtonCreated) {
    applyTaskbar();
    return {0, true};
  }
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // A click beside an open flyout only moves the activation, which dismisses the flyout.
      if (ownsFocusableFlyout()) return {MA_ACTIVATEANDEAT, true};
      return {0, false};
    case WM_DESTROY:
      // Cleaning up first means the handler's Closed() sees a closed window, on which Close() does
      // nothing.
      cleanup();
      h_->Closed();
      return {0, true};
    case WM_MOVE:
      h_->Moved();
      return {0, true};
    case WM_SIZE:
      // SetFullScreen() passes through intermediate sizes; it reports the final one itself.
      if (reframing_) return {0, false};
      sized(wp);
      return {0, true};
    case WM_ACTIVATE:
      if (caption_) {
        caption_->active = LOWORD(wp) != WA_INACTIVE;
        caption_->paint();
      }
      if (LOWORD(wp) != WA_INACTIVE) h_->Focused();
      else h_->Blurred();
      return {0, false};
    case WM_SETFOCUS:
      // The frame window doesn't keep the focus: it passes it on to the surface or the page.
      if (surface_) SetFocus(surface_->hwnd);
      if (view_) view_->Focus();
      return {0, true};
    case WM_TIMER:
      if (wp != webview2::kRetryTimer || !view_) return {0, false};
      // Windows timers repeat until killed, and one retry per timer is wanted.
      KillTimer(hwnd, wp);
      view_->Retry();
      return {0, true};
    case WM_CLOSE:
      // Only this path asks the handler. Window::Close() destroys the window without asking.
      if (h_->ShouldClose()) destroy();
      return {0, true};
    case WM_ERASEBKGND:
      paintBackground(reinterpret_cast<HDC>(wp));
      // A non-zero result tells the system the background is done, even when paintBackground()
      // drew nothing.
      return {1, true};
    case WM_SHOWWINDOW:
      hidden_ = wp == FALSE;
      if (surface_) surface_->placeEmbeddedAll();
      return {0, false};
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      uint32_t d = dpi();
      if (minW_ > 0 || minH_ > 0) {
        mm->ptMinTrackSize.x = minW_ > 0 ? clampInt(toPx(minW_, d)) : 0;
        mm->ptMinTrackSize.y = minH_ > 0 ? clampInt(toPx(minH_, d)) : 0;
      }
      if (maxW_ > 0) mm->ptMaxTrackSize.x = clampInt(toPx(maxW_, d));
      if (maxH_ > 0) mm->ptMaxTrackSize.y = clampInt(toPx(maxH_, d));
      return {0, true};
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if ((pos->flags & SWP_SHOWWINDOW) && surface_ && surface_->cloaked())
        SetTimer(surface_->hwnd, 3, 1000, nullptr);
      // Has to come before SWP_NOMOVE is added, since maximizeInWorkArea() gives up when that flag
      // is set.
      maximizeInWorkArea(pos);
      if (!movable_) pos->flags |= SWP_NOMOVE;
      return {0, false};
    }
    case WM_NCCALCSIZE:
      // With wp 0, lp points to a plain RECT instead of NCCALCSIZE_PARAMS. In full screen the
      // caption and sizing styles are gone, so the default calculation will do.
      if (!captionless() || wp == 0 || fullScreen_) return {0, false};
      frameCalcSize(reinterpret_cast<NCCALCSIZE_PARAMS*>(lp));
      return {0, true};
    case WM_COMMAND:
      // Only menu choices have both a zero high word and a zero lp; accelerators and controls set
      // one or the other.
      if (HIWORD(wp) != 0 || lp != 0) return {0, false};
      b_.menuCommand(LOWORD(wp), this);
      return {0, true};
    case WM_INITMENUPOPUP:
      b_.enableEditItems(*this, reinterpret_cast<HMENU>(wp));
      return {0, false};
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wp itself, hence the mask. lp is the key pressed with
      // Alt, or 0 for Alt or F10 alone. Alt+Space is left to the system menu.
      if ((wp & 0xFFF0) != SC_KEYMENU || lp == ' ' || !hmenu_) return {0, false};
      if (barless()) {
        popupMenuBar(static_cast<wchar_t>(lp));
        return {0, true};
      }
      if (lp == 0 && autoHideMenu_ && !revealed_) return {revealMenu(wp, 0), true};
      return {0, false};
    case WM_MENUCHAR:
      if (menuChar(wp, lp)) return {MAKELRESULT(0, MNC_CLOSE), true};
      return {0, false};
    case WM_ENTERMENULOOP:
      inMenu_ = true;
      return {0, false};
    case WM_EXITMENULOOP:
      inMenu_ = false;
      return {0, false};
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      // The system proposes a rectangle for the new DPI. Taking it as it stands keeps the window
      // under the pointer when it is dragged between monitors.
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   noZorderNoActivate);
      return {0, true};
    }
  }
  return {0, false};
}

// ===== Closing =====

void Window::destroy() {
  if (closed_ || destroying_) return;
  destroying_ = true;
  // The parent must be enabled before the window goes: a disabled window can't be activated, so
  // the system would hand the activation to another one.
  if (opts_.Modal && parent_ && !parent_->closed_) EnableWindow(parent_->hwnd, TRUE);
  DestroyWindow(hwnd);
}

// Runs once per window, on WM_DESTROY, so it also covers a window destroyed without destroy(), for
// example together with its owner.
void Window::cleanup() {
  if (closed_) return;
  closed_ = true;
  // The system may destroy a modal window without asking it; its parent must work again.
  if (opts_.Modal && parent_ && !parent_->closed_) EnableWindow(parent_->hwnd, TRUE);
  if (bgBrush_) {
    DeleteObject(bgBrush_);
    bgBrush_ = nullptr;
  }
  if (surface_) surface_->detach();
  if (view_) view_->Close();
  if (caption_) caption_->forget();
  if (topEdge_) b_.topEdges.erase(topEdge_);
  b_.menus.drop(owner_);
  owner_ = 0;
  if (hmenu_ && GetMenu(hwnd) != hmenu_) DestroyMenu(hmenu_);  // an attached one goes with us
  hmenu_ = nullptr;
  freeIcons();
  b_.windows.erase(hwnd);
}

void Window::Close() {
  if (!closed_) destroy();
}

// ===== Operations =====

void Window::setStyle(LONG_PTR bits, bool on) {
  LONG_PTR s = GetWindowLongPtrW(hwnd, GWL_STYLE);
  SetWindowLongPtrW(hwnd, GWL_STYLE, on ? (s | bits) : (s & ~bits));
  // The system caches frame metrics, so a changed style shows only after the frame has been
  // computed again.
  recomputeFrame(hwnd);
  captionChanged();
}

void Window::setExStyle(LONG_PTR bits, bool on) {
  LONG_PTR s = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, on ? (s | bits) : (s & ~bits));
}

// True if at least one of the bits is set, not necessarily all of them.
bool Window::hasStyle(LONG_PTR bits) const {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & bits) != 0;
}

void Window::SetTitle(const std::string& title) {
  std::wstring t = u16(title);
  SetWindowTextW(hwnd, t.c_str());
}

std::string Window::Title() {
  int n = GetWindowTextLengthW(hwnd);
  // The extra unit is for the terminating null. The reported length may be larger than the real
  // one, so the text is cut to what GetWindowTextW returned.
  std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(hwnd, buf.data(), n + 1);
  return fromUnits(buf.data(), static_cast<size_t>(std::max(got, 0)));
}

void Window::SetBounds(platform::Rect r) {
  uint32_t d = dpi();
  SetWindowPos(hwnd, nullptr, clampInt(toPx(r.X, d)), clampInt(toPx(r.Y, d)),
               clampInt(toPx(r.Width, d)), clampInt(toPx(r.Height, d)), noZorderNoActivate);
}

platform::Rect Window::Bounds() {
  RECT r;
  GetWindowRect(hwnd, &r);
  return rectToDIP(r, dpi());
}

void Window::SetContentBounds(platform::Rect r) {
  uint32_t d = dpi();
  // Right and bottom are scaled from the summed position, not added as a scaled width, so two
  // contents that touch in DIPs share the same pixel edge.
  RECT c{clampInt(toPx(r.X, d)), clampInt(toPx(r.Y, d)), clampInt(toPx(r.X + r.Width, d)),
         clampInt(toPx(r.Y + r.Height, d))};
  RECT o = addFrame(c, menuShown(), d);
  SetWindowPos(hwnd, nullptr, o.left, o.top, o.right - o.left, o.bottom - o.top, noZorderNoActivate);
  if (!captionless())
    fitContent(o.right - o.left, o.bottom - o.top, c.right - c.left, c.bottom - c.top, true, c.left,
               c.top);
}

platform::Rect Window::ContentBounds() {
  RECT c;
  GetClientRect(hwnd, &c);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  OffsetRect(&c, origin.x, origin.y);
  return rectToDIP(c, dpi());
}

void Window::SetResizable(bool on) {
  // The maximize box comes back with the sizing border only if the window was created maximizable.
  setStyle(WS_THICKFRAME | (opts_.Maximizable ? WS_MAXIMIZEBOX : 0), on);
  // frameBorder() depends on WS_THICKFRAME, so the shadow's margin has to be worked out again.
  if (captionless() && shadow_) SetHasShadow(true);
}

void Window::SetClosable(bool on) {
  closable_ = on;
  EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, on ? MF_ENABLED : MF_GRAYED);
  if (caption_) caption_->paint();
}

void Window::SetAlwaysOnTop(bool on) {
  SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

bool Window::IsAlwaysOnTop() { return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

void Window::Show() {
  if (opts_.Flyout && !opts_.Flyout->Focusable) {
    ShowInactive();
    return;
  }
  // The pending maximize is used up by the first show; later shows keep whatever state the window
  // is in.
  int cmd = showMaximized_ ? SW_SHOWMAXIMIZED : SW_SHOW;
  showMaximized_ = false;
  ShowWindow(hwnd, cmd);
  SetForegroundWindow(hwnd);
}

void Window::ShowInactive() {
  int cmd = showMaximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
  showMaximized_ = false;
  ShowWindow(hwnd, cmd);
}

void Window::Hide() { ShowWindow(hwnd, SW_HIDE); }
bool Window::IsVisible() { return IsWindowVisible(hwnd) != FALSE; }

void Window::Focus() {
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
}

void Window::Blur() {
  if (HWND next = GetWindow(hwnd, GW_HWNDNEXT)) SetForegroundWindow(next);
}

bool Window::IsFocused() { return GetForegroundWindow() == hwnd; }
void Window::Minimize() { ShowWindow(hwnd, SW_MINIMIZE); }
bool Window::IsMinimized() { return IsIconic(hwnd) != FALSE; }

void Window::Maximize() {
  // Maximizing a hidden window would show it, so the wish is kept for Show() or ShowInactive().
  // Unmaximize() takes it back the same way.
  if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_MAXIMIZE);
  else showMaximized_ = true;
}

void Window::Unmaximize() {
  if (showMaximized_) showMaximized_ = false;
  else if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
}

bool Window::IsMaximized() { return showMaximized_ || IsZoomed(hwnd); }
void Window::Restore() { ShowWindow(hwnd, SW_RESTORE); }

void Window::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  if (inMenu_) EndMenu();
  // While this is set message() skips WM_SIZE, so the handler sees one resize for the whole
  // switch.
  reframing_ = true;
  if (on) {
    // Styles and placement have to be saved before anything changes, as leaving full screen
    // restores exactly these.
    savedStyle_ = GetWindowLongPtrW(hwnd, GWL_STYLE);
    savedExStyle_ = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    savedPlacement_ = WINDOWPLACEMENT{};
    savedPlacement_.length = sizeof savedPlacement_;
    GetWindowPlacement(hwnd, &savedPlacement_);
    // Set before the style and position change, because the messages those send make message() and
    // maximizeInWorkArea() look at it.
    fullScreen_ = true;
    attachMenu();
    SetWindowLongPtrW(hwnd, GWL_STYLE, savedStyle_ & ~(WS_CAPTION | WS_THICKFRAME));
    RECT m = monitorRect(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
    SetWindowPos(hwnd, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
  } else {
    fullScreen_ = false;
    attachMenu();
    SetWindowLongPtrW(hwnd, GWL_STYLE, savedStyle_);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, savedExStyle_);
    // Restores the normal rectangle as well as the maximized state. The placement may leave the
    // size as it was, so the frame is then computed again explicitly.
    SetWindowPlacement(hwnd, &savedPlacement_);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  reframing_ = false;
  sized(IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED);
  captionChanged();
  if (on) h_->EnteredFullScreen();
  else h_->LeftFullScreen();
}

// Moves without resizing, unlike centreIn(). A 2000 pixel wide window in a 1920 pixel work area
// starting at 0 gets x = -40 and hangs over evenly on both sides.
void Window::Center() {
  RECT r;
  GetWindowRect(hwnd, &r);
  RECT wa = workArea(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
  int x = wa.left + ((wa.right - wa.left) - (r.right - r.left)) / 2;
  int y = wa.top + ((wa.bottom - wa.top) - (r.bottom - r.top)) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetBackgroundColor(platform::Color c) {
  bg_ = c;
  if (bgBrush_) DeleteObject(bgBrush_);
  bgBrush_ = CreateSolidBrush(RGB(c.R, c.G, c.B));
  applyWebViewBackground();
  // TRUE asks for an erase, which reaches paintBackground() with the new brush.
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

bool Window::layered() const {
  return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

void Window::updateLayered() {
  // Ignoring the mouse needs the layered style even at full opacity, because clicks pass through
  // to other programs' windows only when WS_EX_TRANSPARENT is joined by WS_EX_LAYERED.
  bool on = opacity_ < 1 || ignoreMouse_;
  setExStyle(WS_EX_LAYERED, on);
  if (on) {
    // Adding 0.5 rounds to the nearest step: 0.5 gives 128, and 1.0 gives 255.5, cut to 255.
    double a = 255 * std::clamp(opacity_, 0.0, 1.0) + 0.5;
    SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(static_cast<int>(a) & 0xFF), LWA_ALPHA);
  }
}

void Window::SetOpacity(double opacity) {
  opacity_ = opacity;
  updateLayered();
}

void Window::SetIgnoreMouseEvents(bool on) {
  ignoreMouse_ = on;
  setExStyle(WS_EX_TRANSPARENT, on);
  updateLayered();
}

void Window::SetHasShadow(bool on) {
  shadow_ = on;
  // Vibrancy owns the glass margins, so the wish is only remembered; SetVibrancy() applies it when
  // the material is cleared.
  if (!captionless() || !vibrancy_.empty()) return;
  // The system draws its shadow once the frame reaches into the client area, and one pixel at the
  // top is enough. With a frame border of its own the window needs none.
  MARGINS m{0, 0, on && frameBorder() == 0 ? 1 : 0, 0};
  dwmExtendFrame(hwnd, m);
}

void Window::SetContentProtection(bool on) {
  using fn = BOOL(WINAPI*)(HWND, DWORD);
  static auto set = bind<fn>(L"user32.dll", "SetWindowDisplayAffinity");
  if (!set) return;
  // Systems that don't know WDA_EXCLUDEFROMCAPTURE refuse it; WDA_MONITOR then at least blanks the
  // window's content in captures.
  if (!set(hwnd, on ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE) && on) set(hwnd, WDA_MONITOR);
}

void Window::SetWindowButtonsTheme(const std::string& theme) {
  std::string t = theme == "system" ? "" : theme;
  if (t == buttonsTheme_) return;
  buttonsTheme_ = t;
  if (caption_) caption_->paint();
}

// Unknown names get 2 instead of an error, so "popover" gives 3 and a name not listed here gives
// 2. The empty name, used to remove a material, gives 1.
int Window::backdropFor(std::string_view name) {
  if (name.empty()) return 1;
  if (name == "tabbed") return 4;
  for (std::string_view t : {"hud", "menu", "glass", "sheet", "acrylic", "popover", "tooltip",
                             "selection", "glass-clear", "fullscreen-ui"})
    if (name == t) return 3;
  return 2;
}

MARGINS Window::glassMargins() {
  if (vibrancy_.empty()) return {};
  bool fromBottom = frameless_ || (hiddenTitleBar_ && !fullScreen_ && IsMaximized());
  // Margins of -1 spread the glass over the whole window. The other case covers the same area with
  // a bottom margin as high as the client, at least 1. That depends on the height, so sized()
  // calls extendGlass() again.
  if (!fromBottom) return {-1, -1, -1, -1};
  RECT c;
  GetClientRect(hwnd, &c);
  return {0, 0, 0, std::max<int>(1, c.bottom - c.top)};
}

void Window::extendGlass(bool force) {
  MARGINS m = glassMargins();
  // Resizing calls this constantly, so unchanged margins are not sent again. SetVibrancy() forces
  // it, because SetHasShadow() sets margins without recording them in glass_.
  if (!force && m.cxLeftWidth == glass_.cxLeftWidth && m.cxRightWidth == glass_.cxRightWidth &&
      m.cyTopHeight == glass_.cyTopHeight && m.cyBottomHeight == glass_.cyBottomHeight)
    return;
  glass_ = m;
  dwmExtendFrame(hwnd, m);
}

void Window::SetVibrancy(const std::string& material) {
  // Stored first, since extendGlass() and SetHasShadow() both read it. When the material is
  // cleared, the margins drop to zero and the shadow's pixel is then put back.
  vibrancy_ = material;
  int type = backdropFor(material);
  extendGlass(true);
  dwmSetAttribute(hwnd, 38, &type, sizeof type);
  if (material.empty() && captionless() && shadow_) SetHasShadow(true);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Window::StartDrag() {
  // The mouse button is down in the content, which may hold the capture; the system's move loop
  // needs it free. SendMessageW returns only when the drag ends.
  ReleaseCapture();
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void Window::TitleBarDoubleClicked() {
  // A maximized window can be restored even without a maximize box; only maximizing needs one.
  if (IsMaximized()) Unmaximize();
  else if (hasStyle(WS_MAXIMIZEBOX)) Maximize();
}

// Null for a window that shows a page instead of a surface.
std::shared_ptr<platform::Surface> Window::Surface() { return surface_; }

}  // namespace vexo::windows::detail

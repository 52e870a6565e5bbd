// The content surface: a child window that turns mouse, focus, paint and size messages into
// surface events and carries out the UI's frame and cursor requests.
#include <dwmapi.h>

#include <cmath>

#include "vexo/internal/windows/internal.h"
#include "vexo/internal/windows/ole.h"

namespace vexo::windows::detail {

using platform::SurfaceEventKind;

Surface::Surface(Backend& b, Window& w) : b_(b), w_(&w) {}

Surface::~Surface() {
  if (bgBrush_) DeleteObject(bgBrush_);
}

// The window starts at zero size; fit() runs last, so the WM_SIZE it causes finds the surface
// already in b_.surfaces and the cloak tried. A false return means there is no window handle.
bool Surface::create() {
  if (!registerClasses()) return false;
  hwnd = CreateWindowExW(0, L"VexoSurface", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                         0, w_->hwnd, nullptr, instance(), nullptr);
  if (!hwnd) return false;
  b_.surfaces[hwnd] = this;
  acceptFileDrops(*this);
  cloak();
  // No input context until the UI has a text input that takes input-method text.
  if (hooks().Imm.AssociateContextEx) hooks().Imm.AssociateContextEx(hwnd, nullptr, 0);
  fit();
  return true;
}

void Surface::fit() {
  if (!w_) return;
  RECT c;
  GetClientRect(w_->hwnd, &c);
  SetWindowPos(hwnd, nullptr, 0, 0, c.right, c.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Surface::send(platform::SurfaceEvent ev) {
  // A click or a loss of focus ends the client-side composition even when the event itself can't
  // be delivered any more.
  if (ev.Kind == SurfaceEventKind::PointerDown || ev.Kind == SurfaceEventKind::FocusOut)
    clientComposition_.Reset();
  if (!w_ || w_->closed()) return false;
  return w_->handler().SurfaceEvent(ev);
}

platform::SurfaceEvent Surface::at(SurfaceEventKind kind, int x, int y) {
  // Messages carry physical pixels while events carry DIP: at 192 DPI the scale is 0.5, so x = 60
  // becomes 30.
  double scale = 96.0 / (w_ ? w_->dpi() : 96);
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x * scale;
  ev.Y = y * scale;
  ev.Mods = mods();
  return ev;
}

void Surface::pointer(SurfaceEventKind kind, LPARAM lp, int64_t button) {
  // The halves are signed. With the mouse captured, a point left of or above the client area is
  // negative, and LOWORD alone would turn -5 into 65531.
  int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
  platform::SurfaceEvent ev = at(kind, x, y);
  ev.Button = button;
  if (kind == SurfaceEventKind::PointerDown) {
    // The system metrics give the full width and height of the double-click area, so half of each
    // is the distance allowed to either side. Press() gets physical pixels to match them, not the
    // DIP of the event.
    platform::DoubleClick dc{std::chrono::milliseconds(GetDoubleClickTime()),
                             systemMetric(SM_CXDOUBLECLK, hwnd) / 2.0,
                             systemMetric(SM_CYDOUBLECLK, hwnd) / 2.0};
    ev.Clicks = clicks_.Press(button, x, y, static_cast<uint32_t>(GetMessageTime()), dc);
  }
  send(std::move(ev));
}

void Surface::press(LPARAM lp, int64_t button) {
  SetFocus(hwnd);
  // The first button down takes the capture and the last one up gives it back, so a drag keeps
  // reporting outside the window. Left and right held make buttons_ 3; letting go of left leaves 2
  // and the capture stays.
  if (buttons_ == 0) SetCapture(hwnd);
  buttons_ |= 1 << button;
  pointer(SurfaceEventKind::PointerDown, lp, button);
}

void Surface::release(LPARAM lp, int64_t button) {
  buttons_ &= ~(1 << button);
  // ReleaseCapture sends WM_CAPTURECHANGED before it returns, and that clears buttons_, so it may
  // run only once no button is left.
  if (buttons_ == 0) ReleaseCapture();
  pointer(SurfaceEventKind::PointerUp, lp, button);
}

int64_t wheelLines() {
  static const int64_t lines = [] {
    UINT v = 0;
    // The setting is read once per process. Zero, a failed call and the huge value that stands for
    // a page per notch all fall back to 3 lines.
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &v, 0) || v < 1 || v > 99) return 3;
    return static_cast<int>(v);
  }();
  return lines;
}

void Surface::wheel(UINT msg, WPARAM wp, LPARAM lp) {
  POINT p{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
  // Wheel messages carry screen coordinates, unlike the button and move messages.
  ScreenToClient(hwnd, &p);
  int delta = static_cast<int16_t>(HIWORD(wp));
  bool whole = delta % 120 == 0;
  platform::SurfaceEvent ev = at(SurfaceEventKind::Scroll, p.x, p.y);
  // Touchpad pinches arrive as Ctrl plus a part of a notch. A whole notch with Ctrl held is a real
  // wheel and stays a Scroll.
  if (msg == WM_MOUSEWHEEL && !whole && (LOWORD(wp) & MK_CONTROL)) {
    ev.Kind = SurfaceEventKind::Pinch;
    // Three notches' worth of movement doubles the scale: a delta of 60 gives 2^(0.5/3), about
    // 1.12, and -60 gives the inverse.
    ev.Scale = std::exp(std::log(2.0) * (delta / 120.0) / 3);
    send(std::move(ev));
    return;
  }
  // One notch of 120 at 3 lines is 1 * 3 * 33 = 99 DIP. The vertical sign is flipped because a
  // positive delta means away from the user; a positive horizontal delta already means right.
  double amount = delta / 120.0 * static_cast<double>(wheelLines()) * 33;
  if (msg == WM_MOUSEWHEEL) ev.DY = -amount;
  else ev.DX = amount;
  ev.Precise = !whole;
  send(std::move(ev));
}

void Surface::keyUpDown(platform::Key key) {
  platform::SurfaceEvent ev;
  ev.Kind = SurfaceEventKind::KeyDown;
  ev.Key = key;
  ev.Mods = mods();
  send(ev);
  ev.Kind = SurfaceEventKind::KeyUp;
  send(ev);
}

void Surface::trackLeave() {
  // Leave tracking is one-shot: WM_MOUSELEAVE ends it and clears tracking_, and the next move arms
  // it again. If arming fails, tracking_ stays false and the next move retries.
  if (tracking_) return;
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
  tracking_ = TrackMouseEvent(&t) != FALSE;
}

std::pair<LRESULT, bool> Surface::message(UINT msg, WPARAM wp, LPARAM lp) {
  // webInput() sees the message first and its answer is final. The second value of the pair tells
  // whether the message was handled; false leaves it to the default handling.
  if (auto r = webInput(msg, wp, lp)) return *r;
  switch (msg) {
    case WM_DESTROY:
      // The window handle is still valid here, so whatever needs it is torn down now. Once the
      // surface is out of b_.surfaces, frame callbacks that are still queued find it missing and
      // do nothing.
      cancelDataDrag(*this);
      revokeFileDrops(*this);
      destroyAccess();
      freeCompositor();
      SetBackground({});
      b_.surfaces.erase(hwnd);
      return {0, true};
    case WM_GETOBJECT:
      return getObject(wp, lp);
    case WM_SIZE: {
      placeEmbeddedAll();
      platform::SurfaceEvent ev;
      ev.Kind = SurfaceEventKind::Expose;
      send(ev);
      // now_ marks the paint that RedrawWindow runs before returning as unpaced. The old value is
      // put back, not false, so a resize inside FrameNow() leaves the outer call's mark alone.
      bool was = now_;
      now_ = true;
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      now_ = was;
      return {0, true};
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      platform::SurfaceEvent ev;
      ev.Kind = msg == WM_SETFOCUS ? SurfaceEventKind::FocusIn : SurfaceEventKind::FocusOut;
      send(ev);
      return {0, true};
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      paintDC_ = BeginPaint(hwnd, &ps);
      platform::SurfaceEvent ev;
      ev.Kind = SurfaceEventKind::Frame;
      ev.Paced = !now_;
      // Cleared before the event so that, after send(), it tells whether the content presented
      // anything during this paint.
      presented_ = false;
      send(ev);
      // The system lost what was shown (another window covered it) but the content has
      // nothing new: show the last frame again rather than a black window.
      if (!presented_ && !lastFrame_.empty() && !viaComposition())
        blit(lastFrame_.data(), lastWidth_ * 4, lastWidth_, lastHeight_);
      paintDC_ = nullptr;
      EndPaint(hwnd, &ps);
      // The top-level window is revealed only after a drawn frame. GdiFlush pushes out batched
      // drawing first, or the window could appear before its pixels.
      if (cloaked_ && drawn_) {
        fillUnder();
        GdiFlush();
        uncloak();
      }
      return {0, true};
    }
    case WM_ERASEBKGND:
      // Claiming the background is erased keeps the system from filling it before a paint, which
      // would flicker.
      return {1, true};
    case WM_SETCURSOR:
      if (LOWORD(lp) != HTCLIENT) return {0, false};
      ::SetCursor(cursorHandle(cursor_));
      return {TRUE, true};
    case WM_GETDLGCODE:
      return {DLGC_WANTALLKEYS | DLGC_WANTCHARS, true};
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return keyDown(msg, wp, lp);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return keyUp(msg, wp, lp);
    case WM_CHAR:
      character(wp);
      return {0, true};
    case WM_SYSCHAR:
      return sysChar(wp, lp);
    case WM_IME_STARTCOMPOSITION:
      placeIME();
      return {0, true};
    case WM_IME_ENDCOMPOSITION:
      imeEnd();
      return {0, true};
    case WM_IME_COMPOSITION:
      imeComposition(lp);
      return {0, true};
    case WM_TIMER:
      if (wp == webview2::kRetryTimer) {
        // Windows timers repeat, so killing it here makes the retry happen once. The loop walks a
        // copy of the views, which a retry may change.
        KillTimer(hwnd, wp);
        for (const auto& v : std::vector(webs_.views)) {
          if (auto p = std::dynamic_pointer_cast<EmbeddedPage>(v->web.lock())) p->retry();
        }
        return {0, true};
      }
      // Timer 3 lifts the cloak even if no frame has been drawn yet.
      if (wp != 3) return {0, false};
      uncloak();
      return {0, true};
    case WM_MOUSEMOVE:
      trackLeave();
      pointer(SurfaceEventKind::PointerMove, lp, 0);
      return {0, true};
    case WM_LBUTTONDOWN:
    // The second press of a double click can arrive as this message instead of a button-down. It
    // counts as a plain press, and clicks_ works out the click count.
    case WM_LBUTTONDBLCLK:
      press(lp, 0);
      return {0, true};
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      press(lp, 1);
      return {0, true};
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      press(lp, 2);
      return {0, true};
    case WM_LBUTTONUP:
      release(lp, 0);
      return {0, true};
    case WM_RBUTTONUP:
      release(lp, 1);
      return {0, false};  // the default raises WM_CONTEXTMENU
    case WM_MBUTTONUP:
      release(lp, 2);
      return {0, true};
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      wheel(msg, wp, lp);
      return {0, true};
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
      return {TRUE, true};
    case WM_XBUTTONUP:
      // Handled on release and reported as done, since the default handling would raise
      // WM_APPCOMMAND, which gives the same key a second time.
      keyUpDown(HIWORD(wp) == 2 ? platform::Key::BrowserForward : platform::Key::BrowserBack);
      return {TRUE, true};
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the button-up messages may never come here. A stale
      // bit would keep the next press from taking the capture.
      buttons_ = 0;
      return {0, true};
    case WM_IME_SETCONTEXT:
      // Dropping this flag stops the input method from drawing its own composition window; the
      // other parts of its interface stay.
      return {DefWindowProcW(hwnd, msg, wp, lp & ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW)),
              true};
    case WM_IME_CHAR:
      // The default handling would turn this into WM_CHAR.
      return {0, true};
    case WM_IME_REQUEST:
      return {imeRequest(wp, lp), true};
    case WM_MOUSELEAVE: {
      tracking_ = false;
      // Into the snap window over the content's maximize button: still over the content.
      if (w_ && w_->caption() && w_->caption()->snap && cursorOver(w_->caption()->snap))
        return {0, true};
      platform::SurfaceEvent ev;
      ev.Kind = SurfaceEventKind::PointerLeave;
      send(ev);
      return {0, true};
    }
    case WM_APPCOMMAND: {
      int cmd = GET_APPCOMMAND_LPARAM(lp);
      if (cmd == APPCOMMAND_BROWSER_BACKWARD) keyUpDown(platform::Key::BrowserBack);
      else if (cmd == APPCOMMAND_BROWSER_FORWARD) keyUpDown(platform::Key::BrowserForward);
      else return {0, false};
      return {TRUE, true};
    }
  }
  return {0, false};
}

// ----- Frames and cloaking -----

void Surface::cloak() {
  BOOL on = TRUE;
  // Stays false if the system refuses the cloak, and uncloak() then has nothing to undo.
  cloaked_ = dwmSetAttribute(w_->hwnd, DWMWA_CLOAK, &on, sizeof on) == S_OK;
}

void Surface::uncloak() {
  if (!cloaked_) return;
  cloaked_ = false;
  KillTimer(hwnd, 3);
  BOOL off = FALSE;
  if (w_) dwmSetAttribute(w_->hwnd, DWMWA_CLOAK, &off, sizeof off);
}

void Surface::RequestFrame() {
  if (!w_ || w_->closed()) return;
  InvalidateRect(hwnd, nullptr, FALSE);
  // A hidden window gets no WM_PAINT, so its first frame is posted instead. The flag folds
  // repeated requests into one callback, and the weak pointer lets the surface die while it waits.
  if (!drawn_ && !IsWindowVisible(w_->hwnd) && !hiddenFrame_) {
    hiddenFrame_ = true;
    b_.post([self = weak_from_this()] {
      if (auto s = self.lock()) s->drawHidden();
    });
  }
  // WM_PAINT comes only when the queue has no other input, so a steady stream of mouse moves
  // during a drag could starve it. The posted callback forces the paint.
  if (drawn_ && buttons_ != 0 && !dragFramePosted_) {
    dragFramePosted_ = true;
    b_.post([self = weak_from_this()] {
      if (auto s = self.lock()) s->drawDragFrame();
    });
  }
}

void Surface::drawHidden() {
  hiddenFrame_ = false;
  // The state may have changed since the post: a window shown meanwhile gets its frame through
  // WM_PAINT.
  if (drawn_ || !w_ || w_->closed() || b_.surfaces.count(hwnd) == 0 || IsWindowVisible(w_->hwnd))
    return;
  // A default event is an unpaced Frame.
  send(platform::SurfaceEvent{});
}

void Surface::drawDragFrame() {
  dragFramePosted_ = false;
  if (!w_ || w_->closed() || b_.surfaces.count(hwnd) == 0 || !IsWindowVisible(w_->hwnd)) return;
  // Paints only if something is still invalid, so a WM_PAINT that ran in the meantime isn't
  // repeated.
  UpdateWindow(hwnd);
}

void Surface::FrameNow() {
  if (!w_ || w_->closed()) return;
  bool was = now_;
  now_ = true;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  now_ = was;
}

platform::SurfaceNative Surface::Native() {
  // Emptying lastFrame_ also keeps WM_PAINT from blitting an old software frame over the content's
  // own drawing.
  freeCompositor();
  pixels_ = false;
  lastFrame_ = {};  // the content draws for itself from now on
  platform::SurfaceNative n;
  n.HWND = reinterpret_cast<platform::NativeHandle>(hwnd);
  n.Composed = w_ && w_->noRedirect();
  return n;
}

bool Surface::ShowsMaterial() {
  return w_ && w_->noRedirect() && !w_->options().Vibrancy.empty() && systemBackdrops();
}

platform::SurfaceSize Surface::Size() {
  RECT c;
  GetClientRect(hwnd, &c);
  double dpi = w_ ? w_->dpi() : 96;
  // A client width of 400 pixels at 192 DPI gives 200 DIP and a scale of 2.
  return {c.right * 96.0 / dpi, c.bottom * 96.0 / dpi, dpi / 96.0};
}

double Surface::RefreshRate() {
  if (!w_) return 0;
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromWindow(w_->hwnd, MONITOR_DEFAULTTONEAREST), &mi)) return 0;
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  // A frequency of 0 or 1 means the hardware's default rate, not a real number, so the result is 0
  // as for any failure.
  if (!EnumDisplaySettingsW(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm) || dm.dmDisplayFrequency <= 1)
    return 0;
  return dm.dmDisplayFrequency;
}

void Surface::AwaitRefresh() {
  using fn = HRESULT(WINAPI*)();
  static auto flush = bind<fn>(L"dwmapi.dll", "DwmFlush");
  if (flush) flush();
}

// ----- Cursor -----

HCURSOR cursorHandle(platform::Cursor c) {
  static std::unordered_map<platform::Cursor, HCURSOR> cache;
  if (auto it = cache.find(c); it != cache.end()) return it->second;
  static const LPCWSTR ids[] = {IDC_ARROW,  IDC_HAND,   IDC_IBEAM,  IDC_SIZEALL, IDC_SIZEWE,
                                IDC_SIZENS, IDC_SIZENWSE, IDC_SIZENESW, IDC_NO,    IDC_CROSS,
                                IDC_HAND,   IDC_SIZEALL, IDC_SIZENS, IDC_SIZEWE,  IDC_SIZENS,
                                IDC_SIZEWE, IDC_SIZEWE, IDC_SIZENS, IDC_IBEAM};
  HCURSOR h = nullptr;  // code 22 hides the pointer
  // The table covers codes 0 to 18; higher ones other than 22 get the arrow. System cursors are
  // shared, so the cached handles are never destroyed.
  if (c != 22) h = LoadCursorW(nullptr, c < std::size(ids) ? ids[c] : IDC_ARROW);
  cache[c] = h;
  return h;
}

void Surface::SetCursor(platform::Cursor c) {
  cursor_ = c;
  POINT p;
  RECT r;
  if (!GetCursorPos(&p)) return;
  ScreenToClient(hwnd, &p);
  GetClientRect(hwnd, &r);
  // WM_SETCURSOR comes only with mouse activity, so a pointer resting over the content is changed
  // at once. Elsewhere the shape belongs to another window and only cursor_ is updated.
  if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
    ::SetCursor(cursorHandle(c));
}

platform::Modifiers mods() {
  // GetKeyState reflects the keyboard as of the message being handled, so the modifiers match the
  // event even if it waited in the queue.
  auto held = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  platform::Modifiers m = 0;
  if (held(VK_SHIFT)) m |= platform::ModShift;
  if (held(VK_CONTROL)) m |= platform::ModCtrl;
  if (held(VK_MENU)) m |= platform::ModAlt;
  if (held(VK_LWIN) || held(VK_RWIN)) m |= platform::ModSuper;
  return m;
}

void Surface::SetMaximizeButton(platform::RectF r) {
  if (w_ && w_->caption()) w_->caption()->setMaximizeButton(r);
}

}  // namespace vexo::windows::detail

/*
 * Models a window, its page and its drawing surface as plain state that changes at once, with no
 * real system window. Window methods update their fields first and then call the handler directly,
 * so a handler may call back into the window, even to close it. Input enters through
 * Surface::Inject and goes to the same handler. Close cuts the surface's link to its window, after
 * which the surface ignores events and frames and reports an empty size. The bounds for leaving
 * the maximized or full-screen state are kept in restore_, which must hold the normal bounds only.
 */
#include "vexo/internal/headless/window.h"

#include <algorithm>
#include <cmath>

#include "vexo/internal/headless/backend.h"

namespace vexo::headless {

using platform::SurfaceEventKind;

// Page

void PageModel::initPage(const platform::WindowOptions& o) {
  userAgent_ = o.UserAgent + o.UserAgentSuffix;
  zoom_ = o.Zoom > 0 ? o.Zoom : 1;
  scripts_ = o.UserScripts;
}

void PageModel::CallAsyncFunction(const std::string& script, platform::StringCompletion done) {
  Evaluated.push_back(script);
  if (!done) return;
  // The test's AsyncResult makes the answer, and done runs before this method returns. The script
  // is recorded even when there is no completion.
  if (AsyncResult) {
    done(AsyncResult(script));
  } else {
    done(platform::Unsupported());
  }
}

void PageModel::CapturePage(platform::BytesCompletion done) {
  if (done) done(platform::Unsupported());
}

platform::CaptureState PageModel::CaptureState(platform::CaptureKind kind) {
  auto it = capture_.find(kind);
  return it == capture_.end() ? 0 : it->second;
}

void PageModel::SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) {
  capture_[kind] = state;
}

void PageModel::GoBack() {
  if (CanGoBack()) --index_;
}

void PageModel::GoForward() {
  if (CanGoForward()) ++index_;
}

void PageModel::LoadFile(const std::string& path, const std::string&) {
  html_.clear();
  LoadURL(path);
}

void PageModel::LoadHTML(const std::string& html, const std::string& baseURL) {
  // LoadURL clears html_, so the markup has to be stored after it.
  LoadURL(baseURL);
  html_ = html;
}

void PageModel::LoadURL(const std::string& url) {
  // Drops the entries ahead of the current one, as a new load ends the forward history. With a, b,
  // c and index 0, loading d leaves a, d and index 1; an index of -1 gives a list with just the
  // new entry.
  history_.resize(static_cast<size_t>(index_ + 1));
  history_.push_back(url);
  index_ = static_cast<int64_t>(history_.size()) - 1;
  html_.clear();
}

void PageModel::PictureInPictureActive(std::function<void(bool)> done) {
  if (done) done(false);
}

void PageModel::PrintToPDF(const platform::PDFOptions& options, platform::BytesCompletion done) {
  Printed.push_back(options);
  if (!done) return;
  if (!PDFResult) return done(platform::Unsupported());
  done(PDFResult(options));
}

void PageModel::SetUserScripts(const std::vector<platform::UserScript>& scripts) {
  scripts_ = scripts;
}

std::string PageModel::URL() {
  return index_ < 0 ? std::string() : history_[static_cast<size_t>(index_)];
}

// Web view

void WebView::Close() { ++Closes; }

// Surface

bool Surface::Inject(platform::SurfaceEvent ev) {
  backend_.requireMain("Inject");
  if (window_ == nullptr) return false;
  auto kind = static_cast<int>(ev.Kind);
  // These are numeric values of SurfaceEventKind, so reordering that enum would change which
  // events restart the idle time.
  if ((kind >= 2 && kind <= 12) || kind == 17 || kind == 19 || kind == 23 || kind == 25) {
    backend_.power_.Input();
  }
  // As the Windows back end: a press or a focus loss forgets where a composition ended.
  if (ev.Kind == SurfaceEventKind::PointerDown || ev.Kind == SurfaceEventKind::FocusOut) {
    composition_.Reset();
  }
  // Zero clicks asks for counting here, from the button, place and time of earlier presses; a test
  // that sets Clicks itself keeps its number. The time is cut to 32 bits of milliseconds, which
  // wrap after about 49.7 days.
  if (ev.Kind == SurfaceEventKind::PointerDown && ev.Clicks == 0) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        backend_.Now().time_since_epoch());
    ev.Clicks = clicks_.Press(ev.Button, ev.X, ev.Y, static_cast<uint32_t>(ms.count()),
                              backend_.Config().DoubleClick);
  }
  // The copy keeps the handler alive through the call, even if the event leads to the window being
  // closed and dropped.
  auto handler = window_->handler_;
  return handler->SurfaceEvent(ev);
}

void Surface::deliverFrame(bool paced) {
  // Cleared before the handler runs, so that a RequestFrame made while drawing asks for another
  // frame instead of being taken as a repeat.
  frameRequested_ = false;
  if (window_ == nullptr) return;
  auto handler = window_->handler_;
  handler->SurfaceEvent({.Kind = SurfaceEventKind::Frame, .Paced = paced});
}

void Surface::RequestFrame() {
  // Requests made before the frame is delivered merge into one.
  if (window_ == nullptr || frameRequested_) return;
  frameRequested_ = true;
  idle_ = false;
  backend_.frameRequested(weak_from_this());
}

// Leaves frameRequested_ alone: a frame already asked for is still delivered later.
void Surface::FrameNow() {
  if (window_ == nullptr) return;
  auto handler = window_->handler_;
  handler->SurfaceEvent({.Kind = SurfaceEventKind::Frame, .Paced = false});
}

void Surface::keep(std::span<const uint8_t> pixels, int64_t stride, int64_t width, int64_t height,
                   std::vector<platform::Rect> damage) {
  // Rows of 32-bit pixels: anything that would read past the buffer is not a frame.
  if (width <= 0 || height <= 0 || stride <= 0 || stride / 4 < width) return;
  // Divides instead of multiplying, so a huge height cannot overflow. With a stride of 400 and a
  // height of 10, 4000 bytes are needed; 3999 / 400 is 9, so that buffer is refused. A refused
  // frame leaves the last frame and the count as they were.
  if (static_cast<uint64_t>(height) > pixels.size() / static_cast<uint64_t>(stride)) return;
  size_t n = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // The pixels are copied, so the caller may reuse its buffer once the call returns.
  last_ = Frame{{pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(n)},
                stride, width, height, std::move(damage)};
  ++frames_;
  idle_ = false;
}

void Surface::PresentPixels(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                            int64_t height) {
  keep(pixels, stride, width, height, {});
}

void Surface::PresentDamage(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                            int64_t height, const std::vector<platform::Rect>& damage) {
  keep(pixels, stride, width, height, damage);
}

double Surface::RefreshRate() { return backend_.Config().RefreshRate; }

base::Result<std::shared_ptr<platform::WebView>> Surface::NewWebView(
    const platform::WindowOptions* options, std::shared_ptr<platform::WindowHandler> handler) {
  // The error is not cleared here, so later calls fail as well until the test resets it.
  if (NewWebViewError) return base::Fail(*NewWebViewError);
  if (!window_) return base::Fail(base::NewError("headless: the surface's window has closed"));
  auto v = std::make_shared<headless::WebView>(options ? *options : platform::WindowOptions{},
                                               std::move(handler));
  webViews_.push_back(v);
  return std::shared_ptr<platform::WebView>(v);
}

platform::SurfaceNative Surface::Native() {
  nativeTaken_ = true;
  return {.HWND = window_ ? window_->handle_ : 0};
}

platform::SurfaceSize Surface::Size() {
  if (window_ == nullptr) return {0, 0, 1};
  platform::Rect area = window_->workArea();
  double scale = 1;
  // The work area identifies the window's display; with no match the scale stays 1.
  for (const auto& d : backend_.screen_.displays_) {
    if (d.WorkArea == area) {
      scale = d.ScaleFactor > 0 ? d.ScaleFactor : 1;
      break;
    }
  }
  auto b = window_->ContentBounds();
  return {static_cast<double>(b.Width), static_cast<double>(b.Height), scale};
}

void Surface::SetTextInput(const platform::TextInputState& state) {
  auto old = textInput_.Client;
  // A change of client in the middle of a composition ends it on the old client, which must happen
  // before textInput_ is replaced. An update for the same client leaves the composition running.
  if (old && old != state.Client && old->MarkedRange()) composition_.End(*old);
  if (old != state.Client) composition_.Reset();
  textInput_ = state;
}

void Surface::StartDataDrag(platform::DragRequest req) {
  // Ends a drag still in progress as canceled, so its Done is called before the request is
  // overwritten.
  FinishDrag({.Canceled = true});
  drag_ = std::move(req);
}

void Surface::CancelDataDrag() { FinishDrag({.Canceled = true}); }

bool Surface::FinishDrag(const transfer::Result& result) {
  if (!drag_) return false;
  // The callback is taken out and the drag cleared before the call, so Done runs once and may
  // itself start a new drag.
  auto done = std::move(drag_->Done);
  drag_.reset();
  if (done) done(result);
  return true;
}

bool Surface::Occluded() {
  return window_ == nullptr || window_->minimized_ || !window_->visible_;
}

// Window

Window::Window(Backend& backend, const platform::WindowOptions& options,
               std::shared_ptr<platform::WindowHandler> handler, platform::NativeHandle handle)
    : backend_(backend), o_(options), handler_(std::move(handler)), handle_(handle) {}

// Writes bounds_ directly instead of through setBounds, so the handler hears no Moved or Resized
// for the initial placement. The order matters: size, centering, flyout, then maximized and full
// screen, each starting from the bounds before it.
void Window::init() {
  initPage(o_);
  // An opacity out of range becomes 1 here, whereas SetOpacity clamps it. NaN needs its own test
  // because it fails both comparisons.
  if (o_.Opacity < 0 || o_.Opacity > 1 || std::isnan(o_.Opacity)) o_.Opacity = 1;
  platform::Size size{o_.Width > 0 ? o_.Width : 800, o_.Height > 0 ? o_.Height : 600};
  bounds_ = {o_.X, o_.Y, size.Width, size.Height};
  bounds_ = clamp(bounds_);
  if (o_.Center) bounds_ = clamp(platform::Centered(workArea(), {bounds_.Width, bounds_.Height}));
  if (o_.Flyout) {
    // A tray icon takes precedence over the given anchor, and the flyout's place replaces any
    // centering.
    platform::Rect anchor = o_.Flyout->Tray ? o_.Flyout->Tray->Bounds() : o_.Flyout->Anchor;
    platform::Rect work = platform::WorkAreaFor(anchor, backend_.screen_.displays_);
    bounds_ = o_.Flyout->Place(anchor, {bounds_.Width, bounds_.Height}, work).Rect;
  }
  // Saved before the maximized and full-screen steps, so that leaving those states returns to the
  // normal bounds.
  restore_ = bounds_;
  if (o_.Maximized) {
    maximized_ = true;
    bounds_ = workArea();
  }
  if (o_.FullScreen) {
    fullScreen_ = true;
    for (const auto& d : backend_.screen_.displays_) {
      if (d.WorkArea == workArea()) bounds_ = d.Bounds;
    }
  }
  if (o_.Surface) surface_ = std::make_shared<headless::Surface>(backend_, *this);
}

// A limit of zero or less means none. The maximum is applied last and wins over a larger minimum:
// width 300 with minimum 500 and maximum 400 becomes 500, then 400. The result is at least 1 by 1.
platform::Rect Window::clamp(platform::Rect r) const {
  if (o_.MinSize.Width > 0) r.Width = std::max(r.Width, o_.MinSize.Width);
  if (o_.MinSize.Height > 0) r.Height = std::max(r.Height, o_.MinSize.Height);
  if (o_.MaxSize.Width > 0) r.Width = std::min(r.Width, o_.MaxSize.Width);
  if (o_.MaxSize.Height > 0) r.Height = std::min(r.Height, o_.MaxSize.Height);
  r.Width = std::max<int64_t>(r.Width, 1);
  r.Height = std::max<int64_t>(r.Height, 1);
  return r;
}

platform::Rect Window::workArea() const {
  platform::Rect area = platform::WorkAreaFor(bounds_, backend_.screen_.displays_);
  // An empty area means that no display was found for the bounds, so the primary display's is
  // used.
  return area == platform::Rect{} ? backend_.screen_.PrimaryWorkArea() : area;
}

void Window::setBounds(platform::Rect r, bool notify) {
  platform::Rect old = bounds_;
  bounds_ = r;
  if (!notify || closed_) return;
  // Holds the window, as a handler may drop the last other reference to it during these calls. A
  // change of both place and size calls Moved first, then Resized.
  auto keep = shared_from_this();
  if (old.X != r.X || old.Y != r.Y) handler_->Moved();
  if (old.Width != r.Width || old.Height != r.Height) handler_->Resized();
}

void Window::SetBounds(platform::Rect r) {
  if (closed_) return;
  setBounds(clamp(r), true);
}

void Window::SetMinimumSize(platform::Size s) {
  o_.MinSize = s;
  // Applies the new limit at once: a minimum width of 900 widens an 800 wide window and the
  // handler hears Resized.
  SetBounds(bounds_);
}

void Window::SetMaximumSize(platform::Size s) {
  o_.MaxSize = s;
  SetBounds(bounds_);
}

void Window::SetOpacity(double opacity) {
  if (std::isnan(opacity)) return;
  o_.Opacity = std::clamp(opacity, 0.0, 1.0);
}

void Window::SetProgressBar(const std::string& state, double fraction) {
  progressState_ = state;
  // NaN must be caught first, since std::clamp would pass it through.
  progress_ = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

base::Result<> Window::SetIcon(const std::string& image) {
  icon_ = image;
  return {};
}

void Window::Center() {
  if (closed_) return;
  setBounds(platform::Centered(workArea(), {bounds_.Width, bounds_.Height}), true);
}

void Window::PlaceFlyout(const platform::Flyout& flyout, platform::Size size) {
  if (closed_) return;
  platform::Rect anchor = flyout.Tray ? flyout.Tray->Bounds() : flyout.Anchor;
  // The work area is that of the anchor's display, which need not be the one the window is on now.
  platform::Rect work = platform::WorkAreaFor(anchor, backend_.screen_.displays_);
  setBounds(flyout.Place(anchor, size, work).Rect, true);
}

// Closes without asking ShouldClose. The drag is canceled while the surface is still attached;
// then window_ is cleared, because the surface may outlive this window. Setting closed_ before the
// callbacks makes a nested Close return at once. Focus is cleared directly, so no Blurred or
// FocusOut is sent from here.
void Window::Close() {
  if (closed_) return;
  auto keep = shared_from_this();
  if (surface_) {
    surface_->CancelDataDrag();
    surface_->window_ = nullptr;
  }
  closed_ = true;
  visible_ = false;
  focused_ = false;
  backend_.windowClosed(this);
  handler_->Closed();
}

bool Window::RequestClose() {
  backend_.requireMain("RequestClose");
  if (closed_ || !o_.Closable) return false;
  auto keep = shared_from_this();
  // The handler can refuse; the result is true only when the window has been closed.
  if (!handler_->ShouldClose()) return false;
  Close();
  return true;
}

void Window::focusLost() {
  if (!focused_) return;
  auto keep = shared_from_this();
  // Cleared before Blurred, so a nested call does nothing. If Blurred closes the window, the
  // Inject below finds the surface detached and sends no FocusOut.
  focused_ = false;
  if (backend_.focused_ == this) backend_.focused_ = nullptr;
  handler_->Blurred();
  if (surface_) surface_->Inject({.Kind = SurfaceEventKind::FocusOut});
}

void Window::Focus() {
  if (closed_ || !visible_ || minimized_ || !o_.Focusable) return;
  backend_.setFocus(this);
}

void Window::Blur() { focusLost(); }

void Window::Show() {
  if (closed_) return;
  bool was = visible_;
  visible_ = true;
  // Shown is sent only when the window was hidden, but a window already visible still asks for
  // focus.
  if (!was && surface_) surface_->Inject({.Kind = SurfaceEventKind::Shown});
  Focus();
}

void Window::ShowInactive() {
  if (closed_ || visible_) return;
  visible_ = true;
  if (surface_) surface_->Inject({.Kind = SurfaceEventKind::Shown});
}

void Window::Hide() {
  if (closed_) return;
  // Set before focusLost, so a Focus call made from Blurred is refused.
  visible_ = false;
  focusLost();
}

void Window::Maximize() {
  if (closed_ || maximized_) return;
  auto keep = shared_from_this();
  if (minimized_) minimized_ = false;
  // In full screen, bounds_ is the whole screen and restore_ already has the right value, so only
  // the flag changes; the work area is then applied on leaving full screen.
  if (!fullScreen_) restore_ = bounds_;
  maximized_ = true;
  if (!fullScreen_) setBounds(workArea(), true);
  handler_->Maximized();
}

void Window::Unmaximize() {
  if (closed_ || !maximized_) return;
  auto keep = shared_from_this();
  maximized_ = false;
  if (!fullScreen_) setBounds(restore_, true);
  handler_->Unmaximized();
}

void Window::Minimize() {
  if (closed_ || minimized_) return;
  auto keep = shared_from_this();
  // The maximized_ flag is kept, so Restore can bring the window back to that state.
  minimized_ = true;
  focusLost();
  handler_->Minimized();
}

void Window::Restore() {
  if (closed_) return;
  // Minimized comes first: a window maximized and then minimized needs two calls, one to show it
  // maximized again and one to reach its normal bounds.
  if (minimized_) {
    auto keep = shared_from_this();
    minimized_ = false;
    handler_->Restored();
  } else if (maximized_) {
    Unmaximize();
  }
}

void Window::SetFullScreen(bool on) {
  if (closed_ || on == fullScreen_) return;
  auto keep = shared_from_this();
  if (on) {
    // A maximized window has its normal bounds in restore_ already, and saving here would lose
    // them. An 800x600 window maximized to 1920x1040 goes to 1920x1080 in full screen, back to
    // 1920x1040 on leaving, and to 800x600 when unmaximized.
    if (!maximized_) restore_ = bounds_;
    platform::Rect area = workArea();
    platform::Rect screen = area;
    for (const auto& d : backend_.screen_.displays_) {
      if (d.WorkArea == area) screen = d.Bounds;
    }
    fullScreen_ = true;
    setBounds(screen, true);
    handler_->EnteredFullScreen();
  } else {
    fullScreen_ = false;
    setBounds(maximized_ ? workArea() : restore_, true);
    handler_->LeftFullScreen();
  }
}

platform::TitleBar Window::TitleBar() {
  // Other styles draw no content under the title bar, so they report all zeros. For the two hidden
  // styles the height is 32 unless one is set, and the last value is 0 when the window buttons are
  // hidden.
  if (o_.TitleBarStyle != platform::TitleBarStyle::Hidden &&
      o_.TitleBarStyle != platform::TitleBarStyle::HiddenInset) {
    return {};
  }
  int64_t height = o_.TitleBarHeight > 0 ? o_.TitleBarHeight : 32;
  return {0, height, 0, o_.HideWindowButtons ? 0 : 138};
}

void Window::TitleBarDoubleClicked() {
  // Unmaximizing is allowed even when Maximizable is off; that option only guards the way in.
  if (maximized_) {
    Unmaximize();
  } else if (o_.Maximizable) {
    Maximize();
  }
}

}  // namespace vexo::headless

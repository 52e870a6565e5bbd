// The window's properties and operations: forwards to the platform window on the UI thread,
// with the stored copies, clamping and defaults the toolkit adds.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "vexo/base/fspath.h"
#include "vexo/internal/platform/color.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"

namespace vexo::window {

using namespace detail;

namespace {
Rectangle fromRect(const platform::Rect& r) { return {r.X, r.Y, r.Width, r.Height}; }
platform::Rect toRect(const Rectangle& r) { return {r.X, r.Y, r.Width, r.Height}; }
// NaN counts as 0.
double clamp01(double v) { return std::isnan(v) ? 0 : std::min(std::max(v, 0.0), 1.0); }
}  // namespace

// For operations whose name is the same on Window and platform::Window. Do supplies the platform
// window to the lambda. The helper macros are undefined after their lists so that they do not leak
// into the rest of the file.
#define DO_SAME(Method)                                         \
  void Window::Method() {                                       \
    Do(*this, [](platform::Window& n) { n.Method(); });         \
  }
DO_SAME(Focus)
DO_SAME(Blur)
DO_SAME(Minimize)
DO_SAME(Maximize)
DO_SAME(Unmaximize)
DO_SAME(Restore)
DO_SAME(Center)
#undef DO_SAME

#define GET_BOOL(Method)                                                  \
  bool Window::Method() {                                                 \
    return Get(*this, [](platform::Window& n) { return n.Method(); });    \
  }
GET_BOOL(IsFocused)
GET_BOOL(IsMinimized)
GET_BOOL(IsMaximized)
GET_BOOL(IsFullScreen)
GET_BOOL(IsResizable)
GET_BOOL(IsMovable)
GET_BOOL(IsMinimizable)
GET_BOOL(IsMaximizable)
GET_BOOL(IsClosable)
GET_BOOL(IsAlwaysOnTop)
GET_BOOL(HasShadow)
#undef GET_BOOL

#define DO_BOOL(Method, Platform)                                      \
  void Window::Method(bool on) {                                       \
    Do(*this, [on](platform::Window& n) { n.Platform(on); });          \
  }
DO_BOOL(SetFullScreen, SetFullScreen)
DO_BOOL(SetResizable, SetResizable)
DO_BOOL(SetMovable, SetMovable)
DO_BOOL(SetMinimizable, SetMinimizable)
DO_BOOL(SetMaximizable, SetMaximizable)
DO_BOOL(SetClosable, SetClosable)
DO_BOOL(SetAlwaysOnTop, SetAlwaysOnTop)
DO_BOOL(SetHasShadow, SetHasShadow)
DO_BOOL(SetIgnoreMouseEvents, SetIgnoreMouseEvents)
DO_BOOL(SetActiveAppearance, SetActiveAppearance)
DO_BOOL(SetContentProtection, SetContentProtection)
DO_BOOL(SetSkipTaskbar, SetSkipTaskbar)
DO_BOOL(SetVisibleOnAllWorkspaces, SetVisibleOnAllWorkspaces)
DO_BOOL(FlashFrame, FlashFrame)
DO_BOOL(SetAutoHideMenuBar, SetAutoHideMenu)
#undef DO_BOOL

void Window::ToggleMaximize() {
  // The state is read and changed within one step on the UI thread, so no other step can change it
  // in between.
  Do(*this, [](platform::Window& n) {
    if (n.IsMaximized()) {
      n.Unmaximize();
    } else {
      n.Maximize();
    }
  });
}

void Window::ToggleFullScreen() {
  Do(*this, [](platform::Window& n) { n.SetFullScreen(!n.IsFullScreen()); });
}

void Window::SetTitle(const std::string& title) {
  Do(*this, [&](platform::Window& n) {
    // Stored before applyTitle, which takes its text from the state and not from an argument.
    s_->title = title;
    applyTitle(*s_, n);
  });
}

std::string Window::Title() {
  // Answers with the stored text, so callers get back what they set, whatever applyTitle hands to
  // the platform.
  return Get(*this, [&](platform::Window&) { return s_->title; });
}

void Window::SetRepresentedFile(const std::string& path) {
  // Relative paths are resolved here, against the working directory at the time of the call:
  // "notes.txt" in /home/u becomes "/home/u/notes.txt". An empty path stays empty, and a path that
  // cannot be resolved is passed on as given.
  std::string abs = path;
  if (!path.empty()) {
    std::error_code ec;
    auto p = std::filesystem::absolute(base::FSPath(path), ec);
    if (!ec) abs = base::PathUTF8(p);
  }
  Do(*this, [&](platform::Window& n) {
    s_->representedFile = abs;
    n.SetRepresentedFile(abs);
  });
}

std::string Window::RepresentedFile() {
  // Needs only the stored copy, so it asks for no platform window. It still reads on the main
  // thread, where the setter writes.
  return Loop().OnMainValue([&] { return s_->representedFile; });
}

void Window::SetDocumentEdited(bool edited) {
  Do(*this, [&](platform::Window& n) {
    // Setting the same value again skips both the platform call and the title update.
    if (edited == s_->documentEdited) return;
    s_->documentEdited = edited;
    n.SetDocumentEdited(edited);
    // The title is applied again after the flag is stored, since applyTitle works from the same
    // state.
    applyTitle(*s_, n);
  });
}

bool Window::IsDocumentEdited() {
  return Loop().OnMainValue([&] { return s_->documentEdited; });
}

void Window::SetBounds(const Rectangle& r) {
  Do(*this, [&](platform::Window& n) { n.SetBounds(toRect(r)); });
}
void Window::SetContentBounds(const Rectangle& r) {
  Do(*this, [&](platform::Window& n) { n.SetContentBounds(toRect(r)); });
}
Rectangle Window::Bounds() {
  return Get(*this, [](platform::Window& n) { return fromRect(n.Bounds()); });
}
Rectangle Window::ContentBounds() {
  return Get(*this, [](platform::Window& n) { return fromRect(n.ContentBounds()); });
}
std::pair<int64_t, int64_t> Window::Size() {
  // Both numbers come from a single read of the bounds, so they belong together even while the
  // window is being resized.
  auto b = Bounds();
  return {b.Width, b.Height};
}
std::pair<int64_t, int64_t> Window::ContentSize() {
  auto b = ContentBounds();
  return {b.Width, b.Height};
}
std::pair<int64_t, int64_t> Window::Position() {
  auto b = Bounds();
  return {b.X, b.Y};
}

void Window::SetSize(int64_t width, int64_t height) {
  Do(*this, [&](platform::Window& n) {
    // A flyout is sized through its own function. The result is dropped because this method has no
    // way to report it.
    if (s_->flyout) {
      (void)setFlyoutSize(*this, width, height);
      return;
    }
    // Keeps the position: a window at 100, 50 given the size 1024 by 768 gets the bounds {100, 50,
    // 1024, 768}.
    auto b = n.Bounds();
    n.SetBounds({b.X, b.Y, width, height});
  });
}

void Window::SetContentSize(int64_t width, int64_t height) {
  Do(*this, [&](platform::Window& n) {
    if (s_->flyout) {
      (void)setFlyoutSize(*this, width, height);
      return;
    }
    // Reads and writes the content bounds. Starting from the outer bounds would move the content
    // by the size of the frame.
    auto b = n.ContentBounds();
    n.SetContentBounds({b.X, b.Y, width, height});
  });
}

void Window::SetPosition(int64_t x, int64_t y) {
  Do(*this, [&](platform::Window& n) {
    // The counterpart of SetSize: the size is kept and only the origin changes.
    auto b = n.Bounds();
    n.SetBounds({x, y, b.Width, b.Height});
  });
}

void Window::SetMinimumSize(int64_t width, int64_t height) {
  Do(*this, [&](platform::Window& n) { n.SetMinimumSize({width, height}); });
}
void Window::SetMaximumSize(int64_t width, int64_t height) {
  Do(*this, [&](platform::Window& n) { n.SetMaximumSize({width, height}); });
}

base::Result<> Window::SetBackgroundColor(const std::string& color) {
  // A colour that does not parse returns here, before anything is stored, so the earlier
  // background stays.
  auto bg = TRY(platform::ParseBackground(color));
  Do(*this, [&](platform::Window& n) {
    // The light and dark pair is stored first because backgroundColor picks the value to show from
    // the state.
    s_->background = Background{bg.Light, bg.Dark};
    n.SetBackgroundColor(*backgroundColor(*s_));
  });
  return {};
}

void Window::SetOpacity(double opacity) {
  // Out-of-range values are pulled in, not refused: 1.7 becomes 1, while -0.2 and NaN become 0.
  double v = clamp01(opacity);
  Do(*this, [v](platform::Window& n) { n.SetOpacity(v); });
}

double Window::Opacity() {
  return Get(*this, [](platform::Window& n) { return n.Opacity(); });
}

void Window::SetWindowButtonsTheme(const ThemeSource& theme) {
  // An empty theme means following the system.
  std::string t = theme.empty() ? ThemeSource::System.str() : theme.str();
  Do(*this, [&](platform::Window& n) { n.SetWindowButtonsTheme(t); });
}

void Window::SetVibrancy(const window::Vibrancy& material) {
  Do(*this, [&](platform::Window& n) { n.SetVibrancy(material.str()); });
  Invalidate();
}

void Window::SetProgressBar(const ProgressBar& bar) {
  double v = clamp01(bar.Value);
  std::string state = bar.State.str();
  // A value without a state is shown as normal progress, so 0.5 alone is enough. The test uses the
  // clamped value, so a negative number or NaN without a state leaves the state empty, as zero
  // does.
  if (state.empty() && v > 0) state = ProgressState::Normal.str();
  Do(*this, [&](platform::Window& n) { n.SetProgressBar(state, v); });
}

base::Result<> Window::SetIcon(const std::string& image) {
  // Filled in by the step through a reference, which works because Do finishes the step before it
  // returns.
  base::Result<> out;
  Do(*this, [&](platform::Window& n) { out = n.SetIcon(image); });
  return out;
}

platform::NativeHandle Window::NativeHandle() {
  return Get(*this, [](platform::Window& n) { return n.Handle(); });
}

base::Result<std::string> Window::CapturePage() {
  if (s_->content) {
    // This error is the answer if OnMain returns without having run the capture; otherwise the
    // capture's result overwrites it.
    base::Result<std::string> out = base::Fail(base::NewError("vexo: window has been destroyed"));
    Loop().OnMain([&] { out = captureContent(*this); });
    return out;
  }
  return capturePage(*this);
  return base::Fail(base::NewError("vexo: this window cannot capture its page"));
}

}  // namespace vexo::window

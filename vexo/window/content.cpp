// The window's side of native content: the connection it fills, redraw requests, capture,
// surface events and theme and locale notifications.
#include "vexo/app/app.h"
#include "vexo/base/log.h"
#include "vexo/base/task.h"
#include "vexo/content/content.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_webview.h"

namespace vexo::window {

using namespace detail;

namespace detail {

namespace {

// Runs fn with the window while it still has its platform window.
std::function<void()> whileOpen(std::weak_ptr<Window> weak,
                                std::function<void(Window&, platform::Window&)> fn) {
  return [weak = std::move(weak), fn = std::move(fn)] {
    auto w = weak.lock();
    if (!w) return;
    // The local copy of the pointer keeps the platform window alive even if fn closes the window.
    if (auto n = Of(*w).native) fn(*w, *n);
  };
}

}  // namespace

// Builds the connection between the window and its content. The callbacks hold the window weakly,
// because the window's state owns the connection and strong captures would form a cycle. The
// Window field is the one strong reference, and detachContent clears it. After the window has
// gone, most callbacks do nothing, while a data drag reports an error.
void attachContent(Window& w) {
  State& s = Of(w);
  auto surf = s.native->Surface();
  if (!surf) {
    base::fatal(fmt::format("vexo: the backend {} created no surface for the window's Content",
                            Backend().Name()));
  }
  auto c = std::make_shared<surface::Conn>();
  std::weak_ptr<Window> weak = s.self;
  c->Surface = surf;
  c->Window = w.shared_from_this();
  c->Clipboard = &Backend().Clipboard();
  c->StartDrag = whileOpen(weak, [](Window&, platform::Window& n) { n.StartDrag(); });
  c->TitleBarDoubleClicked =
      whileOpen(weak, [](Window&, platform::Window& n) { n.TitleBarDoubleClicked(); });
  c->Escape = [weak] {
    auto w = weak.lock();
    if (w) escape(*w);
  };
  c->StartDataDrag = [weak](transfer::Data data, std::any local, transfer::DragOptions o, double x,
                            double y) -> base::Result<> {
    auto w = weak.lock();
    if (!w) return base::Fail(base::NewError("vexo: data drags are not available"));
    return startDataDrag(*w, std::move(data), std::move(local), std::move(o), x, y);
  };
  c->CancelDataDrag = [weak] {
    auto w = weak.lock();
    if (w) cancelDataDrag(*w);
  };
  c->IsDark = [] { return Backend().Theme().IsDark(); };
  c->Preferences = [] { return Backend().Theme().Preferences(); };
  c->Locale = [] { return shownLocale(); };
  c->Region = [] { return shownRegion(); };
  c->RightToLeft = [] { return rightToLeft(); };
  c->UIFont = [] { return Backend().Theme().UIFont(); };
  c->FontRendering = [] { return Backend().Theme().FontRendering(); };
  c->TitleBar = [weak] {
    auto w = weak.lock();
    // A window with an ordinary title bar, or one already closed, reports an empty TitleBar.
    if (!w || !Of(*w).hiddenTitleBar || !Of(*w).native) return platform::TitleBar{};
    return Of(*w).native->TitleBar();
  };
  c->OpenURL = [weak](const std::string& url, std::function<void(base::Result<>)> done) {
    // The address is opened in a background task and the result is posted back to the loop, where
    // done is dropped if the window has closed meanwhile. Without a done callback, a failure is
    // only logged.
    base::Go([weak, url, done = std::move(done)] {
      auto r = openExternal(url);
      if (!done) {
        if (!r) base::Log("vexo: opening {}: {}", url, r.error());
        return;
      }
      (void)PostToLoop([weak, r, done] {
        auto w = weak.lock();
        if (w && Of(*w).native) done(r);
      });
    });
  };
  c->DevTools = s.devTools;
  c->Invalidate = [weak] {
    if (auto w = weak.lock()) w->Invalidate();
  };
  c->Post = [weak](std::function<void()> fn) {
    (void)PostToLoop([weak, fn = std::move(fn)] {
      // Checked when the function is due, not when it is posted, so work queued before the window
      // closes is dropped afterwards.
      auto w = weak.lock();
      if (w && Of(*w).native) fn();
    });
  };
  c->Ready = [weak] {
    if (auto w = weak.lock()) readyToShow(*w);
  };
  c->PopupMenu = [weak](const platform::Menu& menu, double x, double y,
                        std::function<void(int64_t)> done) {
    // The menu is cloned and the position rounded now, because the caller's menu may have changed
    // or gone by the time the posted function runs.
    auto m = std::make_shared<platform::Menu>(*platform::CloneMenu(menu));
    int64_t ix = content::Round(x), iy = content::Round(y);
    (void)PostToLoop([weak, m, ix, iy, done = std::move(done)] {
      auto w = weak.lock();
      if (!w || !Of(*w).native) return;
      popupContentMenu(w, *m, ix, iy, done);
    });
  };
  c->PlaceWebViews = [weak](const std::vector<platform::WebViewPlacement>& list) {
    if (auto w = weak.lock()) placeWebViews(*w, list);
  };
  // Stored before the content is told, so that a capture or redraw reached from inside
  // AttachContent already finds the connection.
  s.conn = c;
  s.content->AttachContent(c);
}

void detachContent(Window& w) {
  State& s = Of(w);
  // Taken out of the state before Detach runs, so a nested or second detach finds nothing and
  // returns, and contentChanged stops reaching the content.
  auto c = std::move(s.conn);
  s.conn.reset();
  if (!c) return;
  if (c->Detach) c->Detach();
  // The content may keep its connection: without this the two would keep each other alive.
  c->Window.reset();
}

// The content's own Changed callback takes precedence. A frame is requested from the surface only
// when that callback is unset, and a detached or closed window does nothing.
void contentChanged(Window& w) {
  State& s = Of(w);
  if (!s.conn || !s.native) return;
  if (s.conn->Changed) {
    s.conn->Changed();
  } else if (s.conn->Surface) {
    s.conn->Surface->RequestFrame();
  }
}

base::Result<std::string> captureContent(Window& w) { return content::Capture(Of(w).conn.get()); }

bool surfaceEvent(Window& w, const platform::SurfaceEvent& ev) {
  State& s = Of(w);
  if (ev.Drag) resolveDataDrag(*ev.Drag);
  auto conn = s.conn;  // the content may close the window while it handles the event
  // Dispatch is given the window's file drop listeners as a fallback for events the content does
  // not take.
  return content::Dispatch(conn.get(), ev,
                           {.HasListeners = [&] { return s.onFileDrop.Len() > 0; },
                            .Fire = [&](const FileDropEvent& e) { events::Fire(s.onFileDrop, e); }});
}

// Runs op for page windows and silently skips it for windows with native content.
void page(Window& w, const std::function<void(platform::Window&)>& op) {
  if (Of(w).content) return;
  Do(w, op);
}

void contentLocaleChanged() {
  for (auto& w : Windows()) {
    // Copying the pointer keeps the connection alive if the callback closes its window.
    if (auto c = Of(*w).conn; c && c->LocaleChanged) c->LocaleChanged();
  }
}

void contentThemeChanged() {
  for (auto& w : Windows()) {
    if (auto c = Of(*w).conn; c && c->ThemeChanged) c->ThemeChanged();
  }
}

}  // namespace detail

void Window::Invalidate() {
  if (!s_->content) return;
  // Only the call that flips the flag posts a redraw. Ten calls before the loop gets to it
  // therefore cause one contentChanged, and the atomic exchange lets them come from other threads.
  if (s_->invalidating.exchange(true)) return;
  (void)PostToLoop([weak = s_->self] {
    auto w = weak.lock();
    if (!w) return;
    // Cleared before the content is told, so an Invalidate made during contentChanged posts
    // another pass instead of being lost.
    Of(*w).invalidating = false;
    contentChanged(*w);
  });
}

// Runs fn first so the redraw sees what it changed. fn runs even if the window has gone, and each
// call brings its own redraw, without sharing Invalidate's flag.
void Window::Update(std::function<void()> fn) {
  (void)PostToLoop([weak = s_->self, fn = std::move(fn)] {
    if (fn) fn();
    if (auto w = weak.lock()) contentChanged(*w);
  });
}

void ContentLocaleChanged() {
  Loop().OnMain([] { contentLocaleChanged(); });
}

void PagesLocaleChanged() {
  Loop().OnMain([] { pagesLocaleChanged(); });
}

}  // namespace vexo::window

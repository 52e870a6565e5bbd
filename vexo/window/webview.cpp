// Embedded web views: creating, placing, focusing and destroying the page windows of web
// views that native content shows, and the adapter's placement records.
#include "vexo/window/webview.h"

#include "vexo/base/env.h"
#include "vexo/base/log.h"
#include "vexo/launch/launch.h"
#include "vexo/loop/loop.h"
#include "vexo/window/handler.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_webview.h"
#include "vexo/window/page.h"

namespace vexo::window {

namespace detail {

// Null covers two cases: a window whose native is of another kind, and a web view whose native
// destroyWebView has already reset. Callers need only the one test.
std::shared_ptr<webViewNative> adapterOf(const State& s) {
  return std::dynamic_pointer_cast<webViewNative>(s.native);
}

namespace {

// Makes the page window on the UI thread; the host has a platform window and a connection.
base::Result<std::shared_ptr<window::WebView>> newWebViewStep(
    const std::shared_ptr<Window>& host, std::optional<Background> background,
    const WebViewOptions& o) {
  State& hs = Of(*host);
  auto& reg = registry();
  auto w = newWindowState(o.Page, background);
  State& s = Of(*w);
  // The web view holds its host weakly while the host's webViews list holds the page window
  // strongly, so neither keeps the other alive in a cycle.
  s.host = host;
  s.pg = std::make_shared<window::Page>(w);
  resetPage(*w);

  WindowOptions wo{.Transparent = o.Transparent, .Page = o.Page};
  bool production = isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"));
  platform::WindowOptions p = platformOptions(s, wo, production);
  p.ScrollToContainer = o.ScrollToContainer;
  p.BackgroundColor = backgroundColor(s);
  // Must follow backgroundColor(s): the platform options still get the computed colour, while the
  // state keeps none.
  if (o.Transparent) s.background.reset();
  p.UserScripts = pageScripts(*w);
  s.userScripts = p.UserScripts;
  s.devTools = p.DevTools;

  std::shared_ptr<Session> session;
  if (o.Page.Session) {
    session = o.Page.Session;
    auto store = attachSession(*session);
    if (!store) return base::Fail(base::Wrap(store.error(), "vexo: cannot create a web view"));
    p.DataStore = *store;
    // This entry is how destroyWebView finds the session to detach. Each attachSession that
    // succeeds needs one detachSession, so the failure path below removes the entry and detaches
    // too.
    std::lock_guard lock(reg.mu);
    reg.sessions[w.get()] = session;
  }

  auto web = hs.conn->Surface->NewWebView(&p, std::make_shared<windowHandler>(w));
  if (!web || !*web) {
    if (session) {
      {
        std::lock_guard lock(reg.mu);
        reg.sessions.erase(w.get());
      }
      detachSession(*session);
    }
    // A result holding a null pointer counts as failure as well, but carries no error of its own,
    // so one is made here.
    base::Error err = web ? base::NewError("the surface made no web view") : web.error();
    return base::Fail(base::Wrap(err, "vexo: cannot create a web view"));
  }
  s.native = std::make_shared<webViewNative>(hs.native, *web);
  if (!o.Page.ContentRules.empty()) applyContentRules(*w, o.Page.ContentRules);

  auto handle = std::make_shared<window::WebView>(w);
  s.webView = handle;
  {
    std::lock_guard lock(reg.mu);
    hs.webViews.push_back(w);
  }
  // A failed first load is only logged. The web view already exists and is in the host's list, so
  // the caller still gets its handle.
  if (auto r = loadPage(*w, o.Page.SessionState, o.URL); !r) {
    base::Log("vexo: web view: {}", r.error());
  }
  return handle;
}

}  // namespace

// Each list is the complete placement: a view left out becomes not shown but keeps its last frame.
// After a frame of {100, 40, 200, 100}, an empty list clears shown and leaves X at 100. Entries
// matching no web view of this host change no record, yet are still forwarded.
void placeWebViews(Window& host, const std::vector<platform::WebViewPlacement>& list) {
  std::shared_ptr<surface::Conn> conn;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mu);
    for (const auto& v : Of(host).webViews) {
      auto a = adapterOf(Of(*v));
      if (!a) continue;
      a->shown = false;
      for (const auto& p : list) {
        if (p.WebView != a->web) continue;
        a->frame = p.Frame;
        a->shown = true;
      }
    }
    // Copied under the lock so that the surface is called after its release.
    conn = Of(host).conn;
  }
  if (conn && conn->Surface) conn->Surface->PlaceWebViews(list);
}

void destroyWebView(Window& w) {
  // Erasing the window from the host's list may drop the last other reference, and s is used after
  // that.
  auto keep = w.shared_from_this();
  State& s = Of(w);
  auto a = adapterOf(s);
  if (!a) return;
  // Reset before Close, so a repeated or nested call finds no adapter and returns early. The local
  // a keeps the platform view alive for the Close.
  s.native.reset();
  s.destroyed = true;
  a->web->Close();
  auto& reg = registry();
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(reg.mu);
    if (auto it = reg.sessions.find(&w); it != reg.sessions.end()) {
      session = it->second;
      reg.sessions.erase(it);
    }
    if (auto host = s.host.lock()) {
      std::erase_if(Of(*host).webViews, [&](const auto& x) { return x.get() == &w; });
    }
  }
  if (session) detachSession(*session);
  std::function<void()> cancel;
  {
    std::lock_guard lock(s.mu);
    // Copied out so that the callback runs without s.mu held.
    cancel = s.pageCancel;
  }
  if (cancel) cancel();
}

}  // namespace detail

using detail::Of;

base::Result<std::shared_ptr<window::WebView>> Window::NewWebView(const WebViewOptions& options) {
  // The colour is checked first, so an invalid one is the error reported even for a window without
  // native content.
  auto background = TRY(detail::backgroundOption(options.BackgroundColor));
  if (!s_->content) {
    return base::Fail(
        base::NewError("vexo: web views go in windows showing native UI (WindowOptions.Content)"));
  }
  auto self = shared_from_this();
  // This error stands unless the step below runs; the early return leaves it in place. The lambda
  // writes to locals by reference, so it has to finish before this method returns.
  base::Result<std::shared_ptr<window::WebView>> out =
      base::Fail(base::NewError("vexo: window has been destroyed"));
  detail::Loop().OnMain([&] {
    if (!s_->native || !s_->conn || !s_->conn->Surface) return;
    out = detail::newWebViewStep(self, background, options);
  });
  return out;
}

std::shared_ptr<window::Page> WebView::Page() const { return Of(*w_).pg; }

std::shared_ptr<window::Window> WebView::Window() const { return Of(*w_).host.lock(); }

void WebView::Focus() {
  detail::Loop().OnMain([&] {
    // The adapter is looked up inside the UI task, so a destroy that ran earlier leaves nothing to
    // focus.
    if (auto a = detail::adapterOf(Of(*w_))) a->web->Focus();
  });
}

base::Result<> WebView::SetBackgroundColor(const std::string& color) {
  return w_->SetBackgroundColor(color);
}

base::Result<std::string> WebView::CapturePage() { return w_->CapturePage(); }

void WebView::Destroy() {
  detail::Loop().OnMain([&] { detail::destroyWebView(*w_); });
}

bool WebView::IsDestroyed() const { return Of(*w_).destroyed; }

std::shared_ptr<platform::WebView> WebView::SurfaceWebView(surface::Conn& conn) {
  auto a = detail::adapterOf(Of(*w_));
  if (!a) return nullptr;
  auto host = Of(*w_).host.lock();
  std::shared_ptr<window::Window> connWindow;
  // The pointer form of any_cast gives null for another stored type instead of throwing.
  if (auto* p = std::any_cast<std::shared_ptr<window::Window>>(&conn.Window)) connWindow = *p;
  // Testing host first matters: with the host gone and no window on the connection, two nulls
  // would compare equal.
  if (host && connWindow == host) return a->web;
  bool warn = false;
  {
    auto& reg = detail::registry();
    std::lock_guard lock(reg.mu);
    // The flag belongs to the web view, not to the pair of windows: after one mismatch, a later
    // one from a third window is silent too.
    warn = !a->misplaced;
    a->misplaced = true;
  }
  if (warn) {
    base::Log("vexo: the content of window {} shows a web view of window {}",
              connWindow ? connWindow->ID() : 0, host ? host->ID() : 0);
  }
  return nullptr;
}

}  // namespace vexo::window

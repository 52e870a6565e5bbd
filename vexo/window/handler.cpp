/*
 * Turns the platform's callbacks about one window into state changes, listener events and answers
 * the platform acts on. Each callback first takes a strong hold on its window, and once the window
 * is gone it does nothing or gives a neutral answer. Navigation forms the main chain: a request is
 * allowed or refused, the commit settles trust and origin and starts a new page context, and the
 * end of loading settles the theme colour. The trust found at commit later decides whether a
 * dropped file's paths reach the page and how windows opened by it start.
 */
#include "vexo/window/handler.h"

#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/base/url.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_webview.h"
#include "vexo/window/internal_scheme.h"

namespace vexo::window::detail {

namespace {

using base::URLScheme;

std::string originOf(std::string_view url) {
  auto s = URLScheme(url);
  if (!s) return "";
  std::string_view rest = url.substr(s->size() + 1);
  std::string host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto end = rest.find_first_of("/?#");
    host = std::string(rest.substr(0, end));
    // Credentials are not part of the origin.
    if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    // The cast matters where char is signed: bytes above 127 would be negative and count as
    // control characters.
    for (char c : host) {
      if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return "";
    }
  }
  return base::ASCIILower(*s) + "://" + base::ASCIILower(host);
}

}  // namespace

std::string_view urlScheme(std::string_view url) {
  auto s = URLScheme(url);
  return s ? *s : std::string_view();
}

std::string pageOrigin(std::string_view url) {
  auto s = URLScheme(url);
  if (!s) return "";
  if (base::ASCIILower(*s) == "blob") return originOf(url.substr(s->size() + 1));
  return originOf(url);
}

// Declares w and s for the rest of the method. The strong pointer w keeps the window, and so the
// state s refers to, alive even if a listener drops the last other reference. Void methods leave
// ret empty.
#define WINDOW_OR(ret)         \
  auto w = w_.lock();          \
  if (!w) return ret;          \
  State& s = Of(*w);           \
  (void)s

void windowHandler::AudibleChanged(bool audible) {
  WINDOW_OR();
  // Repeated reports are dropped, so listeners hear changes alone; a first report of false is
  // silent because the field starts false.
  if (audible == s.audible) return;
  s.audible = audible;
  events::Fire(s.onAudibleChanged, audible);
}

platform::AuthResponse windowHandler::AuthRequested(const platform::AuthRequest& req) {
  WINDOW_OR(platform::AuthResponse{.Default = true});
  std::function<platform::AuthResponse(const platform::AuthRequest&)> h;
  {
    std::lock_guard lock(s.mu);
    // The handler is copied and then called without the lock, since mu is not recursive and
    // application code may set a handler from inside the call.
    h = s.authHandler;
  }
  return h ? h(req) : platform::AuthResponse{.Default = true};
}

void windowHandler::Blurred() {
  WINDOW_OR();
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mu);
    // Another window may have reported focus before this one reports its blur; its entry must
    // stay. The lock ends before listeners run.
    if (reg.focused == w) reg.focused.reset();
  }
  events::Fire(s.onBlur);
}

void windowHandler::CaptureStateChanged(platform::CaptureKind kind, platform::CaptureState state) {
  WINDOW_OR();
  // The kind indexes an array of three, so anything outside 0 to 2 is ignored.
  if (kind < 0 || kind > 2) return;
  auto& stored = s.capture[static_cast<size_t>(kind)];
  if (stored == state) return;
  stored = state;
  events::Fire(s.onCaptureStateChanged, kind, state);
}

bool windowHandler::CertificateError(const platform::CertificateError& err) {
  WINDOW_OR(false);
  std::function<bool(const platform::CertificateError&)> h;
  {
    std::lock_guard lock(s.mu);
    h = s.certificateHandler;
  }
  return h && h(err);
}

bool windowHandler::HandlesCertificateErrors() {
  WINDOW_OR(false);
  std::lock_guard lock(s.mu);
  return s.certificateHandler != nullptr;
}

void windowHandler::Closed() {
  WINDOW_OR();
  // A window with an adapter is a web view and is torn down by its own path; other windows take
  // the common closed handling.
  if (adapterOf(s)) return destroyWebView(*w);
  closed(*w);
}

void windowHandler::ClosedByPage() {
  WINDOW_OR();
  if (!s.host.expired()) return;  // a web view inside another window
  (void)close(*w);
}

platform::ContextMenuResponse windowHandler::ContextMenu(platform::ContextMenu* req) {
  WINDOW_OR(platform::ContextMenuResponse{.Default = true});
  if (!req) return {.Default = true};
  return contextMenu(*w, *req);
}
bool windowHandler::HandlesContextMenu() {
  WINDOW_OR(false);
  return handlesContextMenu(*w);
}


void windowHandler::Focused() {
  WINDOW_OR();
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mu);
    reg.focused = w;
  }
  events::Fire(s.onFocus);
}

void windowHandler::MenuItemClicked(int64_t id) {
  WINDOW_OR();
  if (!s.native) return;
  menuItemClicked(w, id);
}

void windowHandler::Resized() {
  WINDOW_OR();
  // State and flyouts are brought up to date first, so listeners run after both.
  stateChanged(*w);
  placeFlyouts(*w);
  events::Fire(s.onResize);
}

void windowHandler::Moved() {
  WINDOW_OR();
  stateChanged(*w);
  placeFlyouts(*w);
  events::Fire(s.onMove);
}

// Generates handlers for state changes that, unlike a move or resize, do not place flyouts again.
#define STATE_EVENT(Method, list) \
  void windowHandler::Method() {  \
    WINDOW_OR();                  \
    stateChanged(*w);             \
    events::Fire(s.list);         \
  }
STATE_EVENT(Minimized, onMinimize)
STATE_EVENT(Restored, onRestore)
STATE_EVENT(Maximized, onMaximize)
STATE_EVENT(Unmaximized, onUnmaximize)
STATE_EVENT(EnteredFullScreen, onEnterFullScreen)
STATE_EVENT(LeftFullScreen, onLeaveFullScreen)
#undef STATE_EVENT

void windowHandler::TitleBarChanged() {
  WINDOW_OR();
  sendTitleBar(*w);
  if (s.conn && s.conn->TitleBarChanged) s.conn->TitleBarChanged();
}

void windowHandler::Message(const std::string& message) {
  WINDOW_OR();
  handleMessage(*w, message);
}

// Returns whether the navigation may go on. The order of the checks is the rule: frames inside the
// page pass, a reload of an HTML document is replaced by loading it again, and navigations marked
// Unasked pass without asking listeners.
bool windowHandler::WillNavigate(const platform::Navigation& nav) {
  WINDOW_OR(true);
  if (!nav.IsMainFrame) return true;
  if (nav.Reload && s.html && reloadHTML(*w)) return false;
  if (nav.Unasked) return true;
  if (s.untrusted && s.onWillNavigate.Len() == 0) return pageOrigin(nav.URL) == s.origin;
  NavigateEvent ev;
  ev.URL = nav.URL;
  ev.UserInitiated = nav.UserInitiated;
  events::Fire(s.onWillNavigate, ev);
  return !ev.DefaultPrevented();
}

void windowHandler::NavigationStarted(const std::string&) {}

void windowHandler::NavigationCommitted(const std::string& url) {
  WINDOW_OR();
  if (s.html) htmlCommitted(*w, url);
  // Trust must be settled before the queue is handled below, which reads the new value.
  s.trusted = isTrusted(*w, url);
  if (s.untrusted) s.origin = pageOrigin(url);
  {
    std::lock_guard lock(s.outMu);
    // The new document has not reported ready yet. For a trusted page the queued messages are
    // kept.
    s.domReady = false;
    // What was queued for a trusted page (replies, dropped paths, trusted events) must not
    // reach a page that is not trusted.
    if (!s.trusted) {
      s.outbox.clear();
      s.held.clear();
    }
  }
  resetPage(*w);
  s.contextTarget_.reset();
  // Stays pending until the load ends, when a colour still unsettled is reported as not given.
  s.themeColorPending = true;
  events::Fire(s.onDidNavigate, url);
}

namespace {
// Called when a load finishes and when it fails, so a page without a theme colour does not keep
// the previous page's one.
void settleThemeColor(Window& w) {
  State& s = Of(w);
  if (!s.themeColorPending) return;
  setThemeColor(w, platform::Color{}, false);
}
}  // namespace

void windowHandler::LoadFinished() {
  WINDOW_OR();
  settleThemeColor(*w);
  events::Fire(s.onDidFinishLoad);
  readyToShow(*w);
}

void windowHandler::LoadFailed(const std::string& url, int64_t code,
                               const std::string& description) {
  WINDOW_OR();
  settleThemeColor(*w);
  LoadError err{.URL = url, .Code = code, .Description = description};
  events::Fire(s.onDidFailLoad, err);
}

void windowHandler::TitleChanged(const std::string& title) {
  WINDOW_OR();
  if (title.empty()) return;
  TitleEvent ev;
  ev.Title = title;
  events::Fire(s.onPageTitleUpdated, ev);
  // A prevented event leaves the stored title as well as the native one unchanged.
  if (ev.DefaultPrevented() || !s.native) return;
  s.title = title;
  applyTitle(s, *s.native);
}

// The open handler decides when there is one, and an empty answer opens nothing. Without a handler
// no window is made; an http or https address goes to the system instead, unless the opener is
// untrusted.
std::shared_ptr<platform::Window> windowHandler::NewWindow(const platform::NewWindowRequest& req) {
  WINDOW_OR(nullptr);
  std::function<std::optional<WindowOptions>(const WindowOpenRequest&)> handler;
  {
    std::lock_guard lock(s.mu);
    handler = s.openHandler;
  }
  if (handler) {
    auto o = handler({.URL = req.URL,
                      .FrameName = req.FrameName,
                      .Width = req.Width,
                      .Height = req.Height,
                      .UserInitiated = req.UserInitiated});
    if (!o) return nullptr;
    // Width 0 means the handler chose no size, and both measures then come from the page: a
    // request for 400 by 300 with options of 0 by 500 gives 400 by 300.
    if (o->Width == 0 && req.Width > 0) {
      o->Width = req.Width;
      o->Height = req.Height;
    }
    o->URL.clear();
    {
      auto& reg = registry();
      std::lock_guard lock(reg.mu);
      auto it = reg.sessions.find(w.get());
      // The new window shares its opener's session; without an entry the pointer is null.
      o->Page.Session = it == reg.sessions.end() ? nullptr : it->second;
    }
    std::optional<Background> bg;
    if (auto parsed = backgroundOption(o->BackgroundColor)) {
      bg = *parsed;
    } else {
      // A colour that does not parse is logged and the window still opens, without a background.
      base::Log("vexo: window open handler: {}", parsed.error());
    }
    auto made = newWindow(bg, req.Native, std::nullopt, nullptr, *o);
    // A window that a page without trust opens starts as if that page were shown in it, so
    // that nothing it navigates to is trusted until the application loads a page itself.
    if (!s.trusted) Of(*made).committed = true;
    return Of(*made).native;
  }
  if (!s.untrusted) {
    auto sch = URLScheme(req.URL);
    std::string lower = sch ? base::ASCIILower(*sch) : "";
    if (lower == "http" || lower == "https") {
      // Runs as a separate task with its own copy of the address, because the request may be gone
      // by then.
      base::Go([url = req.URL] {
        if (auto r = openExternal(url); !r) base::Log("vexo: opening {}: {}", url, r.error());
      });
    }
  }
  return nullptr;
}

bool windowHandler::PermissionRequested(const std::vector<std::string>& permissions,
                                        const std::string& origin) {
  WINDOW_OR(false);
  std::function<bool(const std::vector<std::string>&, const std::string&)> h;
  {
    std::lock_guard lock(s.mu);
    h = s.permissionHandler;
  }
  return h && h(permissions, origin);
}

void windowHandler::RenderProcessGone(const std::string& reason) {
  WINDOW_OR();
  events::Fire(s.onRenderGone, reason);
}


void windowHandler::SchemeRequest(platform::SchemeRequest* req) {
  // The macro is not used here because a request must be answered even when the window is gone: it
  // gets a 404 and is finished.
  auto w = w_.lock();
  if (!req || !req->Responder) return;
  if (!w) {
    req->Responder->Respond(404, {});
    req->Responder->Finish();
    return;
  }
  serve(*w, *req);
}

bool windowHandler::ShouldClose() {
  WINDOW_OR(true);
  CloseEvent ev;
  ev.Window = w;
  events::Fire(s.onClose, ev);
  // Refusal must come before the final state save and the drag's cancelling, since the window then
  // lives on.
  if (ev.DefaultPrevented()) return false;
  closeState(*w);
  cancelDataDrag(*w);
  return true;
}

bool windowHandler::SurfaceEvent(const platform::SurfaceEvent& ev) {
  WINDOW_OR(false);
  return surfaceEvent(*w, ev);
}

#undef WINDOW_OR

namespace {

// The integer part of a frame coordinate; 0 for NaN and values past a screen's reach.
int64_t wholePart(double v) {
  // Written as a negated range so that NaN fails it too; converting NaN or a value too large for
  // the integer is undefined. 12.9 gives 12 and -3.7 gives -3.
  if (!(v > -1e9 && v < 1e9)) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

// Reports one drop twice: to the listeners of the top window, then to the page of w itself if it
// is trusted. Both get the same shifted coordinates.
void filesDropped(Window& w, std::vector<std::string> paths, int64_t x, int64_t y) {
  if (paths.empty()) return;
  State& s = Of(w);
  auto target = top(w);
  // A web view's page coordinates become the host's.
  if (auto a = adapterOf(s)) {
    auto& reg = registry();
    std::lock_guard lock(reg.mu);
    // A drop at 10, 20 in a web view placed at 200.5, 50 becomes 210, 70.
    x += wholePart(a->frame.X);
    y += wholePart(a->frame.Y);
  }
  FileDropEvent ev{.Paths = std::move(paths), .X = x, .Y = y};
  events::Fire(Of(*target).onFileDrop, ev);
  if (!s.trusted) return;
  base::json::Writer jw;
  jw.BeginObject();
  jw.Key("paths");
  jw.BeginArray();
  for (const auto& p : ev.Paths) jw.String(p);
  jw.EndArray();
  jw.Key("x");
  jw.Int(ev.X);
  jw.Key("y");
  jw.Int(ev.Y);
  jw.EndObject();
  // The final true makes the message wait until the page is ready.
  if (auto json = jw.Finish()) sendEvent(w, "vexo:file-drop", *json, true);
}

}  // namespace vexo::window::detail

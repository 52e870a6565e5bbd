// The page of a window without native content: the browser environment the first such window
// starts, the window's engine page with the window's retry timer and menu, and the contract's
// page operations of windows and embedded web views, which go to the engine once there is a page.
#include "vexo/base/env.h"
#include "vexo/base/log.h"
#include "vexo/internal/bridge/bridge.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/hresult.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/runtime.h"
#include "vexo/internal/webview2/variables.h"
#include "vexo/internal/windows/internal.h"
#include "vexo/launch/launch.h"

namespace vexo::windows::detail {

namespace {

void logLine(const std::string& line) { base::LogLine(line); }

}  // namespace

// ===== The environment =====

bool Backend::releaseBuild() { return launch::Build().Production == "1"; }

void Backend::logEngineVariables() {
  for (const std::string& line : webview2::startupVariableLines(releaseBuild())) logLine(line);
}

// Built on the first call and kept in env_, so later callers share one environment. The loader
// pointer and the release flag are read once here and captured by value; the hooks use those same
// values whenever they run.
webview2::Environment& Backend::environment() {
  if (!env_) {
    void* loader = webview2::loaderProc();
    bool release = releaseBuild();
    webview2::Environment::Hooks h;
    h.Create = [loader](const std::string& folder, const std::string& language,
                        const std::string& arguments, webview2::Environment::Done done) {
      return webview2::createEnvironmentWith(loader, folder, language, arguments, std::move(done));
    };
    // A null loader is not refused here: the hook only reports whether one was found, and
    // engineVariables adjusts folder and arguments in place.
    h.Variables = [loader, release](std::string& folder, std::string& arguments) {
      webview2::engineVariables(folder, arguments, loader != nullptr, release,
                                webview2::executableDir(), logLine);
    };
    h.Log = logLine;
    env_ = std::make_unique<webview2::Environment>(
        std::move(h), webview2::Environment::App{
                          .Name = name_,
                          .Languages = languages,
                          .LocalAppData = base::LookupEnv("LOCALAPPDATA").value_or(""),
                          .TempDir = base::TempDir(),
                      });
    // Published only once the environment is fully built, so WebViewAvailable can look at it
    // without building one.
    envShared_ = env_.get();
  }
  return *env_;
}

// A null o means no window is behind the start, as for the cookie view, and Start then gets no
// page options at all. The options are a local, so the pointer is valid only during the call.
base::Result<> Backend::startEnvironment(const platform::WindowOptions* o) {
  webview2::PageOptions po;
  if (o) po = {.NoBackgroundThrottling = o->NoBackgroundThrottling, .Autoplay = o->Autoplay};
  return environment().Start(o ? &po : nullptr);
}

// Asking must not create the environment: until one exists, the answer is worked out from a result
// of 0.
bool Backend::WebViewAvailable() {
  const webview2::Environment* env = envShared_.load();
  return webview2::WebViewAvailable(env ? env->Result() : 0);
}

// ===== Cookies: the queue of each storage area =====

namespace {

HRESULT closeController(void* c) {
  return webview2::detail::invoke(c, webview2::ICoreWebView2Controller::Close);
}

}  // namespace

// One area per data store, keyed by the store's address; a null store has its own area under the
// null key. The area holds the store in data, so that address cannot pass to another store while
// the entry exists. The hooks capture the area's heap address, which stays put when the map grows.
webview2::CookieStore& Backend::cookieStore(const std::shared_ptr<platform::DataStore>& ds) {
  auto& slot = cookieAreas_[ds.get()];
  if (slot) return *slot->store;
  slot = std::make_unique<cookieArea>();
  slot->data = ds;
  cookieArea* area = slot.get();
  Backend* b = this;
  const platform::DataStore* key = ds.get();
  // Window ids are handles cast to integers and can outlive their window, so each use looks the id
  // up again. A closed window, or one without a page, counts as gone.
  auto windowOf = [b](int64_t id) -> std::shared_ptr<Window> {
    auto it = b->windows.find(reinterpret_cast<HWND>(id));
    if (it == b->windows.end() || it->second->closed() || !it->second->view()) return nullptr;
    return it->second;
  };
  webview2::CookieStore::Hooks h;
  // Picks an open window whose page is ready and uses this same store; 0 means there is none. With
  // handles 0x30 and 0x10 both fit, 0x10 is chosen, whatever order the map yields them in.
  h.PageWebView = [b, key]() -> int64_t {
    int64_t best = 0;
    for (const auto& [hwnd, w] : b->windows) {
      const auto& v = w->view();
      if (w->closed() || !v || !v->lifecycle().Ready() || !v->webView()) continue;
      if (w->options().DataStore.get() != key) continue;
      auto id = reinterpret_cast<int64_t>(hwnd);
      if (best == 0 || id < best) best = id;  // the lowest handle serves
    }
    return best;
  };
  h.ManagerOf = [area, windowOf](int64_t id)
      -> base::Result<std::shared_ptr<webview2::CookieManager>> {
    // Id 0 stands for the cookie view, matching the 0 that PageWebView returns when no page can
    // serve.
    if (id == 0) return webview2::cookieManagerOf(area->webview.get());
    auto w = windowOf(id);
    if (!w) return base::Fail(base::NewError(std::string(webview2::kDestroyed)));
    return webview2::cookieManagerOf(w->view()->webView());
  };
  // Makes the hidden web view that gives access to the cookies when no page does. It starts the
  // environment if needed, waits for its outcome, then asks for a controller under the
  // application's own window. The answer comes from one of the early errors, from completion on
  // failure, or from keep.
  h.CreateCookieView = [b, area](std::function<void(base::Result<>)> done) {
    if (auto r = b->startEnvironment(nullptr); !r) return done(base::Fail(r.error()));
    b->environment().WhenDone([b, area, done] {
      auto& env = b->environment();
      if (env.Err()) return done(base::Fail(*env.Err()));
      // A given store needs both the engine's own store type and an environment with the interface
      // for profiles. Without them the request fails; going on would reach the default profile's
      // cookies instead of the store's.
      auto* store = dynamic_cast<webview2::Store*>(area->data.get());
      if (area->data && (!store || !webview2::detail::as(env.Env().get(),
                                                         webview2::ICoreWebView2Environment10::kIID)))
        return done(base::Fail(base::NewError(std::string(webview2::kNoProfiles))));
      // A failing request can report through completion and through its return value as well. The
      // flag, shared by the callbacks, keeps done from being called twice.
      auto answered = std::make_shared<bool>(false);
      auto completion = [done, answered](uint32_t hr, bool controller) {
        if (!FAILED(static_cast<HRESULT>(hr)) && controller) return webview2::Arrival::Keep;
        *answered = true;
        // A success code without a controller is a failure too; it is reported as kEFail, since
        // the code itself would read as success.
        done(base::Fail(webview2::hresultError("cookies: creating a WebView2 controller",
                                               FAILED(static_cast<HRESULT>(hr)) ? hr
                                                                               : webview2::kEFail)));
        return webview2::Arrival::Drop;
      };
      auto keep = [area, done, answered](std::shared_ptr<void> c) {
        *answered = true;
        webview2::detail::putBool(c.get(), webview2::ICoreWebView2Controller::put_IsVisible, false);
        void* wv = nullptr;
        HRESULT hr = webview2::detail::invoke(
            c.get(), webview2::ICoreWebView2Controller::get_CoreWebView2, &wv);
        if (FAILED(hr) || !wv) {
          // The area does not own the controller yet, so CloseCookieView could not close it later;
          // it has to be closed here.
          closeController(c.get());
          return done(base::Fail(webview2::hresultError(
              "cookies: get_CoreWebView2", FAILED(hr) ? static_cast<uint32_t>(hr) : webview2::kEFail)));
        }
        // Both fields are set before done runs, so a ManagerOf(0) call made from it finds the web
        // view.
        area->controller = std::move(c);
        area->webview = webview2::detail::adopt(wv);
        done({});
      };
      uint32_t hr = store ? webview2::requestProfileController(env.Env().get(), b->appHwnd(),
                                                               store->Profile(), store->Private(),
                                                               completion, keep)
                          : webview2::requestController(env.Env().get(), b->appHwnd(), completion,
                                                        keep);
      if (hr != 0 && !*answered)
        done(base::Fail(webview2::hresultError("cookies: CreateCoreWebView2Controller", hr)));
    });
  };
  // Close comes before the references are dropped, as it needs the live controller. With no cookie
  // view made, this does nothing.
  h.CloseCookieView = [area] {
    if (area->controller) closeController(area->controller.get());
    area->webview.reset();
    area->controller.reset();
  };
  // The close is posted, not run inside the caller. The area is looked up again by key when the
  // post runs, as it may be gone from the map by then.
  h.PostClose = [b, key] {
    b->post([b, key] {
      auto it = b->cookieAreas_.find(key);
      if (it != b->cookieAreas_.end()) it->second->store->CloseNow();
    });
  };
  h.MakeReady = [windowOf](int64_t id) {
    if (auto w = windowOf(id)) w->view()->MakeReady();
  };
  {
    std::lock_guard lock(gate_->mu);
    gate_->b = this;
  }
  // A timer can fire after the back end is gone, so it holds the gate weakly and checks b under
  // the gate's lock. The lock stays held across the post, so b cannot be cleared under it in
  // between. The function itself runs from the post, not in the timer's callback.
  std::weak_ptr<postGate> gate = gate_;
  h.After = [gate](std::chrono::nanoseconds d, std::function<void()> fn) {
    return base::SystemClock().AfterFunc(d, [gate, fn = std::move(fn)] {
      auto g = gate.lock();
      if (!g) return;
      std::lock_guard lock(g->mu);
      if (g->b) g->b->post(fn);
    });
  };
  slot->store = webview2::CookieStore::New(std::move(h), base::SystemClock());
  return *slot->store;
}

// The lookup counterpart of the ids above: 0 gives the cookie view, others a window's page. It
// uses find, so asking about an unknown store creates no area; the result is null when there is
// nothing to give.
void* Backend::cookieWebView(const std::shared_ptr<platform::DataStore>& ds, int64_t view) {
  if (view == 0) {
    auto it = cookieAreas_.find(ds.get());
    return it == cookieAreas_.end() ? nullptr : it->second->webview.get();
  }
  auto it = windows.find(reinterpret_cast<HWND>(view));
  if (it == windows.end() || it->second->closed() || !it->second->view()) return nullptr;
  return it->second->view()->webView();
}

// ===== The window's page =====

namespace {

// The menus' page calls (edit roles) through the engine page.
class viewCalls final : public PageCalls {
 public:
  // Held weakly, so the menus' handle on the page does not keep a closed page alive.
  explicit viewCalls(std::weak_ptr<webview2::View> v) : v_(std::move(v)) {}
  void CallDevToolsProtocolMethod(const std::string& method, const std::string& params) override {
    if (auto v = v_.lock()) {
      // The callback takes a weak reference as well: a strong one stored in the view's own
      // lifecycle would keep the view alive through itself.
      std::weak_ptr<webview2::View> weak = v;
      v->lifecycle().WithWebViewOr(
          [weak, method, params] {
            if (auto v = weak.lock()) v->DevTools(method, params, nullptr);
          },
          nullptr);
    }
  }

 private:
  std::weak_ptr<webview2::View> v_;
};

}  // namespace

// Builds the hooks, creates the view, sets its background and only then starts it. The window owns
// the view and the view owns the hooks, so hooks that need the window hold it weakly; a strong
// reference would be a cycle.
void Window::startPage() {
  webview2::View::Hooks h;
  HWND hw = hwnd;
  // With no callback given, the timer arrives as WM_TIMER at the window. Arming it again under the
  // same id replaces the pending one, so retries do not pile up.
  h.ArmRetry = [hw](std::chrono::milliseconds d) {
    SetTimer(hw, webview2::kRetryTimer, static_cast<UINT>(d.count()), nullptr);
  };
  std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
  // Finds the menu item for a key pressed in the page. No value leaves the key to the page: no
  // such accelerator, a greyed item, or a closed window.
  h.Menu = [weak](uint32_t vk,
                  accelerator::Modifiers mods) -> std::optional<webview2::View::MenuKey> {
    auto w = weak.lock();
    if (!w || w->closed_) return std::nullopt;
    auto it = w->accels_.find({vk, mods});
    if (it == w->accels_.end()) return std::nullopt;
    uint16_t id = it->second;
    const MenuEntry* e = w->b_.menus.find(id);
    if (!e) return std::nullopt;
    UINT state = GetMenuState(e->menu, id, MF_BYCOMMAND);
    // GetMenuState returns -1 for an item it cannot find. That value has every bit set and would
    // pass for greyed, so it is ruled out first.
    if (state != static_cast<UINT>(-1) && (state & MF_GRAYED)) return std::nullopt;
    // EditRole lets the view tell edit items apart: with Ctrl+C on a copy item the page keeps the
    // key, while Ctrl+S on a save item goes to the menu. Run checks the window again because it is
    // called after this lookup.
    return webview2::View::MenuKey{.EditRole = isEditRole(e->role), .Run = [weak, id] {
                                     if (auto w = weak.lock(); w && !w->closed_)
                                       w->b_.menuCommand(id, w.get());
                                   }};
  };
  h.ViewOf = [](const std::shared_ptr<platform::Window>& pw) -> std::shared_ptr<webview2::View> {
    auto w = std::dynamic_pointer_cast<Window>(pw);
    return w && !w->closed_ ? w->view_ : nullptr;
  };
  Backend* b = &b_;
  h.Theme = [b] { return b->themeSource().str(); };
  h.Modifiers = [] { return hooks().Modifiers ? hooks().Modifiers() : currentModifiers(); };
  h.Log = logLine;
  h.Post = [b](std::function<void()> fn) { b->post(std::move(fn)); };
  h.TitleBarScript = [weak]() -> std::string {
    auto w = weak.lock();
    if (!w || w->closed_) return "";
    platform::TitleBar tb = w->TitleBar();
    if (tb.Height == 0 && tb.Right == 0) return "";  // no caption of its own
    // A zoom of 0 or less counts as unset and becomes 1.
    return bridge::TitleBarScript(tb, w->opts_.Zoom > 0 ? w->opts_.Zoom : 1);
  };
  // The hooks' copies of ds keep the store alive and its address valid as the key of its cookie
  // area. The three cookie hooks thus reach the same queue, two of them naming this window by its
  // handle.
  auto ds = opts_.DataStore;
  int64_t id = reinterpret_cast<int64_t>(hw);
  h.Hold = [b, ds, id] { return b->cookieStore(ds).Hold(id); };
  h.Readied = [b, ds] { b->cookieStore(ds).PageReady(); };
  h.FailCookies = [b, ds, id](const base::Error& err) { b->cookieStore(ds).FailRequests(id, err); };
  h.ShowMenu = [weak](const platform::Menu& menu, int x, int y,
                      const std::function<bool(int64_t)>& chosen) {
    auto w = weak.lock();
    if (!w || w->closed_) return;
    Backend& b = w->b_;
    // Each popup gets an owner number of its own, so the drop at the end removes its entries and
    // leaves the window's menu alone.
    int64_t owner = b.menus.newOwner();
    POINT p{x, y};
    // The scale is that of the monitor under the point, which need not be the one the window is
    // on.
    uint32_t d = monitorDPI(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
    if (HMENU m = buildMenu(b.menus, menu, false, owner, nullptr, d)) {
      uint16_t id = trackPopup(m, w->hwnd, p.x, p.y, menu.RightToLeft ? TPM_LAYOUTRTL | TPM_RIGHTALIGN : 0);
      const MenuEntry* e = id ? b.menus.find(id) : nullptr;
      // chosen is called even when the menu is dismissed, with 0, so the caller always hears the
      // end of a shown menu. The window may have closed in the meantime, hence the second look at
      // closed_ before the command runs.
      if (chosen(e ? e->uid : 0) && !w->closed_) b.menuCommand(id, w.get());
      DestroyMenu(m);
    }
    b.menus.drop(owner);
  };
  view_ = webview2::View::New(b_.environment(), hwnd, opts_, h_, std::move(h), base::SystemClock());
  page = std::make_shared<viewCalls>(view_);
  // Needs view_, and comes before Start so that the background is already known when the page is
  // set up.
  applyWebViewBackground();
  view_->Start();
}

// The engine takes only fully clear or fully opaque backgrounds, so other alphas are rounded up:
// 128,10,20,30 becomes 255,10,20,30, while alpha 0 stays clear. Vibrancy wins over any colour. A
// transparent window is clear too, unless it has a colour and noRedirect_ is set; then the colour
// decides. With no colour the page is white.
void Window::applyWebViewBackground() {
  if (!view_) return;
  bool clear = !vibrancy_.empty() || (opts_.Transparent && !(bg_ && noRedirect_));
  if (clear) return view_->SetBackground(0, 0, 0, 0);
  if (!bg_) return view_->SetBackground(255, 255, 255, 255);
  view_->SetBackground(bg_->A == 0 ? 0 : 255, bg_->R, bg_->G, bg_->B);
}

// ===== Page operations: the engine's once there is a page, else the model's =====

#define PAGE_OR(call, model) \
  do {                       \
    if (view_) {             \
      view_->call;           \
    } else {                 \
      model;                 \
    }                        \
  } while (0)

// done is moved in one branch only, so exactly one of engine and model receives it.
void ViewedPage::CallAsyncFunction(const std::string& script, platform::StringCompletion done) {
  if (view_) return view_->CallAsyncFunction(script, std::move(done));
  PageModel::CallAsyncFunction(script, std::move(done));
}
void ViewedPage::CapturePage(platform::BytesCompletion done) {
  if (view_) return view_->CapturePage(std::move(done));
  PageModel::CapturePage(std::move(done));
}
void ViewedPage::PrintToPDF(const platform::PDFOptions& options, platform::BytesCompletion done) {
  if (view_) return view_->PrintToPDF(options, std::move(done));
  PageModel::PrintToPDF(options, std::move(done));
}
bool ViewedPage::CanGoBack() { return view_ ? view_->CanGoBack() : PageModel::CanGoBack(); }
bool ViewedPage::CanGoForward() {
  return view_ ? view_->CanGoForward() : PageModel::CanGoForward();
}
std::vector<std::string> ViewedPage::DroppedFiles() {
  return view_ ? view_->DroppedFiles() : PageModel::DroppedFiles();
}
void ViewedPage::Eval(const std::string& script) {
  PAGE_OR(Eval(script), PageModel::Eval(script));
}
void ViewedPage::GoBack() { PAGE_OR(GoBack(), PageModel::GoBack()); }
void ViewedPage::GoForward() { PAGE_OR(GoForward(), PageModel::GoForward()); }
bool ViewedPage::IsAudible() { return view_ ? view_->IsAudible() : PageModel::IsAudible(); }
bool ViewedPage::IsAudioMuted() {
  return view_ ? view_->IsAudioMuted() : PageModel::IsAudioMuted();
}
bool ViewedPage::IsDevToolsOpened() {
  return view_ ? view_->IsDevToolsOpened() : PageModel::IsDevToolsOpened();
}
bool ViewedPage::IsLoading() { return view_ ? view_->IsLoading() : PageModel::IsLoading(); }
void ViewedPage::LoadFile(const std::string& path, const std::string& readAccess) {
  // The engine's call has no read-access argument; readAccess reaches the model only.
  PAGE_OR(LoadFile(path), PageModel::LoadFile(path, readAccess));
}
void ViewedPage::LoadHTML(const std::string& html, const std::string& baseURL) {
  PAGE_OR(LoadHTML(html, baseURL), PageModel::LoadHTML(html, baseURL));
}
void ViewedPage::LoadURL(const std::string& url) {
  PAGE_OR(LoadURL(url), PageModel::LoadURL(url));
}
void ViewedPage::OpenDevTools() { PAGE_OR(OpenDevTools(), PageModel::OpenDevTools()); }
void ViewedPage::Print() { PAGE_OR(Print(), PageModel::Print()); }
int64_t ViewedPage::ProcessID() { return view_ ? view_->ProcessID() : PageModel::ProcessID(); }
void ViewedPage::Reload(bool ignoreCache) {
  PAGE_OR(Reload(ignoreCache), PageModel::Reload(ignoreCache));
}
void ViewedPage::SetAudioMuted(bool muted) {
  PAGE_OR(SetAudioMuted(muted), PageModel::SetAudioMuted(muted));
}
void ViewedPage::SetUserAgent(const std::string& ua) {
  PAGE_OR(SetUserAgent(ua), PageModel::SetUserAgent(ua));
}
void ViewedPage::SetUserScripts(const std::vector<platform::UserScript>& scripts) {
  PAGE_OR(SetUserScripts(scripts), PageModel::SetUserScripts(scripts));
}
void ViewedPage::SetZoom(double zoom) { PAGE_OR(SetZoom(zoom), PageModel::SetZoom(zoom)); }
void ViewedPage::StopLoading() { PAGE_OR(StopLoading(), PageModel::StopLoading()); }
std::string ViewedPage::URL() { return view_ ? view_->URL() : PageModel::URL(); }
std::string ViewedPage::UserAgent() { return view_ ? view_->UserAgent() : PageModel::UserAgent(); }
double ViewedPage::Zoom() { return view_ ? view_->Zoom() : PageModel::Zoom(); }

// Picture-in-picture reaches the engine from a window's page only.
void Window::PictureInPictureActive(std::function<void(bool)> done) {
  if (view_) return view_->PictureInPictureActive(std::move(done));
  PageModel::PictureInPictureActive(std::move(done));
}
void Window::TogglePictureInPicture() {
  PAGE_OR(TogglePictureInPicture(), PageModel::TogglePictureInPicture());
}

#undef PAGE_OR

}  // namespace vexo::windows::detail

// A window's page on the engine. Sections: making and set-up, navigation and page events,
// application-scheme requests, decisions (new windows, permissions, keys), page operations.
#include "vexo/internal/webview2/view.h"

#include <stop_token>

#include <fmt/format.h>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/url.h"
#include "vexo/internal/schemehost/schemehost.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/platform/services.h"
#include "vexo/internal/webview2/contextmenu.h"
#include "vexo/internal/webview2/decisions.h"
#include "vexo/internal/webview2/hresult.h"
#include "vexo/internal/webview2/printing.h"
#include "vexo/internal/webview2/scheme.h"
#include "vexo/internal/webview2/scripts.h"
#include "vexo/internal/webview2/setup.h"
#include "vexo/internal/webview2/store.h"

namespace vexo::webview2 {

using detail::getBool;
using detail::getInt;
using detail::getString;
using detail::invoke;
using detail::putBool;
using detail::putString;
using detail::Ref;

namespace {

using W = ICoreWebView2;
using C = ICoreWebView2Controller;

void* ptr(const Ref& r) { return r.get(); }

// Calls a COM getter by its vtable slot. The getter hands over a reference already counted for the
// caller, so it is adopted rather than shared, which would leak one count. A failed call gives an
// empty Ref, which callers test as a condition.
Ref getObject(void* object, int slot) {
  void* out = nullptr;
  if (FAILED(invoke(object, slot, &out))) return {};
  return detail::adopt(out);
}

accelerator::Modifiers keyboardModifiers() {
  // GetKeyState sets the high bit while a key is down; the low bit is the toggle state and must be
  // masked off, or a key pressed an odd number of times would look held.
  auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  accelerator::Modifiers m = 0;
  if (down(VK_LWIN) || down(VK_RWIN)) m |= accelerator::Meta;
  if (down(VK_CONTROL)) m |= accelerator::Ctrl;
  if (down(VK_MENU)) m |= accelerator::Alt;
  if (down(VK_SHIFT)) m |= accelerator::Shift;
  return m;
}

// A request body already in memory.
class bodyReader final : public platform::ReadCloser {
 public:
  explicit bodyReader(std::string b) : b_(std::move(b)) {}
  base::Result<std::string> Read(size_t max) override {
    // at_ advances by what was really returned and so cannot pass the end, where substr would
    // throw. With "hello" and a max of 2 the reads give "he", "ll", "o" and then empty text, which
    // marks the end.
    std::string out = b_.substr(at_, max);
    at_ += out.size();
    return out;
  }
  void Close() override {}

 private:
  std::string b_;
  size_t at_ = 0;
};

}  // namespace

// ===== Making and set-up =====

std::shared_ptr<View> View::New(Environment& env, void* hwnd, platform::WindowOptions options,
                                std::shared_ptr<platform::WindowHandler> handler, Hooks hooks,
                                base::Clock& clock) {
  // The hooks are built here and not in the constructor, because they need a weak pointer and that
  // exists only once a shared_ptr owns the object. They must stay weak: the View owns life_,
  // loads_ and muting_, so a strong pointer in their hooks would form a cycle and the View would
  // never be destroyed.
  std::shared_ptr<View> v(
      new View(env, hwnd, std::move(options), std::move(handler), std::move(hooks), clock));
  std::weak_ptr<View> weak = v;
  Lifecycle::Hooks lh;
  // An environment failure is reported before anything about the store. A page without a data
  // store needs no further check; one with a store must have this engine's own kind, since Request
  // reads its profile, and an environment new enough to know profiles. A View already gone passes
  // here, and Request then refuses with kEFail.
  lh.Check = [weak]() -> base::Result<> {
    auto v = weak.lock();
    if (!v) return {};
    if (v->env_.Err()) return base::Fail(*v->env_.Err());
    if (!v->opts_.DataStore) return {};
    if (!dynamic_cast<Store*>(v->opts_.DataStore.get()))
      return base::Fail(base::NewError("vexo: the window's data store is not the web engine's"));
    if (!detail::as(v->env_.Env().get(), ICoreWebView2Environment10::kIID))
      return base::Fail(base::NewError(std::string(kNoProfiles)));
    return {};
  };
  lh.Request = [weak](Lifecycle::Completion done) -> uint32_t {
    auto v = weak.lock();
    if (!v) return kEFail;
    auto* store = dynamic_cast<Store*>(v->opts_.DataStore.get());
    // A page inside a content surface goes through composed, which ends in setUp; the other two
    // requests lead to setUp directly. The profile text is a local whose address is passed, so it
    // has to be read before this call returns. A null pointer there means no store, which differs
    // from a store with an empty name.
    if (v->h_.Composed) {
      std::string profile = store ? store->Profile() : "";
      return requestCompositionController(
          v->env_.Env().get(), v->hwnd_, store ? &profile : nullptr, store && store->Private(),
          std::move(done), [weak](std::shared_ptr<void> c) {
            if (auto v = weak.lock()) v->composed(std::move(c));
          });
    }
    auto keep = [weak](std::shared_ptr<void> c) {
      if (auto v = weak.lock()) v->setUp(std::move(c));
    };
    if (store)
      return requestProfileController(v->env_.Env().get(), v->hwnd_, store->Profile(),
                                      store->Private(), std::move(done), std::move(keep));
    return requestController(v->env_.Env().get(), v->hwnd_, std::move(done), std::move(keep));
  };
  lh.ArmRetry = [weak](std::chrono::milliseconds d) {
    if (auto v = weak.lock(); v && v->h_.ArmRetry) v->h_.ArmRetry(d);
  };
  lh.Log = [weak](const std::string& line) {
    if (auto v = weak.lock()) v->log(line);
  };
  lh.FailCookies = [weak](const base::Error& err) {
    if (auto v = weak.lock(); v && v->h_.FailCookies) v->h_.FailCookies(err);
  };
  v->life_ = Lifecycle::New(std::move(lh));

  PageLoads::Hooks ph;
  // Gives null once the page is closed, so page-load events after Close reach no window handler.
  // WillNavigate then answers false and the others are dropped.
  auto handlerOf = [weak]() -> platform::WindowHandler* {
    auto v = weak.lock();
    return v && !v->closed_ ? v->handler_.get() : nullptr;
  };
  ph.WillNavigate = [handlerOf](const platform::Navigation& n) {
    auto* h = handlerOf();
    return h ? h->WillNavigate(n) : false;
  };
  ph.NavigationStarted = [handlerOf](const std::string& url) {
    if (auto* h = handlerOf()) h->NavigationStarted(url);
  };
  ph.NavigationCommitted = [handlerOf](const std::string& url) {
    if (auto* h = handlerOf()) h->NavigationCommitted(url);
  };
  ph.LoadFinished = [handlerOf] {
    if (auto* h = handlerOf()) h->LoadFinished();
  };
  ph.LoadFailed = [handlerOf](const std::string& url, int64_t code, const std::string& text) {
    if (auto* h = handlerOf()) h->LoadFailed(url, code, text);
  };
  ph.CurrentURL = [weak] {
    auto v = weak.lock();
    return v ? v->URL() : std::string();
  };
  // Wraps an engine call that takes one string, so that it does nothing while there is no web
  // view, that is before set-up and after Close.
  auto withWebView = [weak](auto fn) {
    return [weak, fn](const std::string& s) {
      if (auto v = weak.lock(); v && v->webview_) fn(v->webview_.get(), s);
    };
  };
  ph.Navigate =
      withWebView([](void* w, const std::string& url) { putString(w, W::Navigate, url); });
  ph.NavigateToString = withWebView(
      [](void* w, const std::string& html) { putString(w, W::NavigateToString, html); });
  ph.Reload = [weak] {
    if (auto v = weak.lock(); v && v->webview_) invoke(v->webview_.get(), W::Reload);
  };
  ph.AddFilter = [weak](const std::string& p) {
    if (auto v = weak.lock()) v->addFilter(p);
  };
  ph.RemoveFilter = [weak](const std::string& p) {
    if (auto v = weak.lock()) v->removeFilter(p);
  };
  v->loads_ = std::make_unique<PageLoads>(std::move(ph));

  Muting::Hooks mh;
  // On an engine without ICoreWebView2_8 the answer is nullopt, so "cannot tell" stays distinct
  // from "not muted".
  mh.IsMuted = [weak]() -> std::optional<bool> {
    auto v = weak.lock();
    auto w8 = v && v->webview_ ? detail::as(v->webview_.get(), ICoreWebView2_8::kIID) : Ref();
    return w8 ? getBool(ptr(w8), ICoreWebView2_8::get_IsMuted) : std::nullopt;
  };
  mh.PutMuted = [weak](bool m) {
    auto v = weak.lock();
    auto w8 = v && v->webview_ ? detail::as(v->webview_.get(), ICoreWebView2_8::kIID) : Ref();
    if (w8) putBool(ptr(w8), ICoreWebView2_8::put_IsMuted, m);
  };
  v->muting_ = std::make_unique<Muting>(std::move(mh), clock);
  return v;
}

View::View(Environment& env, void* hwnd, platform::WindowOptions options,
           std::shared_ptr<platform::WindowHandler> handler, Hooks hooks, base::Clock& clock)
    : env_(env),
      hwnd_(hwnd),
      opts_(std::move(options)),
      handler_(std::move(handler)),
      h_(std::move(hooks)),
      clock_(clock) {
  zoom_ = 1;
}

View::~View() {
  // Close resets controller_, so this acts only for a View that is dropped without having been
  // closed. Releasing the reference alone would not be an explicit close of the engine's
  // controller.
  if (controller_) invoke(controller_.get(), C::Close);
}

void View::Start() {
  std::weak_ptr<View> weak = weak_from_this();
  // The weak pointer means that waiting for the environment does not keep the page alive: one
  // released in the meantime requests no controller.
  env_.WhenDone([weak] {
    if (auto v = weak.lock()) v->life_->CreateWebView();
  });
}

void View::composed(std::shared_ptr<void> composition) {
  if (closed_) return;
  // The composition controller and the plain controller are two interfaces of one object. Set-up
  // and the page operations need the plain one, so an object that does not offer it fails the page
  // for good.
  Ref controller = detail::as(composition.get(), C::kIID);
  if (!controller) {
    life_->WebViewFailed(hresultError("getting the composition controller's controller",
                                      static_cast<uint32_t>(E_NOINTERFACE)));
    return;
  }
  composition_ = std::move(composition);
  // The surface gets both interfaces before setUp runs, because setUp ends by calling Place, which
  // shows and sizes the page on that surface.
  h_.Composed(composition_.get(), controller.get());
  setUp(std::move(controller));
}

void View::setUp(std::shared_ptr<void> controller) {
  if (closed_) return;
  // From here on the order matters. The settings, scripts, handlers and filters are in place
  // before MakeReady, because the waiting page operations, the first load among them, run once the
  // page is ready. A script added after that load began would not apply to its document, and an
  // event raised before its handler was added would be lost.
  controller_ = std::move(controller);
  webview_ = getObject(controller_.get(), C::get_CoreWebView2);
  if (!webview_) {
    life_->WebViewFailed(hresultError("getting the controller's web view", kEFail));
    return;
  }
  settings_ = getObject(webview_.get(), W::get_Settings);
  ViewOptions vo;
  vo.DevTools = opts_.DevTools;
  vo.PinchZoom = opts_.PinchZoom;
  vo.SwipeNavigation = opts_.SwipeNavigation;
  vo.Schemes = opts_.Schemes;
  // Tells requestFilters whether a content filter was given before set-up. One given later brings
  // its own catch-all filter through SetContentFilter.
  vo.ContentFilter = contentFilter_ != nullptr;
  if (settings_) applySettings(settings_.get(), vo);
  if (!opts_.UserAgent.empty() || !opts_.UserAgentSuffix.empty()) {
    if (auto s2 = detail::as(settings_.get(), ICoreWebView2Settings2::kIID)) {
      // Reads the agent string the engine itself would send, handed over as a function so that it
      // is fetched on demand. If setUpUserAgent returns nothing, the engine's setting is left
      // untouched.
      auto engine = [&] {
        return getString(ptr(s2), ICoreWebView2Settings2::get_UserAgent).value_or("");
      };
      if (auto ua = setUpUserAgent(opts_.UserAgent, opts_.UserAgentSuffix, engine))
        putString(ptr(s2), ICoreWebView2Settings2::put_UserAgent, *ua);
    }
  }
  // Applies the colour kept from an earlier call, when there was no controller to take it, or else
  // the initial opaque white. The arguments are passed by value, so storing them back into the
  // same array changes nothing.
  SetBackground(background_[0], background_[1], background_[2], background_[3]);
  addUserScripts();
  registerHandlers();
  for (const auto& f : requestFilters(vo, filtersAll_)) addFilter(f);
  // A page on a content surface leaves both its visibility and its bounds to Place; any other page
  // is shown here and takes the window's client area.
  if (h_.Place) {
    h_.Place();
  } else {
    putBool(controller_.get(), C::put_IsVisible, true);
    Resize();
  }
  // Zero or a negative number counts as no zoom given, and 1 is the engine's own default, so
  // neither needs a call.
  if (opts_.Zoom > 0 && opts_.Zoom != 1) {
    zoom_ = opts_.Zoom;
    invoke(controller_.get(), C::put_ZoomFactor, zoom_);
  }
  // Calls the direct form, as ApplyTheme goes through the gate and would wait for the readiness
  // that this function has yet to bring about.
  applyThemeNow();
  // Takes the focus only if the window is already in the foreground, so a page that finishes
  // set-up behind another window does not pull the keyboard towards itself.
  if (hwnd_ && GetForegroundWindow() == static_cast<HWND>(hwnd_)) Focus();
  muting_->SetUp();
  if (h_.Hold && h_.Hold()) return;  // a cookie request of its storage area goes first
  MakeReady();
}

void View::MakeReady() {
  // Two callers can come here: setUp, when nothing holds the page, and the cookie store that held
  // it. The Ready test makes a second call harmless.
  if (closed_ || life_->Ready()) return;
  life_->BecomeReady();
  // closed_ is read again because work released by BecomeReady may close the window, and then
  // nobody should be told that the page is ready.
  if (h_.Readied && !closed_) h_.Readied();
}

void View::registerHandlers() {
  void* w = webview_.get();
  std::weak_ptr<View> weak = weak_from_this();
  // Every handler holds the page weakly: an event after the window's end reaches nobody.
  auto on = [weak](auto fn) {
    return [weak, fn](void*, void* args) {
      // The locked pointer lives as long as fn runs, so a window handler that lets go of the page
      // in the middle of an event does not destroy the View under it.
      if (auto v = weak.lock(); v && !v->closed_) fn(*v, args);
    };
  };
  detail::addHandler(w, W::add_NavigationStarting,
                     on([](View& v, void* a) { v.navigationStarting(a); }));
  // Content loading is taken as the commit of a navigation. The ID is the one seen in
  // navigationStarting and again on completion, so PageLoads can tell overlapping navigations
  // apart.
  detail::addHandler(w, W::add_ContentLoading, on([](View& v, void* a) {
                       uint64_t id = 0;
                       invoke(a, ICoreWebView2ContentLoadingEventArgs::get_NavigationId, &id);
                       v.loads_->Committed(id);
                     }));
  detail::addHandler(w, W::add_NavigationCompleted, on([](View& v, void* a) {
                       using A = ICoreWebView2NavigationCompletedEventArgs;
                       uint64_t id = 0;
                       invoke(a, A::get_NavigationId, &id);
                       bool ok = getBool(a, A::get_IsSuccess).value_or(false);
                       // The error status is read only after a failure, so a successful navigation
                       // reports 0 whatever the engine holds there.
                       int32_t status = ok ? 0 : getInt(a, A::get_WebErrorStatus).value_or(0);
                       v.loads_->Completed(id, ok, status);
                     }));
  detail::addHandler(
      w, W::add_DocumentTitleChanged, on([](View& v, void*) {
        v.handler_->TitleChanged(getString(v.webview_.get(), W::get_DocumentTitle).value_or(""));
      }));
  detail::addHandler(w, W::add_WebMessageReceived, on([](View& v, void* a) { v.webMessage(a); }));
  detail::addHandler(w, W::add_NewWindowRequested,
                     on([](View& v, void* a) { v.newWindowRequested(a); }));
  detail::addHandler(w, W::add_PermissionRequested,
                     on([](View& v, void* a) { v.permissionRequested(a); }));
  // From here to the download event, each handler belongs to a later interface of the web view. An
  // engine that does not offer one gives an empty Ref, so that event is simply not subscribed and
  // the rest of the page works without it.
  if (auto w10 = detail::as(w, ICoreWebView2_10::kIID))
    detail::addHandler(ptr(w10), ICoreWebView2_10::add_BasicAuthenticationRequested,
                       on([](View& v, void* a) { v.authenticationRequested(a); }));
  if (auto w11 = detail::as(w, ICoreWebView2_11::kIID))
    detail::addHandler(ptr(w11), ICoreWebView2_11::add_ContextMenuRequested,
                       on([](View& v, void* a) { v.contextMenuRequested(a); }));
  if (auto w14 = detail::as(w, ICoreWebView2_14::kIID))
    detail::addHandler(ptr(w14), ICoreWebView2_14::add_ServerCertificateErrorDetected,
                       on([](View& v, void* a) { v.certificateError(a); }));
  if (auto w8 = detail::as(w, ICoreWebView2_8::kIID)) {
    // The event's arguments are ignored and the state is read afresh from the web view.
    detail::addHandler(ptr(w8), ICoreWebView2_8::add_IsDocumentPlayingAudioChanged,
                       on([](View& v, void*) { v.handler_->AudibleChanged(v.IsAudible()); }));
    detail::addHandler(ptr(w8), ICoreWebView2_8::add_IsMutedChanged,
                       on([](View& v, void*) { v.muting_->Changed(); }));
  }
  if (auto w4 = detail::as(w, ICoreWebView2_4::kIID))
    detail::addHandler(ptr(w4), ICoreWebView2_4::add_DownloadStarting,
                       on([](View& v, void* a) { v.downloadStarting(a); }));
  detail::addHandler(w, W::add_WindowCloseRequested,
                     on([](View& v, void*) { v.handler_->ClosedByPage(); }));
  detail::addHandler(w, W::add_ProcessFailed, on([](View& v, void* a) {
                       auto kind =
                           getInt(a, ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind);
                       // A failure kind that cannot be read, or that processGoneReason gives no
                       // reason for, is not passed to the window handler.
                       if (auto reason = kind ? processGoneReason(*kind) : std::nullopt)
                         v.handler_->RenderProcessGone(*reason);
                     }));
  detail::addHandler(w, W::add_WebResourceRequested,
                     on([](View& v, void* a) { v.resourceRequested(a); }));
  // Accelerator keys are raised by the controller, not by the web view, hence the different
  // object.
  detail::addHandler(controller_.get(), C::add_AcceleratorKeyPressed,
                     on([](View& v, void* a) { v.acceleratorKey(a); }));
}

void View::addFilter(const std::string& pattern) {
  if (!webview_) return;
  // The converted text needs a named variable: the engine gets a bare pointer to it, which must
  // stay valid until the call returns.
  std::wstring p = detail::wide(pattern);
  invoke(webview_.get(), W::AddWebResourceRequestedFilter, static_cast<LPCWSTR>(p.c_str()),
         kWebResourceContextAll);
}

void View::removeFilter(const std::string& pattern) {
  if (!webview_) return;
  std::wstring p = detail::wide(pattern);
  // The engine matches a removal by pattern and context together, so the context here has to stay
  // the same as in addFilter; otherwise the filter would remain.
  invoke(webview_.get(), W::RemoveWebResourceRequestedFilter, static_cast<LPCWSTR>(p.c_str()),
         kWebResourceContextAll);
}

void View::Resize() {
  // With a Place hook the content surface decides the bounds, and the window's client area would
  // overwrite them with the wrong size.
  if (!controller_ || h_.Place) return;
  RECT r{};
  GetClientRect(static_cast<HWND>(hwnd_), &r);
  invoke(controller_.get(), C::put_Bounds, r);
}

void View::Close() {
  if (closed_) return;
  // Set before anything else, so that whatever the steps below call back into already finds the
  // page closed: events are dropped and a second Close returns at once.
  closed_ = true;
  life_->Close();
  // The pending calls are moved out before they are failed, since a completion may come back into
  // this object and change calls_ during the loop. An engine completion arriving later finds no
  // entry for its ID and does nothing, so no caller is answered twice.
  auto calls = std::move(calls_);
  calls_.clear();
  for (auto& [id, fn] : calls) fn(base::Fail(base::NewError(std::string(kDestroyed))));
  // The controller is closed explicitly while its reference is still held; the interface
  // references are dropped only afterwards.
  if (controller_) invoke(controller_.get(), C::Close);
  settings_.reset();
  webview_.reset();
  controller_.reset();
  composition_.reset();
}

namespace {

// Passed by value across the COM call, so the size and field order must match the engine's colour
// struct: four bytes, alpha first.
struct engineColor {
  BYTE A, R, G, B;
};

}  // namespace

void View::SetBackground(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  // Stored before the controller is looked at, so a colour set early is not lost: setUp applies
  // it. An engine without ICoreWebView2Controller2 keeps its own background.
  background_[0] = a, background_[1] = r, background_[2] = g, background_[3] = b;
  if (!controller_) return;
  if (auto c2 = detail::as(controller_.get(), ICoreWebView2Controller2::kIID))
    invoke(ptr(c2), ICoreWebView2Controller2::put_DefaultBackgroundColor,
           engineColor{background_[0], background_[1], background_[2], background_[3]});
}

void View::ApplyTheme() {
  gate([](View& v) { v.applyThemeNow(); });
}

void View::applyThemeNow() {
  std::string source = h_.Theme ? h_.Theme() : "";
  // The numbers are the engine's colour-scheme values: 0 follows the system, 1 is light, 2 is
  // dark. A source name other than "dark" or "light" counts as the system's.
  int scheme = source == "dark" ? 2 : source == "light" ? 1 : 0;
  std::string media = scheme == 2 ? "dark" : scheme == 1 ? "light" : "";
  // The profile is tried first; its setting holds for all pages that share the profile. Where the
  // interface is not offered or the call fails, the page's media feature is emulated through
  // DevTools, for dark with {"features":[{"name":"prefers-color-scheme","value":"dark"}]}, which
  // reaches this page alone.
  if (auto w13 = detail::as(webview_.get(), ICoreWebView2_13::kIID)) {
    if (Ref profile = getObject(ptr(w13), ICoreWebView2_13::get_Profile)) {
      constexpr int putPreferredColorScheme = 9;
      if (SUCCEEDED(invoke(ptr(profile), putPreferredColorScheme, scheme))) return;
    }
  }
  std::string params = R"({"features":[{"name":"prefers-color-scheme","value":)";
  base::json::AppendString(params, media);
  params += "}]}";
  DevTools("Emulation.setEmulatedMedia", params, nullptr);
}

void View::Focus() {
  if (controller_) invoke(controller_.get(), C::MoveFocus, kMoveFocusReasonProgrammatic);
}

void View::gate(std::function<void(View&)> run, std::function<void(const base::Error&)> fail) {
  // Page operations go through here, so that a call made before set-up waits for the web view. run
  // receives the View as its argument, which lets a queued operation capture just its own values
  // and no pointer that could dangle. The second webview_ test covers the time between queueing
  // and running.
  std::weak_ptr<View> weak = weak_from_this();
  life_->WithWebViewOr(
      [weak, run = std::move(run)] {
        if (auto v = weak.lock(); v && v->webview_) run(*v);
      },
      std::move(fail));
}

// ===== Navigation and page events =====

bool View::isApp(std::string_view scheme) const {
  for (const auto& s : opts_.Schemes)
    if (s == scheme) return true;
  return false;
}

std::string View::webURL(const std::string& url) const {
  return schemehost::WebURL(url, [this](std::string_view s) { return isApp(s); });
}

std::string View::appURL(const std::string& url) const {
  // A URL that does not belong to one of the window's schemes comes back unchanged. Callers rely
  // on that: they compare the result with the input to learn whether an address is the
  // application's.
  return schemehost::AppURL(url, [this](std::string_view s) { return isApp(s); });
}

void View::navigationStarting(void* a) {
  using A = ICoreWebView2NavigationStartingEventArgs;
  std::string url = appURL(getString(a, A::get_Uri).value_or(""));
  bool user = getBool(a, A::get_IsUserInitiated).value_or(false);
  uint64_t id = 0;
  invoke(a, A::get_NavigationId, &id);
  // Stays empty on engines whose event arguments do not tell the kind of navigation, so PageLoads
  // can distinguish "unknown" from a real value.
  std::optional<int32_t> kind;
  if (auto a3 = detail::as(a, ICoreWebView2NavigationStartingEventArgs3::kIID))
    kind = getInt(ptr(a3), ICoreWebView2NavigationStartingEventArgs3::get_NavigationKind);
  // PageLoads decides, after asking the window handler where it needs to, and false cancels the
  // navigation. This has to happen inside the event, because the engine reads Cancel when the
  // handler returns.
  if (!loads_->Starting(id, url, user, kind)) putBool(a, A::put_Cancel, true);
}

void View::webMessage(void* a) {
  using A = ICoreWebView2WebMessageReceivedEventArgs;
  auto text = getString(a, A::TryGetWebMessageAsString);
  if (!text) return;  // not a string: nobody hears of it
  // Files posted along with a message arrive as additional objects. An object that is not a file,
  // or a file without a path, is skipped, and the others are still taken.
  if (auto a2 = detail::as(a, ICoreWebView2WebMessageReceivedEventArgs2::kIID)) {
    std::vector<std::string> files;
    if (auto objects =
            getObject(ptr(a2), ICoreWebView2WebMessageReceivedEventArgs2::get_AdditionalObjects)) {
      UINT n = 0;
      invoke(ptr(objects), ICoreWebView2ObjectCollectionView::get_Count, &n);
      for (UINT i = 0; i < n; ++i) {
        void* o = nullptr;
        if (FAILED(invoke(ptr(objects), ICoreWebView2ObjectCollectionView::GetValueAtIndex, i, &o)))
          continue;
        Ref obj = detail::adopt(o);
        if (auto f = detail::as(o, ICoreWebView2File::kIID))
          if (auto p = getString(ptr(f), ICoreWebView2File::get_Path); p && !p->empty())
            files.push_back(*p);
      }
    }
    // Stored before Message is called, so the window handler can ask for DroppedFiles while it
    // handles that very message. A message without files leaves an earlier list in place.
    if (!files.empty()) dropped_ = std::move(files);
  }
  handler_->Message(*text);
}

// ===== Application-scheme requests =====

void View::resourceRequested(void* a) {
  using A = ICoreWebView2WebResourceRequestedEventArgs;
  using R = ICoreWebView2WebResourceRequest;
  Ref req = getObject(a, A::get_Request);
  if (!req) return;
  std::string uri = getString(ptr(req), R::get_Uri).value_or("");
  int32_t context = getInt(a, A::get_ResourceContext).value_or(0);
  // The content filter goes first and sees the address as the engine wrote it. When it returns
  // true it has answered the request, so nothing below may touch the response.
  if (contentFilter_ && contentFilter_(a, ptr(req), uri, context)) return;
  bool document = context == kWebResourceContextDocument;
  // Serves the document of a LoadHTML call when PageLoads has one for this address. The answer is
  // given within the event, so there is no deferral to complete.
  if (auto html = loads_->Document(uri, document)) {
    respond(a, nullptr, 200, {{"Content-Type", {"text/html; charset=utf-8"}}}, *html);
    return;
  }
  std::string url = appURL(uri);
  if (url == uri) return;  // not ours: the engine goes on

  platform::SchemeRequest sr;
  sr.Method = getString(ptr(req), R::get_Method).value_or("GET");
  sr.URL = url;
  if (Ref headers = getObject(ptr(req), R::get_Headers)) {
    if (Ref it = getObject(ptr(headers), ICoreWebView2HttpRequestHeaders::GetIterator)) {
      using I = ICoreWebView2HttpHeadersCollectionIterator;
      // The iterator starts on the first header, so it is tested before the first read and moved
      // at the end of each pass. Both strings are allocated by the engine for the caller and must
      // be freed in every round. Values are appended, so a header that occurs twice keeps both in
      // order.
      for (;;) {
        if (!getBool(ptr(it), I::get_HasCurrentHeader).value_or(false)) break;
        LPWSTR name = nullptr, value = nullptr;
        if (FAILED(invoke(ptr(it), I::GetCurrentHeader, &name, &value))) break;
        std::string n = name ? detail::narrow(name, wcslen(name)) : "";
        std::string v = value ? detail::narrow(value, wcslen(value)) : "";
        if (name) CoTaskMemFree(name);
        if (value) CoTaskMemFree(value);
        sr.Header[canonicalHeaderName(n)].push_back(v);
        BOOL more = FALSE;
        if (FAILED(invoke(ptr(it), I::MoveNext, &more)) || !more) break;
      }
    }
  }
  if (Ref content = getObject(ptr(req), R::get_Content)) {
    auto* stream = static_cast<IStream*>(content.get());
    // The body is read to its end before the window handler is asked. readBody has three outcomes:
    // an error is answered with 502 and its message, an empty optional with 413 (body too large),
    // and text becomes the request's body.
    auto body = readBody([stream](size_t max) -> base::Result<std::string> {
      std::string buf(max, '\0');
      ULONG got = 0;
      HRESULT hr = stream->Read(buf.data(), static_cast<ULONG>(max), &got);
      if (FAILED(hr)) return base::Fail(hresultError("reading the request body", hr));
      buf.resize(got);
      return buf;
    });
    if (!body) {
      respond(a, nullptr, 502, {{"Content-Type", {"text/plain; charset=utf-8"}}},
              body.error().Message());
      return;
    }
    if (!*body) {
      respond(a, nullptr, 413, {}, "");
      return;
    }
    sr.Body = std::make_shared<bodyReader>(std::move(**body));
  }
  // Taken only now, when the early answers are behind us: from here on the engine waits until the
  // deferral is completed, so each later path owes it exactly that.
  void* deferral = nullptr;
  if (FAILED(invoke(a, A::GetDeferral, &deferral)) || !deferral) return;
  // The engine lends its event arguments for the duration of the handler. Sharing adds a
  // reference, which lets an answer arrive after this function has returned.
  Ref args = detail::share(a);
  Ref def = detail::adopt(deferral);
  // The window handler gets the token as the request's context. Stop is requested through the
  // Release hook, so long-running work on the request can notice that its answer is no longer
  // wanted.
  auto stop = std::make_shared<std::stop_source>();
  sr.Context = stop->get_token();
  std::weak_ptr<View> weak = weak_from_this();
  SchemeResponse::Hooks rh;
  rh.WindowOpen = [weak] {
    auto v = weak.lock();
    return v && !v->closed_;
  };
  // If the page is gone there is nothing to answer with, but the deferral is still completed, so
  // that the engine does not wait for it.
  rh.Respond = [weak, args, def](int64_t status, const platform::Header& h, const std::string& b) {
    if (auto v = weak.lock())
      v->respond(args.get(), def.get(), status, h, b);
    else
      invoke(def.get(), ICoreWebView2Deferral::Complete);
  };
  rh.CompleteDeferral = [def] { invoke(def.get(), ICoreWebView2Deferral::Complete); };
  rh.Download = [weak](const std::string& u) {
    if (auto v = weak.lock(); v && !v->closed_) v->handler_->SchemeDownload(u);
  };
  // The event's objects are held by the hooks until the responder goes.
  rh.Release = [stop] { stop->request_stop(); };
  sr.Responder = std::make_shared<SchemeResponse>(std::move(rh), url, document);
  // The request is a local and its address is valid for this call only. A handler that answers
  // later must keep the shared Responder, not the pointer it was given.
  handler_->SchemeRequest(&sr);
}

void View::respond(void* a, void* deferral, int64_t status, const platform::Header& header,
                   const std::string& body) {
  IStream* stream = nullptr;
  // TRUE makes the stream free its memory on the last release, so there is no separate clean-up.
  if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
    ULONG wrote = 0;
    if (!body.empty()) stream->Write(body.data(), static_cast<ULONG>(body.size()), &wrote);
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end. Without this step the engine would start reading
    // there and find an empty body.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::wstring reason = detail::wide(reasonPhrase(status));
    std::wstring headers = detail::wide(headerText(header));
    void* response = nullptr;
    HRESULT hr = env_.Env()
                     ? invoke(env_.Env().get(), ICoreWebView2Environment::CreateWebResourceResponse,
                              static_cast<void*>(stream), static_cast<int>(status),
                              static_cast<LPCWSTR>(reason.c_str()),
                              static_cast<LPCWSTR>(headers.c_str()), &response)
                     : E_FAIL;
    // Gives up this function's own reference whether or not the response was made; a response
    // keeps its own on the stream.
    stream->Release();
    if (SUCCEEDED(hr) && response) {
      invoke(a, ICoreWebView2WebResourceRequestedEventArgs::put_Response, response);
      detail::comRelease(response);
    }
  }
  // Also reached when the stream or the response could not be made, so a failure here does not
  // leave the page's request hanging. Callers that answer within the event pass null.
  if (deferral) invoke(deferral, ICoreWebView2Deferral::Complete);
}

// ===== Decisions: new windows, permissions, keys =====

void View::newWindowRequested(void* a) {
  using A = ICoreWebView2NewWindowRequestedEventArgs;
  // Set before anything can return, so the engine never opens a window of its own, not even when
  // the window handler refuses.
  putBool(a, A::put_Handled, true);
  std::string uri = getString(a, A::get_Uri).value_or("");
  platform::NewWindowRequest req;
  req.URL = appURL(uri);
  req.UserInitiated = getBool(a, A::get_IsUserInitiated).value_or(false);
  auto answered = handler_->NewWindow(req);
  auto target = answered && h_.ViewOf ? h_.ViewOf(answered) : nullptr;
  void* deferral = nullptr;
  bool mapped = webURL(req.URL) != req.URL;
  // A deferral is taken only if there is a page to adopt and the URL needs no mapping. The Refused
  // and Load outcomes then have nothing to complete, and a deferral that could not be had shows up
  // as null in the decision.
  if (target && !mapped) invoke(a, A::GetDeferral, &deferral);
  switch (newWindowFate(target != nullptr, mapped, deferral != nullptr)) {
    case NewWindowFate::Refused:
      return;
    case NewWindowFate::Load:
      target->LoadURL(req.URL);
      return;
    case NewWindowFate::Adopt:
      break;
  }
  Ref args = detail::share(a);
  Ref def = detail::adopt(deferral);
  std::weak_ptr<View> weakTarget = target;
  bool appScheme = appURL(uri) != uri;
  std::string url = req.URL;
  // The new window's page may still be in set-up, so handing over its web view waits for it, while
  // the opening page waits on the deferral. If the new page fails or closes first, the failure
  // branch completes the deferral, so the opener is released either way.
  target->life_->WithWebViewOr(
      [weakTarget, args, def, appScheme, url] {
        auto t = weakTarget.lock();
        // put_NewWindow has to come before Complete, since the engine reads the window when the
        // deferral completes. If it fails, the address is loaded in the new page like any other
        // URL, without the link to its opener.
        HRESULT hr =
            t && t->webview_ ? invoke(args.get(), A::put_NewWindow, t->webview_.get()) : E_FAIL;
        invoke(def.get(), ICoreWebView2Deferral::Complete);
        if (!t) return;
        if (FAILED(hr)) {
          t->log(hresultError("adopting the new window's web view", hr).Message());
          t->LoadURL(url);
        } else if (appScheme) {
          t->loads_->AdoptReload();
        }
      },
      [args, def](const base::Error&) { invoke(def.get(), ICoreWebView2Deferral::Complete); });
}

void View::permissionRequested(void* a) {
  using A = ICoreWebView2PermissionRequestedEventArgs;
  auto kind = getInt(a, A::get_PermissionKind);
  auto name = kind ? permissionName(*kind) : std::nullopt;
  // A kind without a name is not put to the window handler. The state stays untouched, which
  // leaves the decision to the engine.
  if (!name) return;
  std::string origin = permissionOrigin(appURL(getString(a, A::get_Uri).value_or("")));
  bool yes = handler_->PermissionRequested({std::string(*name)}, origin);
  invoke(a, A::put_State, yes ? kPermissionStateAllow : kPermissionStateDeny);
}

void View::authenticationRequested(void* a) {
  using A = ICoreWebView2BasicAuthenticationRequestedEventArgs;
  auto req = authRequest(getString(a, A::get_Uri).value_or(""),
                         getString(a, A::get_Challenge).value_or(""));
  // Without a usable request, and with the Default answer below, the event is left as it came and
  // the engine asks for the credentials itself.
  if (!req) return;
  auto answer = handler_->AuthRequested(*req);
  switch (authAction(answer)) {
    case AuthAction::Default:
      return;
    case AuthAction::Cancel:
      putBool(a, A::put_Cancel, true);
      return;
    case AuthAction::Respond:
      break;
  }
  Ref response = getObject(a, A::get_Response);
  if (!response) return;
  using R = ICoreWebView2BasicAuthenticationResponse;
  putString(ptr(response), R::put_UserName, answer.Username);
  putString(ptr(response), R::put_Password, answer.Password);
}

namespace {

// The engine's items of a collection; an index whose read fails stays empty.
std::vector<std::optional<EngineMenuItem>> engineItems(void* collection) {
  using L = ICoreWebView2ContextMenuItemCollection;
  using I = ICoreWebView2ContextMenuItem;
  std::vector<std::optional<EngineMenuItem>> out;
  UINT32 n = 0;
  if (FAILED(invoke(collection, L::get_Count, &n))) return out;
  for (UINT32 i = 0; i < n; ++i) {
    void* raw = nullptr;
    if (FAILED(invoke(collection, L::GetValueAtIndex, i, &raw)) || !raw) {
      // An empty entry keeps the later items at their index, so that positions still agree with
      // the engine's collection.
      out.emplace_back();
      continue;
    }
    Ref item = detail::adopt(raw);
    EngineMenuItem e;
    e.Label = detail::getString(raw, I::get_Label).value_or("");
    e.Kind = detail::getInt(raw, I::get_Kind).value_or(0);
    // For a separator the label and kind are enough. For the rest, values that cannot be read fall
    // back to an enabled, unchecked item with command 0.
    if (e.Kind != static_cast<int32_t>(EngineItemKind::Separator)) {
      e.Name = detail::getString(raw, I::get_Name).value_or("");
      e.Shortcut = detail::getString(raw, I::get_ShortcutKeyDescription).value_or("");
      e.Enabled = detail::getBool(raw, I::get_IsEnabled).value_or(true);
      e.Checked = detail::getBool(raw, I::get_IsChecked).value_or(false);
      e.CommandId = detail::getInt(raw, I::get_CommandId).value_or(0);
      // A submenu's children are read the same way by recursion, one level for each nested
      // collection.
      if (e.Kind == static_cast<int32_t>(EngineItemKind::Submenu))
        if (Ref children = getObject(raw, I::get_Children)) e.Children = engineItems(ptr(children));
    }
    out.push_back(std::move(e));
  }
  return out;
}

EngineTarget engineTarget(void* args) {
  using T = ICoreWebView2ContextMenuTarget;
  EngineTarget t;
  Ref target = getObject(args, ICoreWebView2ContextMenuRequestedEventArgs::get_ContextMenuTarget);
  if (!target) return t;
  void* p = ptr(target);
  // Reads a value only if its flag says it is there. "No link" therefore gives nullopt, while a
  // link with empty text gives an empty string.
  auto when = [p](int has, int value) -> std::optional<std::string> {
    if (!detail::getBool(p, has).value_or(false)) return std::nullopt;
    return detail::getString(p, value).value_or("");
  };
  t.Editable = detail::getBool(p, T::get_IsEditable).value_or(false);
  t.LinkURI = when(T::get_HasLinkUri, T::get_LinkUri);
  t.LinkText = when(T::get_HasLinkText, T::get_LinkText);
  t.SourceURI = when(T::get_HasSourceUri, T::get_SourceUri);
  t.SourceKind = detail::getInt(p, T::get_Kind).value_or(0);
  t.Selection = when(T::get_HasSelection, T::get_SelectionText);
  t.MainFrame = detail::getBool(p, T::get_IsRequestedForMainFrame).value_or(true);
  t.FrameURI = detail::getString(p, T::get_FrameUri).value_or("");
  t.PageURI = detail::getString(p, T::get_PageUri).value_or("");
  return t;
}

}  // namespace

void View::contextMenuRequested(void* a) {
  using A = ICoreWebView2ContextMenuRequestedEventArgs;
  // Both hooks are needed, one to leave the engine's event and one to show the popup. Without
  // them, or when the window handler takes no context menus, Handled stays unset and the engine
  // shows its own menu.
  if (!h_.ShowMenu || !h_.Post || !handler_->HandlesContextMenu()) return;
  Ref collection = getObject(a, A::get_MenuItems);
  if (!collection) return;  // the engine's own menu
  POINT at{};
  invoke(a, A::get_Location, &at);
  auto items = engineItems(ptr(collection));
  collection.reset();
  // Links the described items to the engine's own. It is shared because the posted function needs
  // it after this event, to relabel the menu and to turn the choice back into an engine command.
  auto natives = std::make_shared<ContextNatives>();
  platform::ContextMenu request;
  request.Pointer = true;
  request.X = at.x, request.Y = at.y;
  request.Items = describe(items, *natives);
  std::tie(request.Target, request.Complete) =
      contextMenuTarget(engineTarget(a), [this](const std::string& u) { return appURL(u); });
  auto answer = handler_->ContextMenu(&request);
  // There are three outcomes: Default leaves the event alone, an answer without a menu marks it
  // handled so that nothing appears, and a menu is shown later under a deferral.
  if (answer.Default) return;
  putBool(a, A::put_Handled, true);
  if (!answer.Menu) return;  // suppressed
  void* deferral = nullptr;
  if (FAILED(invoke(a, A::GetDeferral, &deferral)) || !deferral) return;
  Ref args = detail::share(a);
  Ref def = detail::adopt(deferral);
  // The popup appears after the window handler has returned, so it works on a copy; relabel
  // changes that copy and not the handler's menu.
  auto menu = platform::CloneMenu(*answer.Menu);
  std::weak_ptr<View> weak = weak_from_this();
  // The popup runs its own loop: never inside the engine's event.
  h_.Post([weak, args, def, menu, natives, at] {
    auto v = weak.lock();
    bool completed = false;
    // Called from the choice and once more after ShowMenu, which covers a popup that never reports
    // one. The flag keeps the second call from completing the deferral twice.
    auto complete = [&] {
      if (completed) return;
      completed = true;
      invoke(def.get(), ICoreWebView2Deferral::Complete);
    };
    if (!v || v->closed_ || !v->controller_) return complete();
    relabel(*menu, *natives);
    UINT dpi = v->hwnd_ ? GetDpiForWindow(static_cast<HWND>(v->hwnd_)) : 96;
    if (dpi == 0) dpi = 96;
    RECT bounds{};
    invoke(v->controller_.get(), C::get_Bounds, &bounds);
    // The event's position is in units of 1/96 inch and the screen wants pixels; adding 48, half
    // of 96, rounds to the nearest. At 144 dpi, x = 101 gives (101 * 144 + 48) / 96 = 152, where
    // the exact value is 151.5. The controller's offset is already in pixels and is added
    // unscaled.
    POINT p{static_cast<LONG>((at.x * static_cast<LONG>(dpi) + 48) / 96 + bounds.left),
            static_cast<LONG>((at.y * static_cast<LONG>(dpi) + 48) / 96 + bounds.top)};
    if (v->hwnd_) ClientToScreen(static_cast<HWND>(v->hwnd_), &p);
    v->h_.ShowMenu(*menu, p.x, p.y, [&](int64_t chosen) {
      ContextChoice c = choose(*menu, *natives, chosen);
      // The engine's command must be set before the deferral completes, because completing is what
      // makes the engine act on it. The return value tells ShowMenu whether a toolkit command is
      // to run instead.
      if (c.engineCommand) invoke(args.get(), A::put_SelectedCommandId, *c.engineCommand);
      complete();
      return c.toolkitCommand != 0;
    });
    complete();
  });
}

void View::certificateError(void* a) {
  using A = ICoreWebView2ServerCertificateErrorDetectedEventArgs;
  if (!handler_->HandlesCertificateErrors()) return;
  int32_t status = getInt(a, A::get_ErrorStatus).value_or(0);
  std::string uri = getString(a, A::get_RequestUri).value_or("");
  auto host = urlHost(uri);
  // Without a host there is nothing sensible to ask about, and the action stays the engine's own.
  // The same goes for a window handler that answers no: only a yes changes it.
  if (!host) return;
  platform::CertificateError e{.URL = uri, .Host = *host,
                               .Error = std::string(certificateErrorText(status))};
  if (Ref cert = getObject(a, A::get_ServerCertificate))
    if (auto pem = getString(ptr(cert), ICoreWebView2Certificate::ToPemEncoding))
      e.Certificate = platform::pemCertificate(*pem);
  if (handler_->CertificateError(e))
    invoke(a, A::put_Action, kServerCertificateErrorActionAlwaysAllow);
}

void View::downloadStarting(void* a) {
  using A = ICoreWebView2DownloadStartingEventArgs;
  using D = ICoreWebView2DownloadOperation;
  Ref op = getObject(a, A::get_DownloadOperation);
  if (!op) return;  // the engine goes on by itself
  std::string uri = getString(ptr(op), D::get_Uri).value_or("");
  std::string url = appURL(uri);
  // The address was mapped, so it is one of the application's own. The engine's download is
  // cancelled and the window handler gets the URL in its application form.
  if (url != uri) {
    putBool(a, A::put_Cancel, true);
    handler_->SchemeDownload(url);
    return;
  }
  std::string proposed = getString(a, A::get_ResultFilePath).value_or("");
  // Keeps the part after the last slash or backslash: C:\dl\a.txt gives a.txt. With no separator
  // find_last_of returns npos, and adding 1 wraps to 0, so the whole text is kept.
  std::string suggested = proposed.substr(proposed.find_last_of("\\/") + 1);
  std::string path = handler_->DownloadStarted(uri, suggested);
  putBool(a, A::put_Handled, true);
  // An empty path is the window handler's way of declining the download.
  if (path.empty()) {
    putBool(a, A::put_Cancel, true);
    return;
  }
  // A file already at the chosen path is removed first. The result is ignored: if the removal
  // fails, the download still goes ahead.
  if (base::Exists(path).value_or(false)) (void)base::Remove(path);
  putString(a, A::put_ResultFilePath, path);
  std::weak_ptr<View> weak = weak_from_this();
  // The operation is read through sender. Capturing op instead would make the operation hold a
  // handler that holds the operation, and neither would be released. A state other than
  // interrupted or completed reports nothing.
  detail::addHandler(ptr(op), D::add_StateChanged, [weak, uri, path](void* sender, void*) {
    auto v = weak.lock();
    if (!v || v->closed_ || !sender) return;
    auto state = getInt(sender, D::get_State);
    if (state == kDownloadStateInterrupted) {
      int32_t reason = getInt(sender, D::get_InterruptReason).value_or(0);
      v->handler_->DownloadFinished(
          uri, path, base::NewError(fmt::format("vexo: download interrupted (reason {})", reason)));
    } else if (state == kDownloadStateCompleted) {
      v->handler_->DownloadFinished(uri, path, std::nullopt);
    }
  });
}

void View::acceleratorKey(void* a) {
  using A = ICoreWebView2AcceleratorKeyPressedEventArgs;
  auto kind = getInt(a, A::get_KeyEventKind);
  // Key releases are ignored, or one stroke would run its item twice. The system variant is what
  // Windows sends for keys pressed together with Alt.
  if (!kind || (*kind != kKeyEventKeyDown && *kind != kKeyEventSystemKeyDown)) return;
  UINT vk = 0;
  if (FAILED(invoke(a, A::get_VirtualKey, &vk)) || !h_.Menu) return;
  accelerator::Modifiers mods = h_.Modifiers ? h_.Modifiers() : keyboardModifiers();
  auto item = h_.Menu(vk, mods);
  // Even when a menu item matches, the page may keep the key; whether the item has an edit role
  // goes into that decision. Leaving Handled unset passes the key on to the page.
  if (pageAccelerator(item.has_value(), item && item->EditRole, vk, mods) != KeyTaker::Menu) return;
  putBool(a, A::put_Handled, true);
  // The item may close the window, whose owner then lets go of the page. This reference holds the
  // View until Run has returned.
  auto keep = shared_from_this();
  if (item->Run) item->Run();
}

// ===== Page operations =====

std::function<void(const base::Error&)> View::loadFailure(const std::string& url) {
  std::weak_ptr<View> weak = weak_from_this();
  return [weak, url](const base::Error& err) {
    auto v = weak.lock();
    if (v && !v->closed_ && v->life_->Failure()) v->handler_->LoadFailed(url, -1, err.Message());
  };
}

void View::LoadURL(const std::string& url) {
  gate([url](View& v) { v.loads_->LoadURL(v.webURL(url)); }, loadFailure(url));
}

void View::LoadHTML(const std::string& html, const std::string& baseURL) {
  gate(
      [html, baseURL](View& v) {
        std::string web = baseURL.empty() ? "" : v.webURL(baseURL);
        // The last argument says that the base had to be mapped, so it is true only for a base of
        // one of the application's schemes. An ordinary https base gives false, and so does an
        // empty one.
        v.loads_->LoadHTML(html, web, !baseURL.empty() && web != baseURL);
      },
      loadFailure(baseURL.empty() ? "about:blank" : baseURL));
}

void View::LoadFile(const std::string& path) {
  // C:\a\b.html becomes C:/a/b.html and, with the leading slash, /C:/a/b.html, the path form a
  // file URL needs for a drive.
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  LoadURL(base::FileURL("/" + p));
}

void View::Reload(bool ignoreCache) {
  if (ignoreCache) {
    // The engine's Reload call has no way to skip the cache, so this goes through the DevTools
    // protocol.
    gate([](View& v) { v.DevTools("Page.reload", R"({"ignoreCache":true})", nullptr); });
    return;
  }
  gate([](View& v) { invoke(v.webview_.get(), W::Reload); });
}

void View::StopLoading() {
  gate([](View& v) { invoke(v.webview_.get(), W::Stop); });
}
void View::GoBack() {
  gate([](View& v) { invoke(v.webview_.get(), W::GoBack); });
}
void View::GoForward() {
  gate([](View& v) { invoke(v.webview_.get(), W::GoForward); });
}

bool View::CanGoBack() {
  // These queries need an answer at once and so do not wait behind the gate: before set-up and
  // after Close they give false.
  return webview_ && getBool(webview_.get(), W::get_CanGoBack).value_or(false);
}
bool View::CanGoForward() {
  return webview_ && getBool(webview_.get(), W::get_CanGoForward).value_or(false);
}

std::string View::URL() {
  if (!webview_) return "";
  return appURL(getString(webview_.get(), W::get_Source).value_or(""));
}

int64_t View::ProcessID() {
  UINT32 id = 0;
  if (!webview_ || FAILED(invoke(webview_.get(), W::get_BrowserProcessId, &id))) return 0;
  return id;
}

void View::SetZoom(double factor) {
  // Kept right away, so Zoom() returns the new factor even while the engine's call still waits for
  // the page.
  zoom_ = factor;
  gate([factor](View& v) { invoke(v.controller_.get(), C::put_ZoomFactor, factor); });
}

void View::SetUserAgent(const std::string& agent) {
  gate([agent](View& v) {
    auto s2 = detail::as(v.settings_.get(), ICoreWebView2Settings2::kIID);
    if (!s2) return;
    auto engine = [&] {
      return getString(ptr(s2), ICoreWebView2Settings2::get_UserAgent).value_or("");
    };
    // More than one value may come back; they are put in the order given, the last one staying in
    // force.
    for (const auto& ua : userAgentPuts(agent, v.opts_.UserAgentSuffix, engine))
      putString(ptr(s2), ICoreWebView2Settings2::put_UserAgent, ua);
  });
}

std::string View::UserAgent() {
  // Before set-up there is no engine to ask, so the configured agent is returned as it stands,
  // without the suffix.
  if (!settings_) return opts_.UserAgent;
  auto s2 = detail::as(settings_.get(), ICoreWebView2Settings2::kIID);
  return s2 ? getString(ptr(s2), ICoreWebView2Settings2::get_UserAgent).value_or("") : "";
}

void View::SetAudioMuted(bool muted) { muting_->Set(muted, life_->Ready()); }

bool View::IsAudioMuted() {
  // Without a web view the answer is what was last asked for, since that is what set-up will
  // apply. A page that failed for good plays nothing and reports false.
  if (!webview_) return life_->Failure() ? false : muting_->Asked();
  auto w8 = detail::as(webview_.get(), ICoreWebView2_8::kIID);
  return w8 && getBool(ptr(w8), ICoreWebView2_8::get_IsMuted).value_or(false);
}

bool View::IsAudible() {
  auto w8 = webview_ ? detail::as(webview_.get(), ICoreWebView2_8::kIID) : Ref();
  return w8 && getBool(ptr(w8), ICoreWebView2_8::get_IsDocumentPlayingAudio).value_or(false);
}

void View::OpenDevTools() {
  if (!opts_.DevTools) return;
  gate([](View& v) {
    invoke(v.webview_.get(), W::OpenDevToolsWindow);
    v.devTools_ = true;
  });
}

std::vector<std::string> View::DroppedFiles() {
  // Each list is handed out once. The clear after the move matters because a moved-from vector has
  // no guaranteed content.
  auto out = std::move(dropped_);
  dropped_.clear();
  return out;
}

void View::Eval(const std::string& script) {
  gate([script](View& v) {
    std::wstring w = detail::wide(script);
    // No handler: the result is dropped.
    invoke(v.webview_.get(), W::ExecuteScript, static_cast<LPCWSTR>(w.c_str()),
           static_cast<void*>(nullptr));
  });
}

void View::DevTools(const std::string& method, const std::string& params,
                    std::function<void(base::Result<std::string>)> done) {
  // This function does not wait for the page. A caller that may run before set-up has to come
  // through the gate, otherwise the call fails at once.
  if (!webview_) {
    if (done) done(base::Fail(base::NewError(std::string(kDestroyed))));
    return;
  }
  int64_t id = 0;
  // Real IDs start at 1, so 0 stands for a call whose result nobody wants; such a call leaves no
  // entry in calls_.
  if (done) {
    id = ++nextCall_;
    calls_[id] = std::move(done);
  }
  std::weak_ptr<View> weak = weak_from_this();
  void* handler =
      detail::newHandler(IUnknownSlots::kIID, [weak, id, method](HRESULT hr, void* result) {
        auto v = weak.lock();
        if (!v || id == 0) return;
        // The entry in calls_ is the right to answer. Whoever takes it out, be it this handler,
        // the failed call below or Close, calls the completion, and the others find nothing. It is
        // erased before fn runs, as fn may start another call and change the map.
        auto it = v->calls_.find(id);
        if (it == v->calls_.end()) return;
        auto fn = std::move(it->second);
        v->calls_.erase(it);
        if (FAILED(hr)) {
          fn(base::Fail(hresultError(method, static_cast<uint32_t>(hr))));
          return;
        }
        auto* json = static_cast<const wchar_t*>(result);
        fn(json ? detail::narrow(json, wcslen(json)) : std::string());
      });
  std::wstring m = detail::wide(method), p = detail::wide(params);
  HRESULT hr = invoke(webview_.get(), W::CallDevToolsProtocolMethod,
                      static_cast<LPCWSTR>(m.c_str()), static_cast<LPCWSTR>(p.c_str()), handler);
  // Drops the creator's reference; while the call is pending the engine holds its own.
  detail::comRelease(handler);
  if (FAILED(hr) && id != 0) {
    auto it = calls_.find(id);
    if (it != calls_.end()) {
      auto fn = std::move(it->second);
      calls_.erase(it);
      fn(base::Fail(hresultError(method, static_cast<uint32_t>(hr))));
    }
  }
}

void View::CallAsyncFunction(const std::string& body, platform::StringCompletion done) {
  // Both the run and the fail branch need the same completion, and it can be moved only once, so
  // they share it.
  auto shared = std::make_shared<platform::StringCompletion>(std::move(done));
  gate(
      [body, shared](View& v) {
        v.DevTools("Runtime.evaluate", asyncFunctionParams(body),
                   [shared](base::Result<std::string> r) {
                     if (!r) {
                       (*shared)(base::Fail(r.error()));
                       return;
                     }
                     (*shared)(asyncFunctionResult(*r));
                   });
      },
      [shared](const base::Error& e) { (*shared)(base::Fail(e)); });
}

void View::PrintToPDF(const platform::PDFOptions& options, platform::BytesCompletion done) {
  auto shared = std::make_shared<platform::BytesCompletion>(std::move(done));
  // Options that cannot be turned into parameters fail straight away, without waiting for the page
  // to be set up.
  auto made = printToPDFParams(options);
  if (!made) {
    (*shared)(base::Fail(made.error()));
    return;
  }
  std::string params = std::move(*made);
  gate(
      [params, shared](View& v) {
        v.DevTools("Page.printToPDF", params, [shared](base::Result<std::string> r) {
          if (!r) {
            (*shared)(base::Fail(base::NewError("vexo: printing to PDF: " + r.error().Message())));
            return;
          }
          (*shared)(pdfResult(*r));
        });
      },
      [shared](const base::Error& e) { (*shared)(base::Fail(e)); });
}

namespace {

// The bytes of a stream made on global memory; empty on any failure.
std::string hglobalBytes(IStream* stream) {
  HGLOBAL mem = nullptr;
  if (FAILED(GetHGlobalFromStream(stream, &mem)) || !mem) return "";
  STATSTG st{};
  if (FAILED(stream->Stat(&st, STATFLAG_NONAME))) return "";
  // The memory block can be larger than what was written, because the stream grows it in steps.
  // Taking the smaller of the two sizes, 5000 of an 8192-byte block for example, keeps trailing
  // rubbish out of the image.
  size_t n = std::min<size_t>(GlobalSize(mem), st.cbSize.QuadPart);
  void* p = GlobalLock(mem);
  if (!p) return "";
  std::string out(static_cast<const char*>(p), n);
  GlobalUnlock(mem);
  return out;
}

}  // namespace

void View::CapturePage(platform::BytesCompletion done) {
  auto shared = std::make_shared<platform::BytesCompletion>(std::move(done));
  gate(
      [shared](View& v) {
        IStream* stream = nullptr;
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(hr)) {
          (*shared)(base::Fail(hresultError("CreateStreamOnHGlobal", static_cast<uint32_t>(hr))));
          return;
        }
        // The handler captures this reference, so the stream outlives this function and can be
        // read once the engine has finished writing the picture.
        Ref s = detail::adopt(stream);
        // The entry only answers a window that goes first.
        int64_t id = ++v.nextCall_;
        v.calls_[id] = [shared](base::Result<std::string> r) { (*shared)(std::move(r)); };
        std::weak_ptr<View> weak = v.weak_from_this();
        // hr reports the capture itself, and the picture is not passed in: it has been written to
        // the stream. As in DevTools, the entry is erased before it is called.
        void* handler = detail::newHandler(IUnknownSlots::kIID, [weak, id, s](HRESULT hr, void*) {
          auto v = weak.lock();
          if (!v) return;
          auto it = v->calls_.find(id);
          if (it == v->calls_.end()) return;
          auto fn = std::move(it->second);
          v->calls_.erase(it);
          if (FAILED(hr)) {
            fn(base::Fail(hresultError("CapturePreview", static_cast<uint32_t>(hr))));
            return;
          }
          fn(hglobalBytes(static_cast<IStream*>(s.get())));
        });
        hr = invoke(v.webview_.get(), W::CapturePreview, kCapturePreviewImageFormatPNG,
                    static_cast<void*>(stream), handler);
        detail::comRelease(handler);
        // The call did not start, so the handler cannot be relied on to answer; the entry is taken
        // out and failed here.
        if (FAILED(hr)) {
          auto it = v.calls_.find(id);
          if (it != v.calls_.end()) {
            auto fn = std::move(it->second);
            v.calls_.erase(it);
            fn(base::Fail(hresultError("CapturePreview", static_cast<uint32_t>(hr))));
          }
        }
      },
      [shared](const base::Error& e) { (*shared)(base::Fail(e)); });
}

void View::TogglePictureInPicture() {
  std::string params = "{\"expression\":";
  // The script is written as a JSON string, so its quotes and line breaks cannot end the
  // expression early. userGesture is needed because a browser lets a page enter picture-in-picture
  // only on a user's action.
  base::json::AppendString(params, pictureInPictureScript());
  params += ",\"userGesture\":true}";
  gate([params](View& v) { v.DevTools("Runtime.evaluate", params, nullptr); });
}

void View::PictureInPictureActive(std::function<void(bool)> done) {
  // Answers false at once instead of queueing: a page that is not ready has no video in
  // picture-in-picture.
  if (closed_ || !life_->Ready()) {
    done(false);
    return;
  }
  CallAsyncFunction(
      "return String(!!document.pictureInPictureElement)",
      [done = std::move(done)](base::Result<std::string> r) { done(r && *r == "true"); });
}

void View::SetContentFilter(ContentFilter filter) {
  contentFilter_ = std::move(filter);
  // The catch-all filter is added at most once, so setting another content filter does not
  // register it again. Clearing the content filter leaves it in place; resourceRequested then
  // finds no filter to ask and goes on.
  if (contentFilter_ && webview_ && !filtersAll_) {
    filtersAll_ = true;
    addFilter("*");
  }
}

void View::SetHidingScript(std::string script) {
  if (script == hidingScript_) return;
  hidingScript_ = std::move(script);
  if (webview_) SetUserScripts(opts_.UserScripts);  // the scripts again, the new one among them
}

void View::addUserScripts() {
  std::weak_ptr<View> weak = weak_from_this();
  // The engine reports each script's ID later, so every request remembers its generation. If
  // generation 0 adds a script and SetUserScripts moves on to 1 before the ID arrives, that ID was
  // not in the list being cleared; the handler sees 0 against 1 and removes the script itself,
  // instead of leaving a stale one running.
  int64_t gen = scriptGen_;
  std::string titleBar = h_.TitleBarScript ? h_.TitleBarScript() : "";
  for (const auto& s : userScriptSources(opts_.UserScripts, opts_.Schemes, hidingScript_, titleBar)) {
    void* handler = detail::newHandler(IUnknownSlots::kIID, [weak, gen](HRESULT hr, void* result) {
      auto v = weak.lock();
      auto* id = static_cast<const wchar_t*>(result);
      if (!v || v->closed_ || !v->webview_ || FAILED(hr) || !id) return;
      if (gen == v->scriptGen_) {
        v->scriptIDs_.push_back(detail::narrow(id, wcslen(id)));
      } else {
        invoke(v->webview_.get(), W::RemoveScriptToExecuteOnDocumentCreated,
               static_cast<LPCWSTR>(id));
      }
    });
    std::wstring w = detail::wide(s);
    invoke(webview_.get(), W::AddScriptToExecuteOnDocumentCreated, static_cast<LPCWSTR>(w.c_str()),
           handler);
    detail::comRelease(handler);
  }
}

void View::SetUserScripts(const std::vector<platform::UserScript>& scripts) {
  if (closed_) return;
  // Stored even without a web view, so scripts given early are registered by setUp.
  opts_.UserScripts = scripts;
  if (!webview_) return;
  // Has to change before addUserScripts reads it: the requests still under way then count as
  // outdated, and the new ones as current.
  ++scriptGen_;
  for (const auto& id : scriptIDs_)
    putString(webview_.get(), W::RemoveScriptToExecuteOnDocumentCreated, id);
  scriptIDs_.clear();
  addUserScripts();
}

}  // namespace vexo::webview2

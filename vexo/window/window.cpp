/*
 * Creates, shows and closes windows, and ties them to one application, whose main loop runs the
 * work on platform windows. NewWindow parses the background, createWindow moves to the UI thread,
 * and newWindow builds the state, asks the backend for the platform window, registers it and loads
 * the page. Closing goes through close, which listeners may refuse, then destroy, then closed,
 * which clears the native pointer, drops the registry's hold and takes the children down. That
 * native pointer is the sign of life: once it is null, showing and closing do nothing. The bound
 * application, the registry and the locale source each sit behind a mutex, and callbacks to
 * listeners run with the registry's mutex released.
 */
#include "vexo/window/window.h"

#include <algorithm>

#include "vexo/app/app.h"
#include "vexo/base/env.h"
#include "vexo/base/log.h"
#include "vexo/base/random.h"
#include "vexo/base/format.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/base/url.h"
#include "vexo/content/content.h"
#include "vexo/internal/platform/color.h"
#include "vexo/launch/launch.h"
#include "vexo/window/handler.h"
#include "vexo/window/page.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_service.h"
#include "vexo/window/internal_webview.h"
#include "vexo/window_state/window_state.h"

namespace vexo::window {

namespace detail {

namespace {

// The application in use and the one that has the hooks. They differ when App() or PostToLoop
// bound the default application before a window was made: app is set, installed is still null, and
// ensureInstalled adds the hooks later.
struct binding {
  // Held while another thread posts to the application, so that it is not destroyed meanwhile.
  std::mutex mu;
  app::Application* app = nullptr;
  app::Application* installed = nullptr;
  // A bound application was destroyed: work finishing late never makes the process's default
  // one in its place.
  bool gone = false;
};
binding& bound() {
  static binding b;
  return b;
}

}  // namespace

// The result is 26 characters: 128 bits give 25 groups of five, and the 3 bits left over make one
// more.
std::string newSecret() {
  std::array<std::byte, 16> bits{};
  if (auto r = base::SecureRandom(bits); !r) {
    // A window must still open: fall back to the fast generator and say so.
    base::Log("vexo: secure random source failed, using the process generator: {}", r.error());
    // Each 64-bit value fills eight bytes, lowest byte first, so i takes the values 0 and 8. The
    // array size must stay a multiple of 8 or bits[i + j] would run past its end.
    for (size_t i = 0; i < bits.size(); i += 8) {
      uint64_t v = base::RandomUint64();
      for (size_t j = 0; j < 8; ++j) bits[i + j] = static_cast<std::byte>(v >> (8 * j));
    }
  }
  return base32Text(bits);
}

namespace {

// What the application asks of its windows.
class windowService final : public app::WindowService {
 public:
  bool CloseWindows() override {
    // Windows() returns a copy, so closing may change the registry's list during the loop. The
    // first refusal ends it, and windows closed before that stay closed. A child that went down
    // with its parent is still in the copy, but close returns true for it at once.
    for (auto& w : Windows()) {
      if (!close(*w)) return false;
    }
    return true;
  }
  void SaveWindowState() override { window_state::Save(); }
  void ApplicationGone(const app::Application& a) override {
    // Waits for a PostToLoop in progress, which holds the same mutex. The pointers are compared
    // because another application may have been bound since; gone then has no effect, as
    // PostToLoop looks at it only while app is null.
    auto& b = bound();
    std::lock_guard lock(b.mu);
    if (b.app == &a) b.app = nullptr;
    if (b.installed == &a) b.installed = nullptr;
    b.gone = true;
  }
};

struct localeSlot {
  std::mutex mu;
  std::shared_ptr<LocaleSource> source;
};
localeSlot& localeState() {
  static localeSlot s;
  return s;
}

void installHooks(app::Application& a) {
  static windowService service;
  linkMenus();
  a.SetWindowService(&service);
  a.OnAppearanceChanged([] {
    updateBackgrounds();
    contentThemeChanged();
  });
  a.OnPreferencesChanged([] { sendPreferences(); });
  // The store gets a callback instead of a path, and the callback holds the application by
  // reference, so it must not run after that application is destroyed.
  window_state::SetStore(std::make_shared<window_state::FileStore>(
      [&a] { return a.Path(paths::PathName::UserData); }));
}

// Installs the hooks in the bound application the first time a window is made there.
void ensureInstalled() {
  auto& b = bound();
  app::Application* a;
  {
    std::lock_guard lock(b.mu);
    a = b.app ? b.app : &app::App();
    b.app = a;
    b.gone = false;
    // installed is set under the lock but before the hooks are in place, so a second caller
    // returns here and the hooks go in once per binding.
    if (b.installed == a) return;
    b.installed = a;
  }
  // Runs after the lock is released: the mutex is not recursive, and a hook that reached App()
  // while it was held would deadlock.
  installHooks(*a);
}

}  // namespace

// Base32 without padding characters. Bits enter acc from the right and leave from the top five at
// a time; old bits shifted out of the 32 are already written, since at most 12 are pending. The
// single byte 0xFF gives 31, '7', and leaves 3 bits; these are shifted left by 2 to make 28, '4',
// so the text is "74". Empty input gives an empty string.
std::string base32Text(std::span<const std::byte> bits) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  uint32_t acc = 0;
  int n = 0;
  for (std::byte b : bits) {
    acc = (acc << 8) | static_cast<uint32_t>(b);
    n += 8;
    while (n >= 5) {
      out.push_back(alphabet[(acc >> (n - 5)) & 31]);
      n -= 5;
    }
  }
  if (n > 0) out.push_back(alphabet[(acc << (5 - n)) & 31]);
  return out;
}

// Binds the process's default application if none is bound. The lock ends on return, so the
// reference does not keep the application alive; a thread that may outlast it should go through
// PostToLoop.
app::Application& App() {
  auto& b = bound();
  std::lock_guard lock(b.mu);
  if (!b.app) b.app = &app::App();
  return *b.app;
}
loop::MainLoop& Loop() { return App().Loop(); }

// Posts under the binding's lock, so ApplicationGone cannot finish between the check and the post.
// Returns false, with fn dropped, once the bound application is gone and no other has taken its
// place.
bool PostToLoop(std::function<void()> fn) {
  auto& b = bound();
  std::lock_guard lock(b.mu);
  if (!b.app && b.gone) return false;
  if (!b.app) b.app = &app::App();
  return b.app->Loop().Post(std::move(fn));
}

// Unlike App(), this binds nothing: with no application bound, the answer is false on every
// thread.
bool OnLoopThread() {
  auto& b = bound();
  std::lock_guard lock(b.mu);
  return b.app && b.app->Loop().IsMainThread();
}
platform::Backend& Backend() { return App().Backend(); }

Registry& registry() {
  static Registry r;
  return r;
}

// Either source is enough, so the environment can turn production on but not off: a build setting
// of "1" with env "development" is still production.
bool isProduction(std::string_view buildSetting, std::string_view env) {
  return buildSetting == "1" || env == "production";
}

void Do(const Window& w, const std::function<void(platform::Window&)>& fn) {
  State& s = Of(w);
  Loop().OnMain([&] {
    // The copied pointer keeps the platform window alive through fn, even if fn closes the window
    // and s.native is reset. For a closed window fn is not called.
    if (auto n = s.native) fn(*n);
  });
}

// Two levels of result: an error means the text did not parse, while success with an empty
// optional means that no background was asked for.
base::Result<std::optional<Background>> backgroundOption(std::string_view text) {
  if (text.empty()) return std::optional<Background>{};
  auto ld = TRY(platform::ParseBackground(text));
  return std::optional<Background>(Background{ld.Light, ld.Dark});
}

std::optional<platform::Color> backgroundColor(const State& s) {
  if (!s.background) return std::nullopt;
  // Equal halves stand for a single colour, which needs no look at the theme.
  if (s.background->light == s.background->dark) return s.background->light;
  return Backend().Theme().IsDark() ? s.background->dark : s.background->light;
}

void updateBackgrounds() {
  auto list = pageWindows();
  for (auto& w : list) {
    State& s = Of(*w);
    // Only a real light and dark pair depends on the theme. The check on s.background also
    // guarantees that backgroundColor has a value to dereference below.
    if (!s.native || !s.background || s.background->light == s.background->dark) continue;
    s.native->SetBackgroundColor(*backgroundColor(s));
  }
}

// Translates the public options, fills in defaults and clamps what is out of range. It also stores
// the preload settings in s, so it is more than a conversion.
platform::WindowOptions platformOptions(State& s, const WindowOptions& o, bool production) {
  platform::WindowOptions p;
  p.Title = o.Title.empty() ? App().Name() : o.Title;
  p.X = o.X;
  p.Y = o.Y;
  p.Width = o.Width == 0 ? 800 : o.Width;
  p.Height = o.Height == 0 ? 600 : o.Height;
  // Zero for both means no position was given, so a window cannot be asked for at exactly (0, 0);
  // (0, 10) is taken as a position.
  p.Center = o.X == 0 && o.Y == 0;
  p.UseContentSize = o.UseContentSize;
  p.MinSize = {o.MinWidth, o.MinHeight};
  p.MaxSize = {o.MaxWidth, o.MaxHeight};
  p.Resizable = !o.DisableResize;
  p.Movable = !o.DisableMove;
  p.Minimizable = !o.DisableMinimize;
  p.Maximizable = !o.DisableMaximize;
  p.Closable = !o.DisableClose;
  p.Focusable = true;
  p.Fullscreenable = !o.DisableFullScreen;
  p.AlwaysOnTop = o.AlwaysOnTop;
  p.FullScreen = o.FullScreen;
  p.Maximized = o.Maximized;
  p.SkipTaskbar = o.SkipTaskbar;
  p.AutoHideMenu = o.AutoHideMenuBar;
  p.HasShadow = !o.DisableShadow;
  p.Frameless = o.Frameless;
  p.Transparent = o.Transparent;
  p.TitleBarStyle = o.TitleBarStyle;
  p.TitleBarHeight = std::max<int64_t>(o.TitleBarHeight, 0);
  p.CornerRadius = std::max<int64_t>(o.CornerRadius, 0);
  p.HideWindowButtons = o.HideWindowButtons;
  p.Vibrancy = o.Vibrancy.str();
  p.Opacity = o.Opacity;
  p.Modal = o.Modal;
  p.UserAgent = o.Page.UserAgent;
  p.UserAgentSuffix = std::string(base::TrimSpace(o.Page.UserAgentSuffix));
  p.Zoom = o.Page.ZoomFactor;
  p.TabFocusesLinks = !o.Page.SafariTabFocus;
  p.NoBackgroundThrottling = o.Page.BackgroundThrottling == BackgroundThrottlingOff;
  p.Autoplay = o.Page.Autoplay == AutoplayAllowed;
  p.SwipeNavigation = o.Page.SwipeNavigation;
  p.PinchZoom = o.Page.PinchZoom;
  p.PictureInPicture = o.Page.PictureInPicture;
  p.Schemes = schemes();
  p.Panel = o.Panel;
  // Comes after the plain copies because a panel overrides them: DisableMinimize = false or
  // AlwaysOnTop = false has no effect on a panel.
  if (p.Panel) {
    p.Minimizable = false;
    p.Maximizable = false;
    p.Fullscreenable = false;
    p.AlwaysOnTop = true;
    p.SkipTaskbar = true;
  }
  // NaN fails both comparisons and would reach the platform: it counts as out of range.
  if (!(p.Opacity > 0 && p.Opacity <= 1)) p.Opacity = 1;
  if (!(p.Zoom > 0)) p.Zoom = 1;
  // Any value other than the default or DevToolsAlways counts as never: 2 and 7 both give false.
  p.DevTools = o.Page.DevTools == DevToolsDefault ? !production : o.Page.DevTools == DevToolsAlways;
  if (o.TrafficLightPosition) p.TrafficLightPosition = platform::Point{o.TrafficLightPosition->X, o.TrafficLightPosition->Y};
  // A parent that is already closed has a null native pointer, so the platform is then given no
  // parent.
  if (o.Parent) p.Parent = Of(*o.Parent).native;
  s.preload = o.Page.PreloadScript;
  s.preloadAllFrames = o.Page.PreloadAllFrames;
  return p;
}

std::shared_ptr<Window> newWindowState(const PageOptions& page, std::optional<Background> background) {
  auto& reg = registry();
  auto st = std::make_unique<State>();
  // Moving the unique_ptr into the Window below does not move the State itself, so this reference
  // stays valid.
  State& s = *st;
  {
    std::lock_guard lock(reg.mu);
    s.id = ++reg.counter;
  }
  auto w = std::make_shared<Window>(std::move(st));
  // Possible only once the shared_ptr exists. The link is weak, so the state does not keep its own
  // window alive.
  s.self = w;
  s.secret = newSecret();
  s.trustedOrigins = page.TrustedOrigins;
  s.untrusted = page.Untrusted;
  s.background = background;
  return w;
}

// Runs on the UI thread. The order of steps matters: the state is filled before the platform
// window exists, the window is registered before listeners hear of it, and loading and showing
// come last.
std::shared_ptr<Window> newWindow(std::optional<Background> background,
                                  platform::NativeHandle nativeHandle,
                                  const std::optional<platform::Flyout>& flyout,
                                  std::shared_ptr<fitContent> flyoutFit, const WindowOptions& o) {
  ensureInstalled();
  auto& reg = registry();
  auto w = newWindowState(o.Page, background);
  State& s = Of(*w);
  // A strong reference: the parent's Window object lives at least as long as this child's state,
  // although its platform window may go earlier.
  s.parent = o.Parent;
  s.stateKey = o.StateKey;
  s.content = o.Content;
  s.panel = flyout ? false : o.Panel;
  s.pg = std::make_shared<window::Page>(w);
  // Native content has no page to measure, so it gets no fit. A fit handed in by a flyout wins
  // over one made from the options.
  if (!s.content) {
    if (flyoutFit) {
      s.fit = std::move(flyoutFit);
    } else if (o.FitContent) {
      s.fit = newFit(o, o.Page.ZoomFactor > 0 ? o.Page.ZoomFactor : 1);
    }
  }
  s.hiddenTitleBar = !o.Frameless && (o.TitleBarStyle == TitleBarStyle::Hidden ||
                                      o.TitleBarStyle == TitleBarStyle::HiddenInset);
  resetPage(*w);

  bool production = isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"));
  platform::WindowOptions p = platformOptions(s, o, production);
  // Undoes only the Panel flag. If o.Panel was set, platformOptions has already put the window on
  // top and off the taskbar, and those settings stay.
  if (flyout) p.Panel = false;
  p.BackgroundColor = backgroundColor(s);
  p.Surface = s.content != nullptr;
  // Cleared after the colour was copied to p: the platform still receives the initial colour, but
  // later theme changes skip this window.
  if (o.Transparent) s.background.reset();
  p.Native = nativeHandle;
  p.UserScripts = pageScripts(*w);
  s.userScripts = p.UserScripts;
  if (flyout) {
    s.flyout = flyout;
    // Taken after the defaults were applied, so a flyout with no size given records 800 by 600.
    s.flyoutSize = {p.Width, p.Height};
    p.Flyout = flyout;
    p.Focusable = flyout->Focusable;
    p.Center = false;
  }
  s.devTools = p.DevTools;
  if (!s.stateKey.empty()) window_state::Restore(s.stateKey, p, Backend().Screen().Displays());
  s.title = p.Title;

  std::shared_ptr<Session> session;
  // A session belongs to a page, so it is ignored for a window with native content.
  if (o.Page.Session && !s.content) {
    session = o.Page.Session;
    auto store = attachSession(*session);
    if (!store) base::fatal(fmt::format("vexo: cannot create window: {}", store.error()));
    p.DataStore = *store;
    std::lock_guard lock(reg.mu);
    reg.sessions[w.get()] = session;
  }

  auto made = Backend().NewWindow(&p, std::make_shared<windowHandler>(w));
  if (!made) {
    // Undoes the attach and the registry entry made above. The entry's key is a raw pointer, which
    // must not remain for a window that was not made.
    if (session) {
      {
        std::lock_guard lock(reg.mu);
        reg.sessions.erase(w.get());
      }
      detachSession(*session);
    }
    base::fatal(fmt::format("vexo: cannot create window: {}", made.error()));
  }
  // Until this line the window counts as closed: a show or close that arrives while the platform
  // is still creating it finds a null pointer and does nothing.
  s.native = *made;
  if (!s.stateKey.empty()) window_state::Init(s.stateKey, p, *s.native, Backend().Screen().Displays());
  if (s.content) {
    attachContent(*w);
  }
  {
    std::lock_guard lock(reg.mu);
    reg.windows.push_back(w);
  }
  // Fires after the lock is released, since a listener may call Windows(), which takes the same
  // mutex. It also comes before the page load, so listeners can add their page handlers in time
  // for the first navigation.
  events::Fire(reg.onCreated, w);
  // Before loadPage, so that the first load already runs under the rules.
  if (!s.content && !o.Page.ContentRules.empty()) applyContentRules(*w, o.Page.ContentRules);
  if (!s.content) (void)loadPage(*w, o.Page.SessionState, o.URL);
  // If a creation listener has already closed the window, showStep finds no platform window and
  // returns.
  if (!o.Hidden) showStep(*w, false);
  return w;
}

std::shared_ptr<Window> createWindow(std::string_view caller, std::optional<Background> background,
                                     const std::optional<platform::Flyout>& flyout,
                                     std::shared_ptr<fitContent> flyoutFit,
                                     const WindowOptions& o) {
  auto& a = App();
  // Another thread can wait for the application to become ready. The main thread cannot, because
  // it would block the very loop that has to make it ready, so there the early call is fatal.
  if (!Loop().IsMainThread()) {
    a.waitReady();
  } else if (!a.IsReady()) {
    base::fatal(fmt::format(
        "vexo: {} called before the application is ready; create windows in App.WhenReady",
        caller));
  }
  std::shared_ptr<Window> w;
  Loop().OnMain([&] { w = newWindow(background, 0, flyout, flyoutFit, o); });
  if (!w) {
    // The loop has stopped: a window that was never born, on which everything is a no-op.
    auto st = std::make_unique<State>();
    st->destroyed = true;
    auto* raw = st.get();
    w = std::make_shared<Window>(std::move(st));
    raw->self = w;
  }
  return w;
}

void showStep(Window& w, bool inactive) {
  State& s = Of(w);
  auto n = s.native;
  if (!n) return;
  // Read before showing, so that onShow fires only on a change from hidden to visible; showing a
  // visible window again fires nothing.
  bool was = n->IsVisible();
  if (inactive) {
    n->ShowInactive();
  } else {
    n->Show();
  }
  s.shown = true;
  if (!was) events::Fire(s.onShow);
}

// Returns false only when a listener refused; a window that is already closed counts as success,
// which lets CloseWindows go on. If a listener destroys the window itself, the destroy below finds
// nothing left to do.
bool close(Window& w) {
  State& s = Of(w);
  if (!s.native) return true;
  CloseEvent ev;
  ev.Window = w.shared_from_this();
  events::Fire(s.onClose, ev);
  if (ev.DefaultPrevented()) return false;
  destroy(w);
  return true;
}

void destroy(Window& w) {
  // The platform may report the close at once, and that report drops the registry's hold: the
  // window must outlive this call even when nothing else holds it.
  auto keep = w.shared_from_this();
  State& s = Of(w);
  auto n = s.native;
  if (!n) return;
  // The page window of a web view leaves its host, not the window list.
  if (adapterOf(s)) return destroyWebView(w);
  closeState(w);
  // Before the platform closes the window, which would end the drag as a plain cancel.
  cancelDataDrag(w);
  n->Close();
  // If the platform reported the close during Close(), closed has already run and this call
  // returns at its first check. If it reports later, this call does the work and the report is the
  // one ignored.
  closed(w);
}

void closed(Window& w) {
  State& s = Of(w);
  if (!s.native) return;
  auto keep = w.shared_from_this();
  cancelDataDrag(w);
  destroyWebViews(w);
  if (s.conn) detachContent(w);
  // Reset before children and listeners are reached, so that a nested close or destroy of this
  // window returns early instead of repeating the teardown.
  s.native.reset();
  s.destroyed = true;
  auto& reg = registry();
  std::shared_ptr<Session> session;
  std::vector<std::shared_ptr<Window>> children;
  {
    std::lock_guard lock(reg.mu);
    if (auto it = reg.sessions.find(&w); it != reg.sessions.end()) {
      session = it->second;
      reg.sessions.erase(it);
    }
    std::erase_if(reg.windows, [&](const auto& x) { return x.get() == &w; });
    if (reg.focused.get() == &w) reg.focused.reset();
    // Children are only collected here. Destroying them needs the registry's mutex again, which is
    // not recursive, and would change the list under the loop.
    for (auto& c : reg.windows) {
      if (Of(*c).parent.get() == &w) children.push_back(c);
    }
  }
  if (session) detachSession(*session);
  // Keeps a group from reporting the last window more than once. For a parent with two children
  // and no other window, the list is empty when the second child finishes, but the depth is still
  // 1, so it stays quiet; the parent then reports once at depth 0.
  ++reg.closingDepth;
  for (auto& c : children) destroy(*c);
  --reg.closingDepth;
  std::function<void()> cancel;
  {
    std::lock_guard lock(s.mu);
    // Copied under the lock and called outside it, so that the callback does not run with s.mu
    // held.
    cancel = s.pageCancel;
  }
  if (cancel) cancel();
  events::Fire(s.onClosed);
  bool empty;
  {
    std::lock_guard lock(reg.mu);
    // Looked up after the onClosed listeners have run: a listener that opens a new window keeps
    // the application from being told that the last one closed.
    empty = reg.windows.empty();
  }
  if (reg.closingDepth == 0 && empty) App().lastWindowClosed();
}

// The mark exists only in the platform's title: with s.title "Report" an edited document shows
// "*Report", and s.title stays "Report".
void applyTitle(State& s, platform::Window& native) {
  native.SetTitle(s.documentEdited ? "*" + s.title : s.title);
}

// For the page window of a web view this is the window that hosts it; a window without a living
// host is its own top.
std::shared_ptr<Window> top(Window& w) {
  if (auto h = Of(w).host.lock()) return h;
  return w.shared_from_this();
}

void readyToShow(Window& w) {
  State& s = Of(w);
  if (s.readyShow) return;
  // Set before the event fires, so that a listener that leads back here does not fire it a second
  // time.
  s.readyShow = true;
  events::Fire(s.onReadyToShow);
}

base::Result<> openExternal(const std::string& url) {
  TRY(base::CheckExternalURL(url));
  base::Result<> out;
  Loop().OnMain([&] { out = Backend().Shell().OpenExternal(url); });
  return out;
}

}  // namespace detail

using namespace detail;

Window::Window(std::unique_ptr<detail::State> state) : s_(std::move(state)) {}
Window::~Window() = default;

int64_t Window::ID() const { return s_->id; }
std::shared_ptr<Window> Window::Parent() const { return s_->parent; }
bool Window::IsPanel() const { return s_->panel; }
bool Window::IsDestroyed() const { return s_->destroyed; }
std::shared_ptr<window::Page> Window::Page() const { return s_->content ? nullptr : s_->pg; }

void Window::Show() {
  Loop().OnMain([&] { showStep(*this, false); });
}
void Window::ShowInactive() {
  Loop().OnMain([&] { showStep(*this, true); });
}
void Window::Hide() {
  Loop().OnMain([&] {
    auto n = s_->native;
    // The visibility check makes onHide fire only when the window really goes from visible to
    // hidden.
    if (!n || !n->IsVisible()) return;
    n->Hide();
    events::Fire(s_->onHide);
  });
}
bool Window::IsVisible() {
  return Get(*this, [](platform::Window& n) { return n.IsVisible(); });
}
void Window::Close() {
  Loop().OnMain([&] { (void)close(*this); });
}
void Window::Destroy() {
  Loop().OnMain([&] { destroy(*this); });
}

namespace {
// The remover holds the window weakly: it does not prolong the window's life, and it does nothing
// once the window object, and the listener list inside it, are gone. The locked pointer keeps both
// alive while remove runs.
Remover keepRemover(const Window& w, std::function<void()> remove) {
  return [weak = Of(w).self, remove = std::move(remove)] {
    if (auto w = weak.lock()) remove();
  };
}
}  // namespace

#define VEXO_WINDOW_ON(Method, list, Sig)                   \
  Remover Window::Method(std::function<Sig> fn) {           \
    return keepRemover(*this, s_->list.Add(std::move(fn))); \
  }
VEXO_WINDOW_ON(OnClose, onClose, void(CloseEvent&))
VEXO_WINDOW_ON(OnClosed, onClosed, void())
VEXO_WINDOW_ON(OnFocus, onFocus, void())
VEXO_WINDOW_ON(OnBlur, onBlur, void())
VEXO_WINDOW_ON(OnShow, onShow, void())
VEXO_WINDOW_ON(OnHide, onHide, void())
VEXO_WINDOW_ON(OnReadyToShow, onReadyToShow, void())
VEXO_WINDOW_ON(OnResize, onResize, void())
VEXO_WINDOW_ON(OnMove, onMove, void())
VEXO_WINDOW_ON(OnMaximize, onMaximize, void())
VEXO_WINDOW_ON(OnUnmaximize, onUnmaximize, void())
VEXO_WINDOW_ON(OnMinimize, onMinimize, void())
VEXO_WINDOW_ON(OnRestore, onRestore, void())
VEXO_WINDOW_ON(OnEnterFullScreen, onEnterFullScreen, void())
VEXO_WINDOW_ON(OnLeaveFullScreen, onLeaveFullScreen, void())
VEXO_WINDOW_ON(OnFileDrop, onFileDrop, void(const FileDropEvent&))
#undef VEXO_WINDOW_ON

#define VEXO_PAGE_ON(Method, list, Sig)                                   \
  Remover Page::Method(std::function<Sig> fn) {                           \
    auto w = w_.lock();                                                   \
    if (!w) return [] {};                                                 \
    return keepRemover(*w, Of(*w).list.Add(std::move(fn)));               \
  }
VEXO_PAGE_ON(OnPageTitleUpdated, onPageTitleUpdated, void(TitleEvent&))
VEXO_PAGE_ON(OnWillNavigate, onWillNavigate, void(NavigateEvent&))
VEXO_PAGE_ON(OnDidNavigate, onDidNavigate, void(const std::string&))
VEXO_PAGE_ON(OnDOMReady, onDOMReady, void())
VEXO_PAGE_ON(OnDidFinishLoad, onDidFinishLoad, void())
VEXO_PAGE_ON(OnDidFailLoad, onDidFailLoad, void(const LoadError&))
VEXO_PAGE_ON(OnRenderProcessGone, onRenderGone, void(const std::string&))
#undef VEXO_PAGE_ON

std::shared_ptr<Window> NewWindow(const WindowOptions& options) {
  auto bg = backgroundOption(options.BackgroundColor);
  if (!bg) base::fatal(bg.error().Message());
  return createWindow("NewWindow", *bg, std::nullopt, nullptr, options);
}

std::vector<std::shared_ptr<Window>> Windows() {
  auto& reg = registry();
  std::lock_guard lock(reg.mu);
  // Returns a copy made under the lock. Its pointers keep the Window objects alive, but a window
  // in it may be closed by the time the caller reaches it.
  return reg.windows;
}

std::shared_ptr<Window> FocusedWindow() {
  auto& reg = registry();
  std::lock_guard lock(reg.mu);
  return reg.focused;
}

bool IsDev() { return !isProduction(launch::Build().Production, base::Getenv("VEXO_ENV")); }

std::shared_ptr<platform::Window> NativeOrNil(const std::shared_ptr<Window>& w) {
  if (!w) return nullptr;
  return Of(*w).native;
}

Remover OnWindowCreated(std::function<void(const std::shared_ptr<Window>&)> fn) {
  return registry().onCreated.Add(std::move(fn));
}

void SetLocaleSource(std::shared_ptr<LocaleSource> source) {
  {
    std::lock_guard lock(localeState().mu);
    // Accepts a source when none is set, and accepts null at any time, which clears the slot.
    // Replacing a source therefore takes two calls, first with null and then with the new one.
    if (!localeState().source || !source) {
      localeState().source = std::move(source);
      return;
    }
  }
  base::fatal("vexo: a second locale source was handed to the windows");
}

std::string detail::shownLocale() {
  auto s = localeSource();
  return s ? s->Locale() : std::string();
}

platform::Region detail::shownRegion() {
  auto s = localeSource();
  return s ? s->Region() : platform::Region{};
}

bool detail::rightToLeft() {
  auto s = localeSource();
  return s && s->RightToLeft();
}

// Hands out a shared copy, so that the source's own methods run without the lock and the source
// survives being cleared meanwhile.
std::shared_ptr<LocaleSource> detail::localeSource() {
  std::lock_guard lock(localeState().mu);
  return localeState().source;
}

void Install(app::Application& a) {
  auto& b = bound();
  {
    std::lock_guard lock(b.mu);
    b.app = &a;
    // Marking the application as installed now keeps ensureInstalled from adding the hooks again
    // for the first window. Clearing gone lets PostToLoop work again after an earlier application
    // was destroyed.
    b.installed = &a;
    b.gone = false;
  }
  installHooks(a);
  detail::installServices();
}

}  // namespace vexo::window

// The private state of a window and the package's steps that other files of this package
// (pages, flyouts, menus, drags, window state) share. Not for use outside vexo/window.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/events/events.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/surface/surface.h"
#include "vexo/transfer/drag.h"
#include "vexo/window/window.h"

namespace vexo::loop {
class MainLoop;
}

namespace vexo::window::detail {

// Defined by the files that own them (flyouts, pages, the page bridge, context menus).
struct fitContent;
struct htmlDocument;
struct channel;
struct contextTarget;

// One JSON message for the page script, in three pieces.
struct message {
  std::string head, value, tail;
  size_t size() const { return head.size() + value.size() + tail.size(); }
};

// A background colour pair; light equals dark for a single colour.
struct Background {
  platform::Color light;
  platform::Color dark;
};

// The fields of a Window. UI marks fields only touched on the UI thread.
struct State {
  int64_t id = 0;
  std::shared_ptr<Window> parent;
  std::optional<platform::Flyout> flyout;
  platform::Size flyoutSize;
  bool panel = false;
  std::shared_ptr<fitContent> fit;
  std::weak_ptr<Window> host;  // a web view's host window
  std::weak_ptr<window::WebView> webView;  // its handle (which holds this window)
  std::vector<std::shared_ptr<Window>> webViews;  // guarded by the registry lock
  std::shared_ptr<window::Page> pg;
  std::shared_ptr<content::Content> content;
  std::shared_ptr<surface::Conn> conn;
  bool devTools = false;
  std::atomic<bool> invalidating = false;
  std::vector<platform::UserScript> userScripts;
  std::string secret;
  std::string preload;
  bool preloadAllFrames = false;
  std::shared_ptr<platform::Window> native;  // UI
  std::atomic<bool> destroyed = false;
  bool shown = false;      // UI
  bool readyShow = false;  // UI
  std::optional<Background> background;  // UI
  bool hiddenTitleBar = false;
  std::shared_ptr<menu::Menu> menu;  // UI
  std::string title;            // UI
  std::string representedFile;  // UI
  bool documentEdited = false;  // UI
  std::string stateKey;
  base::Timer stateTimer;
  bool stateTimerSet = false;
  bool trusted = false;  // UI
  std::vector<std::string> trustedOrigins;
  bool untrusted = false;
  std::string origin;
  std::shared_ptr<htmlDocument> html;  // UI
  // UI: the address the application itself last asked the page to load, until a navigation
  // commits; that load again when the page now shown came from it; whether any page has
  // committed.
  std::optional<std::string> appLoad;
  std::optional<std::string> appLoaded;
  bool committed = false;

  std::mutex mu;  // guards the handlers, the page context and the channels below
  std::function<std::optional<WindowOptions>(const WindowOpenRequest&)> openHandler;
  std::function<bool(const std::vector<std::string>& permissions, const std::string& origin)>
      permissionHandler;
  std::function<platform::AuthResponse(const platform::AuthRequest&)> authHandler;
  std::function<bool(const platform::CertificateError&)> certificateHandler;
  std::shared_ptr<std::stop_source> pageCtx;
  std::function<void()> pageCancel;
  std::map<int64_t, std::shared_ptr<channel>> channels;
  std::map<int64_t, std::string> closedEarly;
  std::atomic<int64_t> callsInFlight = 0;  // the page's calls not yet answered

  std::mutex outMu;  // guards the script message queue
  // The batch's script so far, "__vexo.receive([" and its messages; empty when none is queued.
  std::string outbox;
  bool flushing = false;
  std::vector<message> held;
  bool domReady = false;

  events::Listeners<void(CloseEvent&)> onClose;
  events::Listeners<void()> onClosed, onFocus, onBlur, onShow, onHide, onReadyToShow, onResize;
  events::Listeners<void(const FileDropEvent&)> onFileDrop;
  events::Listeners<void(events::DownloadEvent&)> onWillDownload;
  events::Listeners<void(const events::Download&)> onDownloadDone;
  events::Listeners<void()> onMove, onMaximize, onUnmaximize, onMinimize, onRestore,
      onEnterFullScreen, onLeaveFullScreen;
  events::Listeners<void(TitleEvent&)> onPageTitleUpdated;
  events::Listeners<void(NavigateEvent&)> onWillNavigate;
  events::Listeners<void(const std::string&)> onDidNavigate;
  events::Listeners<void()> onDOMReady, onDidFinishLoad;
  events::Listeners<void(const LoadError&)> onDidFailLoad;
  events::Listeners<void(const std::string&)> onRenderGone;

  platform::Color themeColor;
  bool hasThemeColor = false;
  bool themeColorPending = false;
  events::Listeners<void(platform::Color, bool)> onThemeColorChanged;
  bool audible = false;
  events::Listeners<void(bool)> onAudibleChanged;
  std::shared_ptr<contextTarget> contextTarget_;
  std::shared_ptr<menu::Menu> shownContextMenu;
  events::Listeners<void(const std::any&)> onContextMenu;
  std::array<platform::CaptureState, 3> capture{};
  events::Listeners<void(platform::CaptureKind, platform::CaptureState)> onCaptureStateChanged;

  // The window this state belongs to (set by NewWindow).
  std::weak_ptr<Window> self;
};

inline State& Of(const Window& w) { return w.state(); }

// The application the package is bound to, its main loop and back end.
app::Application& App();
loop::MainLoop& Loop();
platform::Backend& Backend();
// Posts fn to the bound application's loop from any thread: false, and fn dropped, once the
// loop is shut down or the application destroyed. Work that may finish on another thread
// posts through this, never through Loop().
bool PostToLoop(std::function<void()> fn);
// Whether this is the bound application's UI thread; false once it is destroyed.
bool OnLoopThread();

// Runs fn against the platform window on the UI thread and waits; nothing without one or
// once the loop has stopped.
void Do(const Window& w, const std::function<void(platform::Window&)>& fn);
// Like Do, returning fn's result; the zero value when it could not run.
template <typename F>
auto Get(const Window& w, F fn) -> decltype(fn(std::declval<platform::Window&>()));

// The creation step on the UI thread: background already parsed, native the page handle a
// platform request carried (0 for none), flyout the flyout placement (none for other windows).
std::shared_ptr<Window> newWindow(std::optional<Background> background, platform::NativeHandle native,
                                  const std::optional<platform::Flyout>& flyout,
                                  std::shared_ptr<fitContent> flyoutFit, const WindowOptions& o);
// createWindow: waits for readiness, then newWindow on the UI thread.
std::shared_ptr<Window> createWindow(std::string_view caller, std::optional<Background> background,
                                     const std::optional<platform::Flyout>& flyout,
                                     std::shared_ptr<fitContent> flyoutFit,
                                     const WindowOptions& o);

// The platform options of a window (without background, surface flag and native handle).
platform::WindowOptions platformOptions(State& s, const WindowOptions& o, bool production);
// Parses a BackgroundColor option: none for an empty text.
base::Result<std::optional<Background>> backgroundOption(std::string_view text);
// The colour a window's background shows under the current theme; none without background.
std::optional<platform::Color> backgroundColor(const State& s);
// Re-sends two-colour backgrounds after a theme change. UI thread.
void updateBackgrounds();
// Gives the menu package its window host, once.
void linkMenus();

// The locale source's answers, or theirs without one.
std::shared_ptr<LocaleSource> localeSource();
std::string shownLocale();
platform::Region shownRegion();
bool rightToLeft();

// UI-thread steps.
void showStep(Window& w, bool inactive);
bool close(Window& w);
void destroy(Window& w);
// The closed handling of the window handler.
void closed(Window& w);
void applyTitle(State& s, platform::Window& native);
std::shared_ptr<Window> top(Window& w);
void readyToShow(Window& w);
void filesDropped(Window& w, std::vector<std::string> paths, int64_t x, int64_t y);

// The window state file: the window's geometry changed; final capture and save at close.
void stateChanged(Window& w);
void captureState(Window& w);
void closeState(Window& w);

// Native content.
void attachContent(Window& w);
void detachContent(Window& w);
void contentChanged(Window& w);
base::Result<std::string> captureContent(Window& w);
bool surfaceEvent(Window& w, const platform::SurfaceEvent& ev);
void contentLocaleChanged();
void contentThemeChanged();
// Pages: the theme service's preferences and the locale, sent to every page. UI thread.
void sendPreferences();
void pagesLocaleChanged();

// Page operations, only for a window that shows a page: page runs op on the UI thread with the
// platform window (nothing without one); pageGet reads a value there (the zero value for native
// content or without a platform window). Any thread.
void page(Window& w, const std::function<void(platform::Window&)>& op);
template <typename F>
auto pageGet(Window& w, F fn) -> decltype(fn(std::declval<platform::Window&>())) {
  using T = decltype(fn(std::declval<platform::Window&>()));
  if (Of(w).content) return T{};
  return Get(w, std::move(fn));
}

// The registry.
struct Registry {
  std::mutex mu;
  int64_t counter = 0;
  std::vector<std::shared_ptr<Window>> windows;
  std::shared_ptr<Window> focused;
  std::map<const Window*, std::shared_ptr<Session>> sessions;
  events::Listeners<void(const std::shared_ptr<Window>&)> onCreated;
  int closingDepth = 0;  // UI thread only
};
Registry& registry();

// A page's secret: 128 random bits as 26 characters of the RFC 4648 base32 alphabet.
std::string newSecret();

// A window with the next id, a fresh secret and page's trust, holding its own state; the
// caller fills in the rest before anyone else sees it.
std::shared_ptr<Window> newWindowState(const PageOptions& page, std::optional<Background> background);

// Bytes in the RFC 4648 base32 alphabet, without padding (16 bytes give 26 characters).
std::string base32Text(std::span<const std::byte> bits);

// The production rule: the build setting "1", else VEXO_ENV exactly "production".
bool isProduction(std::string_view buildSetting, std::string_view env);

// Opens a URL with the system shell; only http, https and mailto. Any thread.
base::Result<> openExternal(const std::string& url);

template <typename F>
auto Get(const Window& w, F fn) -> decltype(fn(std::declval<platform::Window&>())) {
  using T = decltype(fn(std::declval<platform::Window&>()));
  T out{};
  Do(w, [&](platform::Window& n) { out = fn(n); });
  return out;
}

}  // namespace vexo::window::detail

// The toolkit's top-level window: the state the application sees (title, edited mark,
// background, listeners) over a platform window that only the UI thread touches. Every
// operation may be called from any thread; the work runs on the UI thread and the caller waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"
#include "vexo/base/string_type.h"
#include "vexo/events/events.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/platform/window.h"
#include "vexo/transfer/drag.h"

namespace vexo::app {
class Application;
}

namespace vexo::content {
class Content;
}

namespace vexo::menu {
class Menu;
}

namespace vexo::window {

class Window;
class Page;
class WebView;
struct WebViewOptions;

namespace detail {
struct State;
}

// Defined with the pages that use them.
struct ContentRules;
struct Session;

using TitleBarStyle = platform::TitleBarStyle;
using ThemeSource = platform::ThemeSource;

// A system material name, passed to the platform unchanged.
struct Vibrancy : base::StringType<Vibrancy> {
  using StringType::StringType;
};

// The state of a taskbar progress display.
struct ProgressState : base::StringType<ProgressState> {
  using StringType::StringType;
  static const ProgressState None;
  static const ProgressState Normal;
  static const ProgressState Indeterminate;
  static const ProgressState Paused;
  static const ProgressState Error;
};
inline const ProgressState ProgressState::None{vexo::base::Listed, ""};
inline const ProgressState ProgressState::Normal{vexo::base::Listed, "normal"};
inline const ProgressState ProgressState::Indeterminate{vexo::base::Listed, "indeterminate"};
inline const ProgressState ProgressState::Paused{vexo::base::Listed, "paused"};
inline const ProgressState ProgressState::Error{vexo::base::Listed, "error"};

struct ProgressBar {
  ProgressState State;
  double Value = 0;
};

// Whether developer tools are allowed: 0 outside a production build, 1 always, else never.
using DevTools = int64_t;
inline constexpr DevTools DevToolsDefault = 0;
inline constexpr DevTools DevToolsAlways = 1;
inline constexpr DevTools DevToolsNever = 2;

// 1 turns background throttling off.
using BackgroundThrottling = int64_t;
inline constexpr BackgroundThrottling BackgroundThrottlingOff = 1;

// 1 lets media play without a gesture.
using Autoplay = int64_t;
inline constexpr Autoplay AutoplayAllowed = 1;

// Screen pixels of the platform.
using Rectangle = base::IBounds;
using Point = base::IPoint;

struct PageOptions {
  std::string PreloadScript;
  bool PreloadAllFrames = false;
  std::vector<std::string> TrustedOrigins;  // "*" trusts all
  window::DevTools DevTools = DevToolsDefault;
  double ZoomFactor = 0;  // 0 or less: 1
  std::string UserAgent;
  bool SafariTabFocus = false;
  bool PictureInPicture = false;
  bool SwipeNavigation = false;
  bool PinchZoom = false;
  std::string UserAgentSuffix;
  std::vector<std::shared_ptr<window::ContentRules>> ContentRules;
  std::shared_ptr<window::Session> Session;
  bool Untrusted = false;
  window::BackgroundThrottling BackgroundThrottling = 0;
  window::Autoplay Autoplay = 0;
  std::string SessionState;  // bytes of a saved page session
};

// Every field is optional; the zero value is a valid request.
struct WindowOptions {
  std::string Title;  // empty: the application's name
  std::string URL;
  int64_t Width = 0;  // 0: 800
  int64_t Height = 0;  // 0: 600
  bool UseContentSize = false;
  int64_t X = 0;  // X and Y both 0: centred
  int64_t Y = 0;
  int64_t MinWidth = 0;
  int64_t MinHeight = 0;
  int64_t MaxWidth = 0;
  int64_t MaxHeight = 0;
  bool FitContent = false;
  bool Hidden = false;
  bool Frameless = false;
  window::TitleBarStyle TitleBarStyle;
  std::optional<window::Point> TrafficLightPosition;
  int64_t TitleBarHeight = 0;
  bool HideWindowButtons = false;
  bool DisableResize = false;
  bool DisableMove = false;
  bool DisableMinimize = false;
  bool DisableMaximize = false;
  bool DisableClose = false;
  bool DisableFullScreen = false;
  bool DisableShadow = false;
  bool AlwaysOnTop = false;
  bool FullScreen = false;
  bool Maximized = false;
  bool SkipTaskbar = false;
  bool AutoHideMenuBar = false;
  bool Transparent = false;
  std::string BackgroundColor;  // a colour or "light-dark(a, b)"; empty for none
  window::Vibrancy Vibrancy;
  int64_t CornerRadius = 0;
  double Opacity = 0;  // outside (0, 1]: 1
  std::shared_ptr<Window> Parent;
  bool Modal = false;
  bool Panel = false;
  PageOptions Page;
  std::string StateKey;
  std::shared_ptr<content::Content> Content;  // native content instead of a web page
};

// A page's request to open a window, as the window-open handler sees it.
struct WindowOpenRequest {
  std::string URL;
  std::string FrameName;
  int64_t Width = 0;
  int64_t Height = 0;
  bool UserInitiated = false;
};

struct CloseEvent : events::Preventable {
  std::shared_ptr<window::Window> Window;
};
using events::FileDropEvent;
using events::LoadError;
using events::NavigateEvent;
using events::TitleEvent;

using Remover = std::function<void()>;

class Window : public std::enable_shared_from_this<Window> {
 public:
  // Use NewWindow.
  explicit Window(std::unique_ptr<detail::State> state);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int64_t ID() const;
  std::shared_ptr<Window> Parent() const;
  bool IsPanel() const;
  bool IsDestroyed() const;  // any thread
  // None for a window with native content.
  std::shared_ptr<window::Page> Page() const;

  void Show();
  void ShowInactive();
  void Hide();
  bool IsVisible();
  // Asks the window to close as the user would; OnClose listeners may refuse.
  void Close();
  // Closes the window without asking.
  void Destroy();

  void Focus();
  void Blur();
  void Minimize();
  void Maximize();
  void Unmaximize();
  void Restore();
  void Center();
  bool IsFocused();
  bool IsMinimized();
  bool IsMaximized();
  bool IsFullScreen();
  bool IsResizable();
  bool IsMovable();
  bool IsMinimizable();
  bool IsMaximizable();
  bool IsClosable();
  bool IsAlwaysOnTop();
  bool HasShadow();
  void ToggleMaximize();
  void SetFullScreen(bool on);
  void ToggleFullScreen();

  void SetTitle(const std::string& title);
  std::string Title();  // without the edited mark
  void SetRepresentedFile(const std::string& path);
  std::string RepresentedFile();
  void SetDocumentEdited(bool edited);
  bool IsDocumentEdited();

  void SetBounds(const Rectangle& r);
  void SetContentBounds(const Rectangle& r);
  Rectangle Bounds();
  Rectangle ContentBounds();
  std::pair<int64_t, int64_t> Size();
  std::pair<int64_t, int64_t> ContentSize();
  std::pair<int64_t, int64_t> Position();
  void SetSize(int64_t width, int64_t height);
  void SetContentSize(int64_t width, int64_t height);
  void SetPosition(int64_t x, int64_t y);
  void SetMinimumSize(int64_t width, int64_t height);  // 0: no limit
  void SetMaximumSize(int64_t width, int64_t height);

  void SetResizable(bool on);
  void SetMovable(bool on);
  void SetMinimizable(bool on);
  void SetMaximizable(bool on);
  void SetClosable(bool on);
  void SetAlwaysOnTop(bool on);
  void SetHasShadow(bool on);
  void SetIgnoreMouseEvents(bool on);
  void SetActiveAppearance(bool on);
  void SetContentProtection(bool on);
  void SetSkipTaskbar(bool on);
  void SetVisibleOnAllWorkspaces(bool on);
  void FlashFrame(bool on);
  void SetAutoHideMenuBar(bool on);

  // A colour or a light-dark pair; a pair follows later theme changes.
  base::Result<> SetBackgroundColor(const std::string& color);
  void SetOpacity(double opacity);  // clamped to [0, 1]
  double Opacity();
  void SetWindowButtonsTheme(const ThemeSource& theme);
  void SetVibrancy(const window::Vibrancy& material);
  void SetProgressBar(const ProgressBar& bar);
  // Encoded image bytes.
  base::Result<> SetIcon(const std::string& image);
  platform::NativeHandle NativeHandle();
  // The window's own menu; kept even by a closed window, and sent again whenever menus are
  // refreshed. None removes it.
  void SetMenu(std::shared_ptr<menu::Menu> menu);
  std::shared_ptr<menu::Menu> Menu() const;
  // PNG bytes of the page or the native content.
  base::Result<std::string> CapturePage();

  // Embeds a web view in native content: its page window has a page, secret and trust of its
  // own, and the content places it. Windows that show a page refuse. Any thread.
  base::Result<std::shared_ptr<window::WebView>> NewWebView(const WebViewOptions& options);

  // Native content: ask for a redraw (any number of calls between two loop turns cost one),
  // and run fn on the UI thread, then redraw.
  void Invalidate();
  void Update(std::function<void()> fn);

  // Flyouts: whether this window is one; moves its anchor and places it again.
  bool IsFlyout() const;
  void SetAnchor(const Rectangle& anchor);

  // Starts a drag of data out of a window with native content; one drag at a time in the
  // process. The preview is PNG bytes (1..4096 pixels each way) or empty for the system's own.
  base::Result<> StartDataDrag(const transfer::Data& data, const transfer::DragOptions& options);
  // Cancels the drag that started from this window, if one runs.
  void CancelDataDrag();

  Remover OnClose(std::function<void(CloseEvent&)> fn);
  Remover OnClosed(std::function<void()> fn);
  Remover OnFocus(std::function<void()> fn);
  Remover OnBlur(std::function<void()> fn);
  Remover OnShow(std::function<void()> fn);
  Remover OnHide(std::function<void()> fn);
  Remover OnReadyToShow(std::function<void()> fn);
  Remover OnResize(std::function<void()> fn);
  Remover OnMove(std::function<void()> fn);
  Remover OnMaximize(std::function<void()> fn);
  Remover OnUnmaximize(std::function<void()> fn);
  Remover OnMinimize(std::function<void()> fn);
  Remover OnRestore(std::function<void()> fn);
  Remover OnEnterFullScreen(std::function<void()> fn);
  Remover OnLeaveFullScreen(std::function<void()> fn);
  Remover OnFileDrop(std::function<void(const FileDropEvent&)> fn);

  // The window's private state, for the files of this package (pages, flyouts, menus,
  // drags) through internal.h.
  detail::State& state() const { return *s_; }

 private:
  std::unique_ptr<detail::State> s_;
};

// Creates and, unless Hidden, shows a window. Any thread once the application is ready; an
// invalid BackgroundColor stops the program.
std::shared_ptr<Window> NewWindow(const WindowOptions& options);
// Creates a flyout: a window placed beside the anchor of placement (or its tray icon), which
// follows its parent when that moves or resizes. FitContent sizes it to its page.
std::shared_ptr<Window> NewFlyout(const platform::Flyout& placement, const WindowOptions& options);
// The open windows in creation order.
std::vector<std::shared_ptr<Window>> Windows();
// The window that last received focus and has not lost it since, or none.
std::shared_ptr<Window> FocusedWindow();
// True outside a production build.
bool IsDev();
// The platform window of w, or none for a missing or closed window. UI thread.
std::shared_ptr<platform::Window> NativeOrNil(const std::shared_ptr<Window>& w);
// Listeners of every window created (after it joined the list of open windows).
Remover OnWindowCreated(std::function<void(const std::shared_ptr<Window>&)> fn);

// Tells the native content of every window that the locale or region changed. Any thread.
void ContentLocaleChanged();
// Tells every web page the shown locale and direction. Any thread.
void PagesLocaleChanged();

// Binds the package to an application and becomes its window service (closing the windows at
// quit, saving their state) and a listener of its appearance changes. Without a call the
// package uses the process's application and installs itself there when the first window is
// made. UI thread, before windows exist.
void Install(app::Application& a);

// Where windows, their native content and their pages read the shown language, the region and
// the direction (the locale service). Handed in once at the composition root; a second source
// is a programming error. None: no language, the default region, left to right.
class LocaleSource {
 public:
  virtual ~LocaleSource() = default;
  virtual std::string Locale() = 0;
  virtual platform::Region Region() = 0;
  virtual bool RightToLeft() = 0;
};
void SetLocaleSource(std::shared_ptr<LocaleSource> source);

}  // namespace vexo::window

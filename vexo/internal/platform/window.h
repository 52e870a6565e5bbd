// The contract's top-level window, its embedded page (and WebView, a page placed inside
// native content) and the callbacks a back end makes for a window.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/geometry.h"
#include "vexo/internal/platform/kind.h"
#include "vexo/internal/platform/menu.h"
#include "vexo/internal/platform/services.h"

namespace vexo::platform {

class Surface;
class Window;
struct SurfaceEvent;

using NativeHandle = uintptr_t;
using CaptureKind = int64_t;
using CaptureState = int64_t;

struct UserScript {
  std::string Source;
  bool AtDocumentEnd = false;  // run when the document has loaded
  bool AllFrames = false;
};

struct WindowOptions {
  std::string Title;
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  bool Center = false;
  bool UseContentSize = false;
  Size MinSize;  // 0: no limit
  Size MaxSize;
  bool Resizable = false;
  bool Movable = false;
  bool Minimizable = false;
  bool Maximizable = false;
  bool Closable = false;
  bool Focusable = false;
  bool Fullscreenable = false;
  bool AlwaysOnTop = false;
  bool FullScreen = false;
  bool Maximized = false;
  bool SkipTaskbar = false;
  bool AutoHideMenu = false;
  bool HasShadow = false;
  bool Frameless = false;
  bool Transparent = false;
  std::optional<Color> BackgroundColor;
  platform::TitleBarStyle TitleBarStyle;
  int64_t TitleBarHeight = 0;
  bool HideWindowButtons = false;
  std::optional<Point> TrafficLightPosition;
  std::string Vibrancy;
  int64_t CornerRadius = 0;
  double Opacity = 1;
  std::shared_ptr<Window> Parent;
  bool Modal = false;
  std::optional<platform::Flyout> Flyout;
  bool Panel = false;
  std::vector<UserScript> UserScripts;
  std::vector<std::string> Schemes;
  bool DevTools = false;
  std::string UserAgent;
  std::string UserAgentSuffix;
  double Zoom = 1;
  bool TabFocusesLinks = false;
  bool NoBackgroundThrottling = false;
  bool Autoplay = false;
  bool PictureInPicture = false;
  bool SwipeNavigation = false;
  bool PinchZoom = false;
  std::shared_ptr<platform::DataStore> DataStore;
  NativeHandle Native = 0;  // the page a NewWindowRequest carried; 0 for none
  bool ScrollToContainer = false;
  bool Surface = false;  // native content on a drawing surface instead of a page
};

// The title-bar strip of a window without a system title bar.
struct TitleBar {
  int64_t Top = 0;
  int64_t Height = 0;
  int64_t Left = 0;
  int64_t Right = 0;
  friend bool operator==(const TitleBar&, const TitleBar&) = default;
};

struct PDFOptions {
  bool Landscape = false;
  double PageWidth = 0;
  double PageHeight = 0;
  double MarginTop = 0;
  double MarginRight = 0;
  double MarginBottom = 0;
  double MarginLeft = 0;
  bool Background = false;
};

struct Navigation {
  std::string URL;
  bool IsMainFrame = false;
  bool UserInitiated = false;
  bool Unasked = false;
  bool Reload = false;
};

struct NewWindowRequest {
  std::string URL;
  std::string FrameName;
  std::string Disposition;
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  bool UserInitiated = false;
  NativeHandle Native = 0;
};

struct AuthRequest {
  std::string Host;
  int64_t Port = 0;
  std::string Realm;
  std::string Scheme;
  bool IsProxy = false;
};

struct AuthResponse {
  bool Default = false;  // let the engine handle it
  std::string Username;
  std::string Password;
};

struct CertificateError {
  std::string URL;
  std::string Host;
  std::string Error;
  std::string Certificate;
};

// A readable, closable request body.
class ReadCloser {
 public:
  virtual ~ReadCloser() = default;
  // Up to max bytes; empty at the end.
  virtual base::Result<std::string> Read(size_t max) = 0;
  virtual void Close() = 0;
};

struct SchemeRequest {
  std::stop_token Context;  // stops when the request is abandoned
  std::string Method;
  std::string URL;
  platform::Header Header;
  std::shared_ptr<ReadCloser> Body;
  std::shared_ptr<SchemeResponder> Responder;
};

struct ContextMenuTarget {
  std::string LinkURL;
  std::string LinkText;
  std::string ImageURL;
  std::string MediaURL;
  std::string SelectionText;
  bool Editable = false;
  std::string FrameURL;
};

struct ContextMenu {
  bool Pointer = false;  // opened with the pointer rather than the keyboard
  double X = 0;
  double Y = 0;
  ContextMenuTarget Target;
  bool Complete = false;
  std::vector<std::shared_ptr<MenuItem>> Items;  // the engine's default menu
};

struct ContextMenuResponse {
  bool Default = false;  // show the engine's menu unchanged
  std::shared_ptr<platform::Menu> Menu;  // else this one; none shows nothing
};

using StringCompletion = std::function<void(base::Result<std::string>)>;
using BytesCompletion = std::function<void(base::Result<std::string>)>;

// The operations of a web page.
class Page {
 public:
  virtual ~Page() = default;
  virtual void CallAsyncFunction(const std::string& script, StringCompletion done) = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void CapturePage(BytesCompletion done) = 0;  // PNG
  virtual platform::CaptureState CaptureState(CaptureKind kind) = 0;
  virtual void CloseDevTools() = 0;
  virtual std::vector<std::string> DroppedFiles() = 0;
  virtual void Eval(const std::string& script) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual bool IsAudible() = 0;
  virtual bool IsAudioMuted() = 0;
  virtual bool IsDevToolsOpened() = 0;
  virtual bool IsLoading() = 0;
  virtual void LoadFile(const std::string& path, const std::string& readAccess) = 0;
  virtual void LoadHTML(const std::string& html, const std::string& baseURL) = 0;
  virtual void LoadURL(const std::string& url) = 0;
  virtual void OpenDevTools() = 0;
  virtual void PictureInPictureActive(std::function<void(bool)> done) = 0;
  virtual void Print() = 0;
  virtual void PrintToPDF(const PDFOptions& options, BytesCompletion done) = 0;
  virtual int64_t ProcessID() = 0;
  virtual void Reload(bool ignoreCache) = 0;
  virtual bool RestoreSessionState(const std::string& state) = 0;
  virtual std::string SessionState() = 0;
  virtual void SetAudioMuted(bool muted) = 0;
  virtual void SetCaptureState(CaptureKind kind, platform::CaptureState state) = 0;
  virtual void SetContentRules(const std::vector<std::any>& rules) = 0;
  virtual void SetUserAgent(const std::string& ua) = 0;
  virtual void SetUserScripts(const std::vector<UserScript>& scripts) = 0;
  virtual void SetZoom(double zoom) = 0;
  virtual void StopLoading() = 0;
  virtual void TogglePictureInPicture() = 0;
  virtual std::string URL() = 0;
  virtual std::string UserAgent() = 0;
  virtual NativeHandle WebViewHandle() = 0;
  virtual double Zoom() = 0;
};

// A page placed inside native content (NewWebView of Surface).
class WebView : public virtual Page {
 public:
  virtual void Close() = 0;
  virtual void Focus() = 0;
  virtual void SetBackgroundColor(Color c) = 0;
  // Moves the keyboard focus into the page, from its first element when true.
  virtual void TabInto(bool first) = 0;
};

class Window : public virtual Page {
 public:
  virtual void Blur() = 0;
  virtual Rect Bounds() = 0;
  virtual void Center() = 0;
  // Destroys the window without asking.
  virtual void Close() = 0;
  virtual Rect ContentBounds() = 0;
  virtual void FlashFrame(bool on) = 0;
  virtual void Focus() = 0;
  virtual NativeHandle Handle() = 0;
  virtual bool HasShadow() = 0;
  virtual void Hide() = 0;
  virtual bool IsAlwaysOnTop() = 0;
  virtual bool IsClosable() = 0;
  virtual bool IsFocused() = 0;
  virtual bool IsFullScreen() = 0;
  virtual bool IsMaximizable() = 0;
  virtual bool IsMaximized() = 0;
  virtual bool IsMinimizable() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsMovable() = 0;
  virtual bool IsResizable() = 0;
  virtual bool IsVisible() = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual double Opacity() = 0;
  // Moves a flyout window beside its anchor for the content size.
  virtual void PlaceFlyout(const platform::Flyout& flyout, Size size) = 0;
  virtual void Restore() = 0;
  virtual void SetActiveAppearance(bool active) = 0;
  virtual void SetAlwaysOnTop(bool on) = 0;
  virtual void SetAutoHideMenu(bool on) = 0;
  virtual void SetBackgroundColor(Color c) = 0;
  virtual void SetBounds(Rect r) = 0;
  virtual void SetClosable(bool on) = 0;
  virtual void SetContentBounds(Rect r) = 0;
  virtual void SetContentProtection(bool on) = 0;
  virtual void SetDocumentEdited(bool on) = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual void SetHasShadow(bool on) = 0;
  virtual base::Result<> SetIcon(const std::string& image) = 0;
  virtual void SetIgnoreMouseEvents(bool on) = 0;
  virtual void SetMaximizable(bool on) = 0;
  virtual void SetMaximumSize(Size s) = 0;
  virtual void SetMenu(std::shared_ptr<const platform::Menu> menu) = 0;  // none removes it
  virtual void SetMinimizable(bool on) = 0;
  virtual void SetMinimumSize(Size s) = 0;
  virtual void SetMovable(bool on) = 0;
  virtual void SetOpacity(double opacity) = 0;
  virtual void SetProgressBar(const std::string& state, double fraction) = 0;
  virtual void SetRepresentedFile(const std::string& path) = 0;
  virtual void SetResizable(bool on) = 0;
  virtual void SetSkipTaskbar(bool on) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetVibrancy(const std::string& material) = 0;
  virtual void SetVisibleOnAllWorkspaces(bool on) = 0;
  virtual void SetWindowButtonsTheme(const std::string& theme) = 0;
  virtual void Show() = 0;
  virtual void ShowInactive() = 0;
  // Starts moving the window with the pointer (from a drawn title bar).
  virtual void StartDrag() = 0;
  // The drawing surface of a window made with Surface set; none otherwise.
  virtual std::shared_ptr<platform::Surface> Surface() = 0;
  virtual std::string Title() = 0;
  virtual platform::TitleBar TitleBar() = 0;
  virtual void TitleBarDoubleClicked() = 0;
  virtual void Unmaximize() = 0;
};

// The toolkit's callbacks for one window, on the UI thread. No callback follows Closed.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual void AudibleChanged(bool audible) = 0;
  virtual AuthResponse AuthRequested(const AuthRequest& req) = 0;
  virtual void Blurred() = 0;
  virtual void CaptureStateChanged(CaptureKind kind, CaptureState state) = 0;
  virtual bool CertificateError(const platform::CertificateError& err) = 0;  // true accepts
  virtual void Closed() = 0;
  virtual void ClosedByPage() = 0;
  virtual ContextMenuResponse ContextMenu(platform::ContextMenu* req) = 0;
  virtual void DownloadFinished(const std::string& url, const std::string& path,
                                std::optional<base::Error> err) = 0;
  // The path to save to; empty refuses the download.
  virtual std::string DownloadStarted(const std::string& url, const std::string& suggested) = 0;
  virtual void EnteredFullScreen() = 0;
  virtual void Focused() = 0;
  virtual bool HandlesCertificateErrors() = 0;
  virtual bool HandlesContextMenu() = 0;
  virtual void LeftFullScreen() = 0;
  virtual void LoadFailed(const std::string& url, int64_t code, const std::string& description) = 0;
  virtual void LoadFinished() = 0;
  virtual void Maximized() = 0;
  virtual void MenuItemClicked(int64_t id) = 0;
  virtual void Message(const std::string& message) = 0;
  virtual void Minimized() = 0;
  virtual void Moved() = 0;
  virtual void NavigationCommitted(const std::string& url) = 0;
  virtual void NavigationStarted(const std::string& url) = 0;
  // The window that takes the page, or none to refuse.
  virtual std::shared_ptr<Window> NewWindow(const NewWindowRequest& req) = 0;
  virtual bool PermissionRequested(const std::vector<std::string>& permissions,
                                   const std::string& origin) = 0;
  virtual void RenderProcessGone(const std::string& reason) = 0;
  virtual void Resized() = 0;
  virtual void Restored() = 0;
  virtual void SchemeDownload(const std::string& url) = 0;
  virtual void SchemeRequest(platform::SchemeRequest* req) = 0;
  // The user asked to close; true lets the back end destroy the window.
  virtual bool ShouldClose() = 0;
  virtual bool SurfaceEvent(const platform::SurfaceEvent& ev) = 0;
  virtual void TitleBarChanged() = 0;
  virtual void TitleChanged(const std::string& title) = 0;
  virtual void Unmaximized() = 0;
  virtual bool WillNavigate(const Navigation& nav) = 0;
};

}  // namespace vexo::platform

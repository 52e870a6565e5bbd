// Headless windows and surfaces: window state lives in memory, presented frames are kept for
// inspection, and tests inject the user's input as surface events.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/internal/platform/backend.h"

namespace vexo::headless {

// The classes below hold Backend by reference and refer back to Window by pointer, so declarations
// are enough here. Surface names Window before Window is defined.
class Backend;
class Window;

// The page operations without a web engine: navigation history, zoom, scripts and states are
// kept; what needs an engine (evaluation with a result, capture, printing) fails with the
// "not supported" error.
class PageModel : public virtual platform::Page {
 public:
  void CallAsyncFunction(const std::string& script, platform::StringCompletion done) override;
  // On an empty history index_ is -1, so this and CanGoForward both answer false: -1 > 0 fails,
  // and so does 0 < 0.
  bool CanGoBack() override { return index_ > 0; }
  // The size is cast to a signed type so that it compares with index_, which can be -1. With two
  // entries and index_ at 0, 1 < 2 holds and forward is possible.
  bool CanGoForward() override { return index_ + 1 < static_cast<int64_t>(history_.size()); }
  void CapturePage(platform::BytesCompletion done) override;
  platform::CaptureState CaptureState(platform::CaptureKind kind) override;
  void CloseDevTools() override { devTools_ = false; }
  std::vector<std::string> DroppedFiles() override { return dropped_; }
  // No script runs. The text is appended, so a test can check both what was evaluated and in which
  // order.
  void Eval(const std::string& script) override { Evaluated.push_back(script); }
  void GoBack() override;
  void GoForward() override;
  bool IsAudible() override { return false; }
  bool IsAudioMuted() override { return muted_; }
  bool IsDevToolsOpened() override { return devTools_; }
  bool IsLoading() override { return false; }
  void LoadFile(const std::string& path, const std::string& readAccess) override;
  void LoadHTML(const std::string& html, const std::string& baseURL) override;
  void LoadURL(const std::string& url) override;
  void OpenDevTools() override { devTools_ = true; }
  void PictureInPictureActive(std::function<void(bool)> done) override;
  void Print() override { ++Prints; }
  void PrintToPDF(const platform::PDFOptions& options, platform::BytesCompletion done) override;
  int64_t ProcessID() override { return 0; }
  // The argument is dropped and the history stays as it was; a test sees the reload in the counter
  // alone.
  void Reload(bool) override { ++Reloads; }
  bool RestoreSessionState(const std::string&) override { return false; }
  std::string SessionState() override { return ""; }
  void SetAudioMuted(bool muted) override { muted_ = muted; }
  void SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) override;
  // Replaces the whole list rather than adding to it. The rules are opaque std::any values, kept
  // as given and not interpreted here.
  void SetContentRules(const std::vector<std::any>& rules) override { rules_ = rules; }
  void SetUserAgent(const std::string& ua) override { userAgent_ = ua; }
  void SetUserScripts(const std::vector<platform::UserScript>& scripts) override;
  // The value is stored without a range check, so Zoom() gives back exactly what was set.
  void SetZoom(double zoom) override { zoom_ = zoom; }
  void StopLoading() override {}
  void TogglePictureInPicture() override {}
  std::string URL() override;
  std::string UserAgent() override { return userAgent_; }
  platform::NativeHandle WebViewHandle() override { return 0; }
  double Zoom() override { return zoom_; }

  // The page's scripts, HTML and the files last dropped on it, for tests.
  std::vector<std::string> Evaluated;
  // Stands in for the engine's answer to CallAsyncFunction; none fails as not supported.
  std::function<base::Result<std::string>(const std::string& script)> AsyncResult;
  // Stands in for the engine's printing; none fails as not supported. The options of every call.
  std::function<base::Result<std::string>(const platform::PDFOptions&)> PDFResult;
  std::vector<platform::PDFOptions> Printed;
  // Returns a reference into the page, whose contents change with the next SetContentRules.
  // UserScripts() and HTML() return copies instead, which stay as they were.
  const std::vector<std::any>& ContentRules() const { return rules_; }
  std::vector<platform::UserScript> UserScripts() const { return scripts_; }
  std::string HTML() const { return html_; }
  void SetDroppedFiles(std::vector<std::string> files) { dropped_ = std::move(files); }
  int64_t Prints = 0;
  int64_t Reloads = 0;

 protected:
  // Carries the page settings of the window options into the model; a page made with a UserAgent
  // and a Zoom of 1.5 reports both before anything is loaded. WebView calls it from its
  // constructor, when the PageModel base is already complete.
  void initPage(const platform::WindowOptions& o);

 private:
  std::vector<std::string> history_;
  // Position of the current entry in history_, or -1 while there is none. After loading a and b it
  // is 1, and going back makes it 0. A load from there discards b, so nothing is left to go
  // forward to.
  int64_t index_ = -1;
  std::string html_, userAgent_;
  double zoom_ = 1;
  bool muted_ = false;
  bool devTools_ = false;
  std::map<platform::CaptureKind, platform::CaptureState> capture_;
  std::vector<std::any> rules_;
  std::vector<platform::UserScript> scripts_;
  std::vector<std::string> dropped_;
};

// A page placed inside a surface's content: the page model plus what the platform's web view
// adds. Closing it only counts the close; the platform reports nothing back.
class WebView final : public PageModel, public platform::WebView {
 public:
  // The options are copied and the handler is shared, so the caller's WindowOptions need not
  // outlive the web view.
  WebView(const platform::WindowOptions& o, std::shared_ptr<platform::WindowHandler> handler)
      : options_(o), handler_(std::move(handler)) {
    initPage(o);
  }
  void Close() override;
  void Focus() override { ++Focuses; }
  void SetBackgroundColor(platform::Color c) override { background_ = c; }
  // Keeps the direction of each call in order, so a test can tell entering at the first element
  // from entering at the last.
  void TabInto(bool first) override { TabbedInto.push_back(first); }

  // Derived from the counter instead of a separate flag, so a repeated close stays visible to a
  // test in Closes while this remains true.
  bool Closed() const { return Closes > 0; }
  std::shared_ptr<platform::WindowHandler> Handler() const { return handler_; }
  const platform::WindowOptions& Options() const { return options_; }
  std::optional<platform::Color> Background() const { return background_; }
  int64_t Closes = 0, Focuses = 0;
  std::vector<bool> TabbedInto;

 private:
  platform::WindowOptions options_;
  std::shared_ptr<platform::WindowHandler> handler_;
  // Empty until a colour is set, which keeps "not set" apart from a colour whose value happens to
  // be zero.
  std::optional<platform::Color> background_;
};

// One kept picture. The pixels are owned here because the present calls receive a span, whose
// memory belongs to the caller and may be reused after the call.
struct Frame {
  std::vector<uint8_t> Pixels;
  // Bytes from the start of one row to the start of the next, at four bytes a pixel. A frame 3
  // wide and 2 high with a stride of 12 takes 24 bytes; a stride of 8 would be too narrow for that
  // width and is refused.
  int64_t Stride = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  std::vector<platform::Rect> Damage;  // empty for a whole frame
};

// The optional abilities are separate base interfaces that a caller finds with dynamic_cast, so
// adding or removing a base changes what callers believe the surface can do. RefreshSurface is
// left out, and a test checks that. Objects must be owned by a shared_ptr before
// shared_from_this() is used.
class Surface final : public platform::Surface,
                      public platform::BackgroundSurface,
                      public platform::DamageSurface,
                      public platform::FirstFrameSurface,
                      public platform::FrameRateSurface,
                      public platform::IdleSurface,
                      public platform::ImmediateFrameSurface,
                      public platform::MaximizeButtonSurface,
                      public platform::OccludableSurface,
                      public platform::PacedSurface,
                      public std::enable_shared_from_this<Surface> {
 public:
  // The window owns its surface through a shared_ptr, so the way back is a plain pointer: a shared
  // one would keep both alive for good. The backend is a reference and must outlive the surface.
  Surface(Backend& backend, Window& window) : backend_(backend), window_(&window) {}

  void CancelDataDrag() override;
  platform::SurfaceNative Native() override;
  // A headless web view; fails with NewWebViewError when a test set one.
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(
      const platform::WindowOptions* options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  // Keeps the newest list for Placements() and appends it to the history as well. An unchanged
  // list is appended again, so the history also shows redundant calls.
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) override {
    placements_ = placements;
    placementHistory_.push_back(placements);
  }
  void PresentPixels(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                     int64_t height) override;
  double RefreshRate() override;
  // Marks a frame as wanted and leaves the delivery to the backend's next round. Two requests
  // before that round give one Frame event.
  void RequestFrame() override;
  void SetCursor(platform::Cursor c) override { cursor_ = c; }
  void SetDropFormats(const std::vector<transfer::Format>& formats) override {
    dropFormats_ = formats;
  }
  void SetTextInput(const platform::TextInputState& state) override;
  platform::SurfaceSize Size() override;
  void StartDataDrag(platform::DragRequest req) override;
  // Shares the tree instead of copying it; it is const, so nobody can alter it through this
  // pointer while a test reads it. A newer tree replaces the older one.
  void UpdateAccessibility(std::shared_ptr<const platform::AccessTree> tree) override {
    access_ = std::move(tree);
  }

  void SetBackground(platform::Color c) override { background_ = c; }
  void PresentDamage(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                     int64_t height, const std::vector<platform::Rect>& damage) override;
  void FirstFrame() override { firstFrame_ = true; }
  void SetFrameRate(double fps) override { frameRate_ = fps; }
  void Idle() override { idle_ = true; }
  void FramesAtOnce() override {}
  void SetMaximizeButton(platform::RectF r) override { maximizeButton_ = r; }
  bool Occluded() override;
  // Delivers a frame event at once, without waiting for the backend's round. The event has Paced
  // false, which is how a handler tells it from a requested frame.
  void FrameNow() override;

  // Delivers the event to the window's handler now, as the system would; returns the
  // handler's answer. A press without Clicks gets them from the click counter.
  bool Inject(platform::SurfaceEvent ev);
  // Ends a drag started with StartDataDrag; false when none runs.
  bool FinishDrag(const transfer::Result& result);

  // Returns a copy with its pixels, so the result survives later presents. That makes it costly
  // for large frames; keep the value instead of calling it for each field.
  std::optional<Frame> LastFrame() const { return last_; }
  // Counts the frames that were kept. Malformed ones, such as a buffer shorter than stride times
  // height, do not raise it.
  int64_t Frames() const { return frames_; }
  bool FramePending() const { return frameRequested_; }
  platform::Cursor Cursor() const { return cursor_; }
  const platform::TextInputState& TextInput() const { return textInput_; }
  std::shared_ptr<const platform::AccessTree> Access() const { return access_; }
  std::vector<transfer::Format> DropFormats() const { return dropFormats_; }
  // A reference to the live member, so a drag started later changes what it shows. Copy the
  // request if it is needed beyond that.
  const std::optional<platform::DragRequest>& Drag() const { return drag_; }
  std::optional<platform::Color> Background() const { return background_; }
  bool FirstFramePresented() const { return firstFrame_; }
  bool NativeTaken() const { return nativeTaken_; }
  std::vector<platform::WebViewPlacement> Placements() const { return placements_; }
  // Every placement list received, in order.
  const std::vector<std::vector<platform::WebViewPlacement>>& PlacementHistory() const {
    return placementHistory_;
  }
  // The web views made here, in creation order.
  std::vector<std::shared_ptr<headless::WebView>> WebViews() const { return webViews_; }
  std::optional<base::Error> NewWebViewError;
  // Hands out the member itself, not a copy, so what a test does with it acts on the surface's own
  // composition.
  platform::InputComposition& Composition() { return composition_; }

 private:
  // window_, drag_ and deliverFrame have no public way in from outside; friendship lets the window
  // and the backend reach them directly.
  friend class Window;
  friend class Backend;
  void deliverFrame(bool paced);
  void keep(std::span<const uint8_t> pixels, int64_t stride, int64_t width, int64_t height,
            std::vector<platform::Rect> damage);
  Backend& backend_;
  // Callers may hold the surface longer than the window, so code using this pointer has to test it
  // first. Inject on the surface of a closed window returns false.
  Window* window_;  // null once the window has closed
  std::optional<Frame> last_;
  int64_t frames_ = 0;
  // A flag and not a counter, which is what merges repeated requests. A request made by the
  // handler while it draws leaves it set for the following round.
  bool frameRequested_ = false;
  platform::Cursor cursor_ = 0;
  std::vector<transfer::Format> dropFormats_;
  platform::TextInputState textInput_;
  // Tied to the client in textInput_: when another client or none takes over, a composition still
  // running is ended on the old one. Setting the same client again leaves it alone.
  platform::InputComposition composition_;
  std::shared_ptr<const platform::AccessTree> access_;
  std::optional<platform::DragRequest> drag_;
  std::optional<platform::Color> background_;
  bool firstFrame_ = false;
  bool idle_ = false;
  bool nativeTaken_ = false;
  double frameRate_ = 0;
  platform::RectF maximizeButton_;
  std::vector<platform::WebViewPlacement> placements_;
  std::vector<std::vector<platform::WebViewPlacement>> placementHistory_;
  // Strong references, so a web view can still be examined after the code that asked for it has
  // let go of it.
  std::vector<std::shared_ptr<headless::WebView>> webViews_;
  // Lives as long as the surface because a count depends on earlier presses: the same button at
  // the same place 300 ms apart gives 1, 2, 3, and a different button starts again at 1.
  platform::ClickCounter clicks_;
};

// The page operations come from PageModel; this class adds the state of the window itself.
// shared_from_this() cannot work in the constructor, as no shared_ptr owns the object yet, so work
// that needs it belongs in init() or later.
class Window final : public platform::Window,
                     public PageModel,
                     public std::enable_shared_from_this<Window> {
 public:
  Window(Backend& backend, const platform::WindowOptions& options,
         std::shared_ptr<platform::WindowHandler> handler, platform::NativeHandle handle);
  void init();

  void Blur() override;
  platform::Rect Bounds() override { return bounds_; }
  void Center() override;
  // Closes without asking the handler, unlike RequestClose. A call on a window that is already
  // closed does nothing, so the handler hears Closed once.
  void Close() override;
  // No border or title bar takes up space here, so content and window share one rectangle, and
  // SetContentBounds forwards to SetBounds. Both sides must change together.
  platform::Rect ContentBounds() override { return bounds_; }
  void FlashFrame(bool on) override { flashing_ = on; }
  void Focus() override;
  platform::NativeHandle Handle() override { return handle_; }
  bool HasShadow() override { return o_.HasShadow; }
  void Hide() override;
  bool IsAlwaysOnTop() override { return o_.AlwaysOnTop; }
  bool IsClosable() override { return o_.Closable; }
  bool IsFocused() override { return focused_; }
  bool IsFullScreen() override { return fullScreen_; }
  bool IsMaximizable() override { return o_.Maximizable; }
  bool IsMaximized() override { return maximized_; }
  bool IsMinimizable() override { return o_.Minimizable; }
  bool IsMinimized() override { return minimized_; }
  bool IsMovable() override { return o_.Movable; }
  bool IsResizable() override { return o_.Resizable; }
  bool IsVisible() override { return visible_; }
  void Maximize() override;
  void Minimize() override;
  double Opacity() override { return o_.Opacity; }
  void PlaceFlyout(const platform::Flyout& flyout, platform::Size size) override;
  void Restore() override;
  void SetActiveAppearance(bool active) override { activeAppearance_ = active; }
  void SetAlwaysOnTop(bool on) override { o_.AlwaysOnTop = on; }
  void SetAutoHideMenu(bool on) override { o_.AutoHideMenu = on; }
  void SetBackgroundColor(platform::Color c) override { o_.BackgroundColor = c; }
  void SetBounds(platform::Rect r) override;
  void SetClosable(bool on) override { o_.Closable = on; }
  void SetContentBounds(platform::Rect r) override { SetBounds(r); }
  void SetContentProtection(bool on) override { contentProtection_ = on; }
  void SetDocumentEdited(bool on) override { edited_ = on; }
  void SetFullScreen(bool on) override;
  void SetHasShadow(bool on) override { o_.HasShadow = on; }
  base::Result<> SetIcon(const std::string& image) override;
  void SetIgnoreMouseEvents(bool on) override { ignoreMouse_ = on; }
  void SetMaximizable(bool on) override { o_.Maximizable = on; }
  void SetMaximumSize(platform::Size s) override;
  void SetMenu(std::shared_ptr<const platform::Menu> menu) override { menu_ = std::move(menu); }
  void SetMinimizable(bool on) override { o_.Minimizable = on; }
  void SetMinimumSize(platform::Size s) override;
  void SetMovable(bool on) override { o_.Movable = on; }
  void SetOpacity(double opacity) override;
  void SetProgressBar(const std::string& state, double fraction) override;
  void SetRepresentedFile(const std::string& path) override { represented_ = path; }
  void SetResizable(bool on) override { o_.Resizable = on; }
  void SetSkipTaskbar(bool on) override { o_.SkipTaskbar = on; }
  void SetTitle(const std::string& title) override { o_.Title = title; }
  void SetVibrancy(const std::string& material) override { o_.Vibrancy = material; }
  void SetVisibleOnAllWorkspaces(bool on) override { allWorkspaces_ = on; }
  void SetWindowButtonsTheme(const std::string& theme) override { buttonsTheme_ = theme; }
  void Show() override;
  void ShowInactive() override;
  // Counts the request; the window's bounds stay where they are.
  void StartDrag() override { ++Drags; }
  // Null unless the window was created with the Surface option, so callers have to check it.
  std::shared_ptr<platform::Surface> Surface() override { return surface_; }
  std::string Title() override { return o_.Title; }
  platform::TitleBar TitleBar() override;
  // On a maximized window this undoes the maximizing. In the geometry test the bounds go from {0,
  // 0, 1920, 1040} back to {10, 20, 200, 100}.
  void TitleBarDoubleClicked() override;
  void Unmaximize() override;

  // The user asks to close the window (the close button); it closes when the handler agrees.
  // Returns whether it closed.
  bool RequestClose();
  bool Closed() const { return closed_; }
  // The same object as Surface(), with its concrete type, so tests reach Inject and the recorded
  // state without a cast.
  std::shared_ptr<headless::Surface> HeadlessSurface() const { return surface_; }
  std::shared_ptr<platform::WindowHandler> Handler() const { return handler_; }
  const platform::WindowOptions& Options() const { return o_; }
  std::shared_ptr<const platform::Menu> Menu() const { return menu_; }
  std::string Icon() const { return icon_; }
  std::string RepresentedFile() const { return represented_; }
  bool DocumentEdited() const { return edited_; }
  bool Flashing() const { return flashing_; }
  std::pair<std::string, double> Progress() const { return {progressState_, progress_}; }
  int64_t Drags = 0;

 private:
  friend class Backend;
  friend class Surface;
  // Fits a rectangle to the size limits and leaves the position alone: {10, 20, 50, 50} with a
  // minimum of 200 by 100 becomes {10, 20, 200, 100}.
  platform::Rect clamp(platform::Rect r) const;
  // The part of the screen a maximized window fills, 1920 by 1040 in the tests. Full screen uses
  // the whole 1920 by 1080.
  platform::Rect workArea() const;
  void setBounds(platform::Rect r, bool notify);
  void focusLost();

  Backend& backend_;
  // Starts as a copy of the creation options and then serves as live state: setters such as
  // SetTitle, SetMovable and SetAlwaysOnTop write here. Options() therefore reports present
  // values, not those given at creation.
  platform::WindowOptions o_;
  std::shared_ptr<platform::WindowHandler> handler_;
  platform::NativeHandle handle_;
  std::shared_ptr<headless::Surface> surface_;
  platform::Rect bounds_;
  platform::Rect restore_;
  bool closed_ = false;
  // A new window is hidden until it is shown. Focus follows the same course: creating a window
  // does not take it from another.
  bool visible_ = false;
  bool focused_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullScreen_ = false;
  bool flashing_ = false;
  bool activeAppearance_ = true;
  bool contentProtection_ = false;
  bool edited_ = false;
  bool ignoreMouse_ = false;
  bool allWorkspaces_ = false;
  std::string icon_, represented_, buttonsTheme_, progressState_;
  double progress_ = 0;
  std::shared_ptr<const platform::Menu> menu_;
};

}  // namespace vexo::headless

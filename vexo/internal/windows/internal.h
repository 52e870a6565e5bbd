// What the files of the Windows back end share and nobody else uses.
//
// Sections: units and helpers (helpers.cpp), the back end and its loop (backend.cpp), top-level
// windows (window.cpp), content surfaces and their input (surface.cpp, keyboard.cpp), software
// presentation and composition (present.cpp).
#pragma once

#include <windows.h>
#include <dcomp.h>
#include <d3d11.h>
#include <imm.h>
#include <uxtheme.h>
#include <d3d11_4.h>
// The contract has an operation of this name; the macro would rename it here only.
#undef ReplaceFile

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/windows/backend.h"

namespace vexo::windows::detail {

// ===== Units and helpers =====

inline constexpr UINT msgSignal = WM_APP + 1;
inline constexpr UINT msgWake = WM_APP + 2;
inline constexpr UINT msgReady = WM_APP + 4;
inline constexpr UINT msgDeviceRemoved = WM_APP + 5;
inline constexpr UINT msgPosted = WM_APP + 10;

// Division rounding toward minus infinity: pixel positions left of or above the primary
// monitor are negative, and truncation would move them by one unit on every round trip.
int64_t floorDiv(int64_t a, int64_t b);
// DIP to pixels and back, rounding half up.
int64_t toPx(int64_t v, int64_t dpi);
int64_t toDIP(int64_t v, int64_t dpi);
platform::Rect rectToDIP(const RECT& r, int64_t dpi);

// UTF-16 with a terminating NUL; NUL characters are dropped.
std::wstring u16(std::string_view s);
// The units up to the first NUL as UTF-8; empty for null.
std::string wstr(const wchar_t* p);
std::string fromUnits(const wchar_t* p, size_t n);
// wstr, then CoTaskMemFree.
std::string takeWstr(wchar_t* p);

inline bool failed(HRESULT hr) { return hr < 0; }
// "vexo: <op> failed (HRESULT 0x…)".
base::Error hresultError(std::string_view op, HRESULT hr);
// The identifier of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.
GUID guid(std::string_view text);

// The interface asked for, with a reference the caller owns; null on failure or for null.
void* queryInterface(IUnknown* p, const GUID& iid);
// Reads a stream to its end; a read error ends the data.
std::string readStream(ISequentialStream* s);
// A memory stream holding the bytes; null on failure.
IStream* memStream(std::string_view bytes);

// A COM callback object around a closure. It answers QueryInterface for IUnknown and for the
// interfaces listed, and for nothing else. Starts with one reference.
IUnknown* newHandler(std::function<void(uintptr_t, uintptr_t)> fn, std::vector<GUID> iids);
// Makes a handler, hands it to reg and drops the maker's reference on the way out.
HRESULT withHandler(std::function<void(uintptr_t, uintptr_t)> fn, std::vector<GUID> iids,
                    const std::function<HRESULT(IUnknown*)>& reg);
// Live handlers, for tests.
size_t liveHandlers();

std::wstring systemDirectory();
// A system library loaded from the system directory by its full path; cached.
HMODULE systemDLL(const wchar_t* name);
// A function of a system library, null when the library or the function is missing.
void* systemFunction(const wchar_t* dll, const char* name);
template <typename F>
F bind(const wchar_t* dll, const char* name) {
  return reinterpret_cast<F>(systemFunction(dll, name));
}
// A comctl32 function, version 6 while the activation context is active.
void* commonControl(const char* name);
// The Windows build; all bits above Windows 10.
uint32_t windowsBuild();
inline bool windows11() { return windowsBuild() >= 22000; }
inline bool systemBackdrops() { return windowsBuild() >= 22621; }

// The DPI of a window; 96 when nothing answers.
uint32_t dpiOf(HWND hwnd);
HRESULT dwmSetAttribute(HWND hwnd, DWORD attr, const void* value, DWORD size);
HRESULT dwmGetAttribute(HWND hwnd, DWORD attr, void* value, DWORD size);
HRESULT dwmExtendFrame(HWND hwnd, const MARGINS& m);
uint32_t monitorDPI(HMONITOR monitor);
int systemMetric(int index, HWND hwnd);

// The input-method calls the surface makes, so tests can stand in for them.
struct Imm {
  HIMC(WINAPI* GetContext)(HWND) = nullptr;
  BOOL(WINAPI* ReleaseContext)(HWND, HIMC) = nullptr;
  LONG(WINAPI* GetCompositionStringW)(HIMC, DWORD, void*, DWORD) = nullptr;
  BOOL(WINAPI* SetCompositionWindow)(HIMC, COMPOSITIONFORM*) = nullptr;
  BOOL(WINAPI* SetCandidateWindow)(HIMC, CANDIDATEFORM*) = nullptr;
  BOOL(WINAPI* AssociateContextEx)(HWND, HIMC, DWORD) = nullptr;
  BOOL(WINAPI* NotifyIME)(HIMC, DWORD, DWORD, DWORD) = nullptr;
};
// imm32 of the system directory; missing functions stay null and their calls are skipped.
Imm systemImm();

// ===== Back end =====

class Window;
class Surface;

// The shared composition device: Direct3D 11 and DirectComposition.
struct Composition {
  ID3D11Device* d3d = nullptr;
  ID3D11DeviceContext* ctx = nullptr;
  IDCompositionDevice* dcomp = nullptr;
  bool software = false;
  HANDLE removed = nullptr;
  DWORD cookie = 0;
  ~Composition();
  void free();
  bool lost();
  void watch(HWND app);
};
base::Result<std::unique_ptr<Composition>> newComposition();

// 1 s × 2^min(n, 6), at most 60 s.
std::chrono::nanoseconds backoff(int64_t n);

// What tests replace; production uses the defaults.
struct Hooks {
  const base::Clock* Clock = nullptr;  // the system clock when null
  std::function<uint32_t(HWND)> Dpi;   // the DPI of windows and monitors
  Imm Imm = systemImm();
  std::function<base::Result<std::unique_ptr<Composition>>()> NewComposition = newComposition;
  BOOL(WINAPI* PostMessage)(HWND, UINT, WPARAM, LPARAM) = ::PostMessageW;
};
Hooks& hooks();

class Backend final : public platform::Backend {
 public:
  Backend();
  ~Backend() override;

  platform::AppController& App() override { return services_->App(); }
  base::Result<std::vector<platform::Application>> Applications() override {
    return services_->Applications();
  }
  platform::Clipboard& Clipboard() override { return services_->Clipboard(); }
  platform::Dialogs& Dialogs() override { return services_->Dialogs(); }
  base::Result<> Init(std::shared_ptr<platform::AppHandler> handler,
                      const platform::AppOptions& options) override;
  bool IsMainThread() override { return GetCurrentThreadId() == mainThread_; }
  std::string Name() override { return "windows/webview2"; }
  platform::Network& Network() override { return services_->Network(); }
  base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(
      std::function<void(const platform::FileWatchNotice&)> notify) override {
    return services_->NewFileWatch(std::move(notify));
  }
  base::Result<std::shared_ptr<platform::Tray>> NewTray(
      std::shared_ptr<platform::TrayHandler> handler) override {
    return services_->NewTray(std::move(handler));
  }
  base::Result<std::shared_ptr<platform::Window>> NewWindow(
      const platform::WindowOptions* options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  bool NotificationsSupported() override { return false; }
  platform::NowPlaying& NowPlaying() override { return services_->NowPlaying(); }
  void PopupMenu(std::shared_ptr<const platform::Menu> menu, std::shared_ptr<platform::Window> owner,
                 const platform::Point* at) override {
    services_->PopupMenu(std::move(menu), std::move(owner), at);
  }
  platform::Power& Power() override { return services_->Power(); }
  void Quit() override { PostQuitMessage(0); }
  base::Result<> RegisterHotkey(int64_t id, const std::string& accelerator) override {
    return services_->RegisterHotkey(id, accelerator);
  }
  void RemoveAllNotifications() override {}
  void RemoveNotification(const std::string&) override {}
  base::Result<> ReplaceFile(const std::string& target, const std::string& replacement) override {
    return services_->ReplaceFile(target, replacement);
  }
  base::Result<> Run() override;
  platform::Screen& Screen() override { return services_->Screen(); }
  platform::Secrets& Secrets() override { return services_->Secrets(); }
  void SetApplicationMenu(std::shared_ptr<const platform::Menu> menu) override {
    services_->SetApplicationMenu(std::move(menu));
  }
  platform::Shell& Shell() override { return services_->Shell(); }
  void ShowNotification(const platform::Notification&, platform::ErrorCompletion done) override {
    if (done) done(platform::Unsupported());
  }
  void Signal() override;
  void Step() override;
  platform::Theme& Theme() override { return services_->Theme(); }
  void UnregisterHotkey(int64_t id) override { services_->UnregisterHotkey(id); }
  void UpdateMenuItem(const platform::MenuItem& item) override { services_->UpdateMenuItem(item); }
  void Wake() override;
  bool WebViewAvailable() override { return false; }

  // Runs fn on the UI thread in the next batch; any thread.
  void post(std::function<void()> fn);
  void runPosted();
  std::pair<LRESULT, bool> appMessage(UINT msg, WPARAM wp, LPARAM lp);

  HWND appHwnd() const { return appHwnd_.load(); }
  std::shared_ptr<platform::AppHandler> handler() const { return h_; }
  bool signaled() const { return signaled_.load(); }
  base::Clock::Time now() const;

  // Shared composition and its recovery.
  Composition* composition();
  void loseComposition(const base::Error& err);
  void composeLater(base::Clock::Time t);
  void recompose();
  void deviceRemoved(HANDLE event);
  int64_t compFails() const { return compFails_; }
  // A frame went through: the next loss is again retried at once.
  void composed() { compFails_ = 0; }
  base::Clock::Time compRetry() const { return compRetry_; }

  // The clipboard formats the back end registers, 0 when registration failed.
  UINT htmlFormat = 0, pngFormat = 0;

  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::unordered_map<HWND, Surface*> surfaces;

 private:
  std::shared_ptr<headless::Backend> services_;  // services not built on Win32 yet
  std::shared_ptr<platform::AppHandler> h_;
  std::string name_;
  DWORD mainThread_ = 0;
  std::atomic<HWND> appHwnd_ = nullptr;  // written once by Init, read by posting threads
  std::atomic<bool> signaled_ = false;
  std::mutex postedMu_;
  std::vector<std::function<void()>> posted_;

  std::unique_ptr<Composition> comp_;
  base::Clock::Time compRetry_{};
  base::Clock::Time composeAt_{};
  int64_t compFails_ = 0;
};

// The back end that the window procedure reaches; null before Init.
Backend* current();
LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
HINSTANCE instance();
// Registers the back end's classes once; the error of the first failure.
base::Result<> registerClasses();
// Handles waiting messages until done() or the deadline; for tests and nested waits.
bool pumpUntil(platform::Backend& b, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// ===== Top-level windows =====

class Window final : public headless::PageModel,
                     public platform::Window,
                     public std::enable_shared_from_this<Window> {
 public:
  Window(Backend& b, std::shared_ptr<platform::WindowHandler> h, const platform::WindowOptions& o);
  ~Window() override;

  base::Result<> create();
  std::pair<LRESULT, bool> message(UINT msg, WPARAM wp, LPARAM lp);

  void Blur() override;
  platform::Rect Bounds() override;
  void Center() override;
  void Close() override;
  platform::Rect ContentBounds() override;
  void FlashFrame(bool) override {}
  void Focus() override;
  platform::NativeHandle Handle() override { return reinterpret_cast<platform::NativeHandle>(hwnd); }
  bool HasShadow() override { return shadow_; }
  void Hide() override;
  bool IsAlwaysOnTop() override;
  bool IsClosable() override { return closable_; }
  bool IsFocused() override;
  bool IsFullScreen() override { return fullScreen_; }
  bool IsMaximizable() override { return hasStyle(WS_MAXIMIZEBOX); }
  bool IsMaximized() override;
  bool IsMinimizable() override { return hasStyle(WS_MINIMIZEBOX); }
  bool IsMinimized() override;
  bool IsMovable() override { return movable_; }
  bool IsResizable() override { return hasStyle(WS_THICKFRAME); }
  bool IsVisible() override;
  void Maximize() override;
  void Minimize() override;
  double Opacity() override { return opacity_; }
  void PlaceFlyout(const platform::Flyout&, platform::Size) override {}
  void Restore() override;
  void SetActiveAppearance(bool) override {}
  void SetAlwaysOnTop(bool on) override;
  void SetAutoHideMenu(bool on) override { autoHideMenu_ = on; }
  void SetBackgroundColor(platform::Color c) override;
  void SetBounds(platform::Rect r) override;
  void SetClosable(bool on) override;
  void SetContentBounds(platform::Rect r) override;
  void SetContentProtection(bool on) override;
  void SetDocumentEdited(bool) override {}
  void SetFullScreen(bool on) override;
  void SetHasShadow(bool on) override;
  base::Result<> SetIcon(const std::string&) override { return platform::Unsupported(); }
  void SetIgnoreMouseEvents(bool on) override;
  void SetMaximizable(bool on) override { setStyle(WS_MAXIMIZEBOX, on); }
  void SetMaximumSize(platform::Size s) override { maxW_ = s.Width, maxH_ = s.Height; }
  void SetMenu(std::shared_ptr<const platform::Menu> menu) override { menu_ = std::move(menu); }
  void SetMinimizable(bool on) override { setStyle(WS_MINIMIZEBOX, on); }
  void SetMinimumSize(platform::Size s) override { minW_ = s.Width, minH_ = s.Height; }
  void SetMovable(bool on) override { movable_ = on; }
  void SetOpacity(double opacity) override;
  void SetProgressBar(const std::string&, double) override {}
  void SetRepresentedFile(const std::string&) override {}
  void SetResizable(bool on) override;
  void SetSkipTaskbar(bool on) override { skipTaskbar_ = on; }
  void SetTitle(const std::string& title) override;
  void SetVibrancy(const std::string& material) override;
  void SetVisibleOnAllWorkspaces(bool) override {}
  void SetWindowButtonsTheme(const std::string& theme) override;
  void Show() override;
  void ShowInactive() override;
  void StartDrag() override;
  std::shared_ptr<platform::Surface> Surface() override;
  std::string Title() override;
  platform::TitleBar TitleBar() override { return {}; }
  void TitleBarDoubleClicked() override;
  void Unmaximize() override;

  bool closed() const { return closed_; }
  bool noRedirect() const { return noRedirect_; }
  bool captionless() const { return frameless_ || hiddenTitleBar_; }
  uint32_t dpi() const { return dpiOf(hwnd); }
  const platform::WindowOptions& options() const { return opts_; }
  platform::WindowHandler& handler() { return *h_; }
  HBRUSH bgBrush() const { return bgBrush_; }
  bool layered() const;
  int64_t sizeState() const { return state_; }

  // Backdrop name to the system backdrop type.
  static int backdropFor(std::string_view name);
  // The DWM frame extension a backdrop needs.
  MARGINS glassMargins();

  HWND hwnd = nullptr;

 private:
  void placeInitially();
  SIZE outerSize(int64_t w, int64_t h, uint32_t dpi);
  RECT addFrame(RECT r, bool menu, uint32_t dpi);
  void fitContent(int64_t outerW, int64_t outerH, int64_t wantW, int64_t wantH, bool move,
                  int64_t x, int64_t y);
  void frameCalcSize(NCCALCSIZE_PARAMS* p);
  int frameBorder();
  void maximizeInWorkArea(WINDOWPOS* pos);
  void fitWorkArea();
  void sized(WPARAM type);
  void destroy();
  void cleanup();
  void setStyle(LONG_PTR bits, bool on);
  void setExStyle(LONG_PTR bits, bool on);
  bool hasStyle(LONG_PTR bits) const;
  void updateLayered();
  void extendGlass(bool force);
  void paintBackground(HDC dc);

  Backend& b_;
  std::shared_ptr<platform::WindowHandler> h_;
  platform::WindowOptions opts_;
  std::shared_ptr<Window> parent_;
  bool closed_ = false;
  bool destroying_ = false;
  int64_t minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
  bool movable_ = true;
  bool closable_ = true;
  bool frameless_ = false;
  bool hiddenTitleBar_ = false;
  bool noRedirect_ = false;
  bool fullScreen_ = false;
  bool reframing_ = false;
  bool showMaximized_ = false;
  bool hidden_ = true;
  bool skipTaskbar_ = false;
  bool autoHideMenu_ = false;
  bool inMenu_ = false;
  LONG_PTR savedStyle_ = 0, savedExStyle_ = 0;
  WINDOWPLACEMENT savedPlacement_{};
  int64_t state_ = 0;
  double opacity_ = 1;
  HBRUSH bgBrush_ = nullptr;
  std::optional<platform::Color> bg_;
  std::string vibrancy_;
  MARGINS glass_{};
  bool shadow_ = false;
  bool ignoreMouse_ = false;
  std::string buttonsTheme_;
  std::shared_ptr<const platform::Menu> menu_;
  std::shared_ptr<detail::Surface> surface_;
};

// ===== Content surfaces =====

class Compositor;

class Surface final : public platform::Surface,
                      public platform::BackgroundSurface,
                      public platform::FirstFrameSurface,
                      public platform::ImmediateFrameSurface,
                      public platform::MaterialSurface,
                      public platform::PacedSurface,
                      public platform::RefreshSurface,
                      public std::enable_shared_from_this<Surface> {
 public:
  Surface(Backend& b, Window& w);
  ~Surface() override;
  // Makes the child window; false on failure.
  bool create();
  std::pair<LRESULT, bool> message(UINT msg, WPARAM wp, LPARAM lp);
  void fit();
  // The window closed: nothing reaches it any more.
  void detach() { w_ = nullptr; }

  void CancelDataDrag() override {}
  platform::SurfaceNative Native() override;
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(
      const platform::WindowOptions*, std::shared_ptr<platform::WindowHandler>) override {
    return platform::Unsupported();
  }
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>&) override {}
  void PresentPixels(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                     int64_t height) override;
  double RefreshRate() override;
  void RequestFrame() override;
  void SetCursor(platform::Cursor c) override;
  void SetDropFormats(const std::vector<transfer::Format>&) override {}
  void SetTextInput(const platform::TextInputState& state) override;
  platform::SurfaceSize Size() override;
  void StartDataDrag(platform::DragRequest req) override;
  void UpdateAccessibility(std::shared_ptr<const platform::AccessTree>) override {}

  void SetBackground(platform::Color c) override;
  void FirstFrame() override { drawn_ = true; }
  void FramesAtOnce() override {}
  bool ShowsMaterial() override;
  void FrameNow() override;
  void AwaitRefresh() override;

  // Hands an event to the window's handler; false once the window is closed.
  bool send(platform::SurfaceEvent ev);
  void fillUnder();
  void fillUncovered();
  Compositor* compositor() { return comp_.get(); }
  void freeCompositor();

  HWND hwnd = nullptr;
  bool cloaked() const { return cloaked_; }
  bool pixels() const { return pixels_; }
  HBRUSH bgBrush() const { return bgBrush_; }

 private:
  void pointer(platform::SurfaceEventKind kind, LPARAM lp, int64_t button);
  void press(LPARAM lp, int64_t button);
  void release(LPARAM lp, int64_t button);
  void wheel(UINT msg, WPARAM wp, LPARAM lp);
  platform::SurfaceEvent at(platform::SurfaceEventKind kind, int x, int y);
  void cloak();
  void uncloak();
  void drawHidden();
  void drawDragFrame();
  void keyUpDown(platform::Key key);
  bool viaComposition();

  // Keyboard and input method (keyboard.cpp).
  // Sends the modifiers and the key of one key message; the content's answer.
  bool keyEvent(platform::SurfaceEventKind kind, WPARAM vk, LPARAM lp);
  std::pair<LRESULT, bool> keyDown(UINT msg, WPARAM wp, LPARAM lp);
  std::pair<LRESULT, bool> keyUp(UINT msg, WPARAM wp, LPARAM lp);
  void character(WPARAM wp);
  std::pair<LRESULT, bool> sysChar(WPARAM wp, LPARAM lp);
  void imeComposition(LPARAM lp);
  void imeEnd();
  LRESULT imeRequest(WPARAM wp, LPARAM lp);
  void placeIME();
  void composed(platform::SurfaceEvent ev);
  void notifyIME(DWORD action);

  Backend& b_;
  Window* w_;
  platform::InputComposition clientComposition_;
  HDC paintDC_ = nullptr;
  bool now_ = false;
  bool tracking_ = false;
  int buttons_ = 0;
  platform::ClickCounter clicks_;
  platform::Cursor cursor_ = 0;
  uint16_t high_ = 0;
  bool ime_ = false;
  platform::RectF caret_;
  platform::TextInputState input_;
  bool keyTaken_ = false;
  bool menuRan_ = false;
  std::optional<std::pair<int64_t, int64_t>> reconvert_;
  std::unique_ptr<Compositor> comp_;
  bool gdiFailed_ = false;
  bool pixels_ = false;
  bool drawn_ = false;
  bool cloaked_ = false;
  bool hiddenFrame_ = false;
  bool dragFramePosted_ = false;
  platform::Color bg_;
  HBRUSH bgBrush_ = nullptr;
};

// The key code of a virtual key; None for keys without one.
platform::Key vkKey(WPARAM vk);
struct KeyCodes {
  platform::Key key = platform::Key::None;
  platform::Key physical = platform::Key::None;
  bool ok = false;
};
KeyCodes keyAndPosition(WPARAM vk, LPARAM lp, bool up, platform::Modifiers mods);
platform::Modifiers mods();
// Lines per wheel notch: the system setting from 1 to 99, else 3.
int64_t wheelLines();
HCURSOR cursorHandle(platform::Cursor c);

// ===== Software presentation =====

// Shows software frames of one window through DirectComposition.
class Compositor {
 public:
  Compositor(Backend& b, HWND hwnd) : b_(b), hwnd_(hwnd) {}
  ~Compositor() { free(); }
  void show(const uint32_t* px, int64_t w, int64_t h);
  base::Result<> draw(Composition* c, const uint32_t* px, int64_t w, int64_t h);
  void free();
  std::vector<uint32_t> px;
  base::Clock::Time retry{};
  int64_t fails = 0;
  bool built() const { return dev_ != nullptr; }

 private:
  Backend& b_;
  HWND hwnd_;
  Composition* dev_ = nullptr;
  IDCompositionTarget* target_ = nullptr;
  IDCompositionVisual* visual_ = nullptr;
  IDCompositionSurface* surface_ = nullptr;
  int64_t w_ = 0, h_ = 0;
};

}  // namespace vexo::windows::detail

// Set-up of the process, the UI thread's loop and the hand-over of work from other threads.
#include <objbase.h>

#include "vexo/base/log.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/internal/windows/internal.h"
#include "vexo/internal/windows/ole.h"

namespace vexo::windows {

// Prepares the process, creates a hidden application window and runs the message loop on the UI
// thread. Init comes before Run: it publishes the back end for wndProc and makes the window that
// posted messages go to. Other threads leave a flag or a queued closure behind and post a message,
// and appMessage then acts on it on the UI thread. wndProc looks the window handle up in the back
// end's tables and passes what nobody handled to DefWindowProcW.
std::shared_ptr<platform::Backend> New() { return std::make_shared<detail::Backend>(); }

namespace detail {

namespace {

// Set by Init and cleared by the destructor. While it is null, wndProc gives messages the default
// handling.
std::atomic<Backend*> currentBackend = nullptr;

const wchar_t* const appClass = L"VexoApp";

// Common controls version 6 for every control and task dialog of the UI thread, from the
// manifest that shell32 carries, without a manifest of the program's own.
void activateCommonControls() {
  using create = HANDLE(WINAPI*)(const ACTCTXW*);
  using activate = BOOL(WINAPI*)(HANDLE, ULONG_PTR*);
  auto createCtx = reinterpret_cast<create>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateActCtxW")));
  auto activateCtx = reinterpret_cast<activate>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "ActivateActCtx")));
  if (!createCtx || !activateCtx) return;
  static const std::wstring dir = systemDirectory();
  static const std::wstring shell32 = dir + L"\\shell32.dll";
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  // The flags mark which optional fields count; without them the directory and the resource name
  // below would be ignored.
  ctx.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.lpSource = shell32.c_str();
  ctx.lpAssemblyDirectory = dir.c_str();
  ctx.lpResourceName = MAKEINTRESOURCEW(124);
  HANDLE h = createCtx(&ctx);
  // CreateActCtxW reports failure with this value, not with null.
  if (h == INVALID_HANDLE_VALUE) return;
  ULONG_PTR cookie = 0;
  activateCtx(h, &cookie);  // active for the life of the process
}

}  // namespace

Backend* current() { return currentBackend.load(); }

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// Does its work once per process, since registering a name twice fails. The lock covers the whole
// loop, so a second caller waits until the classes exist.
base::Result<> registerClasses() {
  static std::mutex mu;
  static bool done = false;
  std::lock_guard lock(mu);
  if (done) return {};
  struct Class {
    const wchar_t* name;
    UINT style;
    // False leaves the class cursor null, so default handling does not put the arrow back over a
    // shape the content has set. It also leaves out the icons.
    bool cursor;
  };
  // The content surface asks for no double-click messages: it counts clicks itself.
  const Class classes[] = {{appClass, CS_HREDRAW | CS_VREDRAW, true},
                           {L"VexoWindow", CS_HREDRAW | CS_VREDRAW, true},
                           {L"VexoSurface", 0, false},
                           {L"VexoCaption", CS_DBLCLKS, true},
                           {L"VexoFlyoutShadow", CS_HREDRAW | CS_VREDRAW | CS_DROPSHADOW, true}};
  for (const Class& c : classes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = c.style;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = instance();
    if (c.cursor) {
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
      wc.hIconSm = wc.hIcon;
    }
    wc.lpszClassName = c.name;
    if (!RegisterClassExW(&wc))
      return base::Fail(base::Errorf("vexo: cannot register the window class: error {}",
                                     static_cast<uint32_t>(GetLastError())));
  }
  done = true;
  return {};
}

// The constructing thread is recorded as the main thread, so construct the object on the thread
// that will run the loop.
Backend::Backend()
    : services_(headless::New()),
      theme_(std::make_unique<ThemeService>(*this)),
      dialogs_(std::make_unique<DialogService>(*this)),
      mainThread_(GetCurrentThreadId()) {}

Backend::~Backend() {
  {
    std::lock_guard lock(gate_->mu);
    // Cleared first and under the lock: whoever takes the gate from here on reads null instead of
    // an object being torn down.
    gate_->b = nullptr;
  }
  std::vector<std::shared_ptr<Window>> open;
  // Close can remove the window from the table, which would break a loop over the table itself.
  // The copies also keep each window alive during its Close.
  for (auto& [hwnd, w] : windows) open.push_back(w);
  for (auto& w : open) w->Close();
  removeTrays();
  if (taskbar_) taskbar_->Release();
  hookMenus(false);
  dropMenuFonts();
  for (auto& [c, br] : menuBrushes) DeleteObject(br);
  if (appIcon) DestroyIcon(appIcon);
  Backend* self = this;
  // Clears the pointer only if it still names this object; a back end initialised later has
  // replaced it and must stay current.
  currentBackend.compare_exchange_strong(self, nullptr);
  // Comes after the pointer is cleared, so the messages of this destruction no longer reach the
  // half-destroyed object.
  if (HWND app = appHwnd_) DestroyWindow(app);
}

base::Result<std::shared_ptr<platform::FileWatch>> Backend::NewFileWatch(
    std::function<void(const platform::FileWatchNotice&)> notify) {
  if (!notify) return base::Fail(base::NewError("windows: a file watch needs a notice function"));
  return watchdriver::NewNative(std::move(notify));
}

// The order matters: DPI awareness has to be set before the process creates a window, and the
// classes must exist before CreateWindowExW names one.
base::Result<> Backend::Init(std::shared_ptr<platform::AppHandler> handler,
                             const platform::AppOptions& options) {
  h_ = std::move(handler);
  name_ = options.Name;
  currentBackend = this;
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  using awareness = BOOL(WINAPI*)(HANDLE);
  if (auto set = bind<awareness>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    (void)set(reinterpret_cast<HANDLE>(-4));  // per monitor, version 2
  static std::once_flag controls;
  std::call_once(controls, activateCommonControls);
  TRY(registerClasses());
  taskbarButtonCreated = RegisterWindowMessageW(L"TaskbarButtonCreated");
  taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  (void)systemFormatNames();
  // A top-level window that is never shown, not a message-only one: broadcasts reach it.
  HWND app = CreateWindowExW(0, appClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance(), nullptr);
  if (!app) return base::Fail(base::NewError("vexo: cannot create the application window"));
  appHwnd_ = app;
  applyMenuTheme();
  logEngineVariables();
  return {};
}

base::Result<> Backend::Run() {
  // Posted rather than called, so Ready runs inside the loop, after messages queued earlier. A
  // Signal made before Run therefore gives Dispatch first, then Ready.
  hooks().PostMessage(appHwnd(), msgReady, 0, 0);
  MSG m;
  for (;;) {
    BOOL r = GetMessageW(&m, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error; a plain truth test would take -1 for a message.
    if (r == 0 || r == -1) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return {};
}

void Backend::Step() {
  // Waits at most 500 ms. MWMO_INPUTAVAILABLE also wakes for input that was seen earlier but left
  // in the queue; without it the wait could sleep on top of waiting messages.
  MsgWaitForMultipleObjectsEx(0, nullptr, 500, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The outer loop must still end.
      PostQuitMessage(static_cast<int>(m.wParam));
      // Leaves at once, because the next PeekMessageW would take the same quit again and the loop
      // would never end.
      return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Folds many signals into one message: of 100 calls before the UI thread gets to run, the first
// sets the flag and posts, and the other 99 return.
void Backend::Signal() {
  HWND app = appHwnd_;
  if (!app) return;
  bool expected = false;
  if (!signaled_.compare_exchange_strong(expected, true)) return;
  // A message that was never queued must not leave the flag set, or no signal would post again.
  if (!hooks().PostMessage(app, msgSignal, 0, 0)) signaled_ = false;
}

// The message has no work attached; its arrival alone ends a wait in Run or Step.
void Backend::Wake() {
  if (HWND app = appHwnd_) hooks().PostMessage(app, msgWake, 0, 0);
}

void Backend::post(std::function<void()> fn) {
  {
    std::lock_guard lock(postedMu_);
    posted_.push_back(std::move(fn));
  }
  // Before Init there is no window; a null window would post to the calling thread instead.
  if (HWND app = appHwnd_) hooks().PostMessage(app, msgPosted, 0, 0);
}

// Takes the whole queue in one swap and runs it unlocked, so a closure may call post without
// deadlock. With a and b queued and a posting c, this batch runs a, b and a later one runs c.
// Messages left over from the same batch find the queue empty.
void Backend::runPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(postedMu_);
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

base::Clock::Time Backend::now() const {
  return (hooks().Clock ? *hooks().Clock : base::SystemClock()).Now();
}

// The second value says whether the message was handled; on false wndProc goes on to
// DefWindowProcW.
std::pair<LRESULT, bool> Backend::appMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // The id is only known at run time, so it cannot be a case label. The zero test keeps a failed
  // registration from matching message 0.
  if (taskbarCreated && msg == taskbarCreated) {
    readdTrays();
    return {0, true};
  }
  switch (msg) {
    case WM_QUERYENDSESSION:
      return {1, true};
    case WM_ENDSESSION:
      // A zero wp means that the end of the session was cancelled.
      if (wp && h_) h_->Terminating();
      return {0, true};
    case WM_SETTINGCHANGE: {
      std::string text = lp ? wstr(reinterpret_cast<const wchar_t*>(lp)) : std::string();
      bool prefs = preferencesChanged(wp, text);
      if (prefs) dropMenuFonts();
      if (text == "ImmersiveColorSet") {
        applyTheme();
        if (h_) h_->ThemeChanged();
        traysAppearance();
      } else if (text == "intl") {
        if (h_) h_->LocaleChanged();
      } else if (prefs && h_) {
        // Contrast, motion and text size reach the toolkit as a theme change: it reads the
        // preferences again.
        h_->ThemeChanged();
      }
      return {0, false};
    }
    case WM_DISPLAYCHANGE:
      if (h_) h_->DisplaysChanged();
      return {0, false};
    case WM_TIMER:
      if (wp != 1) return {0, false};
      recompose();
      return {0, true};
    case WM_POWERBROADCAST:
    case 0x2B1:  // WM_WTSSESSION_CHANGE
      powerMessage(msg, wp);
      return {0, false};
    case msgTray:
      trayMessage(static_cast<uint32_t>(wp), LOWORD(lp));
      return {0, true};
    case msgAddTrays:
      addTrays();
      return {0, true};
    case msgNetwork:
      if (h_) h_->NetworkChanged(Network().Status());
      return {0, true};
    case WM_HOTKEY:
      if (h_) h_->HotkeyPressed(static_cast<int64_t>(wp));
      return {0, true};
    case msgSignal:
      // Cleared before Dispatch, so a signal made while Dispatch runs posts a new message. Cleared
      // afterwards, that signal would be lost.
      signaled_.exchange(false);
      if (h_) h_->Dispatch();
      return {0, true};
    case msgWake:
      return {0, true};
    case msgReady:
      if (h_) h_->Ready();
      return {0, true};
    case msgDeviceRemoved:
      deviceRemoved(reinterpret_cast<HANDLE>(wp));
      return {0, true};
    case msgPosted:
      runPosted();
      return {0, true};
  }
  return {0, false};
}

LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Backend* b = current();
  if (!b) return DefWindowProcW(hwnd, msg, wp, lp);
  std::pair<LRESULT, bool> r{0, false};
  // Menu messages are offered first, and only for the application window and top-level windows,
  // which can own menus.
  if (hwnd == b->appHwnd() || b->windows.count(hwnd)) {
    r = b->menuItemMessage(hwnd, msg, wp, lp);
    if (r.second) return r.first;
  }
  if (hwnd == b->appHwnd()) {
    r = b->appMessage(msg, wp, lp);
  } else if (auto it = b->windows.find(hwnd); it != b->windows.end()) {
    std::shared_ptr<Window> keep = it->second;  // WM_DESTROY drops the table's reference
    r = keep->message(msg, wp, lp);
  } else if (auto s = b->surfaces.find(hwnd); s != b->surfaces.end()) {
    std::shared_ptr<Surface> keep = s->second->shared_from_this();
    r = keep->message(msg, wp, lp);
  } else if (auto c = b->captions.find(hwnd); c != b->captions.end()) {
    // A click on close ends the window, which owns the bar.
    std::shared_ptr<Window> keep = c->second->window().shared_from_this();
    r = hwnd == c->second->snap ? c->second->snapMessage(msg, wp, lp)
                                : c->second->message(msg, wp, lp);
  } else if (auto e = b->topEdges.find(hwnd); e != b->topEdges.end()) {
    r = e->second->topEdgeMessage(msg, wp, lp);
  }
  return r.second ? r.first : DefWindowProcW(hwnd, msg, wp, lp);
}

// The limit is checked between steps, not during one: with a limit of 100 ms and an idle queue the
// call returns after about 500 ms. A condition that already holds returns true without pumping.
bool pumpUntil(platform::Backend& b, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    b.Step();
  }
  return true;
}

}  // namespace detail
}  // namespace vexo::windows

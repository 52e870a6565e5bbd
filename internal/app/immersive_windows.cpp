// Hiding the caption buttons on Win32: the back end draws them in a "VexoCaption" child at the
// top right of the client area; it is found among the window's children and subclassed, so
// that whatever repositions it while the text is written (the back end's own layout included)
// leaves it hidden. user32 and comctl32 are bound at first use by their full path in the
// system folder, never found through the DLL search path.
//
// The file shares a unity batch with the package's portable files, so it takes no more of the
// Windows headers than the loader needs and spells the window records and messages out itself.
#define NOGDI
#define NOUSER
#include <windows.h>
#undef near
#undef far

#include <atomic>
#include <string>

#include "internal/app/immersive.h"

namespace plenith::app {
namespace {

using subclassProc = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// WINDOWPOS, and the messages and flags used here.
struct windowPos {
  HWND hwnd, after;
  int x, y, cx, cy;
  UINT flags;
};
constexpr UINT kPosChanging = 0x46, kNcDestroy = 0x82, kShowWindow = 0x40, kHideWindow = 0x80;

struct immersiveCalls {
  BOOL(WINAPI* GetCursorPos)(POINT*) = nullptr;
  BOOL(WINAPI* ScreenToClient)(HWND, POINT*) = nullptr;
  BOOL(WINAPI* ClientToScreen)(HWND, POINT*) = nullptr;
  BOOL(WINAPI* GetClientRect)(HWND, RECT*) = nullptr;
  BOOL(WINAPI* GetWindowRect)(HWND, RECT*) = nullptr;
  UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;  // missing before Windows 10 1607
  HWND(WINAPI* FindWindowExW)(HWND, HWND, const wchar_t*, const wchar_t*) = nullptr;
  BOOL(WINAPI* SetWindowPos)(HWND, HWND, int, int, int, int, UINT) = nullptr;
  BOOL(WINAPI* SetWindowSubclass)(HWND, subclassProc, UINT_PTR, DWORD_PTR) = nullptr;
  BOOL(WINAPI* RemoveWindowSubclass)(HWND, subclassProc, UINT_PTR) = nullptr;
  LRESULT(WINAPI* DefSubclassProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
};

HMODULE immersiveLibrary(const wchar_t* name) {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  std::wstring path = n == 0 || n > MAX_PATH ? std::wstring(L"C:\\Windows\\System32")
                                             : std::wstring(buf, n);
  path += L'\\';
  path += name;
  // The flag keeps the library's own imports in the system folder too.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <class F>
void bindCall(HMODULE m, F& fn, const char* name) {
  fn = m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

const immersiveCalls& calls() {
  static const immersiveCalls f = [] {
    immersiveCalls c;
    HMODULE user = immersiveLibrary(L"user32.dll");
    HMODULE common = immersiveLibrary(L"comctl32.dll");
    bindCall(user, c.GetCursorPos, "GetCursorPos");
    bindCall(user, c.ScreenToClient, "ScreenToClient");
    bindCall(user, c.ClientToScreen, "ClientToScreen");
    bindCall(user, c.GetClientRect, "GetClientRect");
    bindCall(user, c.GetWindowRect, "GetWindowRect");
    bindCall(user, c.GetDpiForWindow, "GetDpiForWindow");
    bindCall(user, c.FindWindowExW, "FindWindowExW");
    bindCall(user, c.SetWindowPos, "SetWindowPos");
    bindCall(common, c.SetWindowSubclass, "SetWindowSubclass");
    bindCall(common, c.RemoveWindowSubclass, "RemoveWindowSubclass");
    bindCall(common, c.DefSubclassProc, "DefSubclassProc");
    return c;
  }();
  return f;
}

// No-size, no-move, no-z-order, no-activate, with hide-window or show-window.
constexpr UINT kHideCaption = 0x97, kShowCaption = 0x57;
constexpr UINT_PTR kCaptionSubclass = 1;

std::atomic<int64_t> liveCaptionSubclasses{0};

LRESULT CALLBACK markdownCaptionMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                        DWORD_PTR) {
  const immersiveCalls& f = calls();
  if (msg == kPosChanging && lp != 0) {
    auto* pos = reinterpret_cast<windowPos*>(lp);
    if (pos->flags & kShowWindow) pos->flags = (pos->flags & ~kShowWindow) | kHideWindow;
  } else if (msg == kNcDestroy) {
    if (f.RemoveWindowSubclass(h, markdownCaptionMessage, id)) --liveCaptionSubclasses;
  }
  return f.DefSubclassProc(h, msg, wp, lp);
}

}  // namespace

markdownPointer cursorInWindow(nativeWindow w) {
  const immersiveCalls& f = calls();
  HWND h = reinterpret_cast<HWND>(w);
  POINT p{};
  if (!f.GetCursorPos || !f.ScreenToClient || !f.GetCursorPos(&p) || !f.ScreenToClient(h, &p))
    return {};
  double scale = 1;
  if (f.GetDpiForWindow) {
    if (UINT dpi = f.GetDpiForWindow(h)) scale = dpi / 96.0;
  }
  return {true, p.x / scale, p.y / scale};
}

nativeWindow markdownCaptionWindow(nativeWindow w) {
  const immersiveCalls& f = calls();
  if (!f.GetClientRect || !f.ClientToScreen || !f.FindWindowExW || !f.GetWindowRect) return 0;
  HWND parent = reinterpret_cast<HWND>(w);
  RECT client{};
  if (!f.GetClientRect(parent, &client)) return 0;
  POINT corner{client.right, 0};
  if (!f.ClientToScreen(parent, &corner)) return 0;
  LONG left = corner.x - (client.right - client.left);
  for (HWND child = f.FindWindowExW(parent, nullptr, L"VexoCaption", nullptr); child;
       child = f.FindWindowExW(parent, child, L"VexoCaption", nullptr)) {
    RECT r{};
    if (!f.GetWindowRect(child, &r) || r.top != corner.y) continue;
    if (r.right == corner.x && r.left > left && r.left < r.right)
      return reinterpret_cast<nativeWindow>(child);
  }
  return 0;
}

bool hideCaptionWindow(nativeWindow caption) {
  const immersiveCalls& f = calls();
  HWND h = reinterpret_cast<HWND>(caption);
  if (!f.SetWindowSubclass || !f.RemoveWindowSubclass || !f.DefSubclassProc || !f.SetWindowPos)
    return false;
  if (!f.SetWindowSubclass(h, markdownCaptionMessage, kCaptionSubclass, 0)) return false;
  ++liveCaptionSubclasses;
  if (f.SetWindowPos(h, nullptr, 0, 0, 0, 0, kHideCaption)) return true;
  // Removed now, or never really installed: comctl32 may report success on a handle that is
  // no window.
  f.RemoveWindowSubclass(h, markdownCaptionMessage, kCaptionSubclass);
  --liveCaptionSubclasses;
  return false;
}

void showCaptionWindow(nativeWindow caption, bool fullScreen) {
  const immersiveCalls& f = calls();
  HWND h = reinterpret_cast<HWND>(caption);
  // Fails when the window is gone: its subclass went with it.
  if (f.RemoveWindowSubclass && f.RemoveWindowSubclass(h, markdownCaptionMessage, kCaptionSubclass))
    --liveCaptionSubclasses;
  if (!fullScreen && f.SetWindowPos) f.SetWindowPos(h, nullptr, 0, 0, 0, 0, kShowCaption);
}

int64_t captionSubclasses() { return liveCaptionSubclasses.load(); }

}  // namespace plenith::app

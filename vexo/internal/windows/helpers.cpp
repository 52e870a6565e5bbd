// Units, text, COM and system-library helpers of the Windows back end.
#include <objidl.h>
#include <shlwapi.h>

#include <fmt/format.h>

#include "vexo/base/utf16.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

int64_t floorDiv(int64_t a, int64_t b) { return winservices::FloorDiv(a, b); }
int64_t toPx(int64_t v, int64_t dpi) { return winservices::ToPx(v, dpi); }
int64_t toDIP(int64_t v, int64_t dpi) { return winservices::ToDIP(v, dpi); }

platform::Rect rectToDIP(const RECT& r, int64_t dpi) {
  return winservices::EdgesToDIP(r.left, r.top, r.right, r.bottom, dpi);
}

// Drops NUL units, since Windows would end the text at the first one: "a", NUL, "b" becomes "ab".
std::wstring u16(std::string_view s) {
  std::u16string units = base::ToUTF16(s);
  std::wstring out;
  out.reserve(units.size() + 1);
  for (char16_t c : units)
    if (c != 0) out.push_back(static_cast<wchar_t>(c));
  return out;
}

// n counts UTF-16 units, not characters, and needs no terminating NUL. The cast works because
// wchar_t has 16 bits on Windows.
std::string fromUnits(const wchar_t* p, size_t n) {
  return base::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(p), n));
}

std::string wstr(const wchar_t* p) { return p ? fromUnits(p, wcslen(p)) : std::string(); }

// Takes ownership of a string allocated with CoTaskMemAlloc: the text is copied first, then the
// memory freed, so the caller must not use p again. Null gives an empty string.
std::string takeWstr(wchar_t* p) {
  std::string s = wstr(p);
  if (p) CoTaskMemFree(p);
  return s;
}

// The width of 8 includes the "0x", so 5 is written 0x000005, while a full code such as 0x800401d0
// takes its ten characters.
base::Error hresultError(std::string_view op, HRESULT hr) {
  return base::NewError(fmt::format("vexo: {} failed (HRESULT {:#08x})", op,
                                    static_cast<uint32_t>(hr)));
}

// Reads the plain 8-4-4-4-12 form without braces, by position: the dashes at 8, 13, 18 and 23 are
// skipped, not checked. A character that is no hex digit counts as 0, and a short text ends the
// affected fields early; neither is reported.
GUID guid(std::string_view t) {
  auto hex = [&](size_t from, size_t to) {
    uint64_t v = 0;
    for (size_t i = from; i < to && i < t.size(); ++i) {
      char c = t[i];
      v *= 16;
      if (c >= '0' && c <= '9') v += c - '0';
      else if (c >= 'a' && c <= 'f') v += c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v += c - 'A' + 10;
    }
    return v;
  };
  GUID g{};
  g.Data1 = static_cast<uint32_t>(hex(0, 8));
  g.Data2 = static_cast<uint16_t>(hex(9, 13));
  g.Data3 = static_cast<uint16_t>(hex(14, 18));
  g.Data4[0] = static_cast<uint8_t>(hex(19, 21));
  g.Data4[1] = static_cast<uint8_t>(hex(21, 23));
  // The last six bytes start after the dash at 23, two digits each: i = 0 reads 24 and 25, i = 5
  // reads 34 and 35.
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 26 + 2 * i));
  return g;
}

// A non-null result carries the reference QueryInterface added, which the caller must release.
// Null stands for a null object as well as for an interface it lacks.
void* queryInterface(IUnknown* p, const GUID& iid) {
  if (!p) return nullptr;
  void* out = nullptr;
  if (failed(p->QueryInterface(iid, &out))) return nullptr;
  return out;
}

// Reads up to 64 KiB at a time until the stream reports its end. A failure ends the loop too and
// what was read so far is returned, so callers cannot tell a cut stream from a whole one. The
// stream is not released here.
std::string readStream(ISequentialStream* s) {
  std::string out;
  if (!s) return out;
  std::vector<char> buf(65536);
  for (;;) {
    ULONG n = 0;
    HRESULT hr = s->Read(buf.data(), static_cast<ULONG>(buf.size()), &n);
    // A count larger than the buffer would make the append below read past its end.
    if (failed(hr) || n > buf.size()) break;
    out.append(buf.data(), n);
    // S_FALSE can come with the last bytes, so it is tested only after they were appended.
    if (n == 0 || hr == S_FALSE) break;
  }
  return out;
}

// The stream holds its own copy of the bytes, so the view may end after the call. The caller
// releases the stream; null means that the function is not available or failed.
IStream* memStream(std::string_view bytes) {
  using fn = IStream*(WINAPI*)(const BYTE*, UINT);
  static fn create = bind<fn>(L"shlwapi.dll", "SHCreateMemStream");
  if (!create) return nullptr;
  return create(bytes.empty() ? nullptr : reinterpret_cast<const BYTE*>(bytes.data()),
                static_cast<UINT>(bytes.size()));
}

// ----- COM callback objects -----

namespace {

struct Handler;

// Owns the live callback objects, keyed by the address handed out as their COM pointer. The
// functions in the table find the object here under the lock, and an address no longer listed is
// answered without touching it.
struct HandlerTable {
  std::mutex mu;
  std::unordered_map<void*, std::shared_ptr<Handler>> live;
};

HandlerTable& handlers() {
  static HandlerTable t;
  return t;
}

// The order is the binary interface: COM callers reach these by position, the three IUnknown
// entries first and Invoke as the fourth.
struct HandlerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(void*);
  ULONG(STDMETHODCALLTYPE* Release)(void*);
  HRESULT(STDMETHODCALLTYPE* Invoke)(void*, uintptr_t, uintptr_t);
};

// vtbl must stay the first member, because a COM caller reads the table pointer at the object's
// address. refs starts at 1 for the creator and is changed only under the table's lock.
struct Handler {
  const HandlerVtbl* vtbl;
  int32_t refs = 1;
  std::function<void(uintptr_t, uintptr_t)> fn;
  std::vector<GUID> iids;
};

// The new count, 0 when the object is unknown or just left the table.
int32_t handlerRef(void* p, int32_t delta) {
  // Declared before the lock so that it is destroyed after the unlock. Destroying the callback may
  // release other handlers, which takes the same non-recursive mutex.
  std::shared_ptr<Handler> dropped;
  std::lock_guard lock(handlers().mu);
  auto it = handlers().live.find(p);
  if (it == handlers().live.end()) return 0;
  it->second->refs += delta;
  if (it->second->refs > 0) return it->second->refs;
  dropped = std::move(it->second);  // freed after the lock, below
  handlers().live.erase(it);
  return 0;
}

HRESULT STDMETHODCALLTYPE handlerQuery(void* p, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bool ok = IsEqualGUID(iid, IID_IUnknown);
  {
    // The lock must end with this block: handlerRef below takes the same mutex again.
    std::lock_guard lock(handlers().mu);
    auto it = handlers().live.find(p);
    if (it == handlers().live.end()) return E_NOINTERFACE;
    for (const GUID& g : it->second->iids) ok = ok || IsEqualGUID(iid, g);
  }
  if (!ok) return E_NOINTERFACE;
  handlerRef(p, +1);
  *out = p;
  return S_OK;
}

ULONG STDMETHODCALLTYPE handlerAddRef(void* p) { return static_cast<ULONG>(handlerRef(p, +1)); }
ULONG STDMETHODCALLTYPE handlerRelease(void* p) { return static_cast<ULONG>(handlerRef(p, -1)); }

HRESULT STDMETHODCALLTYPE handlerInvoke(void* p, uintptr_t a, uintptr_t b) {
  // The copy keeps the object alive if the callback drops the last reference to it. Calling
  // outside the lock lets the callback create, query or release handlers without a deadlock.
  std::shared_ptr<Handler> h;
  {
    std::lock_guard lock(handlers().mu);
    auto it = handlers().live.find(p);
    if (it != handlers().live.end()) h = it->second;
  }
  if (h && h->fn) h->fn(a, b);
  return S_OK;
}

const HandlerVtbl handlerVtbl = {handlerQuery, handlerAddRef, handlerRelease, handlerInvoke};

}  // namespace

// Returns the object with one reference, which belongs to the caller. iids lists what
// QueryInterface accepts besides IUnknown; fn gets Invoke's two arguments as raw pointer-sized
// values.
IUnknown* newHandler(std::function<void(uintptr_t, uintptr_t)> fn, std::vector<GUID> iids) {
  auto h = std::make_shared<Handler>();
  h->vtbl = &handlerVtbl;
  h->fn = std::move(fn);
  h->iids = std::move(iids);
  void* p = h.get();
  std::lock_guard lock(handlers().mu);
  handlers().live[p] = std::move(h);
  return static_cast<IUnknown*>(p);
}

HRESULT withHandler(std::function<void(uintptr_t, uintptr_t)> fn, std::vector<GUID> iids,
                    const std::function<HRESULT(IUnknown*)>& reg) {
  IUnknown* h = newHandler(std::move(fn), std::move(iids));
  HRESULT hr = reg(h);
  // Gives up the creator's reference whether or not reg succeeded. The handler lives on only if
  // reg's callee took a reference of its own.
  h->Release();
  return hr;
}

size_t liveHandlers() {
  std::lock_guard lock(handlers().mu);
  return handlers().live.size();
}

// ----- System libraries -----

std::wstring systemDirectory() {
  static const std::wstring dir = [] {
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    // A result above MAX_PATH is the size the buffer would have needed, not a length, so buf holds
    // no path then.
    if (n == 0 || n > MAX_PATH) return std::wstring(L"C:\\Windows\\System32");
    return std::wstring(buf, n);
  }();
  return dir;
}

HMODULE systemDLL(const wchar_t* name) {
  static std::mutex mu;
  static std::unordered_map<std::wstring, HMODULE> loaded;
  std::lock_guard lock(mu);
  auto it = loaded.find(name);
  if (it != loaded.end()) return it->second;
  // The full path decides the library; the flag keeps its own imports in the system directory.
  std::wstring path = systemDirectory() + L"\\" + name;
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Failures are stored as null too, so a missing library is looked for once. Nothing here frees a
  // loaded one, which keeps function pointers taken from it valid.
  loaded[name] = m;
  return m;
}

void* systemFunction(const wchar_t* dll, const char* name) {
  HMODULE m = systemDLL(dll);
  return m ? reinterpret_cast<void*>(GetProcAddress(m, name)) : nullptr;
}

// Loads by bare name, not through systemDLL: a full path would bypass the application manifest,
// which can select version 6 of the common controls.
void* commonControl(const char* name) {
  HMODULE m = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? reinterpret_cast<void*>(GetProcAddress(m, name)) : nullptr;
}

bool wineSystem() {
  // Asked before the cached value, so a test can set or clear the override at any time without it
  // being remembered.
  if (hooks().Wine) return *hooks().Wine;
  static const bool wine = systemFunction(L"ntdll.dll", "wine_get_version") != nullptr;
  return wine;
}

// Meant for "at least build N" comparisons: a major version above 10 gives the largest number and
// passes them, while an older one, such as 6.3, or a failed query gives 0. RtlGetVersion is used
// because its answer does not depend on the application's manifest. A hook value of 0 means no
// override.
uint32_t windowsBuild() {
  if (hooks().Build) return hooks().Build;
  static const uint32_t build = [] {
    using fn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get = bind<fn>(L"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!get || get(&v) != 0) return 0u;
    if (v.dwMajorVersion > 10) return 0xFFFFFFFFu;
    if (v.dwMajorVersion == 10) return static_cast<uint32_t>(v.dwBuildNumber);
    return 0u;
  }();
  return build;
}

// Tries the window, then the system, then 96, which is a scale of 1. A 0 from either call counts
// as no answer, so the result is not 0 unless the hook returns it.
uint32_t dpiOf(HWND hwnd) {
  if (hooks().Dpi) return hooks().Dpi(hwnd);
  using forWindow = UINT(WINAPI*)(HWND);
  using forSystem = UINT(WINAPI*)();
  static auto window = bind<forWindow>(L"user32.dll", "GetDpiForWindow");
  static auto system = bind<forSystem>(L"user32.dll", "GetDpiForSystem");
  if (hwnd && window)
    if (UINT d = window(hwnd)) return d;
  if (system)
    if (UINT d = system()) return d;
  return 96;
}

uint32_t monitorDPI(HMONITOR monitor) {
  if (hooks().Dpi) return hooks().Dpi(nullptr);
  using fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static auto get = bind<fn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  // The 0 asks for the effective DPI, the one that includes the user's scaling.
  if (monitor && get && !failed(get(monitor, 0, &x, &y)) && x != 0) return x;
  return dpiOf(nullptr);
}

int systemMetric(int index, HWND hwnd) {
  using fn = int(WINAPI*)(int, UINT);
  static auto forDpi = bind<fn>(L"user32.dll", "GetSystemMetricsForDpi");
  // A 0 is taken as failure and asked again without a DPI; a metric that really is 0 takes the
  // same path.
  if (forDpi)
    if (int v = forDpi(index, dpiOf(hwnd))) return v;
  return GetSystemMetrics(index);
}

// Where the function is missing, E_NOTIMPL lets callers treat it like any other failed call.
HRESULT dwmSetAttribute(HWND hwnd, DWORD attr, const void* value, DWORD size) {
  if (hooks().DwmSetAttribute) return hooks().DwmSetAttribute(hwnd, attr, value, size);
  using fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static auto set = bind<fn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  return set ? set(hwnd, attr, value, size) : E_NOTIMPL;
}

HRESULT dwmGetAttribute(HWND hwnd, DWORD attr, void* value, DWORD size) {
  using fn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
  static auto get = bind<fn>(L"dwmapi.dll", "DwmGetWindowAttribute");
  return get ? get(hwnd, attr, value, size) : E_NOTIMPL;
}

HRESULT dwmExtendFrame(HWND hwnd, const MARGINS& m) {
  using fn = HRESULT(WINAPI*)(HWND, const MARGINS*);
  static auto extend = bind<fn>(L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
  return extend ? extend(hwnd, &m) : E_NOTIMPL;
}

// Looks the functions up anew at each call; a member stays null where its function is missing, so
// test it before use.
Imm systemImm() {
  Imm m;
  m.GetContext = bind<decltype(m.GetContext)>(L"imm32.dll", "ImmGetContext");
  m.ReleaseContext = bind<decltype(m.ReleaseContext)>(L"imm32.dll", "ImmReleaseContext");
  m.GetCompositionStringW =
      bind<decltype(m.GetCompositionStringW)>(L"imm32.dll", "ImmGetCompositionStringW");
  m.SetCompositionWindow =
      bind<decltype(m.SetCompositionWindow)>(L"imm32.dll", "ImmSetCompositionWindow");
  m.SetCandidateWindow =
      bind<decltype(m.SetCandidateWindow)>(L"imm32.dll", "ImmSetCandidateWindow");
  m.AssociateContextEx =
      bind<decltype(m.AssociateContextEx)>(L"imm32.dll", "ImmAssociateContextEx");
  m.NotifyIME = bind<decltype(m.NotifyIME)>(L"imm32.dll", "ImmNotifyIME");
  return m;
}

// One set of overrides for the whole process, with no lock of its own.
Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace vexo::windows::detail

// A stand-in for the web engine's client library in the tests under Wine, which has no runtime:
// it exports the environment entry point by name and answers each call as the script in
// VEXO_FAKE_WEBVIEW2 says, one comma-separated step per call: "ok" and "fail:<hex HRESULT>"
// answer later on the calling thread's message loop, "refuse:<hex HRESULT>" returns the code at
// once. It shares the program's interface declarations, so it cannot catch a slot out of order:
// only a run against a real runtime can.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/webview2/interfaces.h"

namespace {

namespace wv = vexo::webview2;

using Ref = ULONG(STDMETHODCALLTYPE*)(void*);
using GetString = HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR*);
using Invoke = HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*);

void* method(void* object, int slot) { return (*static_cast<void* const* const*>(object))[slot]; }
ULONG call(void* object, int slot) { return reinterpret_cast<Ref>(method(object, slot))(object); }

// ---- the environment object: IUnknown and unimplemented methods ----

struct environment {
  void* const* vtbl;
  LONG refs;
};
LONG liveEnvironments = 0;

HRESULT STDMETHODCALLTYPE envQuery(void* self, REFIID, void** out) {
  if (!out) return E_POINTER;
  // Asked for anything, it answers with itself: the tests ask nothing else of it.
  ++static_cast<environment*>(self)->refs;
  *out = self;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE createController(void* self, HWND, void* handler);
ULONG STDMETHODCALLTYPE envAddRef(void* self) { return ++static_cast<environment*>(self)->refs; }
ULONG STDMETHODCALLTYPE envRelease(void* self) {
  auto* e = static_cast<environment*>(self);
  LONG n = --e->refs;
  if (n == 0) {
    delete e;
    --liveEnvironments;
  }
  return static_cast<ULONG>(n);
}
HRESULT STDMETHODCALLTYPE notImplemented(void*) { return E_NOTIMPL; }

void* const* environmentTable() {
  static void* table[wv::ICoreWebView2Environment::kCount];
  table[0] = reinterpret_cast<void*>(&envQuery);
  table[1] = reinterpret_cast<void*>(&envAddRef);
  table[2] = reinterpret_cast<void*>(&envRelease);
  for (int i = wv::IUnknownSlots::kCount; i < wv::ICoreWebView2Environment::kCount; ++i)
    table[i] = reinterpret_cast<void*>(&notImplemented);
  table[wv::ICoreWebView2Environment::CreateCoreWebView2Controller] =
      reinterpret_cast<void*>(&createController);
  return table;
}

// ---- controllers: IUnknown, Close counted, the rest unimplemented ----

struct controller {
  void* const* vtbl;
  LONG refs;
};
LONG liveControllers = 0, closedControllers = 0;

ULONG STDMETHODCALLTYPE ctlAddRef(void* self) { return ++static_cast<controller*>(self)->refs; }
ULONG STDMETHODCALLTYPE ctlRelease(void* self) {
  auto* c = static_cast<controller*>(self);
  LONG n = --c->refs;
  if (n == 0) {
    delete c;
    --liveControllers;
  }
  return static_cast<ULONG>(n);
}
HRESULT STDMETHODCALLTYPE ctlClose(void*) {
  ++closedControllers;
  return S_OK;
}

void* const* controllerTable() {
  static void* table[wv::ICoreWebView2Controller::kCount];
  for (void*& m : table) m = reinterpret_cast<void*>(&notImplemented);
  table[0] = reinterpret_cast<void*>(&envQuery);  // the same answer: itself
  table[1] = reinterpret_cast<void*>(&ctlAddRef);
  table[2] = reinterpret_cast<void*>(&ctlRelease);
  table[wv::ICoreWebView2Controller::Close] = reinterpret_cast<void*>(&ctlClose);
  return table;
}

// ---- settings: every put of a BOOL logged as "<slot>=<0|1>"; the later interfaces offered as
// the test asks ----

struct settings {
  void* const* vtbl;
  LONG refs;
  bool three, five, six;  // Settings3, Settings5, Settings6 offered
};
std::string settingsLog;

template <int slot>
HRESULT STDMETHODCALLTYPE putBool(void*, BOOL v) {
  settingsLog += std::to_string(slot) + "=" + (v ? "1" : "0") + " ";
  return S_OK;
}

template <int... slots>
void fillPuts(void** table, std::integer_sequence<int, slots...>) {
  ((table[slots] = reinterpret_cast<void*>(&putBool<slots>)), ...);
}

GUID guid(std::string_view text) {
  std::wstring w = L"{";
  for (char c : text) w += static_cast<wchar_t>(c);
  w += L"}";
  GUID g{};
  IIDFromString(w.c_str(), &g);
  return g;
}

HRESULT STDMETHODCALLTYPE settingsQuery(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  auto* s = static_cast<settings*>(self);
  bool offered = IsEqualGUID(iid, guid(wv::IUnknownSlots::kIID)) ||
                 IsEqualGUID(iid, guid(wv::ICoreWebView2Settings::kIID)) ||
                 (s->three && IsEqualGUID(iid, guid(wv::ICoreWebView2Settings3::kIID))) ||
                 (s->five && IsEqualGUID(iid, guid(wv::ICoreWebView2Settings5::kIID))) ||
                 (s->six && IsEqualGUID(iid, guid(wv::ICoreWebView2Settings6::kIID)));
  *out = offered ? self : nullptr;
  if (!offered) return E_NOINTERFACE;
  ++s->refs;
  return S_OK;
}
ULONG STDMETHODCALLTYPE settingsAddRef(void* self) { return ++static_cast<settings*>(self)->refs; }
ULONG STDMETHODCALLTYPE settingsRelease(void* self) {
  auto* s = static_cast<settings*>(self);
  LONG n = --s->refs;
  if (n == 0) delete s;
  return static_cast<ULONG>(n);
}

void* const* settingsTable() {
  static void* table[wv::ICoreWebView2Settings6::kCount];
  static bool filled = [] {
    fillPuts(table, std::make_integer_sequence<int, wv::ICoreWebView2Settings6::kCount>());
    table[0] = reinterpret_cast<void*>(&settingsQuery);
    table[1] = reinterpret_cast<void*>(&settingsAddRef);
    table[2] = reinterpret_cast<void*>(&settingsRelease);
    return true;
  }();
  (void)filled;
  return table;
}

// ---- the script and what the calls brought ----

std::string calls;
int callCount = 0;

struct answer {
  void* handler;
  HRESULT hr;
  bool isController;
};
int controllerCalls = 0;
std::vector<answer> pending;

std::string step(const char* variable, int index) {
  // The system's environment, not the C runtime's copy, which the tests' changes miss.
  char script[256];
  DWORD n = GetEnvironmentVariableA(variable, script, sizeof script);
  std::string s = n > 0 && n < sizeof script ? std::string(script, n) : "ok";
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) return "ok";
    start = comma + 1;
  }
  return s.substr(start, s.find(',', start) - start);
}

std::string ascii(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) out += *w < 128 ? static_cast<char>(*w) : '?';
  return out;
}

std::string option(void* options, int slot) {
  LPWSTR s = nullptr;
  HRESULT hr = reinterpret_cast<GetString>(method(options, slot))(options, &s);
  if (FAILED(hr)) return "(failed)";
  if (!s) return "(null)";
  std::string out = ascii(s);
  CoTaskMemFree(s);
  return out;
}

void CALLBACK answerNow(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto answers = std::move(pending);
  pending.clear();
  for (const answer& a : answers) {
    void* result = nullptr;
    if (SUCCEEDED(a.hr) && a.isController) {
      result = new controller{controllerTable(), 1};
      ++liveControllers;
    } else if (SUCCEEDED(a.hr)) {
      result = new environment{environmentTable(), 1};
      ++liveEnvironments;
    }
    reinterpret_cast<Invoke>(method(a.handler, wv::HandlerSlots::Invoke))(a.handler, a.hr, result);
    if (result) call(result, wv::IUnknownSlots::Release);
    call(a.handler, wv::IUnknownSlots::Release);
  }
}

// The scripted answer, from VEXO_FAKE_WEBVIEW2_CONTROLLER, of a controller request.
HRESULT STDMETHODCALLTYPE createController(void*, HWND, void* handler) {
  std::string s = step("VEXO_FAKE_WEBVIEW2_CONTROLLER", controllerCalls++);
  HRESULT hr = S_OK;
  size_t colon = s.find(':');
  if (colon != std::string::npos) hr = static_cast<HRESULT>(std::strtoul(s.c_str() + colon + 1, nullptr, 16));
  if (s.starts_with("refuse")) return hr;
  call(handler, wv::IUnknownSlots::AddRef);
  pending.push_back({handler, hr, true});
  SetTimer(nullptr, 0, 0, &answerNow);
  return S_OK;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunning, int runtimeType, PCWSTR userDataFolder, void* options, void* handler) {
  std::string s = step("VEXO_FAKE_WEBVIEW2", callCount++);
  using O = wv::ICoreWebView2EnvironmentOptions;
  calls += "check=" + std::to_string(checkRunning ? 1 : 0) + " type=" + std::to_string(runtimeType) +
           " folder=" + ascii(userDataFolder);
  if (options) {
    calls += " language=" + option(options, O::get_Language) +
             " arguments=" + option(options, O::get_AdditionalBrowserArguments) +
             " version=" + option(options, O::get_TargetCompatibleBrowserVersion);
  } else {
    calls += " options=none";
  }
  calls += "\n";
  HRESULT hr = S_OK;
  size_t colon = s.find(':');
  if (colon != std::string::npos) hr = static_cast<HRESULT>(std::strtoul(s.c_str() + colon + 1, nullptr, 16));
  if (s.starts_with("refuse")) return hr;
  call(handler, wv::IUnknownSlots::AddRef);
  pending.push_back({handler, hr, false});
  SetTimer(nullptr, 0, 0, &answerNow);
  return S_OK;
}

__declspec(dllexport) const char* FakeRuntimeCalls() { return calls.c_str(); }
__declspec(dllexport) LONG FakeRuntimeLiveEnvironments() { return liveEnvironments; }
__declspec(dllexport) LONG FakeRuntimeLiveControllers() { return liveControllers; }
__declspec(dllexport) LONG FakeRuntimeClosedControllers() { return closedControllers; }
// A settings object offering the later interfaces named ("3", "5", "6"); its puts go to
// FakeRuntimeSettingsLog.
__declspec(dllexport) void* FakeRuntimeNewSettings(const char* later) {
  std::string l = later;
  settingsLog.clear();
  return new settings{settingsTable(), 1, l.find('3') != std::string::npos,
                      l.find('5') != std::string::npos, l.find('6') != std::string::npos};
}
__declspec(dllexport) const char* FakeRuntimeSettingsLog() { return settingsLog.c_str(); }
__declspec(dllexport) LONG FakeRuntimePending() { return static_cast<LONG>(pending.size()); }

}  // extern "C"

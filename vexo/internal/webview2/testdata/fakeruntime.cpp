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
__declspec(dllexport) LONG FakeRuntimePending() { return static_cast<LONG>(pending.size()); }

}  // extern "C"

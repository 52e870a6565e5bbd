// One attempt at the browser environment through the engine's entry points, and the completion
// handler that the engine calls back on the UI thread.
#include <windows.h>

#include <atomic>
#include <string>

#include "vexo/base/file_sys.h"
#include "vexo/base/scope.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/envoptions.h"
#include "vexo/internal/webview2/hresult.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::webview2 {

namespace {

using detail::iidOf;
using detail::wide;

using UnknownRef = ULONG(STDMETHODCALLTYPE*)(void*);

// Calls a slot of IUnknown on a COM pointer.
ULONG unknownCall(void* p, int slot) {
  return reinterpret_cast<UnknownRef>((*static_cast<void* const* const*>(p))[slot])(p);
}

// The completion handler: IUnknown and Invoke(HRESULT, environment).
struct completion {
  void* const* vtbl;
  std::atomic<ULONG> refs{1};
  Environment::Done done;
};

HRESULT STDMETHODCALLTYPE completionQuery(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  static const GUID unknown = iidOf(IUnknownSlots::kIID);
  static const GUID handler =
      iidOf(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kIID);
  if (IsEqualGUID(iid, unknown) || IsEqualGUID(iid, handler)) {
    static_cast<completion*>(self)->refs.fetch_add(1);
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE completionAddRef(void* self) {
  return static_cast<completion*>(self)->refs.fetch_add(1) + 1;
}

ULONG STDMETHODCALLTYPE completionRelease(void* self) {
  auto* c = static_cast<completion*>(self);
  ULONG n = c->refs.fetch_sub(1) - 1;
  if (n == 0) delete c;
  return n;
}

HRESULT STDMETHODCALLTYPE completionInvoke(void* self, HRESULT hr, void* environment) {
  auto* c = static_cast<completion*>(self);
  if (!c->done) return S_OK;  // the engine answers once; a second answer is ignored
  Environment::Done done = std::move(c->done);
  c->done = nullptr;
  if (FAILED(hr) || !environment) {
    // A success without an environment is reported as E_FAIL, not as a failure with code 0.
    done(base::Fail(hresultError("creating the WebView2 environment",
                                 FAILED(hr) ? static_cast<uint32_t>(hr) : kEFail)));
    return S_OK;
  }
  unknownCall(environment, IUnknownSlots::AddRef);
  done(Environment::Handle(environment,
                           [](void* p) { unknownCall(p, IUnknownSlots::Release); }));
  return S_OK;
}

void* const* completionTable() {
  static void* const table[] = {
      reinterpret_cast<void*>(&completionQuery), reinterpret_cast<void*>(&completionAddRef),
      reinterpret_cast<void*>(&completionRelease), reinterpret_cast<void*>(&completionInvoke)};
  static_assert(std::size(table) ==
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kCount);
  return table;
}

using LoaderFn = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder,
                                             void* options, void* handler);
using ClientFn = HRESULT(STDMETHODCALLTYPE*)(bool checkRunning, int runtimeType,
                                             PCWSTR userDataFolder, void* options, void* handler);

}  // namespace

base::Result<> createEnvironmentWith(void* loader, const std::string& folder,
                                     const std::string& language, const std::string& arguments,
                                     Environment::Done done) {
  // Our own references, dropped when the call returns: the engine takes its own.
  auto* handler = new completion{completionTable(), {1}, std::move(done)};
  base::ScopeExit dropHandler([handler] { completionRelease(handler); });
  void* options = nullptr;
  if (!language.empty() || !arguments.empty()) options = newEnvOptions(language, arguments);
  base::ScopeExit dropOptions([options] {
    if (options) envOptionsRef(options, -1);
  });
  std::wstring data = wide(folder);

  if (loader) {
    HRESULT hr = reinterpret_cast<LoaderFn>(loader)(nullptr, data.c_str(), options, handler);
    if (FAILED(hr)) {
      return base::Fail(
          hresultError("CreateCoreWebView2EnvironmentWithOptions", static_cast<uint32_t>(hr)));
    }
    return {};
  }
  auto runtime = Find();
  if (!runtime) return base::Fail(base::Wrap(runtime.error(), "vexo"));
  std::string dll = ClientDLL(runtime->Folder);
  HMODULE m = LoadLibraryExW(wide(dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  FARPROC proc = m ? GetProcAddress(m, std::string(kCreateEnvironmentExport).c_str()) : nullptr;
  if (!proc) {
    base::Error why = base::detail::sysError(static_cast<int64_t>(GetLastError()));
    if (m) FreeLibrary(m);
    return base::Fail(base::Wrap(why, "vexo: unsupported WebView2 Runtime at {}", dll));
  }
  HRESULT hr = reinterpret_cast<ClientFn>(reinterpret_cast<void*>(proc))(true, runtime->FromVariable ? 1 : 0, data.c_str(),
                                                 options, handler);
  if (FAILED(hr)) {
    return base::Fail(hresultError("creating the WebView2 environment", static_cast<uint32_t>(hr)));
  }
  return {};
}

}  // namespace vexo::webview2

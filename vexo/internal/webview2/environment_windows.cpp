// One attempt at the browser environment through the engine's entry points.
#include <windows.h>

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

using detail::comAddRef;
using detail::comRelease;
using detail::wide;

using LoaderFn = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder,
                                             void* options, void* handler);
using ClientFn = HRESULT(STDMETHODCALLTYPE*)(bool checkRunning, int runtimeType,
                                             PCWSTR userDataFolder, void* options, void* handler);

}  // namespace

// Both routes share one completion handler and one options object, and fail in two ways: a refusal
// of the call itself is the return value, while a later failure reaches done through the handler.
base::Result<> createEnvironmentWith(void* loader, const std::string& folder,
                                     const std::string& language, const std::string& arguments,
                                     Environment::Done done) {
  // Our own references, dropped when the call returns: the engine takes its own.
  void* handler = detail::newHandler(
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kIID,
      [done = std::move(done)](HRESULT hr, void* environment) {
        if (FAILED(hr) || !environment) {
          // A success without an environment is reported as E_FAIL, not as a failure with code 0.
          done(base::Fail(hresultError("creating the WebView2 environment",
                                       FAILED(hr) ? static_cast<uint32_t>(hr) : kEFail)));
          return;
        }
        // The handle needs a reference of its own, because the engine's pointer is only lent for
        // the callback. The deleter gives that reference back when the last copy of the handle
        // goes.
        comAddRef(environment);
        done(Environment::Handle(environment, [](void* p) { comRelease(p); }));
      });
  base::ScopeExit dropHandler([handler] { comRelease(handler); });
  // Stays null when there is neither language nor arguments, so the engine gets no options object
  // at all, as in the second attempt.
  void* options = nullptr;
  if (!language.empty() || !arguments.empty()) options = newEnvOptions(language, arguments);
  base::ScopeExit dropOptions([options] {
    if (options) envOptionsRef(options, -1);
  });
  std::wstring data = wide(folder);

  // The loader finds the runtime itself, hence the null browser folder, and nothing below this
  // block is needed.
  if (loader) {
    HRESULT hr = reinterpret_cast<LoaderFn>(loader)(nullptr, data.c_str(), options, handler);
    if (FAILED(hr)) {
      return base::Fail(
          hresultError("CreateCoreWebView2EnvironmentWithOptions", static_cast<uint32_t>(hr)));
    }
    return {};
  }
  auto runtime = Find();
  if (!runtime) return base::Fail(NotInstalled(runtime.error()));
  std::string dll = ClientDLL(runtime->Folder);
  // The flag makes Windows look for the library's own dependencies beside it in the runtime folder
  // rather than beside the program; it needs the full path given here.
  HMODULE m = LoadLibraryExW(wide(dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  FARPROC proc = m ? GetProcAddress(m, std::string(kCreateEnvironmentExport).c_str()) : nullptr;
  if (!proc) {
    // Read before FreeLibrary, which could overwrite the thread's last error. It belongs to
    // LoadLibraryExW if the library did not load, otherwise to GetProcAddress.
    base::Error why = base::detail::sysError(static_cast<int64_t>(GetLastError()));
    if (m) FreeLibrary(m);
    return base::Fail(base::Wrap(why, "vexo: unsupported WebView2 Runtime at {}", dll));
  }
  // The second argument is 1 for a runtime named by the environment variable and 0 for one found
  // otherwise. The library stays loaded after a successful call, as the handler and the
  // environment depend on its code.
  HRESULT hr = reinterpret_cast<ClientFn>(reinterpret_cast<void*>(proc))(true, runtime->FromVariable ? 1 : 0, data.c_str(),
                                                 options, handler);
  if (FAILED(hr)) {
    return base::Fail(hresultError("creating the WebView2 environment", static_cast<uint32_t>(hr)));
  }
  return {};
}

}  // namespace vexo::webview2

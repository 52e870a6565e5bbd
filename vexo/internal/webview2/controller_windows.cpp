// A window's controller requested of the environment, and the late one closed.
#include <windows.h>

#include "vexo/base/scope.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/lifecycle.h"

namespace vexo::webview2 {

uint32_t requestController(void* env, void* hwnd, Lifecycle::Completion done,
                           std::function<void(std::shared_ptr<void> controller)> keep) {
  void* handler = detail::newHandler(
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::kIID,
      [done = std::move(done), keep = std::move(keep)](HRESULT hr, void* controller) {
        Arrival a = done(static_cast<uint32_t>(hr), controller != nullptr);
        if (!controller) return;
        if (a == Arrival::Keep) {
          detail::comAddRef(controller);
          keep(std::shared_ptr<void>(controller, [](void* p) { detail::comRelease(p); }));
          return;
        }
        using Close = HRESULT(STDMETHODCALLTYPE*)(void*);
        reinterpret_cast<Close>(detail::comMethod(controller, ICoreWebView2Controller::Close))(
            controller);
      });
  base::ScopeExit drop([handler] { detail::comRelease(handler); });
  using Create = HRESULT(STDMETHODCALLTYPE*)(void*, HWND, void*);
  auto create = reinterpret_cast<Create>(
      detail::comMethod(env, ICoreWebView2Environment::CreateCoreWebView2Controller));
  HRESULT hr = create(env, static_cast<HWND>(hwnd), handler);
  return FAILED(hr) ? static_cast<uint32_t>(hr) : 0;
}

}  // namespace vexo::webview2

// A window's controller requested of the environment, and the late one closed.
#include <windows.h>

#include "vexo/base/scope.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/lifecycle.h"

namespace vexo::webview2 {

namespace {

void* controllerHandler(Lifecycle::Completion done,
                        std::function<void(std::shared_ptr<void> controller)> keep) {
  return detail::newHandler(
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
}

}  // namespace

uint32_t requestController(void* env, void* hwnd, Lifecycle::Completion done,
                           std::function<void(std::shared_ptr<void> controller)> keep) {
  void* handler = controllerHandler(std::move(done), std::move(keep));
  base::ScopeExit drop([handler] { detail::comRelease(handler); });
  using Create = HRESULT(STDMETHODCALLTYPE*)(void*, HWND, void*);
  auto create = reinterpret_cast<Create>(
      detail::comMethod(env, ICoreWebView2Environment::CreateCoreWebView2Controller));
  HRESULT hr = create(env, static_cast<HWND>(hwnd), handler);
  return FAILED(hr) ? static_cast<uint32_t>(hr) : 0;
}

uint32_t requestProfileController(void* env, void* hwnd, const std::string& profile, bool inPrivate,
                                  Lifecycle::Completion done,
                                  std::function<void(std::shared_ptr<void> controller)> keep) {
  using E = ICoreWebView2Environment10;
  using O = ICoreWebView2ControllerOptions;
  detail::Ref env10 = detail::as(env, E::kIID);
  if (!env10) return static_cast<uint32_t>(E_NOINTERFACE);
  void* options = nullptr;
  HRESULT hr = detail::invoke(env10.get(), E::CreateCoreWebView2ControllerOptions, &options);
  if (FAILED(hr) || !options) return static_cast<uint32_t>(FAILED(hr) ? hr : E_FAIL);
  detail::Ref opts = detail::adopt(options);
  if (FAILED(hr = detail::putString(options, O::put_ProfileName, profile)))
    return static_cast<uint32_t>(hr);
  if (inPrivate && FAILED(hr = detail::putBool(options, O::put_IsInPrivateModeEnabled, true)))
    return static_cast<uint32_t>(hr);
  void* handler = controllerHandler(std::move(done), std::move(keep));
  base::ScopeExit drop([handler] { detail::comRelease(handler); });
  hr = detail::invoke(env10.get(), E::CreateCoreWebView2ControllerWithOptions,
                      static_cast<HWND>(hwnd), options, handler);
  return FAILED(hr) ? static_cast<uint32_t>(hr) : 0;
}

}  // namespace vexo::webview2

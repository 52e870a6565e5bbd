// A window's controller requested of the environment, and the late one closed.
#include <windows.h>

#include "vexo/base/scope.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/lifecycle.h"

namespace vexo::webview2 {

namespace {

// A dropped controller is closed; a composition controller through its controller.
void* controllerHandler(Lifecycle::Completion done,
                        std::function<void(std::shared_ptr<void> controller)> keep,
                        bool composition = false) {
  // Both completed-handler interfaces take the same arguments, an HRESULT and an object pointer,
  // so one callback serves both and the interface ID is what differs.
  return detail::newHandler(
      composition ? ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler::kIID
                  : ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::kIID,
      [done = std::move(done), keep = std::move(keep), composition](HRESULT hr, void* controller) {
        // The lifecycle hears of each completion first, failures included, with a null pointer
        // reported as false. Its answer decides whether the controller is kept or closed.
        Arrival a = done(static_cast<uint32_t>(hr), controller != nullptr);
        if (!controller) return;
        if (a == Arrival::Keep) {
          // COM lends a callback its arguments for the length of the call, so a kept controller
          // needs a reference of its own. The shared pointer's deleter gives that reference back.
          detail::comAddRef(controller);
          keep(std::shared_ptr<void>(controller, [](void* p) { detail::comRelease(p); }));
          return;
        }
        // Close belongs to ICoreWebView2Controller, which a composition controller has to be asked
        // for. A plain controller is the borrowed argument itself, so its Ref gets a deleter that
        // does nothing; releasing here would drop a reference this code does not own.
        detail::Ref c = composition ? detail::as(controller, ICoreWebView2Controller::kIID)
                                    : detail::Ref(controller, [](void*) {});
        if (c) detail::invoke(c.get(), ICoreWebView2Controller::Close);
      });
}

}  // namespace

// Zero means the engine took the request, and the controller or its failure then comes through
// done. Any other value is the failed HRESULT of the call itself.
uint32_t requestController(void* env, void* hwnd, Lifecycle::Completion done,
                           std::function<void(std::shared_ptr<void> controller)> keep) {
  void* handler = controllerHandler(std::move(done), std::move(keep));
  // This drops the creator's reference on every way out. The engine takes its own on the handler
  // for as long as the creation is pending.
  base::ScopeExit drop([handler] { detail::comRelease(handler); });
  using Create = HRESULT(STDMETHODCALLTYPE*)(void*, HWND, void*);
  auto create = reinterpret_cast<Create>(
      detail::comMethod(env, ICoreWebView2Environment::CreateCoreWebView2Controller));
  HRESULT hr = create(env, static_cast<HWND>(hwnd), handler);
  return FAILED(hr) ? static_cast<uint32_t>(hr) : 0;
}

// The returns before the handler is built leave done and keep uncalled, so the caller learns of
// those failures from the return value alone.
uint32_t requestProfileController(void* env, void* hwnd, const std::string& profile, bool inPrivate,
                                  Lifecycle::Completion done,
                                  std::function<void(std::shared_ptr<void> controller)> keep) {
  using E = ICoreWebView2Environment10;
  using O = ICoreWebView2ControllerOptions;
  detail::Ref env10 = detail::as(env, E::kIID);
  if (!env10) return static_cast<uint32_t>(E_NOINTERFACE);
  void* options = nullptr;
  HRESULT hr = detail::invoke(env10.get(), E::CreateCoreWebView2ControllerOptions, &options);
  // A success code with no object becomes E_FAIL: S_OK passed on as it is would be 0, which
  // callers read as a request under way.
  if (FAILED(hr) || !options) return static_cast<uint32_t>(FAILED(hr) ? hr : E_FAIL);
  detail::Ref opts = detail::adopt(options);
  // The profile name and private mode have to be on the options before the create call, which
  // takes them as its argument.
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

// A null profile takes the shorter path through ICoreWebView2Environment3, where inPrivate is not
// read. With a profile the steps are those of requestProfileController, ending in the composition
// variant of the create call.
uint32_t requestCompositionController(void* env, void* hwnd, const std::string* profile,
                                      bool inPrivate, Lifecycle::Completion done,
                                      std::function<void(std::shared_ptr<void> controller)> keep) {
  HRESULT hr;
  if (!profile) {
    using E = ICoreWebView2Environment3;
    detail::Ref env3 = detail::as(env, E::kIID);
    if (!env3) return static_cast<uint32_t>(E_NOINTERFACE);
    void* handler = controllerHandler(std::move(done), std::move(keep), true);
    base::ScopeExit drop([handler] { detail::comRelease(handler); });
    hr = detail::invoke(env3.get(), E::CreateCoreWebView2CompositionController,
                        static_cast<HWND>(hwnd), handler);
    return FAILED(hr) ? static_cast<uint32_t>(hr) : 0;
  }
  using E = ICoreWebView2Environment10;
  using O = ICoreWebView2ControllerOptions;
  detail::Ref env10 = detail::as(env, E::kIID);
  if (!env10) return static_cast<uint32_t>(E_NOINTERFACE);
  void* options = nullptr;
  hr = detail::invoke(env10.get(), E::CreateCoreWebView2ControllerOptions, &options);
  if (FAILED(hr) || !options) return static_cast<uint32_t>(FAILED(hr) ? hr : E_FAIL);
  detail::Ref opts = detail::adopt(options);
  if (FAILED(hr = detail::putString(options, O::put_ProfileName, *profile)))
    return static_cast<uint32_t>(hr);
  if (inPrivate && FAILED(hr = detail::putBool(options, O::put_IsInPrivateModeEnabled, true)))
    return static_cast<uint32_t>(hr);
  // The final true selects the composition handler's interface ID and makes a dropped controller
  // go through the query for its Close.
  void* handler = controllerHandler(std::move(done), std::move(keep), true);
  base::ScopeExit drop([handler] { detail::comRelease(handler); });
  hr = detail::invoke(env10.get(), E::CreateCoreWebView2CompositionControllerWithOptions,
                      static_cast<HWND>(hwnd), options, handler);
  return FAILED(hr) ? static_cast<uint32_t>(hr) : 0;
}

}  // namespace vexo::webview2

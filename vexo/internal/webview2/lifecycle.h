// One web view's way from requesting its controller to being ready, as the back end's logic
// without the engine's objects: the gate every page operation passes, the queue of operations
// that arrive before the page is ready, the retries of a failed creation and the final failure.
// The back end supplies the engine calls as hooks; everything runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::webview2 {

inline constexpr std::string_view kDestroyed = "vexo: window has been destroyed";
inline constexpr std::string_view kNativeContent = "vexo: the window shows native UI, not a web page";
inline constexpr int kCreationAttempts = 3;
// The window timer that retries a creation.
inline constexpr uintptr_t kRetryTimer = 2;

// The wait before attempt fails+1: 1 s after the first failure, 2 s after the second, doubling
// to at most 60 s.
std::chrono::milliseconds retryDelay(int fails);

// What the back end does with a controller that a completion brought.
enum class Arrival {
  Keep,  // set it up (and call BecomeReady when that is done)
  Drop,  // close and release it, if one came
};

class Lifecycle : public std::enable_shared_from_this<Lifecycle> {
 public:
  // The engine's answer to a request: its HRESULT and whether a controller came with it.
  using Completion = std::function<Arrival(uint32_t hr, bool controller)>;

  struct Hooks {
    // Whether creation may go on: the environment's failure, or a data store the runtime cannot
    // serve, fails the web view for good.
    std::function<base::Result<>()> Check;
    // Requests the controller, the answer to come to done; returns the failure code of a
    // request refused at once (0 when it was made).
    std::function<uint32_t(Completion done)> Request;
    // Sets the retry timer: CreateWebView is to run again after delay.
    std::function<void(std::chrono::milliseconds delay)> ArmRetry;
    // Fails the cookie requests made through this web view when it fails for good, before the
    // waiting operations.
    std::function<void(const base::Error&)> FailCookies;
    std::function<void(const std::string&)> Log;
  };

  // nativeContent: the window shows native content and never has a page.
  static std::shared_ptr<Lifecycle> New(Hooks hooks, bool nativeContent = false);

  // The gate of every page operation: a closed window, native content or a failed web view
  // fail (fail may be null: the failure is dropped); a ready one runs now; otherwise the
  // operation waits for readiness, in arrival order.
  void WithWebViewOr(std::function<void()> run, std::function<void(const base::Error&)> fail);

  // Starts, or after the retry timer retries, the controller's creation.
  void CreateWebView();
  // Marks the web view ready and runs the waiting operations in order.
  void BecomeReady();
  // The permanent failure; only the first one counts.
  void WebViewFailed(const base::Error& err);
  // The window (or embedded web view) is closed or being destroyed: waiting operations fail
  // with kDestroyed, and a controller that arrives later is dropped.
  void Close();

  bool Ready() const { return ready_; }
  bool Closed() const { return closed_; }
  int Fails() const { return fails_; }
  const std::optional<base::Error>& Failure() const { return failure_; }
  // Neither a controller nor a failure yet: what a surface's retry timer creates again.
  bool Waiting() const { return !requested_ && !failure_ && !closed_; }

 private:
  struct pendingCall {
    std::function<void()> run;
    std::function<void(const base::Error&)> fail;
  };

  Lifecycle(Hooks hooks, bool nativeContent) : h_(std::move(hooks)), native_(nativeContent) {}
  Arrival completed(uint32_t hr, bool controller);
  void creationFailed(uint32_t hr);
  void failPending(const base::Error& err);

  Hooks h_;
  bool native_;
  bool ready_ = false;
  bool closed_ = false;
  bool requested_ = false;  // a request is out, or its controller arrived
  int fails_ = 0;
  std::optional<base::Error> failure_;
  std::vector<pendingCall> pending_;
};

#ifdef _WIN32
// The engine's half of a window's Request hook: asks env (an ICoreWebView2Environment) for a
// windowed controller of hwnd, the answer going to done. A controller that done drops is closed;
// one it keeps goes to keep with a reference of its own, released with the last copy.
uint32_t requestController(void* env, void* hwnd, Lifecycle::Completion done,
                           std::function<void(std::shared_ptr<void> controller)> keep);
// As requestController, in a browser profile (in private when asked) through the environment's
// profiles; E_NOINTERFACE without them.
uint32_t requestProfileController(void* env, void* hwnd, const std::string& profile, bool inPrivate,
                                  Lifecycle::Completion done,
                                  std::function<void(std::shared_ptr<void> controller)> keep);
// As requestController for a page inside a content surface: a composition controller
// (ICoreWebView2CompositionController) of hwnd, in the profile when one is given; E_NOINTERFACE
// when the environment lacks the call.
uint32_t requestCompositionController(void* env, void* hwnd, const std::string* profile,
                                      bool inPrivate, Lifecycle::Completion done,
                                      std::function<void(std::shared_ptr<void> controller)> keep);
#endif

}  // namespace vexo::webview2

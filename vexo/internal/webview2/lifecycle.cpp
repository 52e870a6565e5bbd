#include "vexo/internal/webview2/lifecycle.h"

#include <algorithm>

#include <fmt/format.h>

#include "vexo/internal/webview2/hresult.h"

namespace vexo::webview2 {

namespace {

constexpr uint32_t kInvalidState = 0x8007139F;  // ERROR_INVALID_STATE: no retry can mend it

}  // namespace

std::chrono::milliseconds retryDelay(int fails) {
  auto d = std::chrono::milliseconds(int64_t{1000} << std::clamp(fails - 1, 0, 6));
  return std::min(d, std::chrono::milliseconds(60000));
}

std::shared_ptr<Lifecycle> Lifecycle::New(Hooks hooks, bool nativeContent) {
  return std::shared_ptr<Lifecycle>(new Lifecycle(std::move(hooks), nativeContent));
}

void Lifecycle::WithWebViewOr(std::function<void()> run,
                              std::function<void(const base::Error&)> fail) {
  std::optional<base::Error> err;
  if (closed_) {
    err = base::NewError(std::string(kDestroyed));
  } else if (native_) {
    err = base::NewError(std::string(kNativeContent));
  } else if (failure_) {
    err = failure_;
  }
  if (err) {
    if (fail) fail(*err);
    return;
  }
  if (ready_) {
    run();
    return;
  }
  pending_.push_back({std::move(run), std::move(fail)});
}

void Lifecycle::CreateWebView() {
  if (closed_ || failure_ || requested_) return;
  if (h_.Check) {
    if (auto ok = h_.Check(); !ok) {
      WebViewFailed(ok.error());
      return;
    }
  }
  requested_ = true;
  // The completion may come after this object is gone: it then drops the controller.
  std::weak_ptr<Lifecycle> self = weak_from_this();
  uint32_t hr = h_.Request([self](uint32_t hr, bool controller) {
    auto l = self.lock();
    return l ? l->completed(hr, controller) : Arrival::Drop;
  });
  if (hr != 0) {
    requested_ = false;
    creationFailed(hr);
  }
}

Arrival Lifecycle::completed(uint32_t hr, bool controller) {
  if (closed_) return Arrival::Drop;
  if (static_cast<int32_t>(hr) >= 0 && controller) return Arrival::Keep;
  requested_ = false;
  // A success without a controller is reported as E_FAIL, not as a failure with code 0.
  creationFailed(static_cast<int32_t>(hr) >= 0 ? kEFail : hr);
  return Arrival::Drop;
}

void Lifecycle::creationFailed(uint32_t hr) {
  base::Error err = hresultError("creating the WebView2 controller", hr);
  ++fails_;
  if (hr == kInvalidState || fails_ >= kCreationAttempts) {
    WebViewFailed(err);
    return;
  }
  if (h_.Log) h_.Log(fmt::format("{}; trying again", err.Message()));
  h_.ArmRetry(retryDelay(fails_));
}

void Lifecycle::WebViewFailed(const base::Error& err) {
  if (failure_) return;
  if (h_.Log) h_.Log(err.Message());
  failure_ = err;
  if (h_.FailCookies) h_.FailCookies(err);
  failPending(err);
}

void Lifecycle::failPending(const base::Error& err) {
  auto calls = std::move(pending_);
  pending_.clear();
  for (auto& c : calls) {
    if (c.fail) c.fail(err);
  }
}

void Lifecycle::BecomeReady() {
  if (closed_) return;
  ready_ = true;
  auto calls = std::move(pending_);
  pending_.clear();
  base::Error gone = base::NewError(std::string(kDestroyed));
  for (auto& c : calls) {
    if (closed_) {
      if (c.fail) c.fail(gone);
    } else {
      c.run();
    }
  }
}

void Lifecycle::Close() {
  if (closed_) return;
  closed_ = true;
  failPending(base::NewError(std::string(kDestroyed)));
}

}  // namespace vexo::webview2

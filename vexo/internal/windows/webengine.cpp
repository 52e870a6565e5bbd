// The web engine's storage operations of the application controller: the missing runtime's
// error at once, else through the storage area's cookie queue; content-rule compiling.
// The back end's header first: it settles the system headers' macros.
#include "vexo/internal/windows/internal.h"

#include <mutex>

#include "vexo/internal/platform/errors.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/hresult.h"
#include "vexo/internal/webview2/printing.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::windows::detail {

// Looks for the runtime anew at each call, so the answer follows an installation made while the
// program runs.
base::Error webEngineError() {
  auto runtime = webview2::Find();
  // The user learns what to install; callers that test for "not supported" still see it.
  return runtime ? platform::NotSupported() : webview2::NotInstalled(runtime.error());
}

namespace {

// Answers the runtime's absence at once; otherwise null.
std::optional<base::Error> noEngine() {
  // Either sign is enough, a loader entry point or an installed runtime; the search is skipped
  // when the loader is there.
  if (webview2::loaderProc() || webview2::Find()) return std::nullopt;
  return webEngineError();
}

// Puts a function that does nothing in place of an empty completion, so the callers below can call
// `done` without testing it.
platform::ErrorCompletion orNothing(platform::ErrorCompletion done) {
  return done ? std::move(done) : [](base::Result<>) {};
}

}  // namespace

void AppController::ListCookies(
    std::shared_ptr<platform::DataStore> ds, const std::string& url,
    std::function<void(base::Result<std::vector<platform::Cookie>>)> done) {
  if (!done) done = [](auto) {};
  // The completion runs inside this call when the runtime is missing; otherwise the cookie store
  // takes it over.
  if (auto e = noEngine()) return done(base::Fail(*e));
  b_.cookieStore(ds).List(url, std::move(done));
}

void AppController::SetCookie(std::shared_ptr<platform::DataStore> ds, const platform::Cookie& c,
                              platform::ErrorCompletion done) {
  done = orNothing(std::move(done));
  if (auto e = noEngine()) return done(base::Fail(*e));
  b_.cookieStore(ds).Set(c, std::move(done));
}

void AppController::DeleteCookie(std::shared_ptr<platform::DataStore> ds,
                                 const platform::CookieKey& key, platform::ErrorCompletion done) {
  done = orNothing(std::move(done));
  if (auto e = noEngine()) return done(base::Fail(*e));
  b_.cookieStore(ds).Delete(key, std::move(done));
}

void AppController::ClearCookies(std::shared_ptr<platform::DataStore> ds,
                                 platform::ErrorCompletion done) {
  done = orNothing(std::move(done));
  if (auto e = noEngine()) return done(base::Fail(*e));
  b_.cookieStore(ds).Clear(std::move(done));
}

// Goes through the cookie store because clearing needs a live web view of the same storage area.
// The store's result type is a cookie list, so the first function drops the list and passes on
// only success or the error. Each path through the second function calls `finish` once.
void AppController::ClearBrowsingData(std::shared_ptr<platform::DataStore> ds,
                                      platform::SiteData kinds, platform::ErrorCompletion done) {
  done = orNothing(std::move(done));
  if (auto e = noEngine()) return done(base::Fail(*e));
  // The work may run after this method has returned, so it captures the back end and not the
  // controller.
  Backend* b = &b_;
  b_.cookieStore(ds).WithCookieManager(
      [done](base::Result<std::vector<platform::Cookie>> r) {
        done(r ? base::Result<>() : base::Fail(r.error()));
      },
      [b, ds, kinds](int64_t view, const std::shared_ptr<webview2::CookieManager>&,
                     webview2::CookieStore::Finish finish) {
        namespace w = webview2;
        using Ref = w::detail::Ref;
        // A missing web view, or a runtime without one of the interfaces, leaves the next step
        // null, so all these cases end in the one `!p2` test.
        void* wv = b->cookieWebView(ds, view);
        Ref w13 = wv ? w::detail::as(wv, w::ICoreWebView2_13::kIID) : Ref();
        void* profile = nullptr;
        if (w13) w::detail::invoke(w13.get(), w::ICoreWebView2_13::get_Profile, &profile);
        // Takes over the reference that get_Profile handed out and releases it at the end of the
        // scope; it must stay although nothing reads it.
        Ref held = w::detail::adopt(profile);
        Ref p2 = profile ? w::detail::as(profile, w::ICoreWebView2Profile2::kIID) : Ref();
        if (!p2)
          return finish(base::Fail(
              base::NewError("vexo: clearing browsing data needs a newer WebView2 Runtime")));
        void* handler = w::detail::newHandler(w::IUnknownSlots::kIID, [finish](HRESULT hr, void*) {
          if (FAILED(hr))
            return finish(base::Fail(w::hresultError("clearing browsing data", hr)));
          // The empty list only stands for success.
          finish(std::vector<platform::Cookie>{});
        });
        // No value here selects the call that clears everything.
        auto some = w::browsingDataKinds(kinds);
        HRESULT hr =
            some ? w::detail::invoke(p2.get(), w::ICoreWebView2Profile2::ClearBrowsingData,
                                     static_cast<int>(*some), handler)
                 : w::detail::invoke(p2.get(), w::ICoreWebView2Profile2::ClearBrowsingDataAll,
                                     handler);
        // Gives up this function's own reference; the runtime keeps one for as long as it needs
        // the handler.
        w::detail::comRelease(handler);
        // A call that fails to start is reported here, since the handler reports only the outcome
        // of a started one.
        if (FAILED(hr)) finish(base::Fail(w::hresultError("clearing browsing data", hr)));
      });
}

namespace {
struct compilerSlot {
  std::mutex mu;
  ContentRuleCompiler fn;
};
// The slot is made at first use, so a setter may run even during static initialisation.
compilerSlot& compiler() {
  static compilerSlot s;
  return s;
}
}  // namespace

namespace {
struct applierSlot {
  std::mutex mu;
  ContentRuleApplier fn;
};
applierSlot& applier() {
  static applierSlot s;
  return s;
}
}  // namespace

void SetContentRuleApplier(ContentRuleApplier fn) {
  std::lock_guard lock(applier().mu);
  applier().fn = std::move(fn);
}

void Window::SetContentRules(const std::vector<std::any>& rules) {
  // The page model records the rules first, so they are kept even with no applier set or the
  // window closed.
  headless::PageModel::SetContentRules(rules);
  ContentRuleApplier fn;
  {
    // The function is copied under the lock and called outside it: the mutex is not recursive, so
    // an applier that set a new applier would otherwise deadlock.
    std::lock_guard lock(applier().mu);
    fn = applier().fn;
  }
  if (fn && !closed_) fn(*this, rules);
}

void SetContentRuleCompiler(ContentRuleCompiler fn) {
  std::lock_guard lock(compiler().mu);
  compiler().fn = std::move(fn);
}

// The first two arguments are ignored and only `extra` reaches the compiler. Without a compiler
// the caller gets the engine error, if it gave a completion.
void AppController::CompileContentRules(const std::string&, const std::string&,
                                        const std::string& extra,
                                        std::function<void(base::Result<std::any>)> done) {
  ContentRuleCompiler fn;
  {
    std::lock_guard lock(compiler().mu);
    fn = compiler().fn;
  }
  if (fn) return fn(b_, extra, std::move(done));
  if (done) done(base::Fail(webEngineError()));
}

}  // namespace vexo::windows::detail

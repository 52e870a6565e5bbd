// What the back end answers for the web engine's operations while it shows no pages.
#include <mutex>

#include "vexo/internal/platform/errors.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/runtime.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

base::Error webEngineError() {
  auto runtime = webview2::Find();
  // The user learns what to install; callers that test for "not supported" still see it.
  return runtime ? platform::NotSupported() : webview2::NotInstalled(runtime.error());
}

namespace {

// Answers the runtime's absence at once; otherwise null.
std::optional<base::Error> noEngine() {
  if (webview2::loaderProc() || webview2::Find()) return std::nullopt;
  return webEngineError();
}

platform::ErrorCompletion orNothing(platform::ErrorCompletion done) {
  return done ? std::move(done) : [](base::Result<>) {};
}

}  // namespace

void AppController::ListCookies(
    std::shared_ptr<platform::DataStore> ds, const std::string& url,
    std::function<void(base::Result<std::vector<platform::Cookie>>)> done) {
  if (!done) done = [](auto) {};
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

namespace {
struct compilerSlot {
  std::mutex mu;
  ContentRuleCompiler fn;
};
compilerSlot& compiler() {
  static compilerSlot s;
  return s;
}
}  // namespace

void SetContentRuleCompiler(ContentRuleCompiler fn) {
  std::lock_guard lock(compiler().mu);
  compiler().fn = std::move(fn);
}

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

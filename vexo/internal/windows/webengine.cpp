// What the back end answers for the web engine's operations while it shows no pages.
#include <mutex>

#include "vexo/internal/platform/errors.h"
#include "vexo/internal/webview2/runtime.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

base::Error webEngineError() {
  auto runtime = webview2::Find();
  // The user learns what to install; callers that test for "not supported" still see it.
  return runtime ? platform::NotSupported() : webview2::NotInstalled(runtime.error());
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

#include <atomic>

#include "vexo/internal/webview2/com_windows.h"

namespace vexo::webview2::detail {

namespace {

struct eventHandler {
  void* const* vtbl;
  std::atomic<ULONG> refs{1};
  std::function<void(void*, void*)> fn;
};

// The engine may ask a handler for its own interface, whose identifiers are not declared here:
// any interface is answered with the handler, which has only Invoke beyond IUnknown.
HRESULT STDMETHODCALLTYPE eventQuery(void* self, REFIID, void** out) {
  if (!out) return E_POINTER;
  static_cast<eventHandler*>(self)->refs.fetch_add(1);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE eventAddRef(void* self) {
  return static_cast<eventHandler*>(self)->refs.fetch_add(1) + 1;
}

ULONG STDMETHODCALLTYPE eventRelease(void* self) {
  auto* h = static_cast<eventHandler*>(self);
  ULONG n = h->refs.fetch_sub(1) - 1;
  if (n == 0) delete h;
  return n;
}

HRESULT STDMETHODCALLTYPE eventInvoke(void* self, void* sender, void* args) {
  // A copy: the handler may be released by what it runs.
  auto fn = static_cast<eventHandler*>(self)->fn;
  if (fn) fn(sender, args);
  return S_OK;
}

void* const* eventTable() {
  static void* const table[] = {
      reinterpret_cast<void*>(&eventQuery), reinterpret_cast<void*>(&eventAddRef),
      reinterpret_cast<void*>(&eventRelease), reinterpret_cast<void*>(&eventInvoke)};
  static_assert(std::size(table) == HandlerSlots::kCount);
  return table;
}

}  // namespace

void* newEventHandler(std::function<void(void*, void*)> fn) {
  return new eventHandler{eventTable(), {1}, std::move(fn)};
}

HRESULT addHandler(void* object, int slot, std::function<void(void*, void*)> fn) {
  void* h = newEventHandler(std::move(fn));
  int64_t token = 0;  // EventRegistrationToken
  HRESULT hr = invoke(object, slot, h, &token);
  comRelease(h);
  return hr;
}

}  // namespace vexo::webview2::detail

/*
 * Wraps a std::function as a COM completion handler that the engine can hold and call. newHandler
 * makes it with one reference and the identifier it should answer to; the engine then reaches the
 * four functions through the table, and handlerInvoke runs the function at most once. The last
 * release deletes the handler.
 */
#include <atomic>

#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"

namespace vexo::webview2::detail {

namespace {

struct handler {
  void* const* vtbl;
  std::atomic<ULONG> refs{1};
  // Kept per object, so this one type can stand for any completion interface.
  GUID iid;
  std::function<void(HRESULT, void*)> fn;
};

using RefFn = ULONG(STDMETHODCALLTYPE*)(void*);

HRESULT STDMETHODCALLTYPE handlerQuery(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  auto* h = static_cast<handler*>(self);
  static const GUID unknown = iidOf(IUnknownSlots::kIID);
  if (IsEqualGUID(iid, unknown) || IsEqualGUID(iid, h->iid)) {
    h->refs.fetch_add(1);
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE handlerAddRef(void* self) {
  return static_cast<handler*>(self)->refs.fetch_add(1) + 1;
}

ULONG STDMETHODCALLTYPE handlerRelease(void* self) {
  auto* h = static_cast<handler*>(self);
  // fetch_sub returns the value before the change, so an old count of 1 gives 0 here.
  ULONG n = h->refs.fetch_sub(1) - 1;
  if (n == 0) delete h;
  return n;
}

HRESULT STDMETHODCALLTYPE handlerInvoke(void* self, HRESULT hr, void* result) {
  auto* h = static_cast<handler*>(self);
  if (!h->fn) return S_OK;  // the engine answers once; a second answer is ignored
  // Moved to a local because the callback may release the handler; h is not touched once fn runs.
  // The explicit null is needed, since a moved-from std::function need not be empty.
  auto fn = std::move(h->fn);
  h->fn = nullptr;
  fn(hr, result);
  return S_OK;
}

void* const* handlerTable() {
  static void* const table[] = {
      reinterpret_cast<void*>(&handlerQuery), reinterpret_cast<void*>(&handlerAddRef),
      reinterpret_cast<void*>(&handlerRelease), reinterpret_cast<void*>(&handlerInvoke)};
  static_assert(std::size(table) == HandlerSlots::kCount);
  return table;
}

}  // namespace

ULONG comAddRef(void* p) { return reinterpret_cast<RefFn>(comMethod(p, IUnknownSlots::AddRef))(p); }
ULONG comRelease(void* p) {
  return reinterpret_cast<RefFn>(comMethod(p, IUnknownSlots::Release))(p);
}

// The caller owns the first reference and gives it up with comRelease.
void* newHandler(std::string_view iid, std::function<void(HRESULT, void*)> fn) {
  return new handler{handlerTable(), {1}, iidOf(iid), std::move(fn)};
}

}  // namespace vexo::webview2::detail

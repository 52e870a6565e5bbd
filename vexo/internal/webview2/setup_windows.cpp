/*
 * Applies the page settings by calling COM methods through their table slots. Base settings go
 * straight to the object; those of later interfaces are queried for first and skipped when the
 * runtime does not offer them.
 */
#include <windows.h>

#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/setup.h"

namespace vexo::webview2 {

namespace {

using PutBool = HRESULT(STDMETHODCALLTYPE*)(void*, BOOL);
using Query = HRESULT(STDMETHODCALLTYPE*)(void*, REFIID, void**);

// The slot must belong to a method that takes one BOOL: the cast tells the compiler so, and
// nothing checks it.
void put(void* object, int slot, bool value) {
  reinterpret_cast<PutBool>(detail::comMethod(object, slot))(object, value ? TRUE : FALSE);
}

// The object as another of its interfaces, one reference taken; null when not offered.
void* as(void* object, std::string_view iid) {
  void* out = nullptr;
  auto q = reinterpret_cast<Query>(detail::comMethod(object, IUnknownSlots::QueryInterface));
  if (FAILED(q(object, detail::iidOf(iid), &out))) return nullptr;
  return out;
}

// Puts value through the later interface iid, where the runtime offers it.
void putLater(void* settings, std::string_view iid, int slot, bool value) {
  // The query took a reference, which is given back once the value is put.
  if (void* later = as(settings, iid)) {
    put(later, slot, value);
    detail::comRelease(later);
  }
}

}  // namespace

// The results of the puts are not looked at, so one refused setting does not stop those after it.
// DevTools decides two of them: the tools themselves and the browser's accelerator keys.
void applySettings(void* s, const ViewOptions& o) {
  using S = ICoreWebView2Settings;
  put(s, S::put_IsScriptEnabled, true);
  put(s, S::put_IsWebMessageEnabled, true);
  put(s, S::put_AreDefaultScriptDialogsEnabled, true);
  put(s, S::put_IsStatusBarEnabled, false);
  put(s, S::put_AreDevToolsEnabled, o.DevTools);
  putLater(s, ICoreWebView2Settings3::kIID, ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled,
           o.DevTools);
  put(s, S::put_AreDefaultContextMenusEnabled, true);
  put(s, S::put_IsZoomControlEnabled, true);
  putLater(s, ICoreWebView2Settings5::kIID, ICoreWebView2Settings5::put_IsPinchZoomEnabled,
           o.PinchZoom);
  putLater(s, ICoreWebView2Settings6::kIID, ICoreWebView2Settings6::put_IsSwipeNavigationEnabled,
           o.SwipeNavigation);
}

}  // namespace vexo::webview2

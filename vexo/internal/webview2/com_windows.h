// Calls on the engine's objects through their method tables, and the event handler objects the
// program registers. Private to the package.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"

namespace vexo::webview2::detail {

// The method at slot called with args; the argument types must be the method's own.
template <typename... A>
HRESULT invoke(void* object, int slot, A... args) {
  using Fn = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
  return reinterpret_cast<Fn>(comMethod(object, slot))(object, args...);
}

// A COM pointer holding one reference.
using Ref = std::shared_ptr<void>;
inline Ref adopt(void* p) {
  return p ? Ref(p, [](void* q) { comRelease(q); }) : Ref();
}
inline Ref share(void* p) {
  if (p) comAddRef(p);
  return adopt(p);
}

// The object as another of its interfaces; null when not offered.
inline Ref as(void* object, std::string_view iid) {
  if (!object) return {};
  void* out = nullptr;
  GUID g = iidOf(iid);
  if (FAILED(invoke(object, IUnknownSlots::QueryInterface, static_cast<REFIID>(g), &out)))
    return {};
  return adopt(out);
}

// A string getter's value, freed; none when the call fails.
inline std::optional<std::string> getString(void* object, int slot) {
  LPWSTR s = nullptr;
  if (FAILED(invoke(object, slot, &s))) return std::nullopt;
  std::string out = s ? narrow(s, wcslen(s)) : "";
  if (s) CoTaskMemFree(s);
  return out;
}

inline std::optional<bool> getBool(void* object, int slot) {
  BOOL b = FALSE;
  if (FAILED(invoke(object, slot, &b))) return std::nullopt;
  return b != FALSE;
}

inline std::optional<int32_t> getInt(void* object, int slot) {
  int32_t v = 0;
  if (FAILED(invoke(object, slot, &v))) return std::nullopt;
  return v;
}

inline HRESULT putBool(void* object, int slot, bool v) {
  return invoke(object, slot, BOOL(v ? TRUE : FALSE));
}

inline HRESULT putString(void* object, int slot, std::string_view s) {
  std::wstring w = wide(s);
  return invoke(object, slot, static_cast<LPCWSTR>(w.c_str()));
}

// An event handler: IUnknown and Invoke(sender, args). It has one reference, the caller's; fn
// runs on every event.
void* newEventHandler(std::function<void(void* sender, void* args)> fn);

// Registers an event handler through an add_ method; the registration's token is not kept.
HRESULT addHandler(void* object, int slot, std::function<void(void* sender, void* args)> fn);

}  // namespace vexo::webview2::detail

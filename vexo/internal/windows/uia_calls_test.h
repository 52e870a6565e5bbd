// Calls into the UI Automation providers as a client's proxy makes them: by the entry of the
// interface's method table, for the tests of the providers.
#pragma once

#include "vexo/internal/windows/access.h"

namespace vexo::windows::detail {

// Calls entry index of an interface's method table.
template <typename R = HRESULT, typename... A>
R vtableCall(void* iface, int index, A... args) {
  auto table = *static_cast<void* const* const*>(iface);
  return reinterpret_cast<R(STDMETHODCALLTYPE*)(void*, A...)>(table[index])(iface, args...);
}
inline ULONG releaseRef(void* iface) { return vtableCall<ULONG>(iface, 2); }

// The interface of a slot, with a reference; null when the element does not answer it.
inline void* queryFor(void* iface, uia::Slot slot) {
  void* out = nullptr;
  vtableCall(iface, 0, &slotIID(slot), &out);
  return out;
}

}  // namespace vexo::windows::detail

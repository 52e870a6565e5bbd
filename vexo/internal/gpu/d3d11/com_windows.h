// What the package's Direct3D files share: releasing a COM pointer and naming a failed call.
#pragma once

#include <windows.h>

#include <cstdint>

#include "vexo/base/error.h"

namespace vexo::gpu::d3d11::detail {

template <typename T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// "d3d11: <what>: 0x…".
inline base::Error failure(const char* what, HRESULT hr) {
  return base::Errorf("d3d11: {}: {:#x}", what, uint32_t(hr));
}

inline base::Result<void> checked(HRESULT hr, const char* what) {
  if (FAILED(hr)) return base::Fail(failure(what, hr));
  return {};
}

}  // namespace vexo::gpu::d3d11::detail

// The process's Direct3D 11 devices: a hardware device, else the WARP software rasteriser. The
// GPU renderer and the back end's composition of software frames both make theirs here.
#pragma once

#include <d3d11.h>

#include <string>

#include "vexo/base/error.h"

namespace vexo::gpu::d3d11::device {

struct Device {
  ID3D11Device* D3D = nullptr;
  ID3D11DeviceContext* Context = nullptr;
  // Only the WARP driver could be made.
  bool Warp = false;
};

// A new device and its immediate context (feature level 11_0, 10_1 or 10_0, BGRA support),
// owned by the caller. Errors: the binding's, or "d3d11: cannot create a device: 0x…".
base::Result<Device> New();

// The system directory, "C:\Windows\System32" when it cannot be read into 260 units.
std::wstring SystemDir();

}  // namespace vexo::gpu::d3d11::device

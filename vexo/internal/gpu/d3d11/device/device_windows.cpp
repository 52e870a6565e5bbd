/*
 * Binds D3D11CreateDevice from the system's d3d11.dll at run time and makes devices with it: New
 * asks for a hardware device first and turns to WARP when that fails. The binding and its outcome
 * are shared by the whole process, while each successful New hands out a device of its own.
 */
#include "vexo/internal/gpu/d3d11/device/device.h"

#include <windows.h>

namespace vexo::gpu::d3d11::device {

namespace {

using createDevice = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT,
                                      const D3D_FEATURE_LEVEL*, UINT, UINT, ID3D11Device**,
                                      D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

// Bound once, by full path, at first use.
base::Result<createDevice> bound() {
  // A failed load is kept like a good one, so later calls get the same error and no second attempt
  // is made.
  static const base::Result<createDevice> fn = []() -> base::Result<createDevice> {
    std::wstring path = SystemDir() + L"\\d3d11.dll";
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (!m) return base::Fail(base::Errorf("d3d11: cannot load d3d11.dll (error {})", GetLastError()));
    auto f = reinterpret_cast<createDevice>(
        reinterpret_cast<void*>(GetProcAddress(m, "D3D11CreateDevice")));
    if (!f) return base::Fail(base::NewError("d3d11: no D3D11CreateDevice in d3d11.dll"));
    return f;
  }();
  return fn;
}

}  // namespace

std::wstring SystemDir() {
  wchar_t buf[260];
  UINT n = GetSystemDirectoryW(buf, 260);
  // On success n leaves out the terminator, so it is at most 259; a buffer too small gives the
  // size needed instead.
  if (n == 0 || n > 260) return L"C:\\Windows\\System32";
  return std::wstring(buf, n);
}

base::Result<Device> New() {
  auto create = bound();
  if (!create) return base::Fail(create.error());
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0};
  Device d;
  HRESULT hr = (*create)(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                         D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 3, D3D11_SDK_VERSION, &d.D3D,
                         nullptr, &d.Context);
  if (FAILED(hr)) {
    d.Warp = true;
    hr = (*create)(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                   3, D3D11_SDK_VERSION, &d.D3D, nullptr, &d.Context);
  }
  if (FAILED(hr)) {
    // The code shown is the WARP attempt's; it has overwritten the hardware one.
    return base::Fail(base::Errorf("d3d11: cannot create a device: {:#x}", uint32_t(hr)));
  }
  return d;
}

}  // namespace vexo::gpu::d3d11::device

// Process start to the Direct3D renderer's first programs under Wine: its five programs got and
// made into shaders on a device (Drawer::New), then the glass effect's pixel shader, with the
// precompiled programs of a test build against the texts compiled at run time ("compile": the
// forcing switch). Each run is one process start; run by hand on a display, once each way:
//   WINEPREFIX=... tools/with-display.sh wine build/windows/vexo/internal/gpu/d3d11/d3d11_start_bench.exe [compile]
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/d3d11/compile.h"
#include "vexo/internal/gpu/d3d11/device/device.h"
#include "vexo/internal/gpu/d3d11/draw.h"
#pragma push_macro("RGB")
#undef RGB
#include "vexo/plugins/glass/glass.h"
#pragma pop_macro("RGB")

namespace {

uint64_t ticks(FILETIME f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// Milliseconds since this process was created.
double sinceStart() {
  FILETIME created, ended, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  return double(ticks(now) - ticks(created)) * 1e-4;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexo::gpu::d3d11;
  double entered = sinceStart();
  bool compile = argc > 1 && std::strcmp(argv[1], "compile") == 0;
  ForceCompile(compile);
  auto dev = device::New();
  if (!dev) {
    std::fprintf(stderr, "%s\n", dev.error().Message().c_str());
    return 1;
  }
  double device = sinceStart();
  auto drawer = Drawer::New(dev->D3D, dev->Context);
  double made = sinceStart();
  if (!drawer) {
    std::fprintf(stderr, "%s\n", drawer.error().Message().c_str());
    return 1;
  }
  // The glass effect's pixel shader, as a frame's first use of it makes it.
  ID3D11PixelShader* glass = (*drawer)->EffectShader(vexo::glass::glassEffect());
  double effect = sinceStart();
  if (!glass) return 1;
  // As ShaderCode chooses, without getting them again.
  bool precompiled = !compile && RecordedSum() == vexo::gpu::SourceSum(QuadText());
  std::printf("%s: main %.0f ms, device %.0f ms, programs made into shaders %.0f ms, the glass "
              "effect's %.0f ms after the process started\n",
              precompiled ? "precompiled" : "compiled at run time", entered, device, made, effect);
  return 0;
}

// The Direct3D renderer's UI-thread time per frame (build, upload, draw calls and the present
// call) against the software renderer's for the same frame, under Wine: the zoomed-out canvas
// of 10,008 ops of the builder's benchmark, drawn whole each frame (goal: at most a quarter).
// The renderer's figure is the UI thread's wall time up to the present call: the present waits
// for wined3d and llvmpipe to draw (no real GPU here), which is left out (its time is shown
// apart, as is the thread's CPU time, which Wine counts in 10-ms ticks); the software
// renderer's is the wall time the UI thread waits for its frame. Run by hand on a display:
//   WINEPREFIX=... tools/with-display.sh wine build/windows/vexo/internal/gpu/d3d11/d3d11_frame_bench.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/gpu_frame.h"
#include "bench/median.h"
#include "vexo/internal/gpu/d3d11/renderer.h"
#include "vexo/internal/raster/raster.h"

namespace {

using namespace vexo;
using scene::Kind;
using scene::Op;

using bench::canvas;
using bench::median;

double threadSeconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto t = [](FILETIME f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7; };
  return t(kernel) + t(user);
}

}  // namespace

int main() {
  // Every frame drawn whole: the damage tracker would find nothing changed.
  SetEnvironmentVariableW(L"VEXO_PARTIAL", L"0");
  _putenv("VEXO_PARTIAL=0");
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"d3d11-bench";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 1920, 1080, nullptr, nullptr, wc.hInstance, nullptr);
  auto r = gpu::d3d11::Renderer::New(reinterpret_cast<uintptr_t>(hwnd));
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    return 1;
  }
  scene::Scene s = canvas(true);
  constexpr int warm = 3, rounds = 20;
  std::vector<double> gpuCPU, gpuWall, beforePresent, soft;
  std::chrono::steady_clock::time_point atPresent;
  (*r)->BeforePresent = [&] { atPresent = std::chrono::steady_clock::now(); };
  for (int i = 0; i < warm + rounds; ++i) {
    auto w0 = std::chrono::steady_clock::now();
    double c0 = threadSeconds();
    auto ok = (*r)->Render(s);
    double c1 = threadSeconds();
    auto w1 = std::chrono::steady_clock::now();
    if (!ok) {
      std::fprintf(stderr, "%s\n", ok.error().Message().c_str());
      return 1;
    }
    if (i >= warm) {
      gpuCPU.push_back(c1 - c0);
      beforePresent.push_back(std::chrono::duration<double>(atPresent - w0).count());
      gpuWall.push_back(std::chrono::duration<double>(w1 - w0).count());
    }
  }
  auto img = raster::NewImage(s.Width, s.Height);
  for (int i = 0; i < warm + rounds; ++i) {
    auto w0 = std::chrono::steady_clock::now();
    raster::Render(*img, s);
    auto w1 = std::chrono::steady_clock::now();
    if (i >= warm) soft.push_back(std::chrono::duration<double>(w1 - w0).count());
  }
  double g = median(gpuCPU), gw = median(gpuWall), gb = median(beforePresent), sw = median(soft);
  std::printf("frame of %zu ops, %d frames each (medians)\n", s.Ops.size(), rounds);
  std::printf("Direct3D renderer: UI-thread CPU %.2f ms (wall %.2f ms with llvmpipe and waits)\n",
              g * 1e3, gw * 1e3);
  std::printf("  of which (wall) before the present call (build, upload, draw calls): %.2f ms\n",
              gb * 1e3);
  std::printf("software renderer: %.2f ms\n", sw * 1e3);
  std::printf("ratio: %.3f, before the present %.3f (goal 0.25)\n", g / sw, gb / sw);
  (*r)->Release();
  DestroyWindow(hwnd);
  return 0;
}

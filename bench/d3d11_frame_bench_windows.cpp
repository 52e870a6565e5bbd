// The Direct3D renderer's UI-thread time per frame (build, upload, draw calls and the present
// call) against the software renderer's for the same frame, under Wine: the zoomed-out canvas
// of 10,008 ops of the builder's benchmark, drawn whole each frame (goal: at most a quarter).
// The renderer's figure is the UI thread's wall time up to the present call: the present waits
// for wined3d and llvmpipe to draw (no real GPU here), which is left out (its time is shown
// apart, as is the thread's CPU time, which Wine counts in 10-ms ticks); the software
// renderer's is the wall time the UI thread waits for its frame. Run by hand on a display:
//   WINEPREFIX=... tools/with-display.sh wine build/windows/vexo/internal/gpu/d3d11/d3d11_frame_bench.exe
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vexo/internal/gpu/d3d11/renderer.h"
#include "vexo/internal/raster/raster.h"

namespace {

using namespace vexo;
using scene::Kind;
using scene::Op;

std::shared_ptr<scene::Atlas> atlas() {
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 128));
  std::vector<uint8_t> cell(6 * 9);
  for (size_t i = 0; i < cell.size(); ++i) cell[i] = uint8_t(i * 37);
  for (int i = 0; i < 8; ++i) a->Put(i * 8, 0, 6, 9, cell, 6);
  return a;
}

// 2,000 cards of five ops each on a 1920 x 1080 canvas; eight opaque panels at the end cover
// part of it (the sidebars and toolbars of a window).
scene::Scene canvas(bool panels) {
  scene::Scene s;
  s.Width = 1920;
  s.Height = 1080;
  s.Scale = 1;
  s.Clear = {245, 244, 240, 255};
  s.MaskAtlas = atlas();
  s.Text.GammaRatios = scene::GammaRatios(1.8f);
  s.Text.Contrast = 0.5f;
  for (int i = 0; i < 2000; ++i) {
    float x = float(i % 50) * 38.3f + 4, y = float(i / 50) * 26.7f + 4;
    scene::Rect card{x, y, 34, 22};
    Op shadow;
    shadow.Kind = Kind::Shadow;
    shadow.Rect = {x, y + 1, 34, 22};
    shadow.Cast = card;
    shadow.Blur = 6;
    shadow.Radii = shadow.CastRadii = {3, 3, 3, 3};
    shadow.Color = {0, 0, 0, 60};
    s.Ops.push_back(shadow);
    Op fill;
    fill.Rect = card;
    fill.Radii = {3, 3, 3, 3};
    fill.Color = {255, 255, 255, 255};
    fill.Border = {1, 1, 1, 1};
    fill.BorderColor = {210, 208, 200, 255};
    s.Ops.push_back(fill);
    Op title;
    title.Kind = Kind::GlyphRun;
    title.Start = int32_t(s.Glyphs.size());
    for (int g = 0; g < 5; ++g) {
      scene::Glyph gl;
      gl.X = x + 3 + float(g) * 5;
      gl.Y = y + 2;
      gl.U = uint16_t((g % 8) * 8);
      gl.UW = 6;
      gl.VH = 9;
      gl.Color = {30, 30, 30, 255};
      s.Glyphs.push_back(gl);
    }
    title.End = int32_t(s.Glyphs.size());
    s.Ops.push_back(title);
    Op line = fill;
    line.Rect = {x + 3, y + 13, 28, 2};
    line.Border = {};
    line.Color = {200, 200, 210, 255};
    s.Ops.push_back(line);
    Op tag = line;
    tag.Rect = {x + 3, y + 17, 12, 3};
    tag.Color = {uint8_t(i * 7), 120, 200, 255};
    s.Ops.push_back(tag);
  }
  if (panels) {
    for (int k = 0; k < 8; ++k) {
      Op p;
      p.Rect = {float(k % 4) * 480 + 10, float(k / 4) * 540 + 10, 300 + float(k) * 10, 200};
      p.Color = {250, 250, 250, 255};
      s.Ops.push_back(p);
    }
  }
  return s;
}

double threadSeconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto t = [](FILETIME f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7; };
  return t(kernel) + t(user);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

// The window host with the Windows build's renderer factory on a real window under Wine: the
// Direct3D renderer draws and the log names it; a composed window (Wine has no DirectComposition
// device) and a process without a shader compiler fall back to software cleanly.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "vexo/internal/gpu/d3d11/compile.h"
// The toolkit's RGB, not the Win32 macro of an earlier file in the same batch.
#pragma push_macro("RGB")
#undef RGB
#include "vexo/ui/window_host.h"
#pragma pop_macro("RGB")

namespace vexo::ui {
namespace {

using namespace detail;
using K = platform::SurfaceEventKind;

struct realWindow {
  HWND hwnd = nullptr;
  realWindow() {
    static const ATOM cls = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"vexo-gpu-host-test";
      return RegisterClassW(&wc);
    }();
    hwnd = CreateWindowExW(0, MAKEINTATOM(cls), L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~realWindow() { DestroyWindow(hwnd); }
};

// A surface over a real window handle that counts the frames it was given as pixels.
struct windowSurface final : platform::Surface {
  platform::SurfaceNative native;
  int pixelFrames = 0;
  void CancelDataDrag() override {}
  platform::SurfaceNative Native() override { return native; }
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(
      const platform::WindowOptions*, std::shared_ptr<platform::WindowHandler>) override {
    return nullptr;
  }
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>&) override {}
  void PresentPixels(std::span<const uint8_t>, int64_t, int64_t, int64_t) override {
    ++pixelFrames;
  }
  double RefreshRate() override { return 60; }
  void RequestFrame() override {}
  void SetCursor(platform::Cursor) override {}
  void SetDropFormats(const std::vector<transfer::Format>&) override {}
  void SetTextInput(const platform::TextInputState&) override {}
  platform::SurfaceSize Size() override { return {200, 120, 1}; }
  void StartDataDrag(platform::DragRequest) override {}
  void UpdateAccessibility(std::shared_ptr<const platform::AccessTree>) override {}
};

struct gpuHost {
  realWindow w;
  std::shared_ptr<windowSurface> surf = std::make_shared<windowSurface>();
  std::shared_ptr<surface::Conn> conn = std::make_shared<surface::Conn>();
  std::mutex mu;  // the renderer's pacing waits post from their own tasks
  std::deque<std::function<void()>> posted;
  std::vector<std::string> logs;
  std::shared_ptr<windowHost> host;

  explicit gpuHost(bool composed) {
    surf->native = {.HWND = reinterpret_cast<platform::NativeHandle>(w.hwnd), .Composed = composed};
    conn->Surface = surf;
    conn->Post = [this](std::function<void()> fn) {
      std::lock_guard lock(mu);
      posted.push_back(std::move(fn));
    };
    // The factory left empty: the build's own.
    hostOptions o{.log = [this](const std::string& l) { logs.push_back(l); }};
    host = windowHost::make(
        conn, [](Context&) {}, o);
    host->attach();
  }
  ~gpuHost() {
    host->detach();
    host.reset();
    // Posted work outlives the host and the renderer it released, and does nothing; once the
    // host has gone nothing more is posted, though a pacing wait may still be running.
    std::deque<std::function<void()>> left;
    {
      std::lock_guard lock(mu);
      left.swap(posted);
    }
    for (auto& fn : left) fn();
  }
  void frame() { conn->Event({.Kind = K::Frame}); }
  std::string log() const {
    std::string all;
    for (const auto& l : logs) all += l + "\n";
    return all;
  }
};

TEST(GPUHost, FailuresDrawInSoftware) {
  struct row {
    const char* name;
    bool composed, noCompiler;
    const char* logged;
  };
  for (const row& r : {
           row{"composed", true, false,
               "vexo: drawing without the GPU: d3d11: cannot create the DirectComposition device: 0x"},
           row{"no compiler", false, true,
               "vexo: drawing without the GPU: d3d11: no shader compiler: "},
       }) {
    // No compiler, and no digest that agrees: forcing compilation sets the precompiled aside.
    gpu::d3d11::HideCompiler(r.noCompiler);
    gpu::d3d11::ForceCompile(r.noCompiler);
    gpuHost h(r.composed);
    h.frame();
    gpu::d3d11::HideCompiler(false);
    gpu::d3d11::ForceCompile(false);
    EXPECT_EQ(h.host->framePath(), "drawn in memory") << r.name;
    EXPECT_EQ(h.surf->pixelFrames, 1) << r.name;
    bool found = false;
    for (const auto& l : h.logs) found = found || l.starts_with(r.logged);
    EXPECT_TRUE(found) << r.name << ":\n" << h.log();
  }
}

TEST(GPUHost, DrawsWithDirect3DAndTheLogNamesIt) {
  gpuHost h(false);
  h.frame();
  h.frame();
  EXPECT_TRUE(h.host->framePath().starts_with("drawn on the GPU")) << h.host->framePath();
  EXPECT_EQ(h.surf->pixelFrames, 0);
  ASSERT_FALSE(h.logs.empty());
  EXPECT_TRUE(h.logs[0] == "vexo: drawing with Direct3D 11" ||
              h.logs[0] == "vexo: drawing with Direct3D 11 (WARP)")
      << h.log();
}

}  // namespace
}  // namespace vexo::ui

// The Direct3D 11 renderer of one surface window: a flip-model swap chain on the window (or a
// composition swap chain shown through DirectComposition), sized by the pacing package's
// buffer sizes, each frame drawn whole or only where it changed, and presented through the
// pacer, so that the UI thread never waits for the swap chain longer than one refresh period.
//
// Held by std::shared_ptr: work the renderer posts to the UI thread holds it, so it never
// outlives it; after Release such work does nothing. Everything but the pacer's wait tasks
// runs on the UI thread. This header includes no Windows header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vexo/base/error.h"
#include "vexo/internal/gpu/pacing.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/scene/scene.h"

namespace vexo::gpu::d3d11 {

// What the renderer is, for logs and the frame-rate badge.
inline constexpr std::string_view RendererName = "Direct3D 11";

class Renderer : public Presenter, public std::enable_shared_from_this<Renderer> {
 public:
  // A renderer on a plain surface window (an HWND), or on a composited one. Errors: "d3d11: no
  // window", the device's, the shader programs' ("d3d11: no shader compiler: …") and the
  // pipeline objects'; NewComposed's swap chain is made by the first Render.
  static base::Result<std::shared_ptr<Renderer>> New(uintptr_t hwnd);
  static base::Result<std::shared_ptr<Renderer>> NewComposed(uintptr_t hwnd);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the scene and presents it, now or when the latency gate opens. A scene without area
  // does nothing.
  base::Result<void> Render(const scene::Scene& s);
  // True when neither a deferred present nor a refresh wait runs; else wake is called once, on
  // the UI thread, when it ends.
  bool Ready(std::function<void()> wake);
  // The host's post to the UI thread; without one every present happens at once.
  void SetPost(Pacer::Post post);
  // "redrew <part>, <summary>", "unchanged" or the builder's summary.
  std::string FrameInfo() const;
  bool Composed() const;
  // Drawn by WARP, not by a hardware device.
  bool Software() const;
  // "Direct3D 11", or "Direct3D 11 (WARP)".
  std::string Name() const;
  void Release();

  // Presenter, for the pacer.
  base::Result<void> Present(int sync) override;
  void Flush() override;

  // Read by tests: the back buffer as the next present would show it, and the state of the
  // swap chain and of the last frame.
  base::Result<std::shared_ptr<raster::Image>> ReadBack(int index = 0);
  struct Stats {
    int64_t BW = 0, BH = 0;  // buffers
    int Count = 0;
    bool Chain2 = false;     // IDXGISwapChain2: source size and waitable object
    bool Waitable = false;
    bool Partial = false;    // ID3D11DeviceContext1 and VEXO_PARTIAL not "0"
    int Redrew = 0;          // 0 whole, 1 part, 2 unchanged
    int64_t Presents = 0;
    int64_t CanvasDraws = 0;
    size_t ImageTextures = 0, CanvasTextures = 0;
  };
  Stats Info() const;
  // Called by Present just before the swap chain presents (tests read the buffer there).
  std::function<void()> BeforePresent;
  // Replaces the clock (the settle policy's) for tests.
  void SetClock(base::Clock* c);

 private:
  struct state;
  Renderer();
  static base::Result<std::shared_ptr<Renderer>> make(uintptr_t hwnd, bool composed);
  base::Result<void> init();
  base::Result<bool> drawFrame(const scene::Scene& s);
  base::Result<void> resize(int64_t w, int64_t h);
  base::Result<void> buffers(int64_t w, int64_t h, int64_t bw, int64_t bh, int count);
  base::Result<void> compose(const void* desc);
  base::Result<void> setSourceSize();
  bool setBackground(scene::Color c);
  void keepLast();

  std::unique_ptr<state> s_;
};

// For tests of windows whose renderers they do not make: called with each renderer New or
// NewComposed made and its window, on the thread that made it; nothing is called when empty.
void WatchRenderers(std::function<void(Renderer&, uintptr_t hwnd)> made);

}  // namespace vexo::gpu::d3d11

// Draws a builder's frame with the quad program into a BGRA render target: the textures the
// frame reads (atlases, stops, images, clip masks), the instance buffer, the blend, rasteriser
// and sampler states, and one instanced draw per batch under its scissor. The part of the
// Direct3D 11 renderer that swap chains and presentation are built around.
//
// Not drawn yet: batches of effects (and the backdrops they read) and blurred images.
#pragma once

#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/raster/raster.h"

namespace vexo::gpu::d3d11 {

class Drawer {
 public:
  // Compiles the quad program and makes the states on device d (its immediate context c);
  // takes a reference to both.
  static base::Result<std::unique_ptr<Drawer>> New(ID3D11Device* d, ID3D11DeviceContext* c);
  ~Drawer();
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  // The builder's texture callback: the handle of a scene image (or clip mask), uploaded on
  // first use and again when its version changes.
  Builder::ImageTexture Textures();

  // Draws b's last build of scene s over target (width x height pixels), cleared first to the
  // scene's Clear colour.
  base::Result<void> Draw(const Builder& b, const scene::Scene& s, ID3D11RenderTargetView* target,
                          int64_t width, int64_t height);

  // An offscreen target of that size, drawn and read back: for tests and canvases.
  base::Result<std::shared_ptr<raster::Image>> DrawOffscreen(const Builder& b,
                                                             const scene::Scene& s);

  // Draw limited to the rectangles of part: each is cleared by a drawn quad (ClearView does
  // nothing under Wine) and every batch is drawn only where its scissor meets one.
  base::Result<void> DrawPart(const Builder& b, const scene::Scene& s,
                              ID3D11RenderTargetView* target, int64_t width, int64_t height,
                              std::span<const Scissor> part);

  // Canvases (canvas_windows.cpp): draws every canvas image of s into a target of its own,
  // innermost first, unless its size and version are those last drawn. Their views then stand
  // for the images in frames.
  base::Result<void> DrawCanvases(const scene::Scene& s);
  // Counts a frame; textures record the frame they were last used in.
  void NextFrame() { ++frame_; }
  // Drops image textures unused for more than 240 frames, and canvases whose image is gone or
  // is transient and was not drawn in this frame.
  void Sweep();
  // Read by tests.
  int64_t CanvasDraws() const { return canvasDraws_; }
  size_t ImageTextures() const { return uploaded_.size(); }
  size_t CanvasTextures() const { return canvases_.size(); }

 private:
  struct texture {
    ID3D11Texture2D* tex = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    int64_t w = 0, h = 0;
    uint64_t version = 0;
    uint64_t lastFrame = 0;
    void release();
  };
  struct canvas;
  Drawer() = default;
  base::Result<void> upload(texture& t, int64_t w, int64_t h, DXGI_FORMAT format,
                            const uint8_t* pix, int64_t stride, uint64_t version);
  base::Result<void> atlas(texture& t, const scene::Atlas* a, DXGI_FORMAT format);
  base::Result<void> clearPart(const scene::Scene& s, int64_t width, int64_t height);
  base::Result<void> drawCanvas(const std::shared_ptr<scene::Image>& img);
  texture* canvasView(Texture h);

  ID3D11Device* d_ = nullptr;
  ID3D11DeviceContext* c_ = nullptr;
  ID3D11VertexShader* vs_ = nullptr;
  ID3D11PixelShader* ps_ = nullptr;
  ID3D11InputLayout* layout_ = nullptr;
  ID3D11BlendState* blend_ = nullptr;
  ID3D11BlendState* holeBlend_ = nullptr;
  ID3D11RasterizerState* raster_ = nullptr;
  ID3D11SamplerState* sampler_ = nullptr;
  ID3D11Buffer* globals_ = nullptr;
  ID3D11Buffer* instances_ = nullptr;
  int64_t instanceCapacity_ = 0;
  texture mask_, color_, stops_;
  std::unordered_map<Texture, std::shared_ptr<scene::Image>> images_;
  std::unordered_map<Texture, texture> uploaded_;
  // The part of the frame being drawn; empty: all of it.
  std::span<const Scissor> part_;
  ID3D11BlendState* clearBlend_ = nullptr;
  ID3D11Buffer* clearQuad_ = nullptr;
  std::unique_ptr<Builder> clearB_;
  int64_t clearW_ = 0, clearH_ = 0, clearN_ = 0;
  std::unordered_map<Texture, std::unique_ptr<canvas>> canvases_;
  uint64_t frame_ = 0;
  int64_t canvasDraws_ = 0;
};

}  // namespace vexo::gpu::d3d11

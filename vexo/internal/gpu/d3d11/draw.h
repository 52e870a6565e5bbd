// Draws a builder's frame with the quad program into a BGRA render target: the textures the
// frame reads (atlases, stops, images, clip masks), the instance buffer, the blend, rasteriser
// and sampler states, and one instanced draw per batch under its scissor. The part of the
// Direct3D 11 renderer that swap chains and presentation are built around.
//
// Effect batches draw with their own pixel programs (compiled at first use, cached per
// effect); those that read a backdrop first copy the target under them and down-sample and
// blur the copy with the pass programs. Images shown blurred are blurred by the same programs
// while the frame is built.
#pragma once

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/d3d11/compile.h"
#include "vexo/internal/gpu/passes.h"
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
  // Builds s with b, blurring the images that ops show blurred (canvases drawn already) on the
  // way: their blurred copies are textures of this drawer, reused from frame to frame.
  const scene::Scene& Build(Builder& b, const scene::Scene& s);

  // Draws b's last build of scene s over target (width x height pixels), cleared first to the
  // scene's Clear colour.
  base::Result<void> Draw(const Builder& b, const scene::Scene& s, ID3D11RenderTargetView* target,
                          int64_t width, int64_t height);

  // The pixel shader of effect f, made at first use and cached (failures too: null, their
  // error written once to standard error); its identity can key the batches' pipelines.
  ID3D11PixelShader* EffectShader(const std::shared_ptr<const scene::Effect>& f) { return shaderOf(f); }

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
    uint64_t gen = 0;  // an atlas's generation uploaded
    uint64_t lastFrame = 0;
    void release();
  };
  // A texture that passes draw into (or, without a render target, the copy of the target).
  struct passTarget {
    ID3D11Texture2D* tex = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    int64_t w = 0, h = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    void release();
  };
  // One effect's pixel shader, null when making it failed (err says why).
  struct effectShader {
    std::shared_ptr<const scene::Effect> effect;
    ID3D11PixelShader* ps = nullptr;
    std::optional<base::Error> err;
  };

  struct canvas;
  Drawer() = default;
  // Effects and backdrops.
  // The five programs made into shaders (none kept when one fails).
  base::Result<void> makePrograms(const Shaders& code);
  base::Result<void> makePassPrograms(const Shaders& code);
  base::Result<void> initPasses();
  void releasePasses();
  ID3D11PixelShader* shaderOf(const std::shared_ptr<const scene::Effect>& f);
  // Exact: of that size, without the slack that lets a target grow seldom.
  base::Result<void> grow(passTarget& t, int64_t w, int64_t h, DXGI_FORMAT format, bool target,
                          bool exact = false);
  // The builder's BlurredImage: the handle of img blurred as bd says, 0 when it cannot be.
  Texture blurImage(const std::shared_ptr<scene::Image>& img, const scene::Backdrop& bd);
  base::Result<void> fitBackdrop(const Builder& b, ID3D11RenderTargetView* target);
  base::Result<void> readBackdrop(const scene::Backdrop& bd, ID3D11RenderTargetView* target);
  void pass(ID3D11PixelShader* p, ID3D11ShaderResourceView* src, passTarget& to, int64_t w,
            int64_t h, const PassRecord& rec);
  // The separable blur of w x h texels of src along rows into mid, then along columns into dst.
  base::Result<void> blur(ID3D11ShaderResourceView* src, passTarget& mid, passTarget& dst,
                          int64_t w, int64_t h, int64_t radius, float sigma, int32_t mode);
  base::Result<void> bindShader(const Batch& bt);

  // The state every batch starts from: target, viewport, instances, the quad program, the
  // atlases and stops, and backdrop (or none) at t3.
  void bindState(ID3D11RenderTargetView* target, int64_t width, int64_t height,
                 ID3D11ShaderResourceView* backdrop);
  base::Result<texture*> imageTexture(Texture h);
  base::Result<void> upload(texture& t, int64_t w, int64_t h, DXGI_FORMAT format,
                            const uint8_t* pix, int64_t stride, uint64_t version);
  base::Result<void> atlas(texture& t, const scene::Atlas* a, DXGI_FORMAT format);
  base::Result<void> clearPart(const scene::Scene& s, int64_t width, int64_t height);
  // The blend state src · source + dst · target into out, made at its first use.
  base::Result<void> blendOnce(ID3D11BlendState*& out, D3D11_BLEND src, D3D11_BLEND dst,
                               const char* what);
  base::Result<void> drawCanvas(const std::shared_ptr<scene::Image>& img);
  texture* canvasView(Texture h);
  texture* blurredView(Texture h);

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

  ID3D11VertexShader* passVS_ = nullptr;
  ID3D11PixelShader* downPS_ = nullptr;
  ID3D11PixelShader* blurPS_ = nullptr;
  ID3D11Buffer* passCB_ = nullptr;
  passTarget grab_;
  std::array<passTarget, 2> backdrop_;
  // Where the parts of a blur wider than one pass add up, and the blend that adds them.
  passTarget wide_;
  ID3D11BlendState* addBlend_ = nullptr;
  // Blurred images: the intermediates, and the copies of this frame (the n-th of a frame
  // reuses the n-th of the last one), with views over them for the batches.
  std::array<passTarget, 2> blurTmp_;
  std::vector<passTarget> blurred_;
  std::vector<texture> blurredViews_;
  size_t usedBlurred_ = 0;
  std::unordered_map<const scene::Effect*, effectShader> effects_;
  ID3D11Buffer* shaderCB_ = nullptr;
  int64_t shaderCBSize_ = 0;
  std::vector<uint8_t> shaderBytes_;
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

// Nested canvases drawn into textures of their own, and the sweep of textures that frames no
// longer use.
#include <algorithm>

#include "vexo/internal/gpu/d3d11/draw.h"

namespace vexo::gpu::d3d11 {

using base::Errorf;
using base::Fail;
using base::Result;

namespace {

// Frames an image texture may go unused before a sweep drops it.
constexpr uint64_t idleFrames = 240;

}  // namespace

struct Drawer::canvas {
  texture t;
  ID3D11RenderTargetView* rtv = nullptr;
  Builder b;
  // The entry must not keep its image alive.
  std::weak_ptr<scene::Image> image;
  ~canvas() {
    if (rtv) rtv->Release();
    rtv = nullptr;
    t.release();
  }
};

Drawer::texture* Drawer::canvasView(Texture h) {
  auto it = canvases_.find(h);
  if (it == canvases_.end() || !it->second->t.view) return nullptr;
  return &it->second->t;
}

Result<void> Drawer::DrawCanvases(const scene::Scene& s) {
  Result<void> r;
  s.EachCanvas([&](const std::shared_ptr<scene::Image>& img) {
    if (r && img && img->Scene) r = drawCanvas(img);
  });
  return r;
}

Result<void> Drawer::drawCanvas(const std::shared_ptr<scene::Image>& img) {
  if (img->W <= 0 || img->H <= 0 || img->W > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
      img->H > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
    return {};
  }
  auto& e = canvases_[Texture(img->ID())];
  if (!e) {
    e = std::make_unique<canvas>();
    e->image = img;
  }
  e->t.lastFrame = frame_;
  if (e->t.tex && e->t.w == img->W && e->t.h == img->H && e->t.version == img->Version()) {
    return {};
  }
  if (!e->t.tex || e->t.w != img->W || e->t.h != img->H) {
    if (e->rtv) e->rtv->Release();
    e->rtv = nullptr;
    e->t.release();
    D3D11_TEXTURE2D_DESC td{};
    td.Width = UINT(img->W);
    td.Height = UINT(img->H);
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    HRESULT hr = d_->CreateTexture2D(&td, nullptr, &e->t.tex);
    if (FAILED(hr)) {
      return Fail(Errorf("d3d11: cannot create a {}x{} backdrop texture: {:#x}", img->W, img->H,
                         uint32_t(hr)));
    }
    hr = d_->CreateShaderResourceView(e->t.tex, nullptr, &e->t.view);
    if (FAILED(hr)) {
      e->t.release();
      return Fail(Errorf("d3d11: cannot create a backdrop texture view: {:#x}", uint32_t(hr)));
    }
    hr = d_->CreateRenderTargetView(e->t.tex, nullptr, &e->rtv);
    if (FAILED(hr)) {
      e->t.release();
      return Fail(Errorf("d3d11: cannot create a backdrop render target: {:#x}", uint32_t(hr)));
    }
    e->t.w = img->W;
    e->t.h = img->H;
  }
  scene::Scene& inner = *img->Scene;
  inner.Width = img->W;
  inner.Height = img->H;
  // Always the whole canvas, whatever part of the outer frame is being drawn.
  auto part = part_;
  part_ = {};
  const scene::Scene& built = Build(e->b, inner);
  auto r = Draw(e->b, built, e->rtv, img->W, img->H);
  part_ = part;
  if (!r) return r;
  e->t.version = img->Version();
  ++canvasDraws_;
  return {};
}

void Drawer::Sweep() {
  // Only the build keeps an image alive here: one no frame holds is gone.
  std::erase_if(images_, [](const auto& kv) { return kv.second.use_count() == 1; });
  for (auto it = uploaded_.begin(); it != uploaded_.end();) {
    if (frame_ - it->second.lastFrame > idleFrames) {
      it->second.release();
      it = uploaded_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(canvases_, [&](const auto& kv) {
    auto img = kv.second->image.lock();
    return !img || (img->Transient && kv.second->t.lastFrame != frame_);
  });
}

}  // namespace vexo::gpu::d3d11

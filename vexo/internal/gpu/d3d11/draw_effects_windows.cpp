// The drawer's effects: effect pixel shaders made at first use and cached per effect, the
// effects' uniforms and textures, and the backdrops they read (the target under them copied,
// down-sampled and blurred by the pass programs).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexo/base/log.h"
#include "vexo/internal/gpu/d3d11/com_windows.h"
#include "vexo/internal/gpu/d3d11/draw.h"
#include "vexo/internal/gpu/passes.h"

namespace vexo::gpu::d3d11 {

using base::Errorf;
using base::Fail;
using base::Result;
using detail::checked;
using detail::release;

namespace {

// Textures only grow, by a quarter beyond the need, so that animated areas seldom remake them.
int64_t grown(int64_t have, int64_t need) {
  // A need of 120 over a width of 100 gives 150, and a later need of 130 remakes nothing. The cap
  // can leave the result under the need: 20000 gives 16384, which is why readBackdrop compares
  // sizes before it draws.
  if (need <= have) return have;
  return std::min<int64_t>(std::max(have, need + need / 4), D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION);
}

}  // namespace

void Drawer::passTarget::release() {
  detail::release(rtv);
  detail::release(view);
  detail::release(tex);
  w = h = 0;
  format = DXGI_FORMAT_UNKNOWN;
}

Result<void> Drawer::makePassPrograms(const Shaders& code) {
  auto made = [](HRESULT hr, const std::vector<uint8_t>& program, const char* what) -> Result<void> {
    if (program.empty() || FAILED(hr)) return Fail(Errorf("d3d11: cannot create the {} shader", what));
    return {};
  };
  TRY(made(d_->CreateVertexShader(code.PassVS.data(), code.PassVS.size(), nullptr, &passVS_),
           code.PassVS, "pass vertex"));
  TRY(made(d_->CreatePixelShader(code.Down.data(), code.Down.size(), nullptr, &downPS_), code.Down,
           "down"));
  TRY(made(d_->CreatePixelShader(code.Blur.data(), code.Blur.size(), nullptr, &blurPS_), code.Blur,
           "blur"));
  return {};
}

Result<void> Drawer::initPasses() {
  D3D11_BUFFER_DESC pd{};
  pd.ByteWidth = sizeof(PassRecord);
  pd.Usage = D3D11_USAGE_DEFAULT;
  pd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  if (FAILED(d_->CreateBuffer(&pd, nullptr, &passCB_))) {
    return Fail(base::NewError("d3d11: cannot create the constant buffer of passes"));
  }
  return {};
}

void Drawer::releasePasses() {
  for (auto& [_, e] : effects_) release(e.ps);
  effects_.clear();
  release(shaderCB_);
  shaderCBSize_ = 0;
  backdrop_[1].release();
  backdrop_[0].release();
  wide_.release();
  release(addBlend_);
  for (passTarget& t : blurred_) t.release();
  blurred_.clear();
  // These entries borrow the pointers of blurred_ without references of their own, so they are
  // dropped and not released.
  blurredViews_.clear();
  blurTmp_[1].release();
  blurTmp_[0].release();
  grab_.release();
  release(passCB_);
  release(blurPS_);
  release(downPS_);
  release(passVS_);
}

ID3D11PixelShader* Drawer::shaderOf(const std::shared_ptr<const scene::Effect>& f) {
  auto [it, fresh] = effects_.try_emplace(f.get());
  effectShader& e = it->second;
  if (!fresh) return e.ps;
  // Kept, so that the key stays this effect's; a failure is cached too.
  e.effect = f;
  auto program = EffectProgram(*f);
  HRESULT hr = E_FAIL;
  if (program) hr = d_->CreatePixelShader(program->data(), program->size(), nullptr, &e.ps);
  if (program && FAILED(hr) && UsesCarriedProgram(*f)) {
    // A precompiled program the device refuses: its text is the fallback.
    base::Log("d3d11: the device refused the precompiled program of the effect "
              "{} ({:#x}): compiling it", f->Name, uint32_t(hr));
    e.ps = nullptr;
    // If this fails, program carries the new error and that is what gets cached; otherwise hr
    // becomes the result of the second try.
    program = EffectProgram(*f, true);
    if (program) hr = d_->CreatePixelShader(program->data(), program->size(), nullptr, &e.ps);
  }
  if (!program) {
    e.err = program.error();
  } else {
    if (FAILED(hr)) {
      e.ps = nullptr;
      e.err = Errorf("d3d11: cannot create the pixel shader of the effect {}: {:#x}", f->Name,
                     uint32_t(hr));
    }
  }
  if (e.err) base::LogLine(e.err->Message());
  return e.ps;
}

// Makes t at least w x h in the given format, or just that size when exact, and keeps it when it
// already serves. Remaking loses the contents and the old pointers, so views taken from t earlier
// must not be used afterwards.
Result<void> Drawer::grow(passTarget& t, int64_t w, int64_t h, DXGI_FORMAT format, bool target,
                          bool exact) {
  if (exact && t.tex && t.w == w && t.h == h && t.format == format) return {};
  if (!exact && t.tex && t.w >= w && t.h >= h && t.format == format) return {};
  // The size of a texture in another format does not count, so growth starts from zero: 80 needed
  // gives 100.
  int64_t nw = grown(t.format == format ? t.w : 0, w), nh = grown(t.format == format ? t.h : 0, h);
  if (exact) {
    nw = w;
    nh = h;
  }
  t.release();
  D3D11_TEXTURE2D_DESC td{};
  td.Width = UINT(std::max<int64_t>(nw, 1));
  td.Height = UINT(std::max<int64_t>(nh, 1));
  td.MipLevels = 1;
  td.ArraySize = 1;
  td.Format = format;
  td.SampleDesc.Count = 1;
  td.Usage = D3D11_USAGE_DEFAULT;
  td.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target ? D3D11_BIND_RENDER_TARGET : 0);
  HRESULT hr = d_->CreateTexture2D(&td, nullptr, &t.tex);
  if (FAILED(hr)) {
    return Fail(Errorf("d3d11: cannot create a {}x{} backdrop texture: {:#x}", td.Width, td.Height,
                       uint32_t(hr)));
  }
  hr = d_->CreateShaderResourceView(t.tex, nullptr, &t.view);
  if (FAILED(hr)) return Fail(Errorf("d3d11: cannot create a backdrop texture view: {:#x}", uint32_t(hr)));
  if (target) {
    hr = d_->CreateRenderTargetView(t.tex, nullptr, &t.rtv);
    if (FAILED(hr)) {
      return Fail(Errorf("d3d11: cannot create a backdrop render target: {:#x}", uint32_t(hr)));
    }
  }
  // Recorded last: after a failure above, the size stays 0 x 0 and the format unknown, so the next
  // call makes the texture again.
  t.w = td.Width;
  t.h = td.Height;
  t.format = format;
  return {};
}

// Sizes the shared textures once for the largest backdrop of the frame, width and height each on
// their own: areas of 300 x 50 and 100 x 200 need a copy of 300 x 200. Done before the batches, so
// nothing is remade between two of them.
Result<void> Drawer::fitBackdrop(const Builder& b, ID3D11RenderTargetView* target) {
  if (b.Backdrops.empty()) return {};
  int64_t aw = 0, ah = 0;
  for (const scene::Backdrop& bd : b.Backdrops) {
    aw = std::max(aw, bd.Area.Dx());
    ah = std::max(ah, bd.Area.Dy());
  }
  auto [dw, dh] = b.BackdropSize();
  // The copy of the target has the target's format, as copying needs.
  ID3D11Resource* res = nullptr;
  target->GetResource(&res);
  ID3D11Texture2D* tex = nullptr;
  HRESULT hr = res->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&tex));
  res->Release();
  TRY(checked(hr, "reading the target's format"));
  D3D11_TEXTURE2D_DESC td{};
  tex->GetDesc(&td);
  tex->Release();
  TRY(grow(grab_, aw, ah, td.Format, false));
  TRY(grow(backdrop_[0], dw, dh, DXGI_FORMAT_B8G8R8A8_UNORM, true));
  return grow(backdrop_[1], backdrop_[0].w, backdrop_[0].h, DXGI_FORMAT_B8G8R8A8_UNORM, true);
}

// Draws one quad with program p from src into the top left w x h pixels of to. The caller has set
// the pass vertex program, the triangle strip, the blend and a raster state with the scissor test
// on.
void Drawer::pass(ID3D11PixelShader* p, ID3D11ShaderResourceView* src, passTarget& to, int64_t w,
                  int64_t h, const PassRecord& rec) {
  c_->UpdateSubresource(passCB_, 0, nullptr, &rec, 0, 0);
  // The target is bound before src: the texture drawn into last is often the source now, and
  // Direct3D 11 puts null in place of a view whose texture is still bound as output.
  c_->OMSetRenderTargets(1, &to.rtv, nullptr);
  // The viewport spans the whole texture, which may have slack, and the scissor holds the draw to
  // the part in use: at 150 wide with a w of 120, columns 120 to 149 stay untouched.
  D3D11_VIEWPORT vp{0, 0, float(to.w), float(to.h), 0, 1};
  c_->RSSetViewports(1, &vp);
  D3D11_RECT r{0, 0, LONG(w), LONG(h)};
  c_->RSSetScissorRects(1, &r);
  c_->PSSetShader(p, nullptr, 0);
  c_->PSSetShaderResources(4, 1, &src);
  c_->DrawInstanced(4, 1, 0, 0);
  ID3D11ShaderResourceView* none = nullptr;
  // src may be the next pass's target, so it is not left bound.
  c_->PSSetShaderResources(4, 1, &none);
}

// Works between two batches, on what the batches before have drawn. It changes programs, blend,
// viewport and texture slots, so Draw has to run bindState after it; the raster state and the
// strip topology are still those bindState set earlier.
Result<void> Drawer::readBackdrop(const scene::Backdrop& bd, ID3D11RenderTargetView* target) {
  const scene::IRect& a = bd.Area;
  auto [w, h] = bd.Size();
  if (w <= 0 || h <= 0 || a.Dx() > grab_.w || a.Dy() > grab_.h || w > backdrop_[0].w ||
      h > backdrop_[0].h) {
    return Fail(Errorf("d3d11: no backdrop texture for {} x {} pixels", a.Dx(), a.Dy()));
  }
  // An earlier effect batch may have left backdrop_[0] bound at t3, and the passes below draw into
  // it.
  ID3D11ShaderResourceView* none[5] = {};
  c_->PSSetShaderResources(0, 5, none);
  // The copy leaves the target bound: it is only read here, and drawn again after.
  ID3D11Resource* res = nullptr;
  target->GetResource(&res);
  // The area's corner lands at 0, 0 of the copy: x 40 to 100 and y 10 to 50 fill its top left 60 x
  // 40. The far edges are exclusive.
  D3D11_BOX box{UINT(a.MinX), UINT(a.MinY), 0, UINT(a.MaxX), UINT(a.MaxY), 1};
  c_->CopySubresourceRegion(grab_.tex, 0, 0, 0, 0, res, 0, &box);
  res->Release();

  c_->OMSetBlendState(nullptr, nullptr, 0xffffffff);
  c_->IASetInputLayout(nullptr);
  c_->VSSetShader(passVS_, nullptr, 0);
  c_->PSSetConstantBuffers(1, 1, &passCB_);
  pass(downPS_, grab_.view, backdrop_[0], w, h, DownPass(a, bd.Down, true, 0));
  if (bd.Radius >= 1) {
    TRY(blur(backdrop_[0].view, backdrop_[1], backdrop_[0], w, h, bd.Radius, bd.Sigma, 0));
  }
  // Nothing is drawn into the backdrop until the next read: it may now be read at t3.
  ID3D11RenderTargetView* nothing = nullptr;
  c_->OMSetRenderTargets(1, &nothing, nullptr);
  return {};
}

namespace {

// Handles of blurred images: apart from every image's id.
constexpr Texture blurredTag = Texture(1) << (sizeof(Texture) * 8 - 1);

}  // namespace

// Counting from 0 again hands out last frame's blurred copies in the same order. The handles b
// gets are places in that list, so b has to be drawn before another Build through this drawer
// rewrites them.
const scene::Scene& Drawer::Build(Builder& b, const scene::Scene& s) {
  usedBlurred_ = 0;
  b.BlurredImage = [this](const std::shared_ptr<scene::Image>& img, const scene::Backdrop& bd) {
    return blurImage(img, bd);
  };
  const scene::Scene& built = b.Build(s, Textures());
  b.BlurredImage = nullptr;
  return built;
}

Drawer::texture* Drawer::blurredView(Texture h) {
  size_t i = size_t(h & ~blurredTag);
  if ((h & blurredTag) == 0 || i >= blurredViews_.size()) return nullptr;
  return &blurredViews_[i];
}

// Runs while the builder builds, before Draw binds anything. On failure it returns 0 and passes no
// error on, so the build continues without this copy.
Texture Drawer::blurImage(const std::shared_ptr<scene::Image>& img, const scene::Backdrop& bd) {
  auto [w, h] = bd.Size();
  if (!img || w <= 0 || h <= 0) return 0;
  auto source = imageTexture(Textures()(img));
  if (!source || !*source || !(*source)->view) return 0;
  ID3D11ShaderResourceView* view = (*source)->view;
  if (!grow(blurTmp_[0], w, h, DXGI_FORMAT_B8G8R8A8_UNORM, true) ||
      !grow(blurTmp_[1], w, h, DXGI_FORMAT_B8G8R8A8_UNORM, true)) {
    return 0;
  }
  size_t i = usedBlurred_++;
  if (i >= blurred_.size()) blurred_.resize(i + 1);
  passTarget& out = blurred_[i];
  // Exact, since Draw hands the copy's w and h to the quad program as the image's size.
  if (!grow(out, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, true, true)) return 0;
  blurredViews_.resize(blurred_.size());
  blurredViews_[i].tex = out.tex;
  blurredViews_[i].view = out.view;
  blurredViews_[i].w = out.w;
  blurredViews_[i].h = out.h;

  ID3D11ShaderResourceView* none[5] = {};
  c_->PSSetShaderResources(0, 5, none);
  c_->OMSetBlendState(nullptr, nullptr, 0xffffffff);
  // Set here and not left to bindState, which may not have run yet: pass needs the scissor test
  // and the strip.
  c_->RSSetState(raster_);
  c_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  c_->IASetInputLayout(nullptr);
  c_->VSSetShader(passVS_, nullptr, 0);
  c_->PSSetConstantBuffers(1, 1, &passCB_);
  // Beyond the image's area its texels are transparent, not its edge repeated.
  constexpr int32_t passClear = 1;
  const PassRecord down = DownPass(bd.Area, bd.Down, false, passClear);
  if (bd.Radius == 0) {
    pass(downPS_, view, out, w, h, down);
  } else {
    pass(downPS_, view, blurTmp_[0], w, h, down);
    if (!blur(blurTmp_[0].view, blurTmp_[1], out, w, h, bd.Radius, bd.Sigma, passClear)) return 0;
  }
  ID3D11RenderTargetView* nothing = nullptr;
  // Left bound as output, the copy would read as null in the batches that show it.
  c_->OMSetRenderTargets(1, &nothing, nullptr);
  // The tag keeps even index 0 apart from the 0 that means failure; blurredView takes it off to
  // find the entry.
  return blurredTag | Texture(i);
}

// Blurs in two rounds, src to mid and mid to dst. src may be the texture of dst, as in
// readBackdrop, because it is read only in the first round, which writes mid. Expects the pass
// vertex program and its constants bound and blending off.
Result<void> Drawer::blur(ID3D11ShaderResourceView* src, passTarget& mid, passTarget& dst,
                          int64_t w, int64_t h, int64_t radius, float sigma, int32_t mode) {
  const float zero[4] = {0, 0, 0, 0};
  ID3D11ShaderResourceView* from = src;
  for (int axis = 0; axis < 2; ++axis) {
    passTarget& to = axis == 0 ? mid : dst;
    BlurPlan plan = PlanBlur(w, h, radius, sigma, mode, axis);
    if (!plan.Parts) {
      pass(blurPS_, from, to, w, h, plan.Passes.front());
      from = mid.view;
      continue;
    }
    // Adding up 32-bit floats takes blending them, which devices of level 10.0 may lack; 16-bit
    // floats blend on all of them.
    DXGI_FORMAT sums = DXGI_FORMAT_R32G32B32A32_FLOAT;
    UINT support = 0;
    if (FAILED(d_->CheckFormatSupport(sums, &support)) ||
        !(support & D3D11_FORMAT_SUPPORT_BLENDABLE)) {
      sums = DXGI_FORMAT_R16G16B16A16_FLOAT;
    }
    TRY(grow(wide_, w, h, sums, true));
    TRY(blendOnce(addBlend_, D3D11_BLEND_ONE, D3D11_BLEND_ONE, "creating the adding blend state"));
    // The parts add up, so the sums start from zero. With three parts an axis takes four draws:
    // three into wide_ and one that resolves the sums into the axis's target.
    c_->ClearRenderTargetView(wide_.rtv, zero);
    c_->OMSetBlendState(addBlend_, zero, 0xffffffff);
    for (const PassRecord& part : plan.Passes) pass(blurPS_, from, wide_, w, h, part);
    c_->OMSetBlendState(nullptr, nullptr, 0xffffffff);
    pass(blurPS_, wide_.view, to, w, h, plan.Resolve);
    from = mid.view;
  }
  return {};
}

// Puts an effect's uniforms at b2 and its four textures at t6 to t9. An effect without a layout
// gets neither.
Result<void> Drawer::bindShader(const Batch& bt) {
  const auto& layout = bt.Effect->Shader;
  if (!layout) return {};
  std::span<uint8_t> bytes = layout->Pack(shaderBytes_, bt.Uniforms);
  if (!bytes.empty()) {
    // The buffer grows and never shrinks: 20 bytes make one of 32, which then serves any effect of
    // up to 32.
    if (shaderCBSize_ < int64_t(bytes.size())) {
      release(shaderCB_);
      shaderCBSize_ = 0;
      D3D11_BUFFER_DESC bd{};
      // Constant buffers come in whole rows of 16 bytes.
      bd.ByteWidth = UINT((bytes.size() + 15) / 16 * 16);
      bd.Usage = D3D11_USAGE_DYNAMIC;
      bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
      bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
      HRESULT hr = d_->CreateBuffer(&bd, nullptr, &shaderCB_);
      if (FAILED(hr)) {
        return Fail(Errorf("d3d11: cannot create the constant buffer of shaders: {:#x}", uint32_t(hr)));
      }
      shaderCBSize_ = int64_t(bd.ByteWidth);
    }
    D3D11_MAPPED_SUBRESOURCE m{};
    // Discarding gives fresh memory, so draws already queued for earlier batches keep the uniforms
    // they were issued with.
    HRESULT hr = c_->Map(shaderCB_, 0, D3D11_MAP_WRITE_DISCARD, 0, &m);
    if (FAILED(hr)) {
      return Fail(Errorf("d3d11: cannot map the constant buffer of shaders: {:#x}", uint32_t(hr)));
    }
    std::memcpy(m.pData, bytes.data(), bytes.size());
    c_->Unmap(shaderCB_, 0);
    c_->PSSetConstantBuffers(2, 1, &shaderCB_);
  }
  ID3D11ShaderResourceView* views[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    auto t = imageTexture(bt.Textures[i]);
    if (!t) return Fail(t.error());
    views[i] = *t ? (*t)->view : nullptr;
  }
  // The backdrop takes the third place, t8, whatever texture the batch names there.
  if (bt.Backdrop >= 1) views[2] = backdrop_[0].view;
  c_->PSSetShaderResources(6, 4, views);
  return {};
}

}  // namespace vexo::gpu::d3d11

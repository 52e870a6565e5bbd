/*
 * Makes the quad program and the fixed states once, then turns built frames into draw calls. A
 * build notes its images in images_ through the Textures callback, so it has to come before the
 * draw. Draw brings atlases, stops and instances up to date, binds the common state and goes
 * through the batches in order, finding their textures by handle. DrawPart runs the same path with
 * part_ set, which swaps the plain clear for drawn quads and cuts each batch to the given
 * rectangles. DrawOffscreen wraps Draw with a target of its own and reads the pixels back.
 */
#include "vexo/internal/gpu/d3d11/draw.h"

#include <algorithm>
#include <cstring>

#include "vexo/base/log.h"
#include "vexo/internal/gpu/d3d11/com_windows.h"
#include "vexo/internal/gpu/d3d11/compile.h"

namespace vexo::gpu::d3d11 {

using base::Errorf;
using base::Fail;
using base::Result;
using detail::checked;
using detail::release;

namespace {

// The instance's 14 slots by semantic, one per-instance four-float element each.
constexpr D3D11_INPUT_ELEMENT_DESC element(const char* name, UINT index, UINT offset) {
  return {name, index, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offset, D3D11_INPUT_PER_INSTANCE_DATA, 1};
}
// Offsets run in steps of 16 bytes: the last of the 14 starts at 13 * 16 = 208, so the layout
// covers 224 bytes. Order and offsets have to match the fields of Instance, which Draw copies in
// as raw bytes.
const D3D11_INPUT_ELEMENT_DESC slots[] = {
    element("RECT", 0, 0),        element("RADII", 0, 16),      element("INNER", 0, 32),
    element("COLOR", 0, 48),      element("COLOR", 1, 64),      element("COLOR", 2, 80),
    element("GRAD", 0, 96),       element("UV", 0, 112),        element("CLIP", 0, 128),
    element("CLIPR", 0, 144),     element("PARAMS", 0, 160),    element("TRANSFORM", 0, 176),
    element("TRANSFORM", 1, 192), element("TRANSFORM", 2, 208),
};

struct globals {
  float viewport[2];
  float pad[2];
};

}  // namespace

void Drawer::texture::release() {
  detail::release(view);
  detail::release(tex);
  w = h = 0;
  version = 0;
  gen = 0;
}

Result<std::unique_ptr<Drawer>> Drawer::New(ID3D11Device* d, ID3D11DeviceContext* c) {
  std::unique_ptr<Drawer> r(new Drawer);
  r->d_ = d;
  r->c_ = c;
  // The references are taken before anything can fail, since every early return destroys r, and
  // its destructor releases them along with whatever was made so far.
  d->AddRef();
  c->AddRef();
  auto code = ShaderCode();
  if (!code) return Fail(code.error());
  auto made = r->makePrograms(*code);
  if (!made && code->Precompiled) {
    // Programs compiled under Wine may be refused where they were never run: the text is the
    // fallback.
    base::Log("d3d11: the device refused the precompiled programs ({}): "
              "compiling them", made.error().Message());
    code = CompiledShaderCode();
    if (!code) return Fail(code.error());
    made = r->makePrograms(*code);
  }
  if (!made) return Fail(made.error());

  // Colour plus the destination times one minus the second output, per channel.
  D3D11_BLEND_DESC bd{};
  auto& rt = bd.RenderTarget[0];
  rt.BlendEnable = TRUE;
  rt.SrcBlend = D3D11_BLEND_ONE;
  // With a colour of 0.5 and a second output of 0.5 over a target of 0.8, the result is 0.5 + 0.8
  // * 0.5 = 0.9.
  rt.DestBlend = D3D11_BLEND_INV_SRC1_COLOR;
  rt.BlendOp = D3D11_BLEND_OP_ADD;
  rt.SrcBlendAlpha = D3D11_BLEND_ONE;
  rt.DestBlendAlpha = D3D11_BLEND_INV_SRC1_ALPHA;
  rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  TRY(checked(d->CreateBlendState(&bd, &r->blend_), "creating the blend state"));
  // Holes take away what lies under the shape.
  rt.SrcBlend = D3D11_BLEND_ZERO;
  rt.SrcBlendAlpha = D3D11_BLEND_ZERO;
  // Only the source factors changed: a target of 0.8 under a second output of 0.25 becomes 0.6,
  // whatever the colour.
  TRY(checked(d->CreateBlendState(&bd, &r->holeBlend_), "creating the hole blend state"));

  D3D11_RASTERIZER_DESC rd{};
  rd.FillMode = D3D11_FILL_SOLID;
  rd.CullMode = D3D11_CULL_NONE;
  rd.ScissorEnable = TRUE;
  rd.DepthClipEnable = TRUE;
  TRY(checked(d->CreateRasterizerState(&rd, &r->raster_), "creating the rasteriser state"));

  D3D11_SAMPLER_DESC sd{};
  sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  sd.MaxLOD = D3D11_FLOAT32_MAX;
  TRY(checked(d->CreateSamplerState(&sd, &r->sampler_), "creating the sampler"));

  D3D11_BUFFER_DESC gd{};
  gd.ByteWidth = sizeof(globals);
  gd.Usage = D3D11_USAGE_DEFAULT;
  gd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  TRY(checked(d->CreateBuffer(&gd, nullptr, &r->globals_), "creating the constant buffer"));
  TRY(r->initPasses());
  return r;
}

Result<void> Drawer::makePrograms(const Shaders& code) {
  auto made = [&]() -> Result<void> {
    const std::vector<uint8_t>& vs = code.VS;
    const std::vector<uint8_t>& ps = code.PS;
    TRY(checked(d_->CreateVertexShader(vs.data(), vs.size(), nullptr, &vs_), "creating the vertex shader"));
    TRY(checked(d_->CreatePixelShader(ps.data(), ps.size(), nullptr, &ps_), "creating the pixel shader"));
    TRY(checked(d_->CreateInputLayout(slots, UINT(std::size(slots)), vs.data(), vs.size(), &layout_),
                "creating the input layout"));
    return makePassPrograms(code);
  }();
  // All or nothing: New may call again with other programs, and creating into a filled member
  // would lose the object already there.
  if (!made) {
    release(layout_);
    release(ps_);
    release(vs_);
    release(blurPS_);
    release(downPS_);
    release(passVS_);
  }
  return made;
}

Drawer::~Drawer() {
  releasePasses();
  canvases_.clear();
  release(clearQuad_);
  release(clearBlend_);
  for (auto& [_, t] : uploaded_) t.release();
  mask_.release();
  color_.release();
  stops_.release();
  release(instances_);
  release(globals_);
  release(sampler_);
  release(raster_);
  release(holeBlend_);
  release(blend_);
  release(layout_);
  release(ps_);
  release(vs_);
  release(c_);
  release(d_);
}

// The callback uploads nothing: it notes the image under its id and keeps it alive, and
// imageTexture uploads it when a batch or a blur asks. It holds this, so it must not outlive the
// drawer. Null and empty images get 0, the handle of no texture.
Builder::ImageTexture Drawer::Textures() {
  return [this](const std::shared_ptr<scene::Image>& img) -> Texture {
    if (!img || img->W <= 0 || img->H <= 0) return 0;
    Texture t = Texture(img->ID());
    images_[t] = img;
    return t;
  };
}

// Does the least that brings t to the given size and version: nothing when both match, new
// contents when only the version differs, a new texture when the size does. A size of zero or past
// the limit empties t and still succeeds, so callers must expect a null view. The format counts
// only when a texture is made, so each texture has to keep to one.
Result<void> Drawer::upload(texture& t, int64_t w, int64_t h, DXGI_FORMAT format,
                            const uint8_t* pix, int64_t stride, uint64_t version) {
  if (w <= 0 || h <= 0 || w > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
      h > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
    t.release();
    return {};
  }
  if (t.tex && t.w == w && t.h == h && t.version == version) return {};
  if (!t.tex || t.w != w || t.h != h) {
    t.release();
    D3D11_TEXTURE2D_DESC td{};
    td.Width = UINT(w);
    td.Height = UINT(h);
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = format;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    TRY(checked(d_->CreateTexture2D(&td, nullptr, &t.tex), "creating a texture"));
    TRY(checked(d_->CreateShaderResourceView(t.tex, nullptr, &t.view), "creating a texture view"));
    t.w = w;
    t.h = h;
  }
  if (pix) c_->UpdateSubresource(t.tex, 0, nullptr, pix, UINT(stride), 0);
  t.version = version;
  return {};
}

Result<void> Drawer::atlas(texture& t, const scene::Atlas* a, DXGI_FORMAT format) {
  // A missing or short atlas empties the texture and is no error; its slot is then bound as null.
  if (!a || a->W <= 0 || a->H <= 0 || a->Pix.size() < size_t(a->W * a->H * a->BPP)) {
    t.release();
    return {};
  }
  const UINT pitch = UINT(a->W * a->BPP);
  if (t.tex && t.w == a->W && t.h == a->H && t.gen == a->Generation()) {
    if (t.version == a->Version()) return {};
    // Only what the atlas changed since this texture's version: a few glyphs a frame, not
    // the whole atlas.
    scene::Atlas::ChangeList ch = a->Changes(t.gen, t.version);
    if (ch.All) {
      c_->UpdateSubresource(t.tex, 0, nullptr, a->Pix.data(), pitch, 0);
    } else {
      for (const scene::IRect& changed : ch.Rects) {
        scene::IRect r = changed.Intersect({0, 0, a->W, a->H});
        if (r.Empty()) continue;
        D3D11_BOX box{UINT(r.MinX), UINT(r.MinY), 0, UINT(r.MaxX), UINT(r.MaxY), 1};
        // The pointer starts at the first changed pixel while the pitch stays that of a full row:
        // with W 512, 4 bytes a pixel and a corner at x 8, y 3, it starts (3 * 512 + 8) * 4 = 6176
        // bytes in.
        const uint8_t* from = a->Pix.data() + (r.MinY * a->W + r.MinX) * a->BPP;
        c_->UpdateSubresource(t.tex, 0, &box, from, pitch, 0);
      }
    }
    t.version = a->Version();
    return {};
  }
  // Another generation or size: a texture made anew from the whole atlas.
  t.release();
  // Without the release, a new generation of equal size and version number would pass in upload as
  // already there. gen is set afterwards, as release has zeroed it.
  TRY(upload(t, a->W, a->H, format, a->Pix.data(), a->W * a->BPP, a->Version()));
  t.gen = a->Generation();
  return {};
}

Result<void> Drawer::Draw(const Builder& b, const scene::Scene& s, ID3D11RenderTargetView* target,
                          int64_t width, int64_t height) {
  float ca = float(s.Clear.A) / 255;
  // The colour is premultiplied: red 255 at alpha 128 clears to about 0.5.
  const float clear[4] = {float(s.Clear.R) / 255 * ca, float(s.Clear.G) / 255 * ca,
                          float(s.Clear.B) / 255 * ca, ca};
  if (part_.empty()) {
    c_->ClearRenderTargetView(target, clear);
  } else {
    // clearPart draws, so it needs the target bound; bindState comes only later.
    c_->OMSetRenderTargets(1, &target, nullptr);
    TRY(clearPart(s, width, height));
  }
  if (b.Instances.empty()) return {};

  TRY(atlas(mask_, s.MaskAtlas.get(), DXGI_FORMAT_R8_UNORM));
  TRY(atlas(color_, s.ColorAtlas.get(), DXGI_FORMAT_R8G8B8A8_UNORM));
  auto [sw, sh] = b.StopsSize();
  if (sw > 0 && sh > 0) {
    // The texture has sw * sh texels of four floats and Stops may be shorter, so the rest is zero.
    std::vector<float> texels(size_t(sw * sh * 4), 0.0f);
    std::copy_n(b.Stops.begin(), std::min(b.Stops.size(), texels.size()), texels.begin());
    // The 0 here against the 1 passed below makes upload copy the stops in every Draw that has
    // some, while the texture itself is kept as long as its size holds.
    stops_.version = 0;
    TRY(upload(stops_, sw, sh, DXGI_FORMAT_R32G32B32A32_FLOAT,
               reinterpret_cast<const uint8_t*>(texels.data()), sw * 16, 1));
  }

  int64_t n = int64_t(b.Instances.size());
  if (n > instanceCapacity_) {
    release(instances_);
    // At least doubled, so slowly growing frames seldom remake it: 120 over a capacity of 100
    // gives 200, and 500 gives 500.
    int64_t cap = std::max<int64_t>(n, 2 * instanceCapacity_);
    D3D11_BUFFER_DESC id{};
    id.ByteWidth = UINT(cap * int64_t(sizeof(Instance)));
    id.Usage = D3D11_USAGE_DYNAMIC;
    id.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    id.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    TRY(checked(d_->CreateBuffer(&id, nullptr, &instances_), "creating the instance buffer"));
    instanceCapacity_ = cap;
  }
  D3D11_MAPPED_SUBRESOURCE m{};
  TRY(checked(c_->Map(instances_, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), "mapping the instances"));
  std::memcpy(m.pData, b.Instances.data(), size_t(n) * sizeof(Instance));
  c_->Unmap(instances_, 0);

  TRY(fitBackdrop(b, target));
  bindState(target, width, height, nullptr);

  const float blendFactor[4] = {0, 0, 0, 0};
  globals g{{float(width), float(height)}, {1, 1}};
  // No image has a negative size, so the first batch drawn always writes globals_, the viewport
  // included.
  float lastPad[2] = {-1, -1};
  ID3D11PixelShader* bound = ps_;
  bool shaded = false;
  for (const Batch& bt : b.Batches) {
    if (bt.Count <= 0 || bt.Start < 0 || bt.Start + bt.Count > n) continue;
    Scissor sc = bt.Scissor.Intersect({0, 0, int32_t(std::min<int64_t>(width, PixelLimit)),
                                       int32_t(std::min<int64_t>(height, PixelLimit))});
    if (sc.Empty()) continue;
    // Touching a rectangle at an edge is no overlap.
    if (!part_.empty() && std::none_of(part_.begin(), part_.end(), [&](const Scissor& p) {
          return !sc.Intersect(p).Empty();
        })) {
      continue;
    }
    ID3D11PixelShader* shader = ps_;
    if (bt.Effect) {
      shader = shaderOf(bt.Effect);
      // An effect whose shader could not be made loses its batches; the rest of the frame still
      // draws.
      if (!shader) continue;
      // Backdrop counts from 1: 1 reads Backdrops[0]. The read happens here, in batch order, so it
      // holds just what earlier batches drew.
      if (bt.Backdrop >= 1 && bt.Backdrop <= int64_t(b.Backdrops.size())) {
        TRY(readBackdrop(b.Backdrops[size_t(bt.Backdrop - 1)], target));
        bindState(target, width, height, backdrop_[0].view);
        // bindState put the quad program back, so an effect's shader has to be bound again even if
        // the batch before used it.
        bound = ps_;
      }
    }
    if (shader != bound) {
      c_->PSSetShader(shader, nullptr, 0);
      bound = shader;
    }
    if (bt.Shader) {
      TRY(bindShader(bt));
      shaded = true;
    }
    auto image = imageTexture(bt.Image);
    if (!image) return Fail(image.error());
    auto mask = imageTexture(bt.ClipMask);
    if (!mask) return Fail(mask.error());
    ID3D11ShaderResourceView* iv = *image ? (*image)->view : nullptr;
    ID3D11ShaderResourceView* mv = *mask ? (*mask)->view : nullptr;
    c_->PSSetShaderResources(2, 1, &iv);
    c_->PSSetShaderResources(5, 1, &mv);
    // The image's texel size rides in the constants' pad: Wine's compiler has no GetDimensions.
    g.pad[0] = *image ? float((*image)->w) : 1;
    g.pad[1] = *image ? float((*image)->h) : 1;
    if (g.pad[0] != lastPad[0] || g.pad[1] != lastPad[1]) {
      c_->UpdateSubresource(globals_, 0, nullptr, &g, 0, 0);
      lastPad[0] = g.pad[0];
      lastPad[1] = g.pad[1];
    }
    c_->OMSetBlendState(bt.Hole ? holeBlend_ : blend_, blendFactor, 0xffffffff);
    std::span<const Scissor> rects = part_.empty() ? std::span<const Scissor>(&sc, 1) : part_;
    // One draw for each rectangle of part that the batch meets. The rectangles must not overlap,
    // or translucent quads would blend twice where they do.
    for (const Scissor& p : rects) {
      Scissor in = sc.Intersect(p);
      if (in.Empty()) continue;
      D3D11_RECT r{in.Left, in.Top, in.Right, in.Bottom};
      c_->RSSetScissorRects(1, &r);
      c_->DrawInstanced(4, UINT(bt.Count), 0, UINT(bt.Start));
    }
  }
  // The effects' slots may hold the backdrop, which a later frame may draw into.
  if (shaded) {
    ID3D11ShaderResourceView* none[4] = {};
    c_->PSSetShaderResources(6, 4, none);
  }
  return {};
}

// Run once before the batches and again after each backdrop read, which changes most of this. The
// scissor is left to the batch loop, which sets it before each draw.
void Drawer::bindState(ID3D11RenderTargetView* target, int64_t width, int64_t height,
                       ID3D11ShaderResourceView* backdrop) {
  D3D11_VIEWPORT vp{0, 0, float(width), float(height), 0, 1};
  c_->RSSetViewports(1, &vp);
  c_->RSSetState(raster_);
  c_->OMSetRenderTargets(1, &target, nullptr);
  const float blendFactor[4] = {0, 0, 0, 0};
  c_->OMSetBlendState(blend_, blendFactor, 0xffffffff);
  c_->IASetInputLayout(layout_);
  c_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  UINT stride = sizeof(Instance), offset = 0;
  c_->IASetVertexBuffers(0, 1, &instances_, &stride, &offset);
  c_->VSSetShader(vs_, nullptr, 0);
  c_->PSSetShader(ps_, nullptr, 0);
  c_->VSSetConstantBuffers(0, 1, &globals_);
  c_->PSSetConstantBuffers(0, 1, &globals_);
  c_->PSSetSamplers(0, 1, &sampler_);
  // The slots are t0 mask atlas, t1 colour atlas, t2 the batch's image, t3 backdrop, t4 the source
  // of passes, t5 clip mask, t6 to t9 effect textures and t10 stops. t2 is null until the batch
  // loop fills it.
  ID3D11ShaderResourceView* views[4] = {mask_.view, color_.view, nullptr, backdrop};
  c_->PSSetShaderResources(0, 4, views);
  c_->PSSetShaderResources(10, 1, &stops_.view);
}

// Null without an error means there is nothing to show: handle 0, an image not noted, or too few
// pixels. Only a failed upload is an error, and it ends the Draw. Pointers into uploaded_ survive
// later insertions, so Draw can hold the image's while it looks up the mask's.
Result<Drawer::texture*> Drawer::imageTexture(Texture h) {
  if (h == 0) return nullptr;
  if (texture* b = blurredView(h)) return b;
  auto it = images_.find(h);
  if (it == images_.end() || !it->second) return nullptr;
  scene::Image& img = *it->second;
  if (img.Scene) return canvasView(h);
  const scene::Bytes& px = img.Pixels();
  if (!px || px->size() < size_t(img.W * img.H * 4)) return nullptr;
  texture& t = uploaded_[h];
  TRY(upload(t, img.W, img.H, DXGI_FORMAT_R8G8B8A8_UNORM, px->data(), img.W * 4, img.Version()));
  t.lastFrame = frame_;
  return &t;
}

Result<std::shared_ptr<raster::Image>> Drawer::DrawOffscreen(const Builder& b,
                                                             const scene::Scene& s) {
  int64_t w = s.Width, h = s.Height;
  if (w <= 0 || h <= 0 || w > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
      h > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
    return Fail(Errorf("d3d11: no target of {} x {} pixels", w, h));
  }
  D3D11_TEXTURE2D_DESC td{};
  td.Width = UINT(w);
  td.Height = UINT(h);
  td.MipLevels = 1;
  td.ArraySize = 1;
  td.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  td.SampleDesc.Count = 1;
  td.Usage = D3D11_USAGE_DEFAULT;
  td.BindFlags = D3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  ID3D11Texture2D* staging = nullptr;
  auto done = [&] {
    release(staging);
    release(view);
    release(target);
  };
  // TRY leaves only this inner lambda, so done runs on success and on failure alike.
  auto made = [&]() -> Result<std::shared_ptr<raster::Image>> {
    TRY(checked(d_->CreateTexture2D(&td, nullptr, &target), "creating the target"));
    TRY(checked(d_->CreateRenderTargetView(target, nullptr, &view), "creating the target view"));
    TRY(Draw(b, s, view, w, h));
    // Reusing the description keeps size and format equal, as CopyResource needs; the target
    // itself cannot be mapped by the CPU, a staging texture can.
    td.Usage = D3D11_USAGE_STAGING;
    td.BindFlags = 0;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    TRY(checked(d_->CreateTexture2D(&td, nullptr, &staging), "creating the read-back texture"));
    c_->CopyResource(staging, target);
    D3D11_MAPPED_SUBRESOURCE m{};
    TRY(checked(c_->Map(staging, 0, D3D11_MAP_READ, 0, &m), "reading the target back"));
    auto img = raster::NewImage(w, h);
    for (int64_t y = 0; y < h; ++y) {
      // Copied row by row, since the driver may pad its rows: 100 pixels take 400 bytes, but
      // RowPitch may be more, and Stride is the image's own.
      std::memcpy(img->Pix.data() + y * img->Stride,
                  static_cast<const uint8_t*>(m.pData) + y * int64_t(m.RowPitch), size_t(w) * 4);
    }
    c_->Unmap(staging, 0);
    return img;
  }();
  done();
  return made;
}

}  // namespace vexo::gpu::d3d11

namespace vexo::gpu::d3d11 {

Result<void> Drawer::DrawPart(const Builder& b, const scene::Scene& s,
                              ID3D11RenderTargetView* target, int64_t width, int64_t height,
                              std::span<const Scissor> part) {
  // An empty part_ means the whole frame to Draw, so without this return an empty part would
  // redraw everything.
  if (part.empty()) return {};
  part_ = part;
  auto r = Draw(b, s, target, width, height);
  // Reset after a failure too: the span borrows the caller's rectangles, which need live no longer
  // than this call.
  part_ = {};
  return r;
}

// A white fill over the whole target, blended as the blend factor alone: the part's
// rectangles become exactly the scene's premultiplied Clear colour.
Result<void> Drawer::blendOnce(ID3D11BlendState*& out, D3D11_BLEND src, D3D11_BLEND dst,
                               const char* what) {
  // The factors count only until out is made, so each state must always be asked for with the same
  // pair.
  if (out) return {};
  D3D11_BLEND_DESC bd{};
  auto& rt = bd.RenderTarget[0];
  rt.BlendEnable = TRUE;
  rt.SrcBlend = rt.SrcBlendAlpha = src;
  rt.DestBlend = rt.DestBlendAlpha = dst;
  rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  return checked(d_->CreateBlendState(&bd, &out), what);
}

// The colour comes in through the blend factor, so the quad depends on the size alone and is kept
// until that changes. Expects the target bound and part_ set, and changes state that bindState
// sets again before the batches.
Result<void> Drawer::clearPart(const scene::Scene& s, int64_t width, int64_t height) {
  TRY(blendOnce(clearBlend_, D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_ZERO,
                "creating the clearing blend state"));
  if (!clearQuad_ || clearW_ != width || clearH_ != height) {
    release(clearQuad_);
    if (!clearB_) clearB_ = std::make_unique<Builder>();
    scene::Scene q;
    q.Width = width;
    q.Height = height;
    scene::Op op;
    op.Kind = scene::Kind::Fill;
    // Reaches past the target on every side, which keeps the fill's edges out of the picture.
    op.Rect = {-1, -1, float(width) + 2, float(height) + 2};
    op.Color = {255, 255, 255, 255};
    q.Ops.push_back(op);
    clearB_->Build(q, nullptr);
    const auto& in = clearB_->Instances;
    if (in.empty()) return {};
    D3D11_BUFFER_DESC bd{};
    bd.ByteWidth = UINT(in.size() * sizeof(Instance));
    bd.Usage = D3D11_USAGE_DEFAULT;
    bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    D3D11_SUBRESOURCE_DATA data{in.data(), 0, 0};
    TRY(checked(d_->CreateBuffer(&bd, &data, &clearQuad_), "creating the clearing quad"));
    clearW_ = width;
    clearH_ = height;
    clearN_ = int64_t(in.size());
  }
  D3D11_VIEWPORT vp{0, 0, float(width), float(height), 0, 1};
  c_->RSSetViewports(1, &vp);
  c_->RSSetState(raster_);
  c_->IASetInputLayout(layout_);
  c_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  UINT stride = sizeof(Instance), offset = 0;
  c_->IASetVertexBuffers(0, 1, &clearQuad_, &stride, &offset);
  c_->VSSetShader(vs_, nullptr, 0);
  c_->PSSetShader(ps_, nullptr, 0);
  globals g{{float(width), float(height)}, {1, 1}};
  c_->UpdateSubresource(globals_, 0, nullptr, &g, 0, 0);
  c_->VSSetConstantBuffers(0, 1, &globals_);
  c_->PSSetConstantBuffers(0, 1, &globals_);
  float a = float(s.Clear.A) / 255;
  const float factor[4] = {float(s.Clear.R) / 255 * a, float(s.Clear.G) / 255 * a,
                           float(s.Clear.B) / 255 * a, a};
  c_->OMSetBlendState(clearBlend_, factor, 0xffffffff);
  // Overlapping rectangles do no harm here, since each draw replaces what was there.
  for (const Scissor& p : part_) {
    if (p.Empty()) continue;
    D3D11_RECT r{p.Left, p.Top, p.Right, p.Bottom};
    c_->RSSetScissorRects(1, &r);
    c_->DrawInstanced(4, UINT(clearN_), 0, 0);
  }
  return {};
}

}  // namespace vexo::gpu::d3d11

// Software frames on the screen: through GDI into a window's own pixels, or through the one
// shared DirectComposition device for windows without a redirection bitmap; and the recovery
// of that device after failures.
#include <dxgi.h>

#include <cstring>

#include "vexo/base/log.h"
#include "vexo/base/task.h"
#include "vexo/internal/gpu/d3d11/device/device.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

std::chrono::nanoseconds backoff(int64_t n) {
  std::chrono::nanoseconds d = std::chrono::seconds(int64_t{1} << std::clamp<int64_t>(n, 0, 6));
  return std::min<std::chrono::nanoseconds>(d, std::chrono::seconds(60));
}

// ===== Surface side =====

bool Surface::viaComposition() { return w_ && w_->noRedirect(); }

void Surface::PresentPixels(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                            int64_t height) {
  if (width <= 0 || height <= 0 || stride < width * 4 ||
      static_cast<uint64_t>(pixels.size()) < static_cast<uint64_t>(stride) * height)
    return;
  if (viaComposition()) {
    if (!comp_) comp_ = std::make_unique<Compositor>(b_, hwnd);
    size_t n = static_cast<size_t>(width * height);
    if (comp_->px.size() < n) comp_->px.assign(n, 0);
    for (int64_t i = 0; i < height; ++i)
      std::memcpy(comp_->px.data() + i * width, pixels.data() + stride * i,
                  static_cast<size_t>(width) * 4);
    comp_->show(comp_->px.data(), width, height);
    return;
  }
  pixels_ = true;
  presented_ = true;
  const size_t row = static_cast<size_t>(width) * 4;
  lastFrame_.resize(row * static_cast<size_t>(height));
  for (int64_t i = 0; i < height; ++i)
    std::memcpy(lastFrame_.data() + row * static_cast<size_t>(i), pixels.data() + stride * i, row);
  lastWidth_ = width, lastHeight_ = height;
  blit(pixels.data(), stride, width, height);
  // Buttons drawn over the content take on what it shows now.
  if (w_ && w_->caption() && w_->caption()->opaque) w_->caption()->paint();
}

uint32_t Surface::shownPixel(int x, int y, uint32_t fallback) const {
  if (x < 0 || y < 0 || x >= lastWidth_ || y >= lastHeight_) {
    if (bg_.A == 255) return uint32_t{bg_.R} << 16 | uint32_t{bg_.G} << 8 | bg_.B;
    return fallback;
  }
  const uint8_t* p = lastFrame_.data() + (static_cast<size_t>(y) * lastWidth_ + x) * 4;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

void Surface::blit(const uint8_t* pixels, int64_t stride, int64_t width, int64_t height) {
  HDC dc = paintDC_ ? paintDC_ : GetDC(hwnd);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = static_cast<LONG>(stride / 4);
  bh.biHeight = -static_cast<LONG>(height);  // top row first
  bh.biPlanes = 1;
  bh.biBitCount = 32;
  bh.biCompression = BI_RGB;
  int lines = SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0,
                                0, 0, static_cast<UINT>(height), pixels,
                                reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS);
  if (dc != paintDC_) ReleaseDC(hwnd, dc);
  if (lines == 0 && !gdiFailed_) {
    gdiFailed_ = true;
    base::Log("vexo: native UI shows nothing: SetDIBitsToDevice drew no lines of a {}x{} frame",
              width, height);
  }
}

void Surface::SetBackground(platform::Color c) {
  if (c == bg_) return;
  bg_ = c;
  if (bgBrush_) DeleteObject(bgBrush_);
  bgBrush_ = nullptr;
  if (c.A != 255) return;  // a translucent colour is the content's to draw
  bgBrush_ = CreateSolidBrush(RGB(c.R, c.G, c.B));
  fillUnder();
}

void Surface::fillUnder() {
  if (!bgBrush_ || pixels_ || !w_ || w_->noRedirect()) return;
  HDC dc = GetDCEx(w_->hwnd, nullptr, DCX_CACHE);
  RECT r;
  GetClientRect(w_->hwnd, &r);
  FillRect(dc, &r, bgBrush_);
  ReleaseDC(w_->hwnd, dc);
  GdiFlush();
}

void Surface::fillUncovered() {
  if (!bgBrush_ || !w_ || w_->noRedirect()) return;
  RECT mine, theirs;
  GetClientRect(hwnd, &mine);
  GetClientRect(w_->hwnd, &theirs);
  if (mine.right >= theirs.right && mine.bottom >= theirs.bottom) return;
  HDC dc = GetDC(w_->hwnd);
  ExcludeClipRect(dc, 0, 0, mine.right, mine.bottom);
  FillRect(dc, &theirs, bgBrush_);
  ReleaseDC(w_->hwnd, dc);
  GdiFlush();
}

void Surface::freeCompositor() {
  if (comp_) comp_->free();
}

// ===== The shared composition =====

Composition::~Composition() { free(); }

void Composition::free() {
  if (removed) {
    if (auto* d4 = static_cast<ID3D11Device4*>(queryInterface(d3d, __uuidof(ID3D11Device4)))) {
      d4->UnregisterDeviceRemoved(cookie);
      d4->Release();
    }
    SetEvent(removed);  // the waiter wakes, posts, and the UI thread closes the handle
    removed = nullptr;
  }
  if (dcomp) dcomp->Release(), dcomp = nullptr;
  if (ctx) ctx->Release(), ctx = nullptr;
  if (d3d) d3d->Release(), d3d = nullptr;
}

bool Composition::lost() {
  BOOL valid = FALSE;
  return !dcomp || failed(dcomp->CheckDeviceState(&valid)) || !valid;
}

void Composition::watch(HWND app) {
  auto* d4 = static_cast<ID3D11Device4*>(queryInterface(d3d, __uuidof(ID3D11Device4)));
  if (!d4) return;
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (ev && failed(d4->RegisterDeviceRemovedEvent(ev, &cookie))) {
    CloseHandle(ev);
    ev = nullptr;
  }
  d4->Release();
  if (!ev) return;
  removed = ev;
  base::Go([ev, app] {
    WaitForSingleObject(ev, INFINITE);
    hooks().PostMessage(app, msgDeviceRemoved, reinterpret_cast<WPARAM>(ev), 0);
  });
}

base::Result<std::unique_ptr<Composition>> newComposition() {
  auto c = std::make_unique<Composition>();
  auto d = gpu::d3d11::device::New();
  if (!d) return base::Fail(d.error());
  c->d3d = d->D3D;
  c->ctx = d->Context;
  c->software = d->Warp;

  using dcompCreate = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);
  static auto dcreate = bind<dcompCreate>(L"dcomp.dll", "DCompositionCreateDevice");
  if (!dcreate) return base::Fail(base::NewError("vexo: no DCompositionCreateDevice in dcomp.dll"));
  auto* dxgi = static_cast<IDXGIDevice*>(queryInterface(c->d3d, __uuidof(IDXGIDevice)));
  if (!dxgi) return base::Fail(hresultError("querying the DXGI device", E_NOINTERFACE));
  HRESULT hr = dcreate(dxgi, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(&c->dcomp));
  dxgi->Release();
  if (failed(hr)) return base::Fail(hresultError("DCompositionCreateDevice", hr));
  return c;
}

Composition* Backend::composition() {
  if (comp_) return comp_.get();
  if (now() < compRetry_) return nullptr;
  auto made = hooks().NewComposition();
  if (!made) {
    base::Log("vexo: no DirectComposition: {}", made.error().Message());
    compRetry_ = now() + backoff(compFails_);
    ++compFails_;
    return nullptr;
  }
  comp_ = std::move(*made);
  if (comp_->software) base::Log("vexo: DirectComposition draws with WARP, without the GPU");
  comp_->watch(appHwnd_);
  return comp_.get();
}

void Backend::loseComposition(const base::Error& err) {
  base::Log("vexo: DirectComposition failed, starting over: {}", err.Message());
  for (auto& [hwnd, s] : surfaces) s->freeCompositor();
  comp_.reset();
  // The first loss is tried again at once; repeated ones back off.
  compRetry_ = compFails_ == 0 ? now() : now() + backoff(compFails_ - 1);
  ++compFails_;
  composeLater(compRetry_);
}

void Backend::composeLater(base::Clock::Time t) {
  if (composeAt_ != base::Clock::Time{} && composeAt_ <= t) return;
  composeAt_ = t;
  auto wait = t - now();
  int64_t ms = wait.count() <= 0 ? 0 : (wait.count() + 999999) / 1000000;
  SetTimer(appHwnd_, 1, static_cast<UINT>(std::min<int64_t>(ms, INT32_MAX)), nullptr);
}

void Backend::recompose() {
  KillTimer(appHwnd_, 1);
  composeAt_ = {};
  std::vector<Surface*> all;
  for (auto& [hwnd, s] : surfaces) all.push_back(s);
  for (Surface* s : all) {
    Compositor* c = s->compositor();
    if (!c || c->built()) continue;
    if (now() < c->retry) composeLater(c->retry);
    else s->RequestFrame();
  }
}

void Backend::deviceRemoved(HANDLE event) {
  if (comp_ && comp_->removed == event) {
    comp_->removed = nullptr;  // closed below, not by free
    loseComposition(base::NewError("the GPU device was removed"));
  }
  CloseHandle(event);
}

// ===== Compositor =====

void Compositor::show(const uint32_t* px, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return;
  Composition* c = b_.composition();
  if (!c) {
    b_.composeLater(b_.compRetry());  // the frame is dropped; the timer asks for a new one
    return;
  }
  auto r = draw(c, px, w, h);
  if (r) {
    fails = 0;
    b_.composed();
    return;
  }
  free();
  if (c->lost()) {
    b_.loseComposition(r.error());
    return;
  }
  base::Log("vexo: cannot show a window's pixels through DirectComposition: {}", r.error().Message());
  retry = b_.now() + backoff(fails);
  ++fails;
  b_.composeLater(retry);
}

base::Result<> Compositor::draw(Composition* c, const uint32_t* px, int64_t w, int64_t h) {
  HRESULT hr;
  if (c != dev_) {
    free();
    if (failed(hr = c->dcomp->CreateTargetForHwnd(hwnd_, TRUE, &target_)))
      return base::Fail(hresultError("IDCompositionDevice::CreateTargetForHwnd", hr));
    if (failed(hr = c->dcomp->CreateVisual(&visual_)))
      return base::Fail(hresultError("IDCompositionDevice::CreateVisual", hr));
    if (failed(hr = target_->SetRoot(visual_)))
      return base::Fail(hresultError("IDCompositionTarget::SetRoot", hr));
    dev_ = c;
  }
  if (!surface_ || w_ != w || h_ != h) {
    if (surface_) surface_->Release(), surface_ = nullptr;
    if (failed(hr = c->dcomp->CreateSurface(static_cast<UINT>(w), static_cast<UINT>(h),
                                            DXGI_FORMAT_B8G8R8A8_UNORM,
                                            DXGI_ALPHA_MODE_PREMULTIPLIED, &surface_)))
      return base::Fail(hresultError("IDCompositionDevice::CreateSurface", hr));
    w_ = w, h_ = h;
    if (failed(hr = visual_->SetContent(surface_)))
      return base::Fail(hresultError("IDCompositionVisual::SetContent", hr));
  }
  ID3D11Texture2D* tex = nullptr;
  POINT off{};
  if (failed(hr = surface_->BeginDraw(nullptr, __uuidof(ID3D11Texture2D),
                                      reinterpret_cast<void**>(&tex), &off)))
    return base::Fail(hresultError("IDCompositionSurface::BeginDraw", hr));
  D3D11_BOX box{static_cast<UINT>(off.x), static_cast<UINT>(off.y), 0,
                static_cast<UINT>(off.x + w), static_cast<UINT>(off.y + h), 1};
  c->ctx->UpdateSubresource(tex, 0, &box, px, static_cast<UINT>(w * 4), 0);
  tex->Release();
  if (failed(hr = surface_->EndDraw()))
    return base::Fail(hresultError("IDCompositionSurface::EndDraw", hr));
  if (failed(hr = c->dcomp->Commit())) return base::Fail(hresultError("IDCompositionDevice::Commit", hr));
  return {};
}

void Compositor::free() {
  if (surface_) surface_->Release(), surface_ = nullptr;
  if (visual_) visual_->Release(), visual_ = nullptr;
  if (target_) target_->Release(), target_ = nullptr;
  dev_ = nullptr;
  w_ = h_ = 0;
}

}  // namespace vexo::windows::detail

/*
 * Each Render passes through the pacer's Begin, drawFrame and the pacer's End, and the pacer calls
 * back into Present, possibly later than Render returned. drawFrame fits the swap chain to the
 * scene, compares the scene with the last one and draws all, part or nothing; it leaves redrew,
 * part and held in the shared state, from which Present picks the dirty rectangles. The first
 * frame makes the swap chain, so everything that touches the chain must cope with there being none
 * yet. Release ends all of it and may be called more than once.
 */
#include "vexo/internal/gpu/d3d11/renderer.h"

#include <windows.h>

#include <d3d11_1.h>
#include <dcomp.h>
#include <dxgi1_3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "vexo/base/env.h"
#include "vexo/internal/gpu/d3d11/com_windows.h"
#include "vexo/internal/gpu/d3d11/device/device.h"
#include "vexo/internal/gpu/d3d11/draw.h"
#include "vexo/internal/gpu/damage.h"
#include "vexo/internal/scene/differ.h"

namespace vexo::gpu::d3d11 {

using base::Errorf;
using base::Fail;
using base::NewError;
using base::Result;
using detail::failure;
using detail::release;

namespace {


// The swap chain's frame-latency waitable object, closed with the last reference.
struct waitable final : Waitable {
  HANDLE h;
  explicit waitable(HANDLE handle) : h(handle) {}
  ~waitable() override { CloseHandle(h); }
  bool Wait(std::chrono::nanoseconds timeout) override {
    // Rounded up, so that a wait below a millisecond does not become a mere poll: 0.4 ms waits 1
    // ms, not 0.
    auto ms = DWORD(std::ceil(std::chrono::duration<double, std::milli>(timeout).count()));
    return WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
  }
};

// A function of a system library, by full path; null when it cannot be had.
template <typename F>
F bind(const wchar_t* dll, const char* name) {
  // The module is never freed, so the returned function stays valid for callers that keep it in a
  // static.
  std::wstring path = device::SystemDir() + L"\\" + dll;
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, 0);
  if (!m) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Blocks until the desktop compositor's next pass; returns at once when the function cannot be
// had. It serves both Flush and the pacer's refresh wait.
void dwmFlush() {
  using flushFn = HRESULT(WINAPI*)();
  static const flushFn f = bind<flushFn>(L"dwmapi.dll", "DwmFlush");
  if (f) f();
}

// Windows whose size is settling, and the one timer callback (UI thread only).
std::set<HWND>& settling() {
  static std::set<HWND> s;
  return s;
}
constexpr UINT_PTR settleTimer = 0x7d3d;

// Runs once per arming, because a window timer would otherwise keep firing. The window is
// repainted only if it is still in the set, so a timer message that arrives after Release took the
// window out does nothing.
void CALLBACK settled(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  if (settling().erase(hwnd) != 0) InvalidateRect(hwnd, nullptr, FALSE);
}

// Guards watcher, since renderers may be made on any thread.
std::mutex watchMu;
std::function<void(Renderer&, uintptr_t)> watcher;

bool partialOff() {
  // Read once per process: changing the variable later has no effect, and any value but exactly
  // "0" leaves partial redraw on.
  static const bool off = [] {
    auto v = base::LookupEnv("VEXO_PARTIAL");
    return v && *v == "0";
  }();
  return off;
}

}  // namespace

// The COM pointers are plain owned references, given back by Renderer::Release; a null one means
// that the object was not made or is not supported.
struct Renderer::state {
  HWND hwnd = nullptr;
  bool composed = false;
  base::Clock* clock = &base::SystemClock();

  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* ctx = nullptr;
  // Also the switch for partial redraw: while it is null no scene is compared with the last one
  // and every frame is drawn whole.
  ID3D11DeviceContext1* ctx1 = nullptr;
  bool warp = false;
  IDXGIFactory2* factory = nullptr;
  IDXGISwapChain1* chain = nullptr;
  IDXGISwapChain2* chain2 = nullptr;
  ID3D11RenderTargetView* rtv = nullptr;
  IDCompositionDevice* dcomp = nullptr;
  IDCompositionTarget* target = nullptr;
  IDCompositionVisual* visual = nullptr;

  std::unique_ptr<Drawer> drawer;
  Builder b;
  scene::Differ diff;
  Pipelines pipelines;
  // The rectangles of the last partial frame; Present hands them on as dirty rectangles while
  // redrew is 1.
  Part part;
  // True while the last presented buffer shows the scene that diff remembers. Only Present sets
  // it; new buffers, a new source size, a new background colour and the start of any drawing clear
  // it, so after a failed draw or present the next frame is drawn whole.
  bool held = false;
  int redrew = 0;
  std::string summary;
  bool bgSet = false;
  scene::Color bg;

  Sizer sizer;
  int count = 0;
  Latency gate;
  // Null until init has succeeded, which is why Release, SetPost and Info test it.
  std::shared_ptr<Pacer> pacer;
  uint64_t frames = 0;
  bool released = false;
};

Renderer::Renderer() : s_(std::make_unique<state>()) {}

Renderer::~Renderer() { Release(); }

Result<std::shared_ptr<Renderer>> Renderer::New(uintptr_t hwnd) { return make(hwnd, false); }

Result<std::shared_ptr<Renderer>> Renderer::NewComposed(uintptr_t hwnd) { return make(hwnd, true); }

Result<std::shared_ptr<Renderer>> Renderer::make(uintptr_t hwnd, bool composed) {
  if (hwnd == 0) return Fail(NewError("d3d11: no window"));
  std::shared_ptr<Renderer> r(new Renderer);
  state& s = *r->s_;
  s.hwnd = reinterpret_cast<HWND>(hwnd);
  s.composed = composed;
  auto dev = device::New();
  if (!dev) return Fail(dev.error());
  s.device = dev->D3D;
  s.ctx = dev->Context;
  s.warp = dev->Warp;
  if (auto ok = r->init(); !ok) {
    r->Release();
    return Fail(ok.error());
  }
  s.pacer = std::make_shared<Pacer>(*r, s.gate);
  // Weak, because the renderer owns the pacer: a strong reference would make a cycle and neither
  // would ever be freed.
  s.pacer->owner = std::weak_ptr<void>(r);
  // Captures nothing of the renderer, as the wait runs off the UI thread and may outlast Release.
  s.pacer->refreshWait = [] { WaitRefresh(base::SystemClock(), dwmFlush, {}); };
  std::function<void(Renderer&, uintptr_t)> watch;
  {
    // Copied under the lock and called outside it, so that the watcher may itself call
    // WatchRenderers or make a renderer without a deadlock.
    std::lock_guard lock(watchMu);
    watch = watcher;
  }
  if (watch) watch(*r, hwnd);
  return r;
}

void WatchRenderers(std::function<void(Renderer&, uintptr_t hwnd)> made) {
  std::lock_guard lock(watchMu);
  watcher = std::move(made);
}

Result<void> Renderer::init() {
  state& s = *s_;
  IDXGIDevice* dxgi = nullptr;
  if (FAILED(s.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi)))) {
    return Fail(NewError("d3d11: no DXGI device"));
  }
  IDXGIAdapter* adapter = nullptr;
  auto done = [&] {
    release(adapter);
    release(dxgi);
  };
  // The steps run in a lambda so that each early return still passes through done, which gives
  // back the adapter and the DXGI device.
  auto r = [&]() -> Result<void> {
    IDXGIDevice1* d1 = nullptr;
    if (SUCCEEDED(dxgi->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(&d1)))) {
      // At most one frame is queued, which keeps the delay from drawing to display short. A chain
      // with a waitable object has its own limit, set in buffers.
      d1->SetMaximumFrameLatency(1);
      d1->Release();
    }
    if (!partialOff() &&
        FAILED(s.ctx->QueryInterface(__uuidof(ID3D11DeviceContext1),
                                     reinterpret_cast<void**>(&s.ctx1)))) {
      s.ctx1 = nullptr;
    }
    s.diff.Reach = 2.0f;
    if (FAILED(dxgi->GetAdapter(&adapter))) return Fail(NewError("d3d11: no adapter"));
    // The factory is reached through the device's own adapter, because a swap chain has to come
    // from the factory that the device belongs to.
    if (FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&s.factory)))) {
      return Fail(NewError("d3d11: DXGI 1.2 is required"));
    }
    auto d = Drawer::New(s.device, s.ctx);
    if (!d) return Fail(d.error());
    s.drawer = std::move(*d);
    return {};
  }();
  done();
  return r;
}

Result<void> Renderer::Render(const scene::Scene& sc) {
  state& s = *s_;
  if (s.released) return Fail(NewError("d3d11: the renderer was released"));
  if (sc.Width <= 0 || sc.Height <= 0) return {};
  TRY(s.pacer->Begin());
  // Must be worked out before drawFrame, whose resize gives the sizer the new size. The first
  // frame, without a chain, does not count as resized.
  bool resized = s.chain && (sc.Width != s.sizer.W || sc.Height != s.sizer.H);
  auto drew = drawFrame(sc);
  if (!drew) return Fail(drew.error());
  return s.pacer->End(*drew, resized);
}

Result<bool> Renderer::drawFrame(const scene::Scene& sc) {
  state& s = *s_;
  s.drawer->NextFrame();
  ++s.frames;
  // Comes first, as it may make the chain that setBackground needs and may clear held, which is
  // read below.
  TRY(resize(sc.Width, sc.Height));
  if (setBackground(sc.Background)) s.held = false;
  std::vector<scene::IRect> damage;
  bool held = false;
  if (s.ctx1) {
    auto d = s.diff.Diff(sc);
    if (d) damage.assign(d->begin(), d->end());
    held = d.has_value() && s.held;
    // The screen already shows this scene, so held stays true and the next frame can again be
    // compared with it.
    if (held && damage.empty()) {
      s.redrew = 2;
      return false;
    }
  }
  TRY(s.drawer->DrawCanvases(sc));
  const scene::Scene& built = s.drawer->Build(s.b, sc);
  s.redrew = 0;
  bool partial = false;
  if (s.ctx1) {
    auto key = [&](size_t j) -> uint64_t {
      const Batch& bt = s.b.Batches[j];
      uint64_t program = bt.Effect ? uint64_t(uintptr_t(bt.Effect.get())) : 1;
      // The lowest bit tells apart batches that share a program but differ in Hole: without an
      // effect the keys are 2 and 3.
      return program * 2 + (bt.Hole ? 1 : 0);
    };
    auto rects = s.pipelines.Damage(s.b, key, s.diff, std::move(damage), held);
    // When Set refuses the rectangles, partial stays false and the whole frame is drawn. The
    // callback lets it add the areas of backdrops that the damage touches.
    if (held && s.part.Set(rects, sc.Width, sc.Height, [&](std::vector<scene::IRect> r) {
          return s.diff.AddBackdrops(sc, std::move(r));
        })) {
      // The scene differs but no pixel to draw is left. It is remembered all the same, so that the
      // next comparison starts from it.
      if (s.part.Rects.empty()) {
        s.redrew = 2;
        s.diff.Remember(sc);
        s.pipelines.Remember();
        return false;
      }
      s.redrew = 1;
      partial = true;
    }
  }
  // Cleared before the buffer is touched; if drawing fails below, the next frame does not build on
  // a half-drawn one.
  s.held = false;
  if (partial) {
    keepLast();
    TRY(s.drawer->DrawPart(s.b, built, s.rtv, sc.Width, sc.Height, s.part.Rects));
  } else if ((s.sizer.BW > sc.Width || s.sizer.BH > sc.Height) && sc.Background.A == 255) {
    // Spare pixels of oversized buffers show the window's background.
    scene::Color c = sc.Background;
    const float bg[4] = {float(c.R) / 255, float(c.G) / 255, float(c.B) / 255, 1};
    // The clear ignores scissors and fills the whole buffer; the scissor below then keeps the
    // drawing inside the scene. An 810x600 scene in 1076x814 buffers leaves 266 columns and 214
    // rows in the background colour.
    s.ctx->ClearRenderTargetView(s.rtv, bg);
    Scissor whole{0, 0, int32_t(sc.Width), int32_t(sc.Height)};
    TRY(s.drawer->DrawPart(s.b, built, s.rtv, sc.Width, sc.Height, {&whole, 1}));
  } else {
    TRY(s.drawer->Draw(s.b, built, s.rtv, sc.Width, sc.Height));
  }
  // Reached only when drawing succeeded, so a failed frame is never remembered as drawn.
  if (s.ctx1) {
    s.diff.Remember(sc);
    s.pipelines.Remember();
  }
  s.summary = s.b.Summary();
  return true;
}

// A flip leaves an older frame in the back buffer. Windows copies what lies outside the dirty
// rectangles from the last frame at the present, Wine does not: the last presented buffer,
// the swap chain's last, is copied into the back buffer before only part of it is drawn.
void Renderer::keepLast() {
  state& s = *s_;
  // With a single buffer the back buffer is itself the last frame.
  if (s.count < 2) return;
  ID3D11Texture2D* back = nullptr;
  ID3D11Texture2D* last = nullptr;
  if (SUCCEEDED(s.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back))) &&
      SUCCEEDED(s.chain->GetBuffer(UINT(s.count - 1), __uuidof(ID3D11Texture2D),
                                   reinterpret_cast<void**>(&last)))) {
    s.ctx->CopyResource(back, last);
  }
  release(last);
  release(back);
}

Result<void> Renderer::resize(int64_t w, int64_t h) {
  state& s = *s_;
  // Taken before Next can change it, so that it can be put back if no chain comes out of this
  // call.
  bool made = s.sizer.Made;
  Fit f = s.sizer.Next(w, h, s.clock->Now());
  if (f.What == Fit::Buffers) {
    auto r = buffers(w, h, f.BW, f.BH, f.Count);
    if (!r) {
      // The next frame makes the swap chain again.
      if (!s.chain) s.sizer.Made = made;
      return r;
    }
  } else if (f.What == Fit::Source) {
    // Another area of the buffers becomes visible, so the last frame cannot be drawn over in part.
    s.held = false;
    TRY(setSourceSize());
  }
  if (f.Arm) {
    settling().insert(s.hwnd);
    // Setting a timer with the same window and id replaces the running one, so each further size
    // change starts the wait anew and settled runs only once the size has rested.
    SetTimer(s.hwnd, settleTimer, UINT(std::chrono::duration_cast<std::chrono::milliseconds>(SettleTime).count()), settled);
  }
  return {};
}

Result<void> Renderer::buffers(int64_t, int64_t, int64_t bw, int64_t bh, int count) {
  state& s = *s_;
  // The view refers to a back buffer, and ResizeBuffers fails while such a reference exists.
  release(s.rtv);
  s.held = false;
  constexpr UINT flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
  if (s.chain) {
    // The back buffers may have no other reference while they are remade.
    s.ctx->OMSetRenderTargets(0, nullptr, nullptr);
    // Direct3D 11 puts off destroying released objects; the flush makes it happen before the
    // resize.
    s.ctx->Flush();
    // The unknown format keeps the present one. The flags must be those of creation, as the
    // waitable flag cannot be added or dropped by a resize.
    HRESULT hr = s.chain->ResizeBuffers(UINT(count), UINT(bw), UINT(bh), DXGI_FORMAT_UNKNOWN, flags);
    if (FAILED(hr)) return Fail(failure("cannot resize the swap chain", hr));
  } else {
    DXGI_SWAP_CHAIN_DESC1 d{};
    d.Width = UINT(bw);
    d.Height = UINT(bh);
    d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = UINT(count);
    // The sequential flip model keeps the contents of presented buffers, which partial presents
    // and keepLast build on. It also requires a sample count of 1.
    d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    d.Flags = flags;
    if (s.composed) {
      // Swap chains for composition accept no scaling mode but stretch.
      d.Scaling = DXGI_SCALING_STRETCH;
      d.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
      TRY(compose(&d));
    } else {
      // Without scaling, a window that is briefly larger than the buffers shows the background
      // colour instead of a stretched frame. Older Windows refuses this mode, so a failure is
      // tried again with stretch, and the sizer is told which one holds.
      d.Scaling = DXGI_SCALING_NONE;
      d.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
      HRESULT hr = s.factory->CreateSwapChainForHwnd(s.device, s.hwnd, &d, nullptr, nullptr, &s.chain);
      s.sizer.Unscaled = SUCCEEDED(hr);
      if (FAILED(hr)) {
        d.Scaling = DXGI_SCALING_STRETCH;
        hr = s.factory->CreateSwapChainForHwnd(s.device, s.hwnd, &d, nullptr, nullptr, &s.chain);
      }
      if (FAILED(hr)) {
        s.chain = nullptr;
        return Fail(failure("cannot create the swap chain", hr));
      }
      s.factory->MakeWindowAssociation(s.hwnd, DXGI_MWA_NO_ALT_ENTER);
    }
    if (SUCCEEDED(s.chain->QueryInterface(__uuidof(IDXGISwapChain2),
                                          reinterpret_cast<void**>(&s.chain2)))) {
      s.chain2->SetMaximumFrameLatency(1);
      HANDLE h = s.chain2->GetFrameLatencyWaitableObject();
      // The waitable owns the handle from here on. Without a handle the gate is left as it was.
      if (h) s.gate.Reset(std::make_shared<waitable>(h), {});
    } else {
      s.chain2 = nullptr;
    }
    s.sizer.Chain2 = s.chain2 != nullptr;
    s.sizer.Composed = s.composed;
  }
  s.count = count;
  TRY(setSourceSize());
  ID3D11Texture2D* buf = nullptr;
  // Buffer 0 is the current back buffer after every flip, so this one view serves all frames until
  // the buffers are remade.
  HRESULT hr = s.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buf));
  if (FAILED(hr)) return Fail(failure("no back buffer", hr));
  hr = s.device->CreateRenderTargetView(buf, nullptr, &s.rtv);
  // The view holds its own reference to the buffer.
  buf->Release();
  if (FAILED(hr)) {
    s.rtv = nullptr;
    return Fail(failure("cannot create the render target view", hr));
  }
  return {};
}

Result<void> Renderer::compose(const void* desc) {
  state& s = *s_;
  using createFn = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);
  static const createFn create = bind<createFn>(L"dcomp.dll", "DCompositionCreateDevice");
  if (!create) {
    return Fail(NewError("d3d11: no DirectComposition: dcomp.dll has no DCompositionCreateDevice"));
  }
  // Kept from an earlier attempt: if making the chain failed then, the next frame comes here again
  // and reuses the device.
  if (!s.dcomp) {
    IDXGIDevice* dxgi = nullptr;
    if (FAILED(s.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi)))) {
      return Fail(NewError("d3d11: no DXGI device"));
    }
    HRESULT hr = create(dxgi, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(&s.dcomp));
    dxgi->Release();
    if (FAILED(hr)) {
      s.dcomp = nullptr;
      return Fail(failure("cannot create the DirectComposition device", hr));
    }
  }
  // The parameter is untyped because the header names no Windows types.
  auto* d = static_cast<const DXGI_SWAP_CHAIN_DESC1*>(desc);
  HRESULT hr = s.factory->CreateSwapChainForComposition(s.device, d, nullptr, &s.chain);
  if (FAILED(hr)) {
    s.chain = nullptr;
    return Fail(failure("cannot create the swap chain for composition", hr));
  }
  // TRUE shows the composed picture above the window's child windows.
  if (FAILED(hr = s.dcomp->CreateTargetForHwnd(s.hwnd, TRUE, &s.target))) {
    return Fail(failure("cannot compose the window", hr));
  }
  if (FAILED(hr = s.dcomp->CreateVisual(&s.visual))) {
    return Fail(failure("cannot create the visual", hr));
  }
  if (FAILED(hr = s.visual->SetContent(s.chain))) {
    return Fail(failure("cannot show the swap chain in the visual", hr));
  }
  if (FAILED(hr = s.target->SetRoot(s.visual))) {
    return Fail(failure("cannot show the visual on the window", hr));
  }
  // Nothing set above takes effect before the commit. Later presents reach the screen without
  // another one.
  if (FAILED(hr = s.dcomp->Commit())) return Fail(failure("cannot commit the composition", hr));
  return {};
}

Result<void> Renderer::setSourceSize() {
  state& s = *s_;
  if (!s.chain2 || s.composed) return {};
  auto [w, h] = s.sizer.SourceSize();
  HRESULT hr = s.chain2->SetSourceSize(UINT(w), UINT(h));
  if (FAILED(hr)) return Fail(failure("cannot set the swap chain's source size", hr));
  return {};
}

// Returns true when the colour changed, upon which drawFrame draws the whole frame. bgSet makes
// the first colour count as a change even if it equals the initial bg.
bool Renderer::setBackground(scene::Color c) {
  state& s = *s_;
  if (s.composed || !s.chain) return false;
  if (s.bgSet && s.bg.R == c.R && s.bg.G == c.G && s.bg.B == c.B && s.bg.A == c.A) return false;
  s.bgSet = true;
  s.bg = c;
  // The colour is blended over black and made opaque: red 200 at alpha 128 gives 200/255 *
  // 128/255, about 0.39.
  float a = float(c.A) / 255;
  DXGI_RGBA rgba{float(c.R) / 255 * a, float(c.G) / 255 * a, float(c.B) / 255 * a, 1};
  s.chain->SetBackgroundColor(&rgba);
  return true;
}

Result<void> Renderer::Present(int sync) {
  state& s = *s_;
  if (!s.chain) return {};
  if (BeforePresent) BeforePresent();
  HRESULT hr;
  if (s.redrew == 1 && !s.part.Rects.empty()) {
    std::vector<RECT> rects;
    rects.reserve(s.part.Rects.size());
    for (const Scissor& r : s.part.Rects) rects.push_back({r.Left, r.Top, r.Right, r.Bottom});
    DXGI_PRESENT_PARAMETERS p{UINT(rects.size()), rects.data(), nullptr, nullptr};
    hr = s.chain->Present1(UINT(sync), 0, &p);
  } else {
    hr = s.chain->Present(UINT(sync), 0);
  }
  if (FAILED(hr)) return Fail(failure("present failed", hr));
  // An occluded present succeeds without showing the frame, so it does not count as held and the
  // next frame is drawn whole.
  s.held = s.ctx1 != nullptr && hr != DXGI_STATUS_OCCLUDED;
  // frames counts every drawFrame call, unchanged frames too. If frame 120 is not presented, no
  // sweep happens before a present at frame 240.
  if (s.frames % 120 == 0) s.drawer->Sweep();
  return {};
}

void Renderer::Flush() { dwmFlush(); }

bool Renderer::Ready(std::function<void()> wake) {
  // Nothing is pending after Release, so wake is dropped uncalled.
  if (s_->released) return true;
  return s_->pacer->Ready(std::move(wake));
}

void Renderer::SetPost(Pacer::Post post) {
  if (s_->pacer) s_->pacer->post = std::move(post);
}

std::string Renderer::FrameInfo() const {
  const state& s = *s_;
  if (s.redrew == 1) return "redrew " + s.part.String() + ", " + s.summary;
  if (s.redrew == 2) return "unchanged";
  return s.summary;
}

bool Renderer::Composed() const { return s_->composed; }

bool Renderer::Software() const { return s_->warp; }

std::string Renderer::Name() const {
  std::string n(RendererName);
  return s_->warp ? n + " (WARP)" : n;
}

void Renderer::SetClock(base::Clock* c) { s_->clock = c ? c : &base::SystemClock(); }

void Renderer::Release() {
  state& s = *s_;
  // The destructor calls this again after an explicit Release.
  if (s.released) return;
  s.released = true;
  // The pacer and the gate go first, before the chain and the device that a present would use.
  if (s.pacer) s.pacer->Release();
  s.gate.Release();
  s.b.Release();
  if (s.hwnd && settling().erase(s.hwnd) != 0) KillTimer(s.hwnd, settleTimer);
  if (s.ctx) {
    // Unbinds everything from the context, so that the releases below really free the objects; the
    // device goes last.
    s.ctx->ClearState();
    s.ctx->Flush();
  }
  s.drawer.reset();
  release(s.visual);
  release(s.target);
  release(s.dcomp);
  release(s.rtv);
  release(s.chain2);
  release(s.chain);
  release(s.factory);
  release(s.ctx1);
  release(s.ctx);
  release(s.device);
}

Result<std::shared_ptr<raster::Image>> Renderer::ReadBack(int index) {
  state& s = *s_;
  if (!s.chain) return Fail(NewError("d3d11: no swap chain"));
  ID3D11Texture2D* buf = nullptr;
  HRESULT hr = s.chain->GetBuffer(UINT(index), __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buf));
  if (FAILED(hr)) return Fail(failure("no back buffer", hr));
  D3D11_TEXTURE2D_DESC td{};
  buf->GetDesc(&td);
  // A back buffer cannot be mapped by the CPU, so it is copied into a staging texture of the same
  // size and format.
  td.Usage = D3D11_USAGE_STAGING;
  td.BindFlags = 0;
  td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  td.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  hr = s.device->CreateTexture2D(&td, nullptr, &staging);
  if (FAILED(hr)) {
    buf->Release();
    return Fail(failure("cannot create the read-back texture", hr));
  }
  s.ctx->CopyResource(staging, buf);
  buf->Release();
  D3D11_MAPPED_SUBRESOURCE m{};
  // Waits until the GPU has finished the copy.
  hr = s.ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m);
  if (FAILED(hr)) {
    staging->Release();
    return Fail(failure("cannot read the back buffer", hr));
  }
  // Only the scene's part is returned, without the spare pixels of oversized buffers.
  int64_t w = std::min<int64_t>(s.sizer.W, td.Width), h = std::min<int64_t>(s.sizer.H, td.Height);
  auto img = raster::NewImage(w, h);
  for (int64_t y = 0; y < h; ++y) {
    // Copied row by row, because the driver may pad rows: an 810-pixel row has 3240 bytes, while
    // RowPitch may be larger.
    std::memcpy(img->Pix.data() + y * img->Stride,
                static_cast<const uint8_t*>(m.pData) + y * int64_t(m.RowPitch), size_t(w) * 4);
  }
  s.ctx->Unmap(staging, 0);
  staging->Release();
  return img;
}

Renderer::Stats Renderer::Info() const {
  const state& s = *s_;
  Stats st;
  st.BW = s.sizer.BW;
  st.BH = s.sizer.BH;
  st.Count = s.count;
  st.Chain2 = s.chain2 != nullptr;
  st.Waitable = s.gate.Has();
  st.Partial = s.ctx1 != nullptr;
  st.Redrew = s.redrew;
  st.Presents = s.pacer ? s.pacer->presents : 0;
  // The drawer is gone after Release; its counts then read 0.
  if (s.drawer) {
    st.CanvasDraws = s.drawer->CanvasDraws();
    st.ImageTextures = s.drawer->ImageTextures();
    st.CanvasTextures = s.drawer->CanvasTextures();
  }
  return st;
}

}  // namespace vexo::gpu::d3d11

// The composition layer of embedded web views, their placement, input and focus.
#include "vexo/internal/windows/weblayer.h"

#include <dcomp.h>

#include <algorithm>
#include <cmath>

#include "vexo/base/log.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/hresult.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/lifecycle.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

// ===== DirectComposition =====

namespace {

// An identity matrix with an offset; the two entries not set here are zero from the initialiser.
D2D_MATRIX_3X2_F translation(float x, float y) {
  D2D_MATRIX_3X2_F m{};
  m.m11 = 1;
  m.m22 = 1;
  m.dx = x;
  m.dy = y;
  return m;
}

// One web view's pair of nested visuals: the outer one clips and carries the position in the
// window, the inner one shows the page and is moved relative to the outer.
class dcompVisuals final : public WebVisuals {
 public:
  ~dcompVisuals() override {
    // Either pointer may be null here, when NewVisuals failed half-way.
    if (page) page->Release();
    if (clip) clip->Release();
  }
  void SetClip(float left, float top, float right, float bottom) override {
    clip->SetClip(D2D_RECT_F{left, top, right, bottom});
  }
  // Sets the whole transform, so an offset replaces the one before and does not add to it.
  void SetClipOffset(float x, float y) override { clip->SetTransform(translation(x, y)); }
  void SetPageOffset(float x, float y) override { page->SetTransform(translation(x, y)); }
  IUnknown* PageVisual() override { return page; }

  IDCompositionVisual* clip = nullptr;
  IDCompositionVisual* page = nullptr;
};

// Owns the composition objects of one window. Changes to the visuals reach the screen only with
// Commit, so callers make a group of changes and commit once.
class dcompLayer final : public WebLayer {
 public:
  ~dcompLayer() override { free(); }
  // Root, target and device, in this order.
  void free() {
    // The pointers are nulled as they are released, so a second call does nothing.
    if (root) root->Release(), root = nullptr;
    if (target) target->Release(), target = nullptr;
    if (dcomp) dcomp->Release(), dcomp = nullptr;
  }

  base::Result<std::unique_ptr<WebVisuals>> NewVisuals() override {
    auto v = std::make_unique<dcompVisuals>();
    HRESULT hr;
    // On failure the destructor of `v` releases whichever visuals were made.
    if (failed(hr = dcomp->CreateVisual(&v->clip)) || failed(hr = dcomp->CreateVisual(&v->page)))
      return base::Fail(hresultError("IDCompositionDevice::CreateVisual", hr));
    if (failed(hr = v->clip->AddVisual(v->page, TRUE, nullptr)))
      return base::Fail(hresultError("IDCompositionVisual::AddVisual", hr));
    return std::unique_ptr<WebVisuals>(std::move(v));
  }
  void RemoveAll() override { root->RemoveAllVisuals(); }
  void AddAbove(WebVisuals& v, WebVisuals* below) override {
    // The cast is unchecked: a layer must be given only visuals from a NewVisuals of this class. A
    // null `below` comes with the first visual after RemoveAll, when there are no siblings to
    // order against.
    root->AddVisual(static_cast<dcompVisuals&>(v).clip, TRUE,
                    below ? static_cast<dcompVisuals*>(below)->clip : nullptr);
  }
  void Remove(WebVisuals& v) override { root->RemoveVisual(static_cast<dcompVisuals&>(v).clip); }
  void Commit() override { dcomp->Commit(); }

  IDCompositionDevice* dcomp = nullptr;
  IDCompositionTarget* target = nullptr;
  IDCompositionVisual* root = nullptr;
};

}  // namespace

base::Result<std::unique_ptr<WebLayer>> newWebLayer(HWND hwnd) {
  using create2 = HRESULT(WINAPI*)(IUnknown*, REFIID, void**);
  // Looked up once per process; a failed lookup is remembered too.
  static auto create = bind<create2>(L"dcomp.dll", "DCompositionCreateDevice2");
  if (!create) {
    return base::Fail(base::NewError("vexo: no DCompositionCreateDevice2 in dcomp.dll"));
  }
  auto l = std::make_unique<dcompLayer>();
  HRESULT hr = create(nullptr, guid("c37ea93a-e7aa-450d-b16f-9746cb0407f3"),
                      reinterpret_cast<void**>(&l->dcomp));
  // Success with a null device is treated as a failure and reported as E_POINTER.
  if (failed(hr) || !l->dcomp) {
    l->dcomp = nullptr;
    return base::Fail(hresultError("DCompositionCreateDevice2", failed(hr) ? hr : E_POINTER));
  }
  // FALSE places the composition beneath the window's child windows. From here on a failure
  // releases the earlier objects through the destructor of `l`.
  if (failed(hr = l->dcomp->CreateTargetForHwnd(hwnd, FALSE, &l->target)))
    return base::Fail(hresultError("IDCompositionDevice::CreateTargetForHwnd", hr));
  if (failed(hr = l->dcomp->CreateVisual(&l->root)))
    return base::Fail(hresultError("IDCompositionDevice::CreateVisual", hr));
  if (failed(hr = l->target->SetRoot(l->root)))
    return base::Fail(hresultError("IDCompositionTarget::SetRoot", hr));
  return std::unique_ptr<WebLayer>(std::move(l));
}

// ===== Placement =====

int64_t webPx(double v, uint32_t dpi) {
  // Converts units of 1/96 inch to pixels, halves rounded away from zero: 1 at 144 dpi is 1.5 and
  // gives 2. NaN gives 0, since it would pass through the clamp into llround. The clamp to 2^30
  // turns infinities and huge values into numbers that fit a LONG.
  double d = v * static_cast<double>(dpi) / 96;
  if (std::isnan(d)) return 0;
  constexpr double reach = double(int64_t{1} << 30);
  return std::llround(std::clamp(d, -reach, reach));
}

void placeEmbedded(EmbeddedView& v, uint32_t dpi, bool hostHidden) {
  int64_t cx = webPx(v.clip.X, dpi), cy = webPx(v.clip.Y, dpi);
  // Edges are rounded, not widths, so that neighbours meet. At 144 dpi, X 1 and W 1 give edges 2
  // and 3, and a view starting at 2 begins at 3 as well; a width rounded by itself would be 2 and
  // overlap it.
  int64_t cr = webPx(v.clip.X + v.clip.W, dpi), cb = webPx(v.clip.Y + v.clip.H, dpi);
  int64_t fx = webPx(v.frame.X, dpi), fy = webPx(v.frame.Y, dpi);
  if (v.visuals) {
    // The clip starts at 0, 0 because it is in the outer visual's own coordinates. With the frame
    // at 10 and the clip at 30, at 96 dpi, the outer visual goes to 30 and the page to -20 within
    // it, so the page still starts at 10.
    v.visuals->SetClip(0, 0, float(cr - cx), float(cb - cy));
    v.visuals->SetClipOffset(float(cx), float(cy));
    v.visuals->SetPageOffset(float(fx - cx), float(fy - cy));
  }
  // The controller comes later than the visuals; until then only the visuals are placed.
  if (!v.controller) return;
  // A view that is not shown keeps its last bounds and is only made invisible.
  if (v.shown) {
    v.controller->SetBounds(RECT{static_cast<LONG>(fx), static_cast<LONG>(fy),
                                 static_cast<LONG>(webPx(v.frame.X + v.frame.W, dpi)),
                                 static_cast<LONG>(webPx(v.frame.Y + v.frame.H, dpi))});
  }
  v.controller->SetVisible(v.shown && !hostHidden);
}

namespace {

// A closed view counts as not found, even while its page object is still alive.
EmbeddedView* embeddedOf(const WebViews& s, const platform::WebView* web) {
  if (!web) return nullptr;
  for (const auto& v : s.views) {
    if (v->web.lock().get() == web && !v->closed) return v.get();
  }
  return nullptr;
}

// Takes null, so callers can pass the hovered view without a test.
void sendLeave(EmbeddedView* v) {
  if (v && !v->closed && v->controller) v->controller->SendMouseInput(WM_MOUSELEAVE, 0, 0, {0, 0});
}

// Uses the same rounding as the bounds, so the page sees the pointer at the pixel where it is
// drawn. The origin is the frame, not the clip.
POINT framed(const EmbeddedView& v, POINT client, uint32_t dpi) {
  return {client.x - static_cast<LONG>(webPx(v.frame.X, dpi)),
          client.y - static_cast<LONG>(webPx(v.frame.Y, dpi))};
}

}  // namespace

// Takes the full list of placements, bottom view first: a view not in it is hidden. Returns true
// when a hidden view had the focus, so that the caller takes the focus back from a page no longer
// seen.
bool placeWebViews(WebViews& s, const std::vector<platform::WebViewPlacement>& list, uint32_t dpi,
                   bool hostHidden) {
  if (!s.layer) return false;
  s.placed = list;
  std::vector<EmbeddedView*> order;
  for (const auto& p : list) {
    EmbeddedView* v = embeddedOf(s, p.WebView.get());
    if (!v) continue;
    v->frame = p.Frame;
    v->clip = p.Clip;
    v->shown = true;
    // A web view placed twice is stacked where it was placed last.
    std::erase(order, v);
    order.push_back(v);
  }
  bool takeFocus = false;
  for (const auto& v : s.views) {
    if (!v->shown || std::find(order.begin(), order.end(), v.get()) != order.end()) continue;
    v->shown = false;
    if (v->focused) takeFocus = true;
  }
  // Restacking is done only when the order changed; a plain move or resize touches offsets and
  // clips alone.
  if (order != s.stacked) {
    s.layer->RemoveAll();
    WebVisuals* below = nullptr;
    for (EmbeddedView* v : order) {
      if (!v->visuals) continue;
      s.layer->AddAbove(*v->visuals, below);
      below = v->visuals.get();
    }
    // These are plain pointers, so unplaceWebView has to take a view out before it is destroyed.
    s.stacked = order;
  }
  // Runs over all views and not just `order`, so that those hidden above are told too.
  for (const auto& v : s.views) placeEmbedded(*v, dpi, hostHidden);
  s.layer->Commit();
  return takeFocus;
}

EmbeddedView* webViewAt(const WebViews& s, double x, double y) {
  // Goes from the last placed to the first, that is from the top down. An entry whose view is
  // closed or has no controller yet is passed over, and the one beneath can be hit.
  for (auto it = s.placed.rbegin(); it != s.placed.rend(); ++it) {
    if (!it->At(x, y)) continue;
    EmbeddedView* v = embeddedOf(s, it->WebView.get());
    if (v && v->controller) return v;
  }
  return nullptr;
}

void unplaceWebView(WebViews& s, WebViewHost& h, EmbeddedView& v) {
  // Hover and capture are plain pointers as well and would dangle after the view is gone.
  if (s.hover == &v) s.hover = nullptr;
  if (s.capture == &v) {
    // Cleared before the capture is released, because releasing sends the window a message at
    // once, and its handling must not find the old view.
    s.capture = nullptr;
    h.Capture(false);
  }
  auto web = v.web.lock();
  std::erase_if(s.placed, [&](const auto& p) { return !p.WebView || p.WebView == web; });
  if (auto it = std::find(s.stacked.begin(), s.stacked.end(), &v); it != s.stacked.end()) {
    s.stacked.erase(it);
    if (s.layer && v.visuals) {
      s.layer->Remove(*v.visuals);
      s.layer->Commit();
    }
  }
}

// ===== Input and focus =====

bool forwardMouse(WebViews& s, WebViewHost& h, UINT msg, WPARAM wp, LPARAM lp, uint32_t dpi) {
  // Returns true when a page took the message, and false when the surface should handle it as its
  // own.
  if (!s.layer) return false;
  const bool wheel = msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL;
  // The signed casts keep coordinates left of or above the origin: a low word of 0xFFFF is -1, not
  // 65535.
  POINT pt{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
  // Wheel messages carry screen coordinates, the other mouse messages client ones.
  if (wheel) pt = h.ToClient(pt);
  const double x = pt.x * 96.0 / dpi, y = pt.y * 96.0 / dpi;
  EmbeddedView* target = s.capture;
  // With a button held and no capture, the press began on the surface itself, so its drag is not
  // handed to a page it passes over.
  if (!target && h.HeldButtons() == 0) target = webViewAt(s, x, y);
  // The page left behind gets its leave before the new one gets input. This stands before the
  // return below, so moving onto plain content ends the hover too.
  if (target != s.hover && msg != WM_MOUSELEAVE) {
    sendLeave(s.hover);
    s.hover = target;
  }
  if (!target || target->closed) return false;
  // Precision touchpads pinch as Ctrl and a wheel delta off the notches: that zooms the page.
  const int delta = GET_WHEEL_DELTA_WPARAM(wp);
  // The container gets the wheel, except for a pinch: with Ctrl, a delta of 30 goes to the page,
  // as 30 % 120 is not 0, while a full notch of 120 goes to the container.
  if (wheel && target->scrollToContainer &&
      !(msg == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) && delta % WHEEL_DELTA != 0))
    return false;
  const bool xButton = msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP || msg == WM_XBUTTONDBLCLK;
  const int64_t data = wheel ? delta : xButton ? GET_XBUTTON_WPARAM(wp) : 0;
  if (msg == WM_MOUSEMOVE) {
    h.TrackLeave();
    // The surface hears of pointer moves over a page as well.
    h.Send({.Kind = platform::SurfaceEventKind::PointerMove, .X = x, .Y = y, .Mods = h.Mods()});
  }
  // -1 means no press. Both X buttons become 3, which captures and focuses but is not reported to
  // the surface.
  int64_t button = -1;
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: button = 0; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: button = 1; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: button = 2; break;
    case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: button = 3; break;
  }
  if (button >= 0) {
    // A second button pressed during a drag keeps the first capture.
    if (!s.capture) {
      s.capture = target;
      h.Capture(true);
    }
    if (button < 3) {
      h.Send({.Kind = platform::SurfaceEventKind::WebViewPointerDown, .X = x, .Y = y,
              .Button = button, .Mods = h.Mods(), .WebView = target->web.lock()});
    }
    // The focus moves before the press is passed on, so the page has been asked to take it when
    // the click arrives.
    if (!target->focused && target->controller) target->controller->MoveFocus(FocusReason::Programmatic);
  }
  if (target->controller) target->controller->SendMouseInput(msg, LOWORD(wp), data, framed(*target, pt, dpi));
  const bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP || msg == WM_XBUTTONUP;
  constexpr WPARAM held = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;
  // In a button-up message wParam lists the buttons still down, so the capture ends with the last
  // of them, after the page has received the release.
  if (up && (wp & held) == 0 && s.capture) {
    s.capture = nullptr;
    h.Capture(false);
  }
  return true;
}

void mouseLeft(WebViews& s) {
  EmbeddedView* v = s.hover;
  s.hover = nullptr;
  sendLeave(v);
}

// Picks the view by the same rule as forwardMouse: the capture first, then the view under the
// pointer if no button is held. Null leaves the cursor to the surface.
HCURSOR webCursor(const WebViews& s, WebViewHost& h, uint32_t dpi) {
  EmbeddedView* v = s.capture;
  if (!v && s.layer && h.HeldButtons() == 0) {
    POINT p = h.ToClient(h.CursorPos());
    v = webViewAt(s, p.x * 96.0 / dpi, p.y * 96.0 / dpi);
  }
  return v ? v->cursor : nullptr;
}

POINT pagePoint(const EmbeddedView& v, WebViewHost& h, POINT screen, uint32_t dpi) {
  return framed(v, h.ToClient(screen), dpi);
}

// Returns false when the page cannot take the focus, because it is closed, not ready or not shown.
bool tabInto(EmbeddedView& v, bool backward) {
  if (v.closed || !v.controller || !v.shown) return false;
  v.controller->MoveFocus(backward ? FocusReason::Previous : FocusReason::Next);
  return true;
}

void tabOut(WebViewHost& h, EmbeddedView& v, bool backward) {
  // The surface has the focus before the event goes out, so its receiver can move on from there.
  h.TakeFocus();
  h.Send({.Kind = platform::SurfaceEventKind::WebViewTabOut, .Key = platform::Key::Tab,
          .Mods = backward ? platform::ModShift : platform::Modifiers{0}, .WebView = v.web.lock()});
}

// ===== The surface's side =====

base::Result<std::shared_ptr<platform::WebView>> Surface::NewWebView(
    const platform::WindowOptions* options, std::shared_ptr<platform::WindowHandler> handler) {
  if (!w_ || !hwnd) return base::Fail(base::NewError("vexo: window has been destroyed"));
  // Without a runtime no layer is made: the content keeps drawing without redirection.
  TRY(w_->backend().startEnvironment(options));
  if (!webs_.layer) {
    // The layer is made with the first web view and shared by the later ones.
    webs_.layer = TRY(hooks().NewWebLayer(hwnd));
    // The content draws its renderer anew over the composition target.
    if (!w_->noRedirect()) {
      send({.Kind = platform::SurfaceEventKind::GPULost});
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  auto visuals = TRY(webs_.layer->NewVisuals());
  auto page = std::make_shared<EmbeddedPage>(*this, options, std::move(handler));
  // The back pointer and the entry in `views` are set before start, because placing looks views up
  // through both.
  page->place().web = page;
  webs_.views.push_back(page->placeShared());
  page->start(w_->backend(), std::move(visuals));
  return std::shared_ptr<platform::WebView>(page);
}

void Surface::PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) {
  if (!w_ || w_->closed()) return;
  if (placeWebViews(webs_, placements, w_->dpi(), w_->hidden())) SetFocus(hwnd);
}

// Places the views again at the window's current scale and visibility, leaving their order alone.
void Surface::placeEmbeddedAll() {
  if (!w_ || !webs_.layer) return;
  for (const auto& v : webs_.views) placeEmbedded(*v, w_->dpi(), w_->hidden());
  webs_.layer->Commit();
}

namespace {

// A short-lived adapter made on the stack for one call; it refers to the surface and must not
// outlive it.
class surfaceHost final : public WebViewHost {
 public:
  explicit surfaceHost(Surface& s) : s_(s) {}
  POINT ToClient(POINT p) override {
    ScreenToClient(s_.hwnd, &p);
    return p;
  }
  POINT CursorPos() override {
    POINT p{};
    GetCursorPos(&p);
    return p;
  }
  int HeldButtons() override { return s_.heldButtons(); }
  platform::Modifiers Mods() override { return mods(); }
  void Capture(bool on) override {
    if (on) {
      SetCapture(s_.hwnd);
    } else if (GetCapture() == s_.hwnd) {
      // Released only if the surface still holds it, so another window's capture is left alone.
      ReleaseCapture();
    }
  }
  void TrackLeave() override { s_.trackLeave(); }
  void Send(platform::SurfaceEvent ev) override { s_.send(std::move(ev)); }
  void TakeFocus() override { SetFocus(s_.hwnd); }

 private:
  Surface& s_;
};

}  // namespace

// An empty result means the surface goes on with the message itself; otherwise the pair's first
// value is the window procedure's result.
std::optional<std::pair<LRESULT, bool>> Surface::webInput(UINT msg, WPARAM wp, LPARAM lp) {
  if (!webs_.layer || !w_) return std::nullopt;
  surfaceHost h(*this);
  if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL) {
    if (!forwardMouse(webs_, h, msg, wp, lp, w_->dpi())) return std::nullopt;
    bool xButton = msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP || msg == WM_XBUTTONDBLCLK;
    // Windows expects TRUE for handled X button messages and 0 for the other mouse messages.
    return std::pair<LRESULT, bool>{xButton ? TRUE : 0, true};
  }
  if (msg == WM_MOUSELEAVE) mouseLeft(webs_);  // the surface hears of it too
  if (msg == WM_SETCURSOR && LOWORD(lp) == HTCLIENT) {
    if (HCURSOR c = webCursor(webs_, h, w_->dpi())) {
      ::SetCursor(c);
      return std::pair<LRESULT, bool>{TRUE, true};
    }
  }
  return std::nullopt;
}

// ===== Embedded pages =====

namespace wv = webview2;
using wv::detail::invoke;

// What the placement decisions ask of the page, through its composition controller.
class EmbeddedPage::controller final : public WebController {
 public:
  controller(void* comp, void* ctl) : comp_(comp), ctl_(ctl) {}
  void SetBounds(const RECT& r) override { invoke(ctl_, wv::ICoreWebView2Controller::put_Bounds, r); }
  void SetVisible(bool on) override {
    wv::detail::putBool(ctl_, wv::ICoreWebView2Controller::put_IsVisible, on);
  }
  void SendMouseInput(UINT kind, WPARAM keys, int64_t data, POINT at) override {
    // A backward wheel step of -120 travels as an unsigned 4294967176, the same 32 bits.
    invoke(comp_, wv::ICoreWebView2CompositionController::SendMouseInput, static_cast<int>(kind),
           static_cast<int>(keys), static_cast<UINT32>(data), at);
  }
  void MoveFocus(FocusReason reason) override {
    invoke(ctl_, wv::ICoreWebView2Controller::MoveFocus, static_cast<int>(reason));
  }

 private:
  void* comp_;  // held by the page for as long as this lives
  void* ctl_;
};

EmbeddedPage::EmbeddedPage(Surface& s, const platform::WindowOptions* o,
                           std::shared_ptr<platform::WindowHandler> h)
    : s_(&s), h_(std::move(h)), place_(std::make_shared<EmbeddedView>()) {
  if (o) opts_ = *o;
  bg_ = opts_.BackgroundColor;
  place_->scrollToContainer = opts_.ScrollToContainer;
}

EmbeddedPage::~EmbeddedPage() = default;

void EmbeddedPage::start(Backend& b, std::unique_ptr<WebVisuals> visuals) {
  place_->visuals = std::move(visuals);
  // The page owns the view that receives these hooks, so a strong pointer in them would keep both
  // alive for ever.
  std::weak_ptr<EmbeddedPage> weak = weak_from_this();
  wv::View::Hooks h;
  HWND hw = s_->hwnd;
  // The window handle is copied because `s_` becomes null on Close. Setting the timer again with
  // the same id restarts it.
  h.ArmRetry = [hw](std::chrono::milliseconds d) {
    SetTimer(hw, wv::kRetryTimer, static_cast<UINT>(d.count()), nullptr);
  };
  h.Log = [](const std::string& line) { base::LogLine(line); };
  Backend* bp = &b;
  h.Post = [bp](std::function<void()> fn) { bp->post(std::move(fn)); };
  h.Theme = [bp] { return bp->themeSource().str(); };
  h.Composed = [weak](void* comp, void* ctl) {
    if (auto p = weak.lock()) p->setUpEmbedded(comp, ctl);
  };
  h.Place = [weak] {
    auto p = weak.lock();
    if (!p || !p->s_) return;
    p->s_->placeEmbeddedAll();
  };
  view_ = wv::View::New(b.environment(), hw, opts_, h_, std::move(h), base::SystemClock());
  // Needs `view_`, and comes before Start so that the engine begins with the right colour.
  applyBackground();
  view_->Start();
}

void EmbeddedPage::setUpEmbedded(void* comp, void* ctl) {
  using K = wv::ICoreWebView2CompositionController;
  using C = wv::ICoreWebView2Controller;
  // The controllers arrive through a callback, possibly after the page was closed.
  if (!s_ || place_->closed) return;
  comp_ = wv::detail::share(comp);
  // The cached provider belongs to the controller before this one.
  uia_.reset();
  invoke(comp, K::put_RootVisualTarget, place_->visuals ? place_->visuals->PageVisual() : nullptr);
  std::weak_ptr<EmbeddedPage> weak = weak_from_this();
  // Wraps each event handler so that it does nothing once the page is gone or closed.
  auto on = [weak](auto fn) {
    return [weak, fn](void*, void* args) {
      if (auto p = weak.lock(); p && p->s_ && !p->place_->closed) fn(*p, args);
    };
  };
  wv::detail::addHandler(comp, K::add_CursorChanged, on([](EmbeddedPage& p, void*) {
                           HCURSOR c = nullptr;
                           if (SUCCEEDED(invoke(p.comp_.get(), K::get_Cursor, &c))) p.place_->cursor = c;
                           // The cursor is changed at once only if the pointer is over this page;
                           // otherwise it is just remembered for webCursor.
                           if (p.s_->webViews().hover == p.place_.get() && c) ::SetCursor(c);
                         }));
  wv::detail::addHandler(ctl, C::add_GotFocus,
                         on([](EmbeddedPage& p, void*) { p.place_->focused = true; }));
  wv::detail::addHandler(ctl, C::add_LostFocus,
                         on([](EmbeddedPage& p, void*) { p.place_->focused = false; }));
  wv::detail::addHandler(ctl, C::add_MoveFocusRequested, on([](EmbeddedPage& p, void* args) {
                           using A = wv::ICoreWebView2MoveFocusRequestedEventArgs;
                           int reason = 0;
                           invoke(args, A::get_Reason, &reason);
                           // Tells the engine that the host moves the focus itself.
                           wv::detail::putBool(args, A::put_Handled, true);
                           if (!p.s_->window() || p.s_->window()->closed()) return;
                           surfaceHost h(*p.s_);
                           tabOut(h, *p.place_, reason == static_cast<int>(FocusReason::Previous));
                         }));
  comp3_ = wv::detail::as(comp, wv::ICoreWebView2CompositionController3::kIID);
  ctl_ = std::make_unique<controller>(comp, ctl);
  // Set last: from here on webViewAt can return this view and input reaches the page.
  place_->controller = ctl_.get();
}

// Asks once and caches the answer. The pointer returned is borrowed from the page, and null when
// the controller is not there or lacks the interface.
IUnknown* EmbeddedPage::automationProvider() {
  if (!uia_ && comp_) {
    if (auto c2 = wv::detail::as(comp_.get(), wv::ICoreWebView2CompositionController2::kIID)) {
      void* p = nullptr;
      if (SUCCEEDED(invoke(c2.get(), wv::ICoreWebView2CompositionController2::get_AutomationProvider, &p)))
        uia_ = wv::detail::adopt(p);
    }
  }
  return static_cast<IUnknown*>(uia_.get());
}

void EmbeddedPage::Close() {
  if (place_->closed) return;
  // Set first, so that a second Close or an event arriving during the steps below does nothing.
  place_->closed = true;
  Surface* s = s_;
  // The engine page answers its outstanding calls and fails what waited.
  if (view_) view_->Close();
  // Moves the focus to the surface while the page's controller still exists.
  if (s && place_->focused && s->hwnd) SetFocus(s->hwnd);
  // Cleared before the controller it points to is destroyed.
  place_->controller = nullptr;
  ctl_.reset();
  uia_.reset();
  comp3_.reset();
  comp_.reset();
  // Needs the visuals to take them off the layer, so they are freed only afterwards; `place_`
  // keeps the view alive while the surface drops its own reference.
  if (s) s->unplace(*place_);
  place_->visuals.reset();
  s_ = nullptr;
}

void EmbeddedPage::Focus() {
  if (ctl_ && !place_->closed) ctl_->MoveFocus(FocusReason::Programmatic);
}

void EmbeddedPage::SetBackgroundColor(platform::Color c) {
  bg_ = c;
  applyBackground();
}

void EmbeddedPage::applyBackground() {
  if (!view_) return;
  if (!bg_) return view_->SetBackground(255, 255, 255, 255);
  // Alpha is either 0 or 255, since the engine has no half-transparent backgrounds: an A of 128
  // becomes 255. Without a colour the page is opaque white.
  view_->SetBackground(bg_->A == 0 ? 0 : 255, bg_->R, bg_->G, bg_->B);
}

void EmbeddedPage::TabInto(bool backward) { tabInto(*place_, backward); }

POINT EmbeddedPage::pagePoint(POINT screen) {
  // Without a live surface there is nothing to convert with, and the point comes back unchanged.
  if (!s_ || !s_->window()) return screen;
  surfaceHost h(*s_);
  return detail::pagePoint(*place_, h, screen, s_->window()->dpi());
}

std::shared_ptr<EmbeddedPage> Surface::webPageAt(double x, double y) {
  EmbeddedView* v = webViewAt(webs_, x, y);
  return v ? std::dynamic_pointer_cast<EmbeddedPage>(v->web.lock()) : nullptr;
}

// ===== The surface's half of closing =====

void Surface::unplace(EmbeddedView& v) {
  // The view leaves the list last, after hover, capture and stacking have let go of it.
  surfaceHost h(*this);
  unplaceWebView(webs_, h, v);
  std::erase_if(webs_.views, [&](const auto& p) { return p.get() == &v; });
}

void Surface::closeWebViews() {
  // Works on a copy, because each Close removes its view from `webs_.views`. The newest page
  // closes first.
  auto views = webs_.views;
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if (auto p = std::dynamic_pointer_cast<EmbeddedPage>((*it)->web.lock())) p->Close();
  }
  webs_.views.clear();
  // The layer goes last, since closing the pages still takes visuals off it.
  webs_.layer.reset();
}

}  // namespace vexo::windows::detail

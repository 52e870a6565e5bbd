// The window host (window_host.h). Sections: settings · making and attaching · surface events ·
// pacing · presenting · the GPU renderer · refresh waits · idle release · the host interface.
#include "vexo/ui/window_host.h"

#include <algorithm>

#include "vexo/base/env.h"
#include "vexo/base/log.h"
#include "vexo/base/scope.h"
#include "vexo/base/task.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"

namespace vexo::ui::detail {

using namespace std::chrono_literals;
using K = platform::SurfaceEventKind;

namespace {

// Joins one engine to one platform surface: surface events become engine calls, and the engine's
// scenes become frames. A frame runs from requestFrame through a Frame event into present, which
// tries the GPU renderer and falls back to drawing in memory, in place or aside. The connection
// owns the host through its callbacks and the host holds the connection weakly, so most calls lock
// it first and do nothing, or give an empty answer, once it is gone. Timers, refresh waits and
// drawing aside hand their results back through the connection's Post, holding the host weakly.
constexpr auto idleDelay = 2s;
// How long wide colour stays on after the last scene that used it, so content that comes and goes
// does not switch the renderer back and forth.
constexpr auto wideHold = 2s;
// Upper bound of the doubling wait between attempts to get a GPU renderer back.
constexpr auto maxBackoff = 30s;
// A renderer that ran longer than this before failing resets the retry wait.
constexpr auto freshStart = 60s;

// A null renderer, or one that does not implement softwareDevice, gives false; callers that mean
// "on the GPU" therefore test for null as well.
bool isSoftware(gpuRenderer* g) {
  auto* s = dynamic_cast<softwareDevice*>(g);
  return s != nullptr && s->Software();
}

// One handle set, or Composed, is enough for the surface to count as having something to draw on.
bool zeroNative(const platform::SurfaceNative& n) {
  return n.HWND == 0 && !n.Composed && n.View == 0 && n.Layer == 0 && n.Widget == 0 &&
         n.GLArea == 0 && n.Canvas == 0;
}

// A timer for the later of t and 1 ms from now.
std::chrono::nanoseconds untilAtLeast1ms(Time t, Time now) {
  // A time already past thus gives a short timer and not a negative delay.
  return std::max<std::chrono::nanoseconds>(t - now, 1ms);
}

}  // namespace

// ---- Settings --------------------------------------------------------------------------------

base::Result<std::shared_ptr<gpuRenderer>> newGPURenderer(const platform::SurfaceNative& n) {
  if (n.HWND == 0) return base::Fail(base::NewError("the surface has no window"));
  return platformRenderer(n);
}

// Just the exact text "0" switches the GPU off; an unset variable, an empty one or "false" leaves
// it on.
bool gpuSwitchedOff(const std::optional<std::string>& v) { return v && *v == "0"; }

hostOptions hostSettings() {
  // Static, so the environment is read once per process and later changes to it have no effect.
  static const bool noGPU = gpuSwitchedOff(base::LookupEnv("VEXO_GPU"));
  return {.noGPU = noGPU, .aside = raster::AsideHelps()};
}

// ---- Making and attaching --------------------------------------------------------------------

windowHost::windowHost(std::shared_ptr<surface::Conn> conn, hostOptions options)
    : conn_(conn), surfaceRef_(conn->Surface), o_(std::move(options)) {
  // The plain pointer is used for calls and interface casts; surfaceRef_ beside it keeps the
  // surface alive as long as the host.
  surface_ = surfaceRef_.get();
  if (!o_.text) o_.text = &text::Shared();
  if (!o_.factory) o_.factory = newGPURenderer;
}

windowHost::~windowHost() {
  // The frame being drawn is drawn from the engine's scene.
  drawing_.reset();
  stopRefresh();
  idleTimer_.Stop();
  afterT_.Stop();
  repaintT_.Stop();
  rt.reset();
  if (gpu) gpu->Release();
}

std::shared_ptr<windowHost> windowHost::make(std::shared_ptr<surface::Conn> conn, ViewFunc view,
                                             hostOptions options) {
  // The engine gets a plain pointer to the host and is owned by it, so it must not outlive it.
  // Attaching is a separate step because shared_from_this works only once a shared_ptr owns the
  // host.
  auto h = std::make_shared<windowHost>(std::move(conn), std::move(options));
  h->rt = std::make_unique<engine>(std::move(view), h.get(), h->o_.text);
  h->rt->clock = h->o_.clock;
  return h;
}

base::Clock& windowHost::clk() const { return o_.clock ? *o_.clock : base::SystemClock(); }

void windowHost::log(const std::string& line) {
  if (o_.log) o_.log(line);
  else base::LogLine(line);
}

void windowHost::spawn(std::function<void()> fn) {
  if (o_.spawn) o_.spawn(std::move(fn));
  else base::Go(std::move(fn));
}

void windowHost::attach() {
  auto c = conn_.lock();
  if (!c) return;
  // The connection owns its host through these callbacks; the host only looks at it.
  auto self = shared_from_this();
  c->Event = [self](const platform::SurfaceEvent& ev) { return self->event(ev); };
  c->ThemeChanged = [self] {
    self->uiFont();
    self->rt->themeChanged();
  };
  c->TitleBarChanged = [self] { self->rt->requestFrame(); };
  c->Changed = [self] { self->fullFrame(); };
  c->LocaleChanged = [self] {
    self->textLanguage();
    self->fullFrame();
  };
  c->Capture = [self](int64_t& w, int64_t& h, std::vector<uint8_t>& pix) {
    self->capture(w, h, pix);
  };
  c->Detach = [self] { self->detach(); };
  rt->devTools = c->DevTools;
  c->ToggleDevTools = [] {};
  uiFont();
  textLanguage();
  text::System* txt = o_.text;
  // The task captures the text system alone, so the host may go while fonts load, but the text
  // system must outlive the task.
  spawn([txt] { txt->Preload(); });
  rt->requestFrame();
}

void windowHost::fullFrame() {
  rt->redraw = false;
  rt->repaintDue = {};
  requestFrame();
}

// The settings go to the text system in the options, by default the shared one, so they hold for
// other hosts using it too. Either callback may be absent, and that part is then left as it was.
void windowHost::uiFont() {
  auto c = conn_.lock();
  if (!c) return;
  if (c->UIFont) o_.text->SetUIFamily(c->UIFont());
  if (c->FontRendering) {
    platform::FontRendering f = c->FontRendering();
    o_.text->SetFontRendering(f.Antialias, f.Hinting, f.Subpixels);
  }
}

void windowHost::textLanguage() { o_.text->SetLanguage(locale()); }

void windowHost::detach() {
  // Set first, so that results arriving from here on (a finished drawing, a display wait, the idle
  // timer) are ignored.
  detached = true;
  // The drawer writes into soft, so it has to finish before soft is released below.
  if (drawing_) drawing_->Await();
  stopRefresh();
  idleTimer_.Stop();
  idleArmed_ = false;
  rt->close();
  soft.Release();
  softHeld = false;
  dropGPU();
}

void windowHost::capture(int64_t& width, int64_t& height, std::vector<uint8_t>& pixels) {
  // Without a presented scene, or while the engine holds frames back, one is run first so that
  // there is something current to draw.
  if (last_ == nullptr || rt->held) rt->runFrame();
  awaitDrawn();
  width = height = 0;
  pixels.clear();
  if (last_ == nullptr || last_->Width < 1 || last_->Height < 1) return;
  auto img = raster::NewImage(last_->Width, last_->Height);
  // Draws the last scene again into an image of its own, so the result is the same whether the
  // window is drawn by the GPU or in memory, and the window's buffers are untouched. With no
  // scene, or one under a pixel in size, the outputs stay zero and empty.
  raster::Render(*img, *last_);
  width = img->W;
  height = img->H;
  pixels = img->RGBA();
}

// ---- Surface events --------------------------------------------------------------------------

bool windowHost::event(const platform::SurfaceEvent& ev) {
  switch (ev.Kind) {
    // Clearing gpuTried makes the next present treat renderer creation as a first attempt, at once
    // and without the retry wait.
    case K::GPULost:
      dropGPU();
      gpuTried = false;
      retryAt = {};
      requestFrame();
      return false;
    case K::WebViewTabOut:
      // placed_ and views_ run in parallel, so the index of the platform's view finds the view the
      // engine knows.
      for (size_t i = 0; i < placed_.size(); ++i) {
        if (placed_[i].WebView == ev.WebView) {
          rt->webViewTabOut(views_[i], (ev.Mods & platform::ModShift) != 0);
          break;
        }
      }
      return false;
    case K::Expose:
      if (auto* inv = dynamic_cast<invalidator*>(gpu.get())) inv->Invalidate();
      return rt->surfaceEvent(ev);
    case K::Frame: {
      // A paced frame that comes before the display is ready is put off by returning true, and
      // displayReady runs it later. A frame that is not paced goes ahead without waiting.
      if (ev.Paced && waitDisplay(now())) return true;
      waiting_ = false;
      waitingOn_ = nullptr;
      // present draws only while this is set, and the scope guard clears it however the engine
      // returns.
      framing = true;
      frameAsked = false;
      base::ScopeExit done([this] { framing = false; });
      return rt->surfaceEvent(ev);
    }
    default: return rt->surfaceEvent(ev);
  }
}

// ---- Pacing ----------------------------------------------------------------------------------

bool windowHost::waitDisplay(Time t) {
  displayWaiter* dw = gpu ? dynamic_cast<displayWaiter*>(gpu.get()) : nullptr;
  // When there is a GPU renderer it alone decides the pacing: one without displayWaiter means no
  // wait, even if an earlier software frame left a refresh waiter behind.
  void* waiter = gpu ? static_cast<void*>(dw) : static_cast<void*>(refresh_.get());
  auto c = conn_.lock();
  if (waiter == nullptr || dynamic_cast<platform::PacedSurface*>(surface_) == nullptr || !c ||
      !c->Post) {
    return false;
  }
  // A wake is already registered with this waiter. If the renderer has changed since, the test
  // fails and the new waiter is asked.
  if (waiting_ && waitingOn_ == waiter) return true;
  // Made once and reused. It may be called off the UI thread, so it does nothing but post.
  if (!wake_) {
    std::weak_ptr<windowHost> weak = weak_from_this();
    wake_ = [weak, post = c->Post] {
      post([weak] {
        if (auto h = weak.lock()) h->displayReady();
      });
    };
  }
  bool ready = dw ? dw->Ready(wake_) : refreshReady(*refresh_, wake_);
  if (ready) return false;
  waiting_ = true;
  waitingOn_ = waiter;
  // displayReady gives this time to the engine, so the frame keeps the time at which it was due
  // and not the time the wait ended.
  waitedAt_ = t;
  return true;
}

void windowHost::displayReady() {
  // A wake can arrive after another Frame event has already gone through and cleared waiting_; it
  // is then dropped.
  if (!waiting_ || detached) return;
  waiting_ = false;
  waitingOn_ = nullptr;
  rt->frameAt = waitedAt_;
  if (auto* p = dynamic_cast<platform::PacedSurface*>(surface_)) p->FrameNow();
}

// ---- Presenting ------------------------------------------------------------------------------

void windowHost::present(const scene::Scene& s) {
  // Only the address is kept, for capture, so the scene must stay alive after this call returns.
  last_ = &s;
  path.clear();
  // If accelerated was asked during the build and the renderer in use after drawing would change
  // its answer, another frame is asked for, so that the view is built with the right one. The
  // guard covers the early returns too.
  base::ScopeExit recheck([this] {
    if (!asked_) return;
    bool would = gpu != nullptr && !isSoftware(gpu.get());
    if (would != told_) invalidate();
    asked_ = false;
  });
  if (s.Width < 1 || s.Height < 1) return;
  platform::Color bg{s.Background.R, s.Background.G, s.Background.B, s.Background.A};
  if (!background_ || *background_ != bg) {
    background_ = bg;
    if (auto* b = dynamic_cast<platform::BackgroundSurface*>(surface_)) b->SetBackground(bg);
  }
  // Outside a Frame event nothing is drawn; a frame is asked for and the drawing happens when it
  // comes.
  if (!framing) {
    frameAsked = true;
    surface_->RequestFrame();
    return;
  }
  Time t = now();
  // A zero retryAt means that no retry is planned.
  bool due = retryAt != Time{} && t >= retryAt;
  if (!gpuTried) {
    makeGPU();
  } else if (!gpu) {
    if (due) makeGPU();
  } else if (degraded && due) {
    // A software renderer standing in for a lost GPU is given up when the retry is due, since the
    // factory has to be asked again to learn whether the GPU is back.
    dropGPU();
    makeGPU();
  }
  lastFrame = t;
  armIdle(idleDelay);
  // Comes after the renderer is settled, because makeGPU resets wide_, and before drawing, so this
  // very scene gets the wide output.
  useWide(s, t);
  if (render(s)) {
    path = degraded ? "drawn by the GPU renderer in software" : "drawn on the GPU";
    firstShown();
    return;
  }
  path = "drawn in memory";
  // No frame drawn is left unshown.
  awaitDrawn();
  softHeld = true;
  auto c = conn_.lock();
  // The first frame is drawn in place, to be shown at once.
  if (!o_.aside || !shown || !c || !c->Post) {
    // Drawing aside also needs Post, since a finished drawing would otherwise have no way back to
    // the UI thread.
    showSoftware(soft.Render(s));
    return;
  }
  if (!drawing_) drawing_ = std::make_unique<raster::AsideDrawer>(soft);
  // Shown as soon as it is drawn, or before the engine paints again, whichever comes first.
  drawing_->Start(s, [weak = weak_from_this(), post = c->Post] {
    post([weak] {
      if (auto h = weak.lock()) h->awaitDrawn();
    });
  });
}

// Reached from the posted completion, from capture and idle, and before the next software frame.
// After detaching, a finished drawing is still taken but no longer shown.
void windowHost::awaitDrawn() {
  scene::AwaitReaders();
  if (drawing_ && drawing_->Take() && !detached) showSoftware(drawing_->Damage());
}

void windowHost::awaitScene(const scene::Scene& s) {
  if (drawing_) drawing_->Await(s);
}

void windowHost::showSoftware(std::span<const scene::IRect> damage) {
  {
    const raster::Image& img = soft.Image;
    std::span<const uint8_t> pix(img.Pix.data(), img.Pix.size());
    if (auto* d = dynamic_cast<platform::DamageSurface*>(surface_)) {
      std::vector<platform::Rect> rects;
      rects.reserve(damage.size());
      for (const scene::IRect& r : damage) {
        // From corners to origin and size: 10 to 30 becomes x 10, width 20.
        rects.push_back({r.MinX, r.MinY, r.MaxX - r.MinX, r.MaxY - r.MinY});
      }
      d->PresentDamage(pix, img.Stride, img.W, img.H, rects);
    } else {
      surface_->PresentPixels(pix, img.Stride, img.W, img.H);
    }
    // Starts the refresh wait that paces the next software frame; GPU frames do not pass here.
    refreshPresented();
  }
  firstShown();
}

void windowHost::firstShown() {
  if (!shown) {
    // From now on software frames may be drawn aside, and occluded asks the surface. Ready is
    // posted and not called, so it runs outside the frame being shown.
    shown = true;
    if (auto* f = dynamic_cast<platform::FirstFrameSurface*>(surface_)) f->FirstFrame();
    auto c = conn_.lock();
    if (c && c->Post && c->Ready) c->Post(c->Ready);
  }
}

// ---- The GPU renderer ------------------------------------------------------------------------

// The renderer's pacing waits run on tasks that may end after the renderer, the host and the
// window have gone (a blocked display flush finishes unobserved), so what they post goes
// through here and nothing passes once the host has let its renderer go.
struct windowHost::postGate {
  std::mutex mu;  // guards to; held while posting so a closing host waits for a post under way
  std::function<void(std::function<void()>)> to;

  void open(std::function<void(std::function<void()>)> post) {
    std::lock_guard lock(mu);
    to = std::move(post);
  }
  void close() {
    std::lock_guard lock(mu);
    to = nullptr;
  }
  void post(std::function<void()> fn) {
    std::lock_guard lock(mu);
    // The target runs under mu, so it must queue fn and not run it on the spot: an fn that reached
    // open or close would lock mu a second time.
    if (to) to(std::move(fn));
  }
};

void windowHost::dropGPU() {
  // Closed before the release, so a wait still running in the old renderer can no longer post.
  // This happens even when there is no renderer left.
  if (gpuPost_) gpuPost_->close();
  if (!gpu) return;
  gpu->Release();
  gpu.reset();
}

void windowHost::makeGPU() {
  bool before = gpuTried;
  // Set before the early returns, so a host without a GPU counts as having tried and does not ask
  // again on each frame.
  gpuTried = true;
  retryAt = {};
  // Taking the native handles makes a surface give up its own pixel presentation: a window
  // kept in software never takes them.
  if (o_.noGPU) return;
  platform::SurfaceNative n = surface_->Native();
  if (zeroNative(n)) return;
  auto r = o_.factory(n);
  if (!r) {
    log(fmt::format("vexo: drawing without the GPU: {}", r.error()));
    // Only a later attempt plans a retry. When the very first one fails, the host keeps drawing in
    // memory until the surface reports GPULost.
    if (before) retryLater();
    return;
  }
  std::shared_ptr<gpuRenderer> g = std::move(*r);
  if (!g) return;
  bool sw = isSoftware(g.get());
  if (!before) {
    // Remembers what the first renderer was. Software from the start is taken as normal; software
    // after a GPU counts as degraded and is replaced when a retry succeeds.
    onGPU = !sw;
  } else if (onGPU && sw) {
    if (!degraded) log("vexo: drawing in software until the GPU is back");
    degraded = true;
    retryLater();
  } else {
    if (!sw) log("vexo: drawing with the GPU again");
    degraded = false;
  }
  gpu = std::move(g);
  gpuSince = now();
  if (auto* named = dynamic_cast<namedRenderer*>(gpu.get())) {
    log(fmt::format("vexo: drawing with {}", named->Name()));
  }
  // The new renderer has not been set to wide output yet, so useWide has to ask it again.
  wide_ = false;
  auto c = conn_.lock();
  auto* p = dynamic_cast<postTaker*>(gpu.get());
  if (p == nullptr || !c || !c->Post) return;
  // A gate of its own: posts of a renderer let go earlier stay shut out.
  gpuPost_ = std::make_shared<postGate>();
  gpuPost_->open(c->Post);
  // The renderer's callback holds the gate weakly, so calls that come after the host has gone find
  // nothing and are dropped.
  p->SetPost([weak = std::weak_ptr<postGate>(gpuPost_)](std::function<void()> fn) {
    if (auto g = weak.lock()) g->post(std::move(fn));
  });
}

// Tries at most twice: a failed renderer is dropped and a new one draws the same scene, and a
// second failure plans a retry and leaves the frame to software. The loop also ends when makeGPU
// yields no renderer.
bool windowHost::render(const scene::Scene& s) {
  for (int attempt = 0; gpu; ++attempt) {
    auto r = gpu->Render(s);
    if (r) return true;
    log(fmt::format("vexo: drawing without the GPU: {}", r.error()));
    // Read before makeGPU, which sets gpuSince anew.
    bool ranLong = now() - gpuSince > freshStart;
    dropGPU();
    if (attempt > 0) {
      retryLater();
      return false;
    }
    if (ranLong) backoff = {};
    makeGPU();
  }
  return false;
}

void windowHost::retryLater() {
  // Starting from zero the wait is raised to 1 s, then goes 2, 4, 8 and 16 s; the next doubling,
  // 32 s, is cut to 30 s.
  backoff = std::clamp<std::chrono::nanoseconds>(backoff * 2, 1s, maxBackoff);
  retryAt = now() + backoff;
}

void windowHost::useWide(const scene::Scene& s, Time t) {
  auto* w = dynamic_cast<wideRenderer*>(gpu.get());
  if (w == nullptr) return;
  if (!s.Wide.empty()) wideUntil_ = t + wideHold;
  auto* ws = dynamic_cast<platform::WideGamutSurface*>(surface_);
  // A wide scene at 10 s keeps wide output wanted until 12 s, provided the surface shows a wide
  // gamut as well.
  bool want = t < wideUntil_ && ws != nullptr && ws->WideGamut();
  // What the renderer answers is stored, not what was wanted, so one that declines is asked again
  // on the next frame.
  if (want != wide_) wide_ = w->SetWide(want);
}

bool windowHost::accelerated() {
  // The view may ask before present has made a renderer, so inside a frame it is made now. Outside
  // a frame nothing is made, and without a renderer the answer is false.
  if (framing && !gpuTried) makeGPU();
  // The answer is kept so that present can compare it with the renderer that really drew.
  told_ = gpu != nullptr && !isSoftware(gpu.get());
  asked_ = true;
  return told_;
}

std::string windowHost::framePath() {
  if (path == "drawn on the GPU") {
    if (auto* f = dynamic_cast<frameInformer*>(gpu.get())) return path + ": " + f->FrameInfo();
  }
  return path;
}

// ---- Refresh waits ---------------------------------------------------------------------------

// Paces software frames to the display: after a present, the next paced frame waits until the
// surface's refresh wait returns, at most two periods and never less than half of one. The
// waits run off the UI thread on the host's clock; results come back through post.
struct windowHost::refreshWaiter : std::enable_shared_from_this<refreshWaiter> {
  platform::RefreshSurface* surface = nullptr;
  // Keeps the surface alive while a task is blocked in its refresh wait, even after the host has
  // gone.
  std::shared_ptr<platform::Surface> keep;
  std::function<void(std::function<void()>)> post;
  std::function<void(std::function<void()>)> spawn;
  base::Clock* clock = nullptr;
  std::chrono::nanoseconds period{};
  bool waiting = false;  // UI thread
  std::function<void()> wake;

  std::mutex mu;  // guards what follows
  // True while a task sits in AwaitRefresh; at most one such task runs at a time.
  bool outstanding = false;
  bool cancelled = false;  // the host has gone: nothing is posted any more
  // Number of the latest present counted. A limit timer carries the number it was set for, so a
  // late one cannot end a newer wait.
  uint64_t seq = 0;
  bool finished = true;
  Time start{};
  base::Timer limit;

  // UI thread, as the host goes. A wait still running on a task ends on its own; once this
  // returns it posts nothing, since what it would post to may be gone with the application.
  void cancel() {
    std::lock_guard lock(mu);
    cancelled = true;
    limit.Stop();
    post = nullptr;
  }

  void presented() {
    // Presents during a running wait are not counted; the first one sets the pace.
    if (waiting) return;
    waiting = true;
    std::lock_guard lock(mu);
    ++seq;
    finished = false;
    start = clock->Now();
    uint64_t cur = seq;
    auto self = shared_from_this();
    // If the limit ended the last wait, its task may still be blocked. It is reused for this
    // present instead of starting a second one.
    if (!outstanding) {
      outstanding = true;
      spawn([self, rs = surface, keep = keep] {
        rs->AwaitRefresh();
        std::lock_guard lock(self->mu);
        self->outstanding = false;
        // Uses the number current at this moment, not the one at the start, because a task that
        // outlived its limit now serves a later present.
        self->finish(self->seq);
      });
    }
    // The limit is held by the waiter, so it holds the waiter only weakly: a strong hold
    // would keep both, and the surface, alive after the window has gone.
    limit = clock->AfterFunc(2 * period, [weak = weak_from_this(), cur] {
      auto w = weak.lock();
      if (!w) return;
      std::lock_guard lock(w->mu);
      w->finish(cur);
    });
  }

  // Under mu.
  void finish(uint64_t cur) {
    // The refresh and the limit race; the first one finishes the present and the other finds it
    // finished.
    if (cur != seq || finished || cancelled) return;
    finished = true;
    limit.Stop();
    auto spent = clock->Now() - start;
    // An early return is stretched to half a period. With a period of 16 ms, a refresh after 3 ms
    // is posted 5 ms later, at 8 ms.
    if (spent < period / 2) {
      clock->AfterFunc(period / 2 - spent, [weak = weak_from_this()] {
        auto w = weak.lock();
        if (!w) return;
        std::lock_guard lock(w->mu);
        w->postRefreshed();
      });
    } else {
      postRefreshed();
    }
  }

  // Under mu.
  void postRefreshed() {
    // Checked again because the host may have cancelled during the half-period delay; post is null
    // from then on.
    if (cancelled) return;
    post([weak = weak_from_this()] {
      if (auto w = weak.lock()) w->refreshed();
    });
  }

  void refreshed() {
    waiting = false;
    // Taken out before it runs, since the call may lead back to ready, which stores a new one.
    if (wake) std::exchange(wake, nullptr)();
  }

  // Keeps one callback, the latest; an earlier one that has not run is replaced.
  bool ready(std::function<void()> w) {
    if (!waiting) return true;
    wake = std::move(w);
    return false;
  }
};

void windowHost::stopRefresh() {
  if (refresh_) refresh_->cancel();
}

bool windowHost::refreshReady(refreshWaiter& w, std::function<void()> wake) {
  return w.ready(std::move(wake));
}

void windowHost::refreshPresented() {
  auto* rs = dynamic_cast<platform::RefreshSurface*>(surface_);
  auto c = conn_.lock();
  // Without a refresh wait on the surface, or without Post, software frames are not paced here.
  if (rs == nullptr || !c || !c->Post) return;
  if (!refresh_) {
    refresh_ = std::make_shared<refreshWaiter>();
    refresh_->post = c->Post;
    refresh_->spawn = o_.spawn ? o_.spawn : [](std::function<void()> fn) { base::Go(fn); };
    refresh_->clock = &clk();
  }
  refresh_->surface = rs;
  // Set again at each present along with the period, so a changed refresh rate takes effect with
  // the next frame.
  refresh_->keep = surfaceRef_;
  double hz = surface_->RefreshRate();
  // 144 Hz gives 6,944,444 ns; a rate of zero or below falls back to about 60 Hz.
  refresh_->period = hz > 0 ? std::chrono::nanoseconds(int64_t(1e9 / hz)) : 16'666'666ns;
  refresh_->presented();
}

std::chrono::nanoseconds windowHost::refreshPeriod() const {
  return refresh_ ? refresh_->period : std::chrono::nanoseconds{};
}

// ---- Idle release ----------------------------------------------------------------------------

void windowHost::armIdle(std::chrono::nanoseconds delay) {
  auto c = conn_.lock();
  if (!c || !c->Post) return;
  Time target = now() + delay;
  // An earlier timer is left running, so drawing many frames does not restart it each time; idle
  // works out what remains when it fires.
  if (idleArmed_ && idleAt_ <= target) return;
  idleAt_ = target;
  idleArmed_ = true;
  idleTimer_.Stop();
  std::weak_ptr<windowHost> weak = weak_from_this();
  // The timer only posts, because idle touches the software buffers and the engine's frame state
  // on the UI thread.
  idleTimer_ = clk().AfterFunc(delay, [weak, post = c->Post] {
    post([weak] {
      if (auto h = weak.lock()) h->idle();
    });
  });
}

void windowHost::idle() {
  idleArmed_ = false;
  if (detached) return;
  auto since = now() - lastFrame;
  // Armed at 0 s with the last frame at 1.5 s, the timer fires at 2 s, finds 0.5 s of quiet and
  // arms again for the remaining 1.5 s.
  if (since < idleDelay) {
    armIdle(idleDelay - since);
    return;
  }
  // A drawing still under way uses the buffer released next, so it is finished and shown first.
  awaitDrawn();
  soft.Release();
  softHeld = false;
  if (auto* i = dynamic_cast<platform::IdleSurface*>(surface_)) i->Idle();
}

// ---- The host interface ----------------------------------------------------------------------

void windowHost::afterTimer(Time t) {
  afterT_.Stop();
  if (t == Time{}) return;
  std::weak_ptr<surface::Conn> weak = conn_;
  afterT_ = clk().AfterFunc(untilAtLeast1ms(t, now()), [weak] {
    if (auto c = weak.lock(); c && c->Invalidate) c->Invalidate();
  });
}

void windowHost::cancelDataDrag() {
  if (auto c = conn_.lock(); c && c->CancelDataDrag) c->CancelDataDrag();
}

std::vector<transfer::Format> windowHost::clipboardFormats() {
  auto c = conn_.lock();
  if (!c || c->Clipboard == nullptr) return {};
  return c->Clipboard->Formats();
}

void windowHost::escape() {
  if (auto c = conn_.lock(); c && c->Escape) c->Escape();
}

bool windowHost::framesAtOnce() {
  return dynamic_cast<platform::ImmediateFrameSurface*>(surface_) != nullptr;
}

void windowHost::invalidate() {
  if (auto c = conn_.lock(); c && c->Invalidate) c->Invalidate();
}

bool windowHost::isDark() {
  auto c = conn_.lock();
  return c && c->IsDark && c->IsDark();
}

std::string windowHost::locale() {
  auto c = conn_.lock();
  return c && c->Locale ? c->Locale() : std::string();
}

bool windowHost::occluded() {
  // Before the first frame the surface is not asked, so its answer cannot hold that frame back.
  if (!shown) return false;
  auto* o = dynamic_cast<platform::OccludableSurface*>(surface_);
  return o != nullptr && o->Occluded();
}

void windowHost::openURL(const std::string& url, std::function<void(base::Result<>)> done) {
  if (auto c = conn_.lock(); c && c->OpenURL) c->OpenURL(url, std::move(done));
}

void windowHost::placeWebViews(const WebViewPlacements& list) {
  auto c = conn_.lock();
  if (!c) return;
  std::vector<platform::WebViewPlacement> next;
  std::vector<std::shared_ptr<surface::WebView>> views;
  for (const PlacedWebView& p : list) {
    auto pv = onThisSurface(p.View);
    // A view with no counterpart on this surface is left out of both lists, which keeps their
    // indexes matched for WebViewTabOut.
    if (!pv) continue;
    next.push_back({.WebView = pv, .Frame = p.Frame, .Clip = p.Clip, .Covers = p.Covers});
    views.push_back(p.View);
  }
  auto same = [](const platform::WebViewPlacement& a, const platform::WebViewPlacement& b) {
    return a.WebView == b.WebView && a.Frame == b.Frame && a.Clip == b.Clip &&
           a.Covers == b.Covers;
  };
  // The engine calls this on each frame with web views, so a list equal in views, frames, clips,
  // covers and order is not sent again.
  if (std::equal(next.begin(), next.end(), placed_.begin(), placed_.end(), same)) return;
  placed_ = std::move(next);
  views_ = std::move(views);
  // A connection that takes the placements itself goes before the surface.
  if (c->PlaceWebViews) c->PlaceWebViews(placed_);
  else surface_->PlaceWebViews(placed_);
}

std::shared_ptr<platform::WebView> windowHost::onThisSurface(
    const std::shared_ptr<surface::WebView>& v) {
  auto c = conn_.lock();
  if (!c || !v) return nullptr;
  return v->SurfaceWebView(*c);
}

std::shared_ptr<platform::WebView> windowHost::platformWebView(const std::any& view) {
  // A value of another type, or an empty one, gives null here and so no platform view.
  const auto* v = std::any_cast<std::shared_ptr<surface::WebView>>(&view);
  return v ? onThisSurface(*v) : nullptr;
}

void windowHost::popupMenu(std::shared_ptr<const platform::Menu> menu, float x, float y,
                           std::function<void(int64_t)> chosen) {
  auto c = conn_.lock();
  if (!c || !c->PopupMenu || !menu) return;
  c->PopupMenu(*menu, double(x), double(y), std::move(chosen));
}

void windowHost::post(std::function<void()> fn) {
  auto c = conn_.lock();
  if (!c) return;
  if (c->Post) c->Post(std::move(fn));
  else if (c->Invalidate) c->Invalidate();
}

platform::Preferences windowHost::preferences() {
  auto c = conn_.lock();
  return c && c->Preferences ? c->Preferences() : platform::Preferences{};
}

std::string windowHost::readClipboard() {
  auto c = conn_.lock();
  return c && c->Clipboard ? c->Clipboard->ReadText() : std::string();
}

transfer::Data windowHost::readClipboardData(const std::vector<transfer::Format>* formats) {
  auto c = conn_.lock();
  if (!c || c->Clipboard == nullptr) return {};
  // A null list asks for every format the clipboard offers. A failed read gives empty data, the
  // same as an empty clipboard.
  std::vector<transfer::Format> want = formats ? *formats : c->Clipboard->Formats();
  auto r = c->Clipboard->ReadData(want);
  return r ? std::move(*r) : transfer::Data{};
}

float windowHost::refreshRate() { return float(surface_->RefreshRate()); }

platform::Region windowHost::region() {
  auto c = conn_.lock();
  return c && c->Region ? c->Region() : platform::Region{};
}

// Unlike afterTimer, this goes to the engine's repaintNow on the UI thread; without Post it can
// only ask for a new frame.
void windowHost::repaintTimer(Time t) {
  repaintT_.Stop();
  if (t == Time{}) return;
  std::weak_ptr<windowHost> weak = weak_from_this();
  std::weak_ptr<surface::Conn> wc = conn_;
  repaintT_ = clk().AfterFunc(untilAtLeast1ms(t, now()), [weak, wc] {
    auto c = wc.lock();
    if (!c) return;
    auto run = [weak] {
      // The host can outlive its detaching, when the engine is already closed, so being alive is
      // not enough.
      if (auto h = weak.lock(); h && !h->detached) h->rt->repaintNow();
    };
    if (c->Post) c->Post(run);
    else if (c->Invalidate) c->Invalidate();
  });
}

void windowHost::requestFrame() {
  frameAsked = true;
  surface_->RequestFrame();
}

bool windowHost::rightToLeft() {
  auto c = conn_.lock();
  return c && c->RightToLeft && c->RightToLeft();
}

void windowHost::setCursor(platform::Cursor cur) { surface_->SetCursor(cur); }

void windowHost::setDropFormats(const std::vector<transfer::Format>& formats) {
  surface_->SetDropFormats(formats);
}

void windowHost::setFrameRate(float rate) {
  if (auto* f = dynamic_cast<platform::FrameRateSurface*>(surface_)) f->SetFrameRate(double(rate));
}

void windowHost::setMaximizeButton(Rect r) {
  if (auto* m = dynamic_cast<platform::MaximizeButtonSurface*>(surface_)) {
    m->SetMaximizeButton({double(r.X), double(r.Y), double(r.W), double(r.H)});
  }
}

void windowHost::setTextInput(const platform::TextInputState& s) { surface_->SetTextInput(s); }

Host::Size windowHost::size() {
  platform::SurfaceSize s = surface_->Size();
  float scale = float(s.Scale);
  // A missing or negative scale is reported as 1, so callers can divide by it.
  return {float(s.Width), float(s.Height), scale > 0 ? scale : 1};
}

base::Result<> windowHost::startDataDrag(transfer::Data data, std::any local,
                                         transfer::DragOptions options, float x, float y) {
  auto c = conn_.lock();
  if (!c || !c->StartDataDrag) return base::Fail(base::NewError("vexo: data drags are not available"));
  return c->StartDataDrag(std::move(data), std::move(local), std::move(options), double(x),
                          double(y));
}

void windowHost::startDrag() {
  if (auto c = conn_.lock(); c && c->StartDrag) c->StartDrag();
}

void windowHost::tabIntoWebView(const std::any& view, bool backwards) {
  if (auto pv = platformWebView(view)) pv->TabInto(backwards);
}

ui::TitleBar windowHost::titleBar() {
  auto c = conn_.lock();
  if (!c || !c->TitleBar) return {};
  platform::TitleBar t = c->TitleBar();
  return {.Height = float(t.Height), .Left = float(t.Left), .Right = float(t.Right),
          .Top = float(t.Top)};
}

void windowHost::titleBarDoubleClicked() {
  if (auto c = conn_.lock(); c && c->TitleBarDoubleClicked) c->TitleBarDoubleClicked();
}

void windowHost::updateAccessibility(const platform::AccessTree& tree) {
  // The tree is copied, so the surface can keep reading it while the engine changes its own.
  surface_->UpdateAccessibility(std::make_shared<const platform::AccessTree>(tree));
}

bool windowHost::vibrancy() {
  auto* m = dynamic_cast<platform::MaterialSurface*>(surface_);
  return m != nullptr && m->ShowsMaterial();
}

void windowHost::writeClipboard(const std::string& text) {
  // A failed write is dropped on purpose; the caller gets no result.
  if (auto c = conn_.lock(); c && c->Clipboard) (void)c->Clipboard->WriteText(text);
}

void windowHost::writeClipboardData(const transfer::Data& data) {
  if (auto c = conn_.lock(); c && c->Clipboard) (void)c->Clipboard->WriteData(data, nullptr);
}

}  // namespace vexo::ui::detail

namespace vexo::ui {

void Content::AttachContent(std::shared_ptr<surface::Conn> conn) {
  // The local pointer ends with this function; the callbacks set by attach keep the host alive.
  // The caller must hold the connection itself, because the host keeps it weakly and attach does
  // nothing once it is gone.
  auto h = detail::windowHost::make(std::move(conn), view, detail::hostSettings());
  h->attach();
}

}  // namespace vexo::ui

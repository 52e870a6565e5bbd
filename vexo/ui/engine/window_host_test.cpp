// The window host over fakes of the connection, the surface and the GPU renderer, on a fake
// clock: GPU fallback and back-off, pacing, damage-only presentation, idle release.
#include "vexo/ui/window_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "vexo/internal/headless/window.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;
using K = platform::SurfaceEventKind;

using text::fakeText;

struct fakeSurface final : platform::Surface,
                           platform::DamageSurface,
                           platform::BackgroundSurface,
                           platform::FirstFrameSurface,
                           platform::IdleSurface,
                           platform::OccludableSurface,
                           platform::PacedSurface,
                           platform::RefreshSurface {
  std::function<bool(const platform::SurfaceEvent&)>* deliver = nullptr;
  platform::SurfaceNative native{.HWND = 7};
  int natives = 0, requests = 0, pixelFrames = 0, firstFrames = 0, idles = 0, refreshWaits = 0;
  double hz = 60;
  double w = 200, h = 100, scale = 1;
  bool hidden = false;
  std::vector<std::vector<platform::Rect>> damage;
  std::vector<uint8_t> pix;
  int64_t stride = 0;
  std::optional<platform::Color> bg;
  std::vector<std::vector<platform::WebViewPlacement>> placed;

  void CancelDataDrag() override {}
  platform::SurfaceNative Native() override {
    ++natives;
    return native;
  }
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(
      const platform::WindowOptions*, std::shared_ptr<platform::WindowHandler>) override {
    return nullptr;
  }
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& p) override {
    placed.push_back(p);
  }
  void PresentPixels(std::span<const uint8_t>, int64_t, int64_t, int64_t) override {
    ++pixelFrames;
  }
  double RefreshRate() override { return hz; }
  void RequestFrame() override { ++requests; }
  void SetCursor(platform::Cursor) override {}
  void SetDropFormats(const std::vector<transfer::Format>&) override {}
  void SetTextInput(const platform::TextInputState&) override {}
  platform::SurfaceSize Size() override { return {w, h, scale}; }
  void StartDataDrag(platform::DragRequest) override {}
  void UpdateAccessibility(std::shared_ptr<const platform::AccessTree>) override {}
  void PresentDamage(std::span<const uint8_t> p, int64_t s, int64_t, int64_t,
                     const std::vector<platform::Rect>& d) override {
    pix.assign(p.begin(), p.end());
    stride = s;
    damage.push_back(d);
  }
  void SetBackground(platform::Color c) override { bg = c; }
  void FirstFrame() override { ++firstFrames; }
  void Idle() override { ++idles; }
  bool Occluded() override { return hidden; }
  void FrameNow() override { (*deliver)({.Kind = K::Frame}); }
  void AwaitRefresh() override { ++refreshWaits; }
};

// A renderer whose Render fails while the shared switch says so.
struct fakeGPU final : gpuRenderer, softwareDevice, frameInformer {
  bool* failing = nullptr;
  bool* failOnce = nullptr;
  bool software = false;
  int* renders = nullptr;
  void Release() override {}
  base::Result<> Render(const scene::Scene&) override {
    if (*failing || std::exchange(*failOnce, false)) {
      return base::Fail(base::NewError("device removed"));
    }
    ++*renders;
    return {};
  }
  bool Software() override { return software; }
  std::string FrameInfo() override { return "3 batches"; }
};

struct hostFixture {
  base::FakeClock clock;
  std::shared_ptr<fakeSurface> surf = std::make_shared<fakeSurface>();
  std::shared_ptr<surface::Conn> conn = std::make_shared<surface::Conn>();
  // Posts come from the thread that draws frames aside too.
  std::mutex postMu;
  std::deque<std::function<void()>> posted, spawned;
  std::vector<std::string> logs;
  int made = 0, invalidations = 0, readies = 0, renders = 0;
  bool failing = false, failOnce = false, software = false, noGPU = false, aside = false;
  std::function<void(Context&)> view = [](Context& c) {
    Box(c).Size(40, 20).Background(RGB(200, 0, 0));
  };
  std::shared_ptr<windowHost> host;

  hostFixture() {
    conn->Surface = surf;
    conn->Post = [this](std::function<void()> fn) {
      std::lock_guard lock(postMu);
      posted.push_back(std::move(fn));
    };
    conn->Invalidate = [this] { ++invalidations; };
    conn->Ready = [this] { ++readies; };
  }

  void start() {
    hostOptions o{.clock = &clock,
                  .text = &fakeText(),
                  .noGPU = noGPU,
                  .factory = [this](const platform::SurfaceNative&)
                      -> base::Result<std::shared_ptr<gpuRenderer>> {
                    ++made;
                    auto g = std::make_shared<fakeGPU>();
                    g->failing = &failing;
                    g->failOnce = &failOnce;
                    g->software = software;
                    g->renders = &renders;
                    return g;
                  },
                  .spawn = [this](std::function<void()> fn) { spawned.push_back(std::move(fn)); },
                  .log = [this](const std::string& l) { logs.push_back(l); },
                  .aside = aside};
    host = windowHost::make(conn, [this](Context& c) { view(c); }, o);
    host->attach();
    surf->deliver = &conn->Event;
  }

  bool frame(bool paced = false) { return conn->Event({.Kind = K::Frame, .Paced = paced}); }
  void runPosted() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(postMu);
        if (posted.empty()) return;
        fn = std::move(posted.front());
        posted.pop_front();
      }
      fn();
    }
  }
  // Waits for a post, as a frame drawn aside sends once drawn.
  bool awaitPost() {
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard lock(postMu);
        if (!posted.empty()) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void runSpawned() {
    while (!spawned.empty()) {
      auto fn = std::move(spawned.front());
      spawned.pop_front();
      fn();
    }
  }
  size_t count(std::string_view line) const {
    return size_t(std::count(logs.begin(), logs.end(), line));
  }
};


TEST(WindowHost, FirstFrameDrawsInSoftwareWhenTheGPUIsSwitchedOff) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  EXPECT_EQ(f.surf->requests, 1);  // attaching asks for the first frame
  EXPECT_FALSE(f.host->occluded());
  f.surf->hidden = true;
  EXPECT_FALSE(f.host->occluded()) << "occlusion counts only once a frame was shown";
  f.surf->hidden = false;
  f.frame();
  EXPECT_EQ(f.made, 0);
  EXPECT_EQ(f.surf->natives, 0) << "a window kept in software never takes the native handles";
  EXPECT_EQ(f.host->framePath(), "drawn in memory");
  ASSERT_EQ(f.surf->damage.size(), 1u);
  EXPECT_EQ(f.surf->firstFrames, 1);
  f.runPosted();
  EXPECT_EQ(f.readies, 1);
  f.frame();
  f.runPosted();
  EXPECT_EQ(f.surf->firstFrames, 1);
  EXPECT_EQ(f.readies, 1);
  EXPECT_TRUE(f.logs.empty());
}

TEST(WindowHost, GPUSwitchIsExactlyZero) {
  struct row {
    std::optional<std::string> v;
    bool off;
  };
  for (const row& r : std::vector<row>{
           {"0", true}, {"1", false}, {"00", false}, {" 0", false}, {"false", false},
           {"off", false}, {"", false}, {std::nullopt, false}}) {
    EXPECT_EQ(gpuSwitchedOff(r.v), r.off) << r.v.value_or("(unset)");
  }
}

TEST(WindowHost, DrawsOnTheGPUAndReportsIt) {
  hostFixture f;
  f.start();
  f.frame();
  EXPECT_EQ(f.made, 1);
  EXPECT_EQ(f.renders, 1);
  EXPECT_EQ(f.host->framePath(), "drawn on the GPU: 3 batches");
  EXPECT_TRUE(f.surf->damage.empty());
  EXPECT_TRUE(f.host->accelerated());
}

TEST(WindowHost, RenderFailuresBackOffAndStartAgainAfterALongRun) {
  hostFixture f;
  f.start();
  f.failing = true;
  f.frame();
  EXPECT_EQ(f.count("vexo: drawing without the GPU: device removed"), 2u);
  EXPECT_EQ(f.host->framePath(), "drawn in memory");
  EXPECT_EQ(f.surf->damage.size(), 1u);
  EXPECT_EQ(f.host->retryAt, f.clock.Now() + 1s);
  // Each due retry fails twice again; the delay doubles up to 30 s and stays there.
  for (auto want : {2s, 4s, 8s, 16s, 30s, 30s}) {
    Time due = f.host->retryAt;
    f.clock.Advance(due - f.clock.Now() - 1ms);
    int before = f.made;
    f.frame();
    EXPECT_EQ(f.made, before) << "no retry before it is due";
    f.clock.Advance(1ms);
    f.frame();
    EXPECT_EQ(f.made, before + 2);
    EXPECT_EQ(f.host->retryAt, f.clock.Now() + want);
  }
  // A renderer that ran for more than a minute starts the back-off again from 1 s.
  f.failing = false;
  f.clock.Advance(f.host->retryAt - f.clock.Now());
  f.frame();
  EXPECT_EQ(f.host->framePath(), "drawn on the GPU: 3 batches");
  f.clock.Advance(61s);
  f.failing = true;
  f.frame();
  EXPECT_EQ(f.host->retryAt, f.clock.Now() + 1s);
}

TEST(WindowHost, ASoftwareRemakeAfterHardwareIsDegraded) {
  hostFixture f;
  f.start();
  f.frame();
  EXPECT_TRUE(f.host->onGPU);
  // One failed render; the remade renderer is a software device.
  f.failOnce = true;
  f.software = true;
  f.frame();
  EXPECT_TRUE(f.host->degraded);
  EXPECT_EQ(f.host->framePath(), "drawn by the GPU renderer in software");
  EXPECT_EQ(f.count("vexo: drawing in software until the GPU is back"), 1u);
  EXPECT_FALSE(f.host->accelerated());
  EXPECT_EQ(f.host->retryAt, f.clock.Now() + 1s);
  f.frame();
  EXPECT_EQ(f.made, 2) << "no retry for hardware before it is due";
  f.software = false;
  f.clock.Advance(1s);
  f.frame();
  EXPECT_EQ(f.made, 3);
  EXPECT_FALSE(f.host->degraded);
  EXPECT_EQ(f.count("vexo: drawing with the GPU again"), 1u);
  EXPECT_EQ(f.host->framePath(), "drawn on the GPU: 3 batches");
  // A lost device starts over: its first renderer sets what counts as normal.
  f.software = true;
  f.conn->Event({.Kind = K::GPULost});
  EXPECT_EQ(f.host->gpu, nullptr);
  EXPECT_FALSE(f.host->gpuTried);
  f.frame();
  EXPECT_EQ(f.made, 4);
  EXPECT_FALSE(f.host->onGPU);
  EXPECT_FALSE(f.host->degraded);
}

TEST(WindowHost, PresentsOnlyInsideFrameEventsAndOnlyWithArea) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  scene::Scene s;
  s.Reset(10, 10, {});
  int asked = f.surf->requests;
  f.host->present(s);
  EXPECT_EQ(f.surf->requests, asked + 1);
  EXPECT_TRUE(f.host->frameAsked);
  EXPECT_TRUE(f.surf->damage.empty());
  // A zero-width scene is kept but not drawn; a changed answer of accelerated still counts.
  f.noGPU = false;
  scene::Scene empty;
  f.host->accelerated();
  f.host->present(empty);
  EXPECT_EQ(f.surf->requests, asked + 1);
  EXPECT_EQ(f.host->framePath(), "");
}

// A dark band with a small box below it in a shade the test changes between frames.
ViewFunc shadedBox(const scene::Color& shade) {
  return [&shade](Context& c) {
    Column(c).Gap(0).Children([&] {
      Box(c).Size(200, 50).Background(RGB(10, 10, 10));
      Box(c).Size(20, 10).Background(Color{shade.R, shade.G, shade.B, 255, {}});
    });
  };
}

TEST(WindowHost, SoftwareFramesPresentOnlyTheDamage) {
  hostFixture f;
  f.noGPU = true;
  scene::Color shade{0, 0, 200, 255};
  f.view = shadedBox(shade);
  f.start();
  f.frame();
  ASSERT_EQ(f.surf->damage.size(), 1u);
  int64_t whole = 0;
  for (auto r : f.surf->damage[0]) whole += r.Width * r.Height;
  EXPECT_EQ(whole, 200 * 100);
  shade = {0, 200, 0, 255};
  f.conn->Changed();
  f.frame();
  ASSERT_EQ(f.surf->damage.size(), 2u);
  int64_t area = 0;
  for (auto r : f.surf->damage[1]) {
    area += r.Width * r.Height;
    EXPECT_GE(r.Y, 49);
  }
  EXPECT_GT(area, 0);
  EXPECT_LE(area, 20 * 10 + 2 * (20 + 10) + 4) << "only the changed box and its edge pixels";
  const uint8_t* px = &f.surf->pix[size_t(55 * f.surf->stride + 5 * 4)];
  EXPECT_EQ(px[1], 200);  // B, G, R, A
}

// Frames drawn aside while the next is built show what frames drawn in place show: the same
// damage and pixels, through a resize, once drawn.
TEST(WindowHost, SoftwareFramesDrawnAsideShowWhatFramesDrawnInPlaceShow) {
  struct shown {
    std::vector<std::vector<platform::Rect>> damage;
    std::vector<uint8_t> pix;
    int firstFrames = 0, readies = 0;
    bool operator==(const shown&) const = default;
  };
  auto run = [](bool aside) {
    hostFixture f;
    f.noGPU = true;
    f.aside = aside;
    scene::Color shade{0, 0, 200, 255};
    f.view = shadedBox(shade);
    f.start();
    f.frame();
    EXPECT_EQ(f.surf->damage.size(), 1u) << "the first frame is shown at once";
    f.runPosted();
    shade = {0, 200, 0, 255};
    f.conn->Changed();
    f.frame();
    if (aside) {
      EXPECT_TRUE(f.awaitPost()) << "a frame drawn aside says so";
      f.runPosted();
      EXPECT_EQ(f.surf->damage.size(), 2u) << "shown without another frame";
    }
    f.surf->w = 260;
    f.conn->Changed();
    f.frame();
    shade = {200, 0, 0, 255};
    f.conn->Changed();
    f.frame();
    f.host->awaitDrawn();
    f.runPosted();
    return shown{f.surf->damage, f.surf->pix, f.surf->firstFrames, f.readies};
  };
  shown inPlace = run(false), aside = run(true);
  EXPECT_EQ(inPlace.damage.size(), 4u);
  EXPECT_TRUE(aside == inPlace);
}

// A window closed while its frame is drawn aside waits for it and shows nothing more.
TEST(WindowHost, AWindowClosedWhileAFrameIsDrawnAsideShowsNothingMore) {
  hostFixture f;
  f.noGPU = true;
  f.aside = true;
  f.start();
  f.frame();
  f.conn->Changed();
  f.frame();
  f.conn->Detach();
  f.host.reset();
  f.runPosted();
  EXPECT_EQ(f.surf->damage.size(), 1u);
  EXPECT_EQ(f.surf->firstFrames, 1);
}

TEST(WindowHost, SoftwareBufferIsFreedAfterTwoIdleSeconds) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  f.frame();
  EXPECT_TRUE(f.host->softHeld);
  f.clock.Advance(1s);
  f.frame();
  f.clock.Advance(1s);
  f.runPosted();
  EXPECT_TRUE(f.host->softHeld) << "the second frame moved the idle moment";
  EXPECT_EQ(f.surf->idles, 0);
  f.clock.Advance(1s);
  f.runPosted();
  EXPECT_FALSE(f.host->softHeld);
  EXPECT_EQ(f.surf->idles, 1);
  // The next frame allocates it again.
  f.frame();
  EXPECT_TRUE(f.host->softHeld);
  f.conn->Detach();
  EXPECT_FALSE(f.host->softHeld);
  f.clock.Advance(3s);
  f.runPosted();
  EXPECT_EQ(f.surf->idles, 1);
}

TEST(WindowHost, RefreshPeriodFollowsTheDisplay) {
  struct row {
    double hz;
    int64_t ns;
  };
  for (row r : std::vector<row>{{60, 16'666'666}, {30, 33'333'333}, {120, 8'333'333},
                                {0, 16'666'666}}) {
    hostFixture f;
    f.noGPU = true;
    f.surf->hz = r.hz;
    f.start();
    f.frame();
    EXPECT_EQ(f.host->refreshPeriod().count(), r.ns) << r.hz;
  }
}

// A window closed while its refresh wait and its time limit are pending lets go of its surface:
// the pending limit must not keep the waiter, and through it the surface, alive.
TEST(WindowHost, ClosedWindowLetsGoOfItsSurface) {
  std::weak_ptr<fakeSurface> gone;
  {
    hostFixture f;
    f.noGPU = true;
    f.start();
    f.frame(true);
    ASSERT_EQ(f.surf->damage.size(), 1u);
    f.conn->Detach();
    f.host.reset();
    gone = f.surf;
  }
  EXPECT_TRUE(gone.expired());
}

TEST(WindowHost, PacedSoftwareFramesWaitForTheRefresh) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  f.frame(true);
  ASSERT_EQ(f.surf->damage.size(), 1u);
  Time due = f.clock.Now();
  f.clock.Advance(1ms);
  EXPECT_TRUE(f.frame(true)) << "a paced frame right after a present is deferred";
  EXPECT_TRUE(f.frame(true));
  EXPECT_EQ(f.surf->damage.size(), 1u);
  // The refresh returns at once: the frame still waits for half a period.
  f.runSpawned();
  EXPECT_EQ(f.surf->refreshWaits, 1);
  f.runPosted();
  EXPECT_EQ(f.surf->damage.size(), 1u);
  f.clock.Advance(8'333'333ns - 1ms);
  f.runPosted();
  f.runPosted();
  EXPECT_EQ(f.surf->damage.size(), 2u) << "the deferred frame ran through FrameNow";
  EXPECT_EQ(f.host->runtime().c.now, due + 1ms) << "the frame carries the moment it was due";
  // A refresh wait that never returns ends after two periods; the next wait reuses it.
  EXPECT_TRUE(f.frame(true));
  f.clock.Advance(2 * 16'666'666ns - 1ns);
  f.runPosted();
  EXPECT_EQ(f.surf->damage.size(), 2u);
  f.clock.Advance(1ns);
  f.runPosted();
  f.runPosted();
  EXPECT_EQ(f.surf->damage.size(), 3u);
  EXPECT_TRUE(f.frame(true));
  EXPECT_EQ(f.spawned.size(), 1u) << "one outstanding refresh wait at a time";
  f.runSpawned();
  f.clock.Advance(8'333'333ns);
  f.runPosted();
  f.runPosted();
  EXPECT_EQ(f.surf->damage.size(), 4u);
}

// A refresh wait still running on a task when its window goes posts nothing afterwards: what it
// posts to may be gone with the application by then (seen as a crash under Wine).
TEST(WindowHost, ARefreshWaitEndingAfterTheHostWentPostsNothing) {
  for (bool late : {false, true}) {
    hostFixture f;
    f.noGPU = true;
    f.start();
    f.runSpawned();  // the text preload
    f.frame();
    ASSERT_EQ(f.spawned.size(), 1u);
    f.runPosted();
    if (late) {
      // The wait returns early, and its post waits for half a period on the clock.
      f.runSpawned();
      ASSERT_TRUE(f.posted.empty());
    }
    f.host->detach();
    f.host.reset();
    f.runSpawned();
    f.clock.Advance(1s);
    EXPECT_TRUE(f.posted.empty()) << (late ? "the delayed post" : "the wait's post");
  }
}

TEST(WindowHost, TimersReachTheEngineThroughTheConnection) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  f.host->afterTimer(f.clock.Now() - 5s);  // overdue: at least 1 ms from now
  EXPECT_EQ(f.invalidations, 0);
  f.clock.Advance(1ms);
  EXPECT_EQ(f.invalidations, 1);
  f.host->afterTimer(f.clock.Now() + 10ms);
  f.host->afterTimer({});
  f.clock.Advance(20ms);
  EXPECT_EQ(f.invalidations, 1);
}

TEST(WindowHost, CaptureRendersTheLastSceneAsRGBA) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  int64_t w = 0, h = 0;
  std::vector<uint8_t> pix;
  f.conn->Capture(w, h, pix);  // runs a frame first
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 100);
  ASSERT_EQ(pix.size(), size_t(4 * w * h));
  EXPECT_EQ(pix[0], 200);  // R of the red box at (0, 0)
  EXPECT_EQ(pix[2], 0);
}

struct nativePage final : headless::PageModel, platform::WebView {
  std::vector<bool> tabbed;
  void Close() override {}
  void Focus() override {}
  void SetBackgroundColor(platform::Color) override {}
  void TabInto(bool first) override { tabbed.push_back(first); }
};

// An element web view with a platform web view on one connection only.
struct elementPage final : surface::WebView {
  surface::Conn* on = nullptr;
  std::shared_ptr<nativePage> native = std::make_shared<nativePage>();
  std::shared_ptr<platform::WebView> SurfaceWebView(surface::Conn& c) override {
    return &c == on ? native : nullptr;
  }
};

TEST(WindowHost, WebViewsAreSentOnlyWhenTheyChange) {
  hostFixture f;
  f.noGPU = true;
  f.start();
  auto a = std::make_shared<elementPage>(), elsewhere = std::make_shared<elementPage>();
  a->on = f.conn.get();
  WebViewPlacements list{{.View = a, .Frame = {0, 0, 10, 10}, .Clip = {0, 0, 10, 5}},
                         {.View = elsewhere, .Frame = {1, 1, 1, 1}, .Clip = {1, 1, 1, 1}}};
  f.host->placeWebViews(list);
  ASSERT_EQ(f.surf->placed.size(), 1u);
  ASSERT_EQ(f.surf->placed[0].size(), 1u) << "a web view without a native one here is skipped";
  EXPECT_EQ(f.surf->placed[0][0].WebView, a->native);
  f.host->placeWebViews(list);
  EXPECT_EQ(f.surf->placed.size(), 1u);
  list[0].Covers = {{0, 0, 1, 1}};
  f.host->placeWebViews(list);
  EXPECT_EQ(f.surf->placed.size(), 2u);
  // The connection's own placement wins over the surface's.
  int viaConn = 0;
  f.conn->PlaceWebViews = [&](const std::vector<platform::WebViewPlacement>&) { ++viaConn; };
  f.host->placeWebViews({});
  EXPECT_EQ(viaConn, 1);
  EXPECT_EQ(f.surf->placed.size(), 2u);
  f.host->tabIntoWebView(std::any(std::shared_ptr<surface::WebView>(a)), true);
  EXPECT_EQ(a->native->tabbed, (std::vector<bool>{true}));
}

TEST(WindowHost, TabOutOfAPlacedWebViewMovesTheUIFocus) {
  hostFixture f;
  f.noGPU = true;
  auto page = std::make_shared<elementPage>();
  page->on = f.conn.get();
  uint64_t first = 0, second = 0;
  f.view = [&](Context& c) {
    first = Box(c).Size(10, 10).Focusable().ID();
    Box(c).Size(50, 50).Focusable().WebView(page);
    second = Box(c).Size(10, 10).Focusable().ID();
  };
  f.start();
  f.frame();
  ASSERT_EQ(f.surf->placed.size(), 1u);
  f.conn->Event({.Kind = K::WebViewTabOut, .Mods = platform::ModShift,
                 .WebView = page->native});
  EXPECT_EQ(f.host->runtime().focused, first);
  f.conn->Event({.Kind = K::WebViewTabOut, .WebView = page->native});
  EXPECT_EQ(f.host->runtime().focused, second);
}

TEST(WindowHost, AttachingCopiesTheDevToolsFlag) {
  for (bool allowed : {false, true}) {
    hostFixture f;
    f.conn->DevTools = allowed;
    f.start();
    EXPECT_EQ(f.host->runtime().devTools, allowed);
    ASSERT_TRUE(f.conn->ToggleDevTools);
    f.conn->ToggleDevTools();  // does nothing in a window of elements
  }
}

// Glyphs that find no room even after the retries are missing from the frame: the window says
// so once, not in every frame.
TEST(WindowHost, AnAtlasThatStaysFullIsToldOnce) {
  text::System own([] { return std::make_unique<text::fakeEngine>(); });
  int asked = 0;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).Size(20, 20).Draw([&](Painter& p, Rect) {
          ++asked;
          // A cell of the atlas's greatest side never fits beside its gutter.
          p.rt->text->Mask(7, [] {
            return text::MaskPixels{4096, 4096, std::vector<uint8_t>(size_t(4096) * 4096)};
          });
        });
      },
      40, 40, {.Text = &own});
  EXPECT_EQ(asked, 3) << "painted, and painted again after each of two retries";
  t->Frame();
  t->Frame();
  ASSERT_EQ(t->Warnings().size(), 1u);
  EXPECT_EQ(t->Warnings()[0],
            "vexo: the glyph atlas stayed full after 2 retries: some glyphs are not drawn");
}

}  // namespace
}  // namespace vexo::ui

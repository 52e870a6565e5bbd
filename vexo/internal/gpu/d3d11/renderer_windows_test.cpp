// The renderer on a real window under Wine (wined3d over llvmpipe): frames drawn into the swap
// chain, read back from its buffer (child swap chains do not show under a virtual display),
// against the software renderer; and its clean failures.
#include "vexo/internal/gpu/d3d11/renderer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <set>

#include "vexo/base/clock.h"

#include "vexo/internal/gpu/d3d11/compile.h"
#include "vexo/internal/gpu/testing/scenes.h"

namespace vexo::gpu::d3d11 {
namespace {

using namespace vexo::gpu::testing;
using scene::Color;
using scene::Op;
using scene::Rect;
using namespace std::chrono_literals;

// A top-level window of its own for each test.
struct window {
  HWND hwnd = nullptr;
  explicit window(int w = 640, int h = 480) {
    static const ATOM cls = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"vexo-d3d11-test";
      return RegisterClassW(&wc);
    }();
    hwnd = CreateWindowExW(0, MAKEINTATOM(cls), L"renderer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                           0, w, h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~window() { DestroyWindow(hwnd); }
  uintptr_t handle() const { return reinterpret_cast<uintptr_t>(hwnd); }
};

std::shared_ptr<Renderer> made(const window& w) {
  auto r = Renderer::New(w.handle());
  EXPECT_TRUE(r) << (r ? "" : r.error().Message());
  return r ? *r : nullptr;
}

// Renders s and compares what the swap chain's buffer holds as it is presented with the
// software renderer's image of s.
void expectDrawn(Renderer& r, const std::string& name, const scene::Scene& s) {
  auto c = Check(name, s, [&](const scene::Scene& sc) {
    std::shared_ptr<raster::Image> img;
    r.BeforePresent = [&] {
      auto got = r.ReadBack();
      EXPECT_TRUE(got) << name << ": " << (got ? "" : got.error().Message());
      if (got) img = *got;
    };
    auto ok = r.Render(sc);
    r.BeforePresent = nullptr;
    EXPECT_TRUE(ok) << name << ": " << (ok ? "" : ok.error().Message());
    EXPECT_TRUE(img) << name << ": nothing was presented";
    return img ? img : raster::NewImage(sc.Width, sc.Height);
  });
  EXPECT_EQ(c.Result.Differing, 0) << name << ": " << c.Result.Differing << " of "
                                   << c.Result.Pixels << " pixels differ (worst "
                                   << c.Result.Worst << ", first at " << c.Result.X << ","
                                   << c.Result.Y << "); see " << c.Diff;
}

std::shared_ptr<scene::Scene> named(const std::string& name) {
  for (auto& [n, s] : Scenes()) {
    if (n == name) return std::make_shared<scene::Scene>(*s);
  }
  return nullptr;
}

Op fill(Rect r, Color c, float radius = 0) {
  Op op;
  op.Kind = scene::Kind::Fill;
  op.Rect = r;
  op.Color = c;
  op.Radii = {radius, radius, radius, radius};
  return op;
}

std::shared_ptr<scene::Scene> plain(int64_t w, int64_t h) {
  auto s = std::make_shared<scene::Scene>();
  s->Width = w;
  s->Height = h;
  s->Scale = 1;
  s->Clear = {240, 240, 240, 255};
  s->Background = {240, 240, 240, 255};
  return s;
}

TEST(Renderer, SceneTableThroughTheSwapChain) {
  // What the drawer does not draw yet, and continuous corners (drawn circular).
  const std::set<std::string> skipped = {"effects", "backdrop effects", "continuous corners"};
  window w;
  auto r = made(w);
  ASSERT_TRUE(r);
  // One renderer for every row: each new size remakes or resizes the buffers.
  for (const auto& [name, s] : Scenes()) {
    if (!skipped.contains(name)) expectDrawn(*r, name, *s);
  }
  r->Release();
}

// A few cards and a line of text over a frame of any size.
std::shared_ptr<scene::Scene> cards(int64_t w, int64_t h) {
  auto s = named("text");
  s->Width = w;
  s->Height = h;
  s->Ops.insert(s->Ops.begin(), fill({0, 0, float(w), float(h)}, {250, 249, 246, 255}));
  s->Ops.push_back(fill({float(w) - 120, float(h) - 90, 100, 70}, {40, 90, 200, 255}, 12));
  return s;
}

TEST(Renderer, ResizeFollowsTheSettlePolicy) {
  base::FakeClock clock;
  window w(1200, 900);
  auto r = made(w);
  ASSERT_TRUE(r);
  r->SetClock(&clock);
  expectDrawn(*r, "800x600", *cards(800, 600));
  EXPECT_EQ(r->Info().BW, 800);
  EXPECT_EQ(r->Info().Count, 2);
  expectDrawn(*r, "810x600", *cards(810, 600));
  // Without IDXGISwapChain2 every size is exact.
  bool chain2 = r->Info().Chain2;
  EXPECT_EQ(r->Info().BW, chain2 ? 1076 : 810);
  EXPECT_EQ(r->Info().BH, chain2 ? 814 : 600);
  EXPECT_EQ(r->Info().Count, chain2 ? 3 : 2);
  expectDrawn(*r, "1000x700", *cards(1000, 700));
  EXPECT_EQ(r->Info().BW, chain2 ? 1076 : 1000);
  clock.Advance(600ms);
  expectDrawn(*r, "1000x700 settled", *cards(1000, 700));
  EXPECT_EQ(r->Info().BW, 1000);
  EXPECT_EQ(r->Info().BH, 700);
  EXPECT_EQ(r->Info().Count, 2);
  r->Release();
}

TEST(Renderer, CanvasRedrawnOnlyOnAVersionChange) {
  window w;
  auto r = made(w);
  ASSERT_TRUE(r);
  auto canvas = scene::NewCanvas(120, 80);
  canvas->Scene->Ops.push_back(fill({0, 0, 120, 80}, {255, 255, 255, 255}, 8));
  canvas->Scene->Ops.push_back(fill({10, 10, 60, 30}, {200, 40, 40, 255}, 4));
  auto s = plain(320, 200);
  Op pic;
  pic.Kind = scene::Kind::Image;
  pic.Rect = {20, 20, 120, 80};
  pic.Src = {0, 0, 120, 80};
  pic.Image = canvas;
  s->Ops.push_back(pic);
  // The same canvas shown blurred, blurred again when its version changes.
  Op blurred = pic;
  blurred.Rect = {20, 110, 120, 80};
  blurred.Blur = 4;
  s->Ops.push_back(blurred);
  Op moved = fill({200, 40, 50, 50}, {20, 120, 60, 255}, 6);
  s->Ops.push_back(moved);
  expectDrawn(*r, "canvas", *s);
  EXPECT_EQ(r->Info().CanvasDraws, 1);

  // The outer frame changes, the canvas does not.
  s->Ops.back().Rect.X = 220;
  expectDrawn(*r, "canvas, outer frame changed", *s);
  EXPECT_EQ(r->Info().CanvasDraws, 1);

  canvas->Scene->Ops.push_back(fill({70, 40, 40, 30}, {30, 30, 200, 255}));
  canvas->Changed();
  expectDrawn(*r, "canvas, new version", *s);
  EXPECT_EQ(r->Info().CanvasDraws, 2);
  r->Release();
}

TEST(Renderer, AtlasGrownMidFrameIsUploadedWhole) {
  window w;
  auto r = made(w);
  ASSERT_TRUE(r);
  auto s = named("text");
  expectDrawn(*r, "text", *s);
  // The glyph cache fills up while the next frame is painted: the atlases double, the cells
  // keep their places, and new cells land beyond the old size.
  ASSERT_TRUE(s->MaskAtlas->Grow());
  ASSERT_TRUE(s->ColorAtlas->Grow());
  std::vector<uint8_t> cell(12 * 16, 255);
  s->MaskAtlas->Put(200, 130, 12, 16, cell, 12);
  expectDrawn(*r, "text, atlases grown", *s);
  // Cells written again in place, as a cache reusing them does: only the changed rectangle
  // goes up, and it must.
  scene::Atlas& a = *s->MaskAtlas;
  const int64_t cw = std::min<int64_t>(a.W - 1, 160), ch = std::min<int64_t>(a.H - 1, 40);
  std::vector<uint8_t> inverted(size_t(cw * ch));
  for (int64_t y = 0; y < ch; ++y) {
    for (int64_t x = 0; x < cw; ++x) {
      inverted[size_t(y * cw + x)] = uint8_t(255 - a.Pix[size_t(y * a.W + x)]);
    }
  }
  uint64_t gen = a.Generation();
  a.Put(0, 0, cw, ch, inverted, cw);
  ASSERT_EQ(a.Generation(), gen);
  expectDrawn(*r, "text, cells rewritten in place", *s);
  r->Release();
}

TEST(Renderer, PartialRedraw) {
  window w;
  auto r = made(w);
  ASSERT_TRUE(r);
  auto s = named("cards");
  expectDrawn(*r, "cards", *s);
  if (!r->Info().Partial) GTEST_SKIP() << "no ID3D11DeviceContext1";
  auto again = std::make_shared<scene::Scene>(*s);
  // Nothing changed: nothing is drawn or presented.
  auto presents = r->Info().Presents;
  ASSERT_TRUE(r->Render(*again));
  EXPECT_EQ(r->Info().Redrew, 2);
  EXPECT_EQ(r->FrameInfo(), "unchanged");
  EXPECT_EQ(r->Info().Presents, presents);

  // One card changes colour: only its part is drawn, over the last frame.
  for (Op& op : again->Ops) {
    if (op.Kind == scene::Kind::Fill && op.Rect.X > 300) {
      op.Color = {255, 220, 200, 255};
      break;
    }
  }
  expectDrawn(*r, "cards, one changed", *again);
  EXPECT_EQ(r->Info().Redrew, 1);
  EXPECT_TRUE(r->FrameInfo().starts_with("redrew ")) << r->FrameInfo();
  // And a second partial frame: the buffer the flip left is an older one.
  auto third = std::make_shared<scene::Scene>(*s);
  third->Ops.push_back(fill({30, 250, 40, 40}, {0, 0, 0, 255}));
  expectDrawn(*r, "cards, another change", *third);
  EXPECT_EQ(r->Info().Redrew, 1);
  r->Release();
}

TEST(Renderer, IdleImageTexturesAreSwept) {
  window w;
  auto r = made(w);
  ASSERT_TRUE(r);
  auto img = scene::NewImageRGBA(4, 4);
  std::fill(img->Pix->begin(), img->Pix->end(), uint8_t(255));
  Op pic;
  pic.Kind = scene::Kind::Image;
  pic.Rect = {2, 2, 8, 8};
  pic.Src = {0, 0, 4, 4};
  pic.Image = img;
  // Every frame differs, so that each is drawn and presented; the picture shows in frames 1 to
  // 1000.
  for (int frame = 1; frame <= 1320; ++frame) {
    auto s = plain(32, 32);
    s->Ops.push_back(fill({16, 16, 8, 8}, {uint8_t(frame % 256), 0, 0, 255}));
    if (frame <= 1000) s->Ops.push_back(pic);
    ASSERT_TRUE(r->Render(*s)) << frame;
    if (frame == 1200) EXPECT_EQ(r->Info().ImageTextures, 1u) << "idle for 200 frames";
  }
  EXPECT_EQ(r->Info().ImageTextures, 0u) << "idle for 320 frames at the sweep of frame 1320";
  r->Release();
}

// Posts to the UI thread, run by the test: the renderer's waits end on other threads.
struct postQueue {
  std::mutex mu;
  std::deque<std::function<void()>> work;
  Pacer::Post post() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mu);
      work.push_back(std::move(fn));
    };
  }
  // Runs what was posted until done() holds, for at most a second.
  bool runUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      std::deque<std::function<void()>> now;
      {
        std::lock_guard lock(mu);
        now.swap(work);
      }
      for (auto& fn : now) fn();
      if (now.empty()) Sleep(5);
    }
    return done();
  }
};

TEST(Renderer, PacedByTheDisplay) {
  window w;
  auto r = made(w);
  ASSERT_TRUE(r);
  postQueue q;
  r->SetPost(q.post());
  auto s = named("cards");
  ASSERT_TRUE(r->Render(*s));
  ASSERT_TRUE(q.runUntil([&] { return r->Ready(nullptr); }));
  std::printf("IDXGISwapChain2: %s, waitable object: %s\n", r->Info().Chain2 ? "yes" : "no",
              r->Info().Waitable ? "yes" : "no");
  if (!r->Info().Waitable) {
    // Without the waitable object every present happens at once.
    auto changed = std::make_shared<scene::Scene>(*s);
    changed->Ops.push_back(fill({5, 5, 20, 20}, {0, 0, 0, 255}));
    auto presents = r->Info().Presents;
    ASSERT_TRUE(r->Render(*changed));
    EXPECT_EQ(r->Info().Presents, presents + 1);
    EXPECT_TRUE(r->Ready(nullptr));
    s = changed;
  }
  if (!r->Info().Partial) GTEST_SKIP() << "no ID3D11DeviceContext1";

  // Nothing to draw: the next frame waits for the display's refresh, off the UI thread.
  ASSERT_TRUE(r->Render(*s));
  bool woke = false;
  EXPECT_FALSE(r->Ready([&] { woke = true; }));
  EXPECT_TRUE(q.runUntil([&] { return woke; }));
  EXPECT_TRUE(r->Ready(nullptr));

  // A wait that ends after the renderer was released and dropped finds it still alive, and
  // does nothing.
  ASSERT_TRUE(r->Render(*s));
  std::weak_ptr<Renderer> weak = r;
  r->Release();
  r.reset();
  EXPECT_TRUE(q.runUntil([&] { return weak.expired(); }));
}

TEST(Renderer, FailsCleanly) {
  EXPECT_EQ(Renderer::New(0).error().Message(), "d3d11: no window");
  window w;
  // Wine has no DirectComposition device: the composed renderer's first frame fails, and the
  // host then draws in software.
  auto c = Renderer::NewComposed(w.handle());
  ASSERT_TRUE(c) << c.error().Message();
  auto drawn = (*c)->Render(*plain(100, 80));
  ASSERT_FALSE(drawn);
  EXPECT_TRUE(drawn.error().Message().starts_with("d3d11: cannot create the DirectComposition device: 0x"))
      << drawn.error().Message();
  (*c)->Release();
  // A scene without area does nothing.
  auto r = made(w);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Render(*plain(0, 50)));
  EXPECT_EQ(r->Info().BW, 0);
  r->Release();
}

}  // namespace
}  // namespace vexo::gpu::d3d11

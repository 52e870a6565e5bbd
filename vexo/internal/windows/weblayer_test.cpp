// Placement of embedded web views over a fake visual tree: device-pixel clips, offsets and
// controller bounds at 96 and 144 DPI, stacking in placement order, hit-testing, and the layer
// that DirectComposition cannot give under Wine.
#include "vexo/internal/windows/weblayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {
namespace {

struct fakeVisuals final : WebVisuals {
  std::string name;
  std::array<float, 4> clip{};
  std::array<float, 2> clipAt{}, pageAt{};
  void SetClip(float l, float t, float r, float b) override { clip = {l, t, r, b}; }
  void SetClipOffset(float x, float y) override { clipAt = {x, y}; }
  void SetPageOffset(float x, float y) override { pageAt = {x, y}; }
  IUnknown* PageVisual() override { return nullptr; }
};

// The root's children, bottom first, and every call in order.
struct fakeLayer final : WebLayer {
  std::vector<fakeVisuals*> children;
  std::vector<std::string> ops;
  int made = 0;
  base::Result<std::unique_ptr<WebVisuals>> NewVisuals() override {
    auto v = std::make_unique<fakeVisuals>();
    v->name = std::string(1, char('a' + made++));
    return std::unique_ptr<WebVisuals>(std::move(v));
  }
  void RemoveAll() override {
    children.clear();
    ops.push_back("clear");
  }
  void AddAbove(WebVisuals& v, WebVisuals* below) override {
    auto& f = static_cast<fakeVisuals&>(v);
    auto at = children.begin();
    if (below) at = std::find(children.begin(), children.end(), below) + 1;
    children.insert(at, &f);
    ops.push_back("add " + f.name);
  }
  void Remove(WebVisuals& v) override {
    std::erase(children, &static_cast<fakeVisuals&>(v));
    ops.push_back("remove " + static_cast<fakeVisuals&>(v).name);
  }
  void Commit() override { ops.push_back("commit"); }
  std::string stack() const {
    std::string s;
    for (auto* c : children) s += c->name;
    return s;
  }
};

struct fakeController final : WebController {
  RECT bounds{};
  int boundsSet = 0;
  std::optional<bool> visible;
  std::vector<std::string> input;  // "kind keys data x,y"
  std::vector<FocusReason> focus;
  void SetBounds(const RECT& r) override {
    bounds = r;
    ++boundsSet;
  }
  void SetVisible(bool on) override { visible = on; }
  void SendMouseInput(UINT kind, WPARAM keys, int64_t data, POINT at) override {
    input.push_back(fmt::format("{:x} {} {} {},{}", kind, keys, data, at.x, at.y));
  }
  void MoveFocus(FocusReason r) override { focus.push_back(r); }
};

// The surface's side: its client area starts at (1000, 500) of the screen.
struct fakeHost final : WebViewHost {
  POINT cursor{};
  int held = 0;
  std::vector<std::string> calls;
  std::vector<platform::SurfaceEvent> events;
  POINT ToClient(POINT p) override { return {p.x - 1000, p.y - 500}; }
  POINT CursorPos() override { return cursor; }
  int HeldButtons() override { return held; }
  platform::Modifiers Mods() override { return platform::ModCtrl; }
  void Capture(bool on) override { calls.push_back(on ? "capture" : "release"); }
  void TrackLeave() override { calls.push_back("track"); }
  void Send(platform::SurfaceEvent ev) override { events.push_back(std::move(ev)); }
  void TakeFocus() override { calls.push_back("focus"); }
};

LPARAM at(int x, int y) { return MAKELPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }

// A surface's web views over the fake layer; every view has visuals and a controller.
struct tree {
  WebViews s;
  fakeLayer* layer;
  std::vector<std::shared_ptr<headless::WebView>> webs;
  std::vector<std::unique_ptr<fakeController>> controllers;

  tree() {
    auto l = std::make_unique<fakeLayer>();
    layer = l.get();
    s.layer = std::move(l);
  }
  EmbeddedView& add() {
    webs.push_back(std::make_shared<headless::WebView>(platform::WindowOptions{}, nullptr));
    controllers.push_back(std::make_unique<fakeController>());
    auto v = std::make_shared<EmbeddedView>();
    v->web = webs.back();
    v->visuals = s.layer->NewVisuals().value();
    v->controller = controllers.back().get();
    s.views.push_back(v);
    return *v;
  }
  platform::WebViewPlacement place(size_t i, platform::RectF frame, std::vector<platform::RectF> covers = {}) {
    return {.WebView = webs[i], .Frame = frame, .Clip = frame, .Covers = std::move(covers)};
  }
  fakeVisuals& vis(size_t i) { return static_cast<fakeVisuals&>(*s.views[i]->visuals); }
};

TEST(WebLayerTest, DevicePixelsRoundHalvesAwayFromZero) {
  struct Case {
    double v;
    uint32_t dpi;
    int64_t px;
  };
  for (const auto& c : std::vector<Case>{
           {10.5, 144, 16},  // 15.75
           {10.5, 96, 11},
           {-10.5, 96, -11},
           {2.5, 96, 3},
           {-2.5, 96, -3},
           {0.25, 120, 0},  // 0.3125
           {std::numeric_limits<double>::quiet_NaN(), 96, 0},
           {1e300, 144, int64_t{1} << 30},
           {-std::numeric_limits<double>::infinity(), 96, -(int64_t{1} << 30)},
       }) {
    EXPECT_EQ(webPx(c.v, c.dpi), c.px) << c.v << " at " << c.dpi;
  }
}

TEST(WebLayerTest, ClipOffsetsAndBoundsAt96And144DPI) {
  struct Case {
    uint32_t dpi;
    std::array<float, 4> clip;
    std::array<float, 2> clipAt, pageAt;
    RECT bounds;
  };
  // The frame starts at (10.5, 20) and is 200 × 100; the clip cuts its top 10 and keeps 50.
  for (const auto& c : std::vector<Case>{
           {96, {0, 0, 200, 50}, {11, 30}, {0, -10}, {11, 20, 211, 120}},
           {144, {0, 0, 300, 75}, {16, 45}, {0, -15}, {16, 30, 316, 180}},
       }) {
    SCOPED_TRACE(c.dpi);
    tree t;
    auto& v = t.add();
    auto p = t.place(0, {10.5, 20, 200, 100});
    p.Clip = {10.5, 30, 200, 50};
    EXPECT_FALSE(placeWebViews(t.s, {p}, c.dpi, false));
    EXPECT_TRUE(v.shown);
    EXPECT_EQ(t.vis(0).clip, c.clip);
    EXPECT_EQ(t.vis(0).clipAt, c.clipAt);
    EXPECT_EQ(t.vis(0).pageAt, c.pageAt);
    auto& ctl = *t.controllers[0];
    EXPECT_EQ(ctl.bounds.left, c.bounds.left);
    EXPECT_EQ(ctl.bounds.top, c.bounds.top);
    EXPECT_EQ(ctl.bounds.right, c.bounds.right);
    EXPECT_EQ(ctl.bounds.bottom, c.bounds.bottom);
    EXPECT_EQ(ctl.visible, true);

    // A hidden host hides the page but keeps its place.
    placeEmbedded(v, c.dpi, true);
    EXPECT_EQ(ctl.visible, false);
    EXPECT_EQ(ctl.bounds.right, c.bounds.right);
  }
}

TEST(WebLayerTest, StackingFollowsThePlacementOrder) {
  tree t;
  auto& a = t.add();
  auto& b = t.add();
  auto& c = t.add();
  auto stranger = std::make_shared<headless::WebView>(platform::WindowOptions{}, nullptr);
  platform::WebViewPlacement foreign{.WebView = stranger, .Frame = {0, 0, 9, 9}, .Clip = {0, 0, 9, 9}};

  placeWebViews(t.s, {t.place(0, {0, 0, 100, 100}), foreign, t.place(1, {50, 50, 100, 100})}, 96, false);
  EXPECT_EQ(t.layer->stack(), "ab") << "the first placement at the bottom, the last on top";
  EXPECT_EQ(t.layer->ops, (std::vector<std::string>{"clear", "add a", "add b", "commit"}));
  EXPECT_FALSE(c.shown);
  EXPECT_EQ(t.controllers[2]->visible, false);
  EXPECT_EQ(t.controllers[2]->boundsSet, 0) << "a page never shown is not sized";
  EXPECT_EQ(t.s.placed.size(), 3u) << "the list is kept whole for hit-testing";

  // The same order again only moves them.
  t.layer->ops.clear();
  placeWebViews(t.s, {t.place(0, {5, 0, 100, 100}), t.place(1, {60, 50, 100, 100})}, 96, false);
  EXPECT_EQ(t.layer->ops, std::vector<std::string>{"commit"});
  EXPECT_EQ(t.vis(0).clipAt, (std::array<float, 2>{5, 0}));
  EXPECT_EQ(t.vis(1).clipAt, (std::array<float, 2>{60, 50}));

  // Reordered: rebuilt in the new order.
  t.layer->ops.clear();
  placeWebViews(t.s, {t.place(1, {60, 50, 100, 100}), t.place(2, {0, 0, 10, 10}), t.place(0, {5, 0, 100, 100})},
                96, false);
  EXPECT_EQ(t.layer->stack(), "bca");
  EXPECT_EQ(t.layer->ops, (std::vector<std::string>{"clear", "add b", "add c", "add a", "commit"}));

  // Left out while it had the focus: hidden, and the surface takes the focus. A closed one is
  // ignored even when placed.
  b.focused = true;
  c.closed = true;
  EXPECT_TRUE(placeWebViews(t.s, {t.place(2, {0, 0, 10, 10}), t.place(0, {5, 0, 100, 100})}, 96, false));
  EXPECT_FALSE(b.shown);
  EXPECT_EQ(t.controllers[1]->visible, false);
  EXPECT_EQ(t.layer->stack(), "a");
  EXPECT_TRUE(a.shown);
  EXPECT_FALSE(placeWebViews(t.s, {t.place(0, {5, 0, 100, 100})}, 96, false))
      << "only a web view that was shown hands the focus back";

  // Closing takes it out of the tree and the placements.
  t.layer->ops.clear();
  fakeHost h;
  unplaceWebView(t.s, h, a);
  EXPECT_EQ(t.layer->stack(), "");
  EXPECT_EQ(t.layer->ops, (std::vector<std::string>{"remove a", "commit"}));
  EXPECT_TRUE(t.s.placed.empty());
  EXPECT_TRUE(t.s.stacked.empty());

  // Without a layer nothing happens.
  WebViews none;
  none.views = t.s.views;
  EXPECT_FALSE(placeWebViews(none, {t.place(1, {0, 0, 1, 1})}, 96, false));
  EXPECT_TRUE(none.placed.empty());
}

TEST(WebLayerTest, TheTopmostOpenPageUnderAPointTakesIt) {
  tree t;
  auto& a = t.add();
  auto& b = t.add();
  placeWebViews(t.s, {t.place(0, {0, 0, 100, 100}), t.place(1, {50, 50, 100, 100}, {{60, 60, 10, 10}})},
                96, false);
  struct Case {
    double x, y;
    EmbeddedView* want;
  };
  for (const auto& c : std::vector<Case>{
           {60, 55, &b},  // the later placement is on top where they overlap
           {65, 65, &a},  // under b's cover: the page below
           {10, 10, &a},
           {99.9, 40, &a},
           {100, 40, nullptr},  // clips are half-open
           {149.9, 149.9, &b},
           {150, 100, nullptr},
       }) {
    EXPECT_EQ(webViewAt(t.s, c.x, c.y), c.want) << c.x << ", " << c.y;
  }
  b.controller = nullptr;  // not set up yet
  EXPECT_EQ(webViewAt(t.s, 60, 55), &a);
  a.closed = true;
  EXPECT_EQ(webViewAt(t.s, 60, 55), nullptr);
}

TEST(WebLayerTest, TheMouseGoesToThePageUnderItInItsOwnPixels) {
  // At 144 DPI: a covers (0, 0)–(150, 150) device pixels, b (75, 75)–(225, 225) on top.
  tree t;
  auto& a = t.add();
  auto& b = t.add();
  auto& ia = t.controllers[0]->input;
  auto& ib = t.controllers[1]->input;
  placeWebViews(t.s, {t.place(0, {0, 0, 100, 100}), t.place(1, {50, 50, 100, 100})}, 144, false);
  fakeHost h;
  auto last = [](const std::vector<std::string>& v) { return v.empty() ? "" : v.back(); };

  // Over both: the top one, in its own pixels; the content hears the move in its units.
  EXPECT_TRUE(forwardMouse(t.s, h, WM_MOUSEMOVE, 0, at(90, 90), 144));
  EXPECT_EQ(last(ib), "200 0 0 15,15");
  EXPECT_EQ(t.s.hover, &b);
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].Kind, platform::SurfaceEventKind::PointerMove);
  EXPECT_EQ(h.events[0].X, 60);
  EXPECT_EQ(h.events[0].Mods, platform::ModCtrl);
  EXPECT_EQ(h.calls, std::vector<std::string>{"track"});

  // Onto a: b hears a leave.
  EXPECT_TRUE(forwardMouse(t.s, h, WM_MOUSEMOVE, 0, at(30, 30), 144));
  EXPECT_EQ(last(ib), "2a3 0 0 0,0");
  EXPECT_EQ(last(ia), "200 0 0 30,30");

  // A press takes the capture and the focus; the drag outside stays with a until the last
  // button is up.
  h.events.clear();
  h.calls.clear();
  EXPECT_TRUE(forwardMouse(t.s, h, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 30), 144));
  EXPECT_EQ(last(ia), "201 1 0 30,30");
  EXPECT_EQ(t.controllers[0]->focus, std::vector<FocusReason>{FocusReason::Programmatic});
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].Kind, platform::SurfaceEventKind::WebViewPointerDown);
  EXPECT_EQ(h.events[0].Button, 0);
  EXPECT_EQ(h.events[0].Y, 20);
  EXPECT_EQ(h.events[0].WebView, t.webs[0]);
  EXPECT_EQ(h.calls, std::vector<std::string>{"capture"});
  EXPECT_TRUE(forwardMouse(t.s, h, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, at(40, 30), 144));
  EXPECT_EQ(h.events.back().Button, 1);
  EXPECT_EQ(h.calls, std::vector<std::string>{"capture"}) << "captured once";
  EXPECT_TRUE(forwardMouse(t.s, h, WM_MOUSEMOVE, MK_LBUTTON, at(400, -20), 144));
  EXPECT_EQ(last(ia), "200 1 0 400,-20");
  EXPECT_TRUE(forwardMouse(t.s, h, WM_RBUTTONUP, MK_LBUTTON, at(400, -20), 144));
  EXPECT_EQ(t.s.capture, &a) << "the left button is still held";
  EXPECT_TRUE(forwardMouse(t.s, h, WM_LBUTTONUP, 0, at(90, 90), 144));
  EXPECT_EQ(last(ia), "202 0 0 90,90");
  EXPECT_EQ(t.s.capture, nullptr);
  EXPECT_EQ(h.calls.back(), "release");

  // Wheels come in screen coordinates; the X buttons carry their number and the content hears
  // no press.
  EXPECT_TRUE(forwardMouse(t.s, h, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), at(1090, 590), 144));
  EXPECT_EQ(last(ib), "20a 0 -120 15,15");
  h.events.clear();
  EXPECT_TRUE(forwardMouse(t.s, h, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, 2), at(90, 90), 144));
  EXPECT_EQ(last(ib), "20b 64 2 15,15");
  EXPECT_TRUE(h.events.empty());
  EXPECT_TRUE(forwardMouse(t.s, h, WM_XBUTTONUP, MAKEWPARAM(0, 2), at(90, 90), 144));
  EXPECT_EQ(t.s.capture, nullptr);

  // A page that scrolls with its container leaves wheels to the content, but a pinch (Ctrl and
  // a delta off the notches) zooms it.
  b.scrollToContainer = true;
  size_t n = ib.size();
  EXPECT_FALSE(forwardMouse(t.s, h, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), at(1090, 590), 144));
  EXPECT_FALSE(forwardMouse(t.s, h, WM_MOUSEHWHEEL, MAKEWPARAM(MK_CONTROL, 30), at(1090, 590), 144));
  EXPECT_EQ(ib.size(), n);
  EXPECT_TRUE(forwardMouse(t.s, h, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 30), at(1090, 590), 144));
  EXPECT_EQ(last(ib), "20a 8 30 15,15");

  // Off every page: not taken, and the page left hears of it.
  EXPECT_FALSE(forwardMouse(t.s, h, WM_MOUSEMOVE, 0, at(300, 10), 144));
  EXPECT_EQ(last(ib), "2a3 0 0 0,0");
  EXPECT_EQ(t.s.hover, nullptr);
  EXPECT_TRUE(forwardMouse(t.s, h, WM_MOUSEMOVE, 0, at(30, 30), 144));
  mouseLeft(t.s);
  EXPECT_EQ(last(ia), "2a3 0 0 0,0");
  EXPECT_EQ(t.s.hover, nullptr);
  // While the surface itself holds a button, the pages under the mouse get nothing.
  h.held = 1;
  EXPECT_FALSE(forwardMouse(t.s, h, WM_MOUSEMOVE, MK_LBUTTON, at(30, 30), 144));

  // Closing a page that holds the capture lets it go.
  h.held = 0;
  EXPECT_TRUE(forwardMouse(t.s, h, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 30), 144));
  h.calls.clear();
  unplaceWebView(t.s, h, a);
  EXPECT_EQ(h.calls, std::vector<std::string>{"release"});
  EXPECT_EQ(t.s.capture, nullptr);
  EXPECT_EQ(t.s.hover, nullptr);
  EXPECT_EQ(webViewAt(t.s, 20, 20), nullptr);
  // Without a layer nothing is forwarded.
  t.s.layer.reset();
  EXPECT_FALSE(forwardMouse(t.s, h, WM_MOUSEMOVE, 0, at(90, 90), 144));
}

TEST(WebLayerTest, CursorsPagePointsAndFocus) {
  tree t;
  auto& a = t.add();
  auto& b = t.add();
  placeWebViews(t.s, {t.place(0, {0, 0, 100, 100}), t.place(1, {50, 50, 100, 100})}, 144, false);
  fakeHost h;
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND), beam = LoadCursorW(nullptr, IDC_IBEAM);
  a.cursor = hand;
  b.cursor = beam;
  h.cursor = {1030, 530};
  EXPECT_EQ(webCursor(t.s, h, 144), hand);
  h.cursor = {1090, 590};
  EXPECT_EQ(webCursor(t.s, h, 144), beam);
  b.cursor = nullptr;
  EXPECT_EQ(webCursor(t.s, h, 144), nullptr) << "a page without its own cursor takes the surface's";
  t.s.capture = &a;
  EXPECT_EQ(webCursor(t.s, h, 144), hand) << "the capture's page wherever the mouse is";
  t.s.capture = nullptr;

  EXPECT_EQ(pagePoint(b, h, {1090, 590}, 144).x, 15);
  EXPECT_EQ(pagePoint(b, h, {1090, 590}, 144).y, 15);
  EXPECT_EQ(pagePoint(a, h, {1090, 590}, 96).x, 90);

  // Tab into a shown page from either end; a hidden one is passed by.
  EXPECT_TRUE(tabInto(a, false));
  EXPECT_TRUE(tabInto(a, true));
  EXPECT_EQ(t.controllers[0]->focus, (std::vector<FocusReason>{FocusReason::Next, FocusReason::Previous}));
  placeWebViews(t.s, {t.place(1, {50, 50, 100, 100})}, 144, false);
  EXPECT_FALSE(tabInto(a, false));
  // Tab out: the surface takes the focus and the content moves it on.
  tabOut(h, b, true);
  EXPECT_EQ(h.calls, std::vector<std::string>{"focus"});
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].Kind, platform::SurfaceEventKind::WebViewTabOut);
  EXPECT_EQ(h.events[0].Key, platform::Key::Tab);
  EXPECT_EQ(h.events[0].Mods, platform::ModShift);
  EXPECT_EQ(h.events[0].WebView, t.webs[1]);
  tabOut(h, b, false);
  EXPECT_EQ(h.events[1].Mods, 0);
}

TEST(WebLayerTest, NoDirectCompositionUnderWine) {
  if (!wineSystem()) GTEST_SKIP() << "DirectComposition works here";
  HWND h = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  auto l = newWebLayer(h);
  DestroyWindow(h);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().Message(), "vexo: DCompositionCreateDevice2 failed (HRESULT 0x80004001)");
}

}  // namespace
}  // namespace vexo::windows::detail

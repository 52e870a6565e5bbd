/*
 * Exercises headless windows and surfaces through a real backend, with recording handlers in place
 * of an application. Each test builds its own windowFixture, which initialises the backend and
 * supplies a clock that moves when the test changes it, so click counts and idle times do not
 * depend on real time. Actions go in through the window, the surface or Inject; results are read
 * from the handler's Calls and Events and from the objects' accessors. Requested frames arrive
 * when the test calls Drain, whereas injected events and FrameNow arrive at once.
 */
#include "vexo/internal/headless/window.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"

namespace vexo::headless {
namespace {

using platform::SurfaceEventKind;

// The clock callback captures this, so a fixture must stay where it was built and must not be
// copied. now is declared before backend because members are initialised in that order and the
// backend may read the clock while it is made.
struct windowFixture {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::shared_ptr<Backend> backend =
      New(Options{.Now = [this] { return now; },
                  .DoubleClick = {std::chrono::milliseconds(500), 2, 2}});
  std::shared_ptr<RecordingAppHandler> app = std::make_shared<RecordingAppHandler>();

  // EXPECT and not ASSERT: a fatal assertion returns from the function, which gtest does not allow
  // in a constructor. The same holds for window(), which has a value to return.
  windowFixture() { EXPECT_TRUE(backend->Init(app, {})); }

  struct made {
    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingWindowHandler> handler;
  };
  // Sets three options whatever the caller passed. A test that wants one of them off has to call
  // NewWindow itself, as the tool tip in the focus test does.
  made window(platform::WindowOptions o = {}) {
    o.Focusable = true;
    o.Closable = true;
    o.Maximizable = true;
    auto h = std::make_shared<RecordingWindowHandler>();
    auto w = backend->NewWindow(&o, h);
    EXPECT_TRUE(w);
    return {std::dynamic_pointer_cast<Window>(*w), h};
  }
};

TEST(WindowTest, CloseAsksTheHandlerAndReportsClosedOnce) {
  windowFixture f;
  auto [w, h] = f.window({.Title = "Doc"});
  h->AllowClose = false;
  EXPECT_FALSE(w->RequestClose());
  EXPECT_FALSE(w->Closed());
  h->AllowClose = true;
  EXPECT_TRUE(w->RequestClose());
  // A second close after the agreed one; the list below has a single "Closed", and a direct Close
  // adds no "ShouldClose".
  w->Close();
  EXPECT_EQ(h->Calls, (std::vector<std::string>{"ShouldClose", "ShouldClose", "Closed"}));
  EXPECT_TRUE(f.backend->Windows().empty());
  // Operations on a closed window do nothing.
  w->Show();
  EXPECT_FALSE(w->IsVisible());
}

TEST(WindowTest, GeometryAndStates) {
  windowFixture f;
  auto [w, h] = f.window({.Width = 400, .Height = 300, .Center = true, .MinSize = {200, 100}});
  // Centred in the work area, not the whole screen: (1920 - 400) / 2 = 760 and (1040 - 300) / 2 =
  // 370.
  EXPECT_EQ(w->Bounds(), (platform::Rect{760, 370, 400, 300}));
  w->SetBounds({10, 20, 50, 50});  // clamped to the minimum size
  EXPECT_EQ(w->Bounds(), (platform::Rect{10, 20, 200, 100}));
  w->Maximize();
  EXPECT_TRUE(w->IsMaximized());
  EXPECT_EQ(w->Bounds(), (platform::Rect{0, 0, 1920, 1040}));
  w->TitleBarDoubleClicked();
  EXPECT_FALSE(w->IsMaximized());
  EXPECT_EQ(w->Bounds(), (platform::Rect{10, 20, 200, 100}));
  w->SetFullScreen(true);
  EXPECT_EQ(w->Bounds(), (platform::Rect{0, 0, 1920, 1080}));
  w->SetFullScreen(false);
  w->Show();
  w->Minimize();
  EXPECT_TRUE(w->IsMinimized());
  w->Restore();
  // A change of bounds is reported before the state that caused it. The first pair comes from
  // SetBounds, as the placement at creation reports nothing, and minimizing the focused window
  // gives "Blurred" ahead of "Minimized".
  EXPECT_EQ(h->Calls,
            (std::vector<std::string>{"Moved", "Resized", "Moved", "Resized", "Maximized", "Moved",
                                      "Resized", "Unmaximized", "Moved", "Resized",
                                      "EnteredFullScreen", "Moved", "Resized", "LeftFullScreen",
                                      "Focused", "Blurred", "Minimized", "Restored"}));
}

TEST(WindowTest, FocusMovesBetweenWindows) {
  windowFixture f;
  auto a = f.window({.Surface = true});
  auto b = f.window();
  a.window->Show();
  b.window->Show();
  EXPECT_EQ(f.backend->FocusedWindow(), b.window);
  a.window->Focus();
  EXPECT_TRUE(a.window->IsFocused());
  EXPECT_FALSE(b.window->IsFocused());
  EXPECT_EQ(b.handler->Calls, (std::vector<std::string>{"Focused", "Blurred"}));
  std::vector<SurfaceEventKind> kinds;
  for (const auto& ev : a.handler->Events) kinds.push_back(ev.Kind);
  // The first two come from showing a, FocusOut from showing b, and the last from focusing a
  // again. Just a has a surface, so its handler is the one with events to compare.
  EXPECT_EQ(kinds, (std::vector<SurfaceEventKind>{SurfaceEventKind::Shown, SurfaceEventKind::FocusIn,
                                                  SurfaceEventKind::FocusOut,
                                                  SurfaceEventKind::FocusIn}));
  // Made but not shown. The last check also covers that creating a window leaves the focus alone.
  auto c = f.window();
  platform::WindowOptions o;
  o.Focusable = false;
  auto h = std::make_shared<RecordingWindowHandler>();
  auto tip = std::dynamic_pointer_cast<Window>(*f.backend->NewWindow(&o, h));
  tip->Show();
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(f.backend->FocusedWindow(), a.window);  // a tool tip never takes the focus
}

TEST(WindowTest, HidingTheApplicationHidesItsVisibleWindows) {
  windowFixture f;
  auto a = f.window();
  auto b = f.window();
  a.window->Show();
  f.backend->App().Hide();
  EXPECT_TRUE(f.backend->App().IsHidden());
  EXPECT_FALSE(a.window->IsVisible());
  f.backend->App().Unhide();
  EXPECT_TRUE(a.window->IsVisible());
  EXPECT_FALSE(b.window->IsVisible());  // it was never shown
}

TEST(WindowTest, FlyoutIsPlacedBesideItsAnchor) {
  windowFixture f;
  platform::Flyout fly{.Anchor = {1800, 1000, 40, 20}, .Side = platform::Side::Below};
  auto [w, h] = f.window({.Width = 300, .Height = 200, .Flyout = fly});
  // Below the anchor the flyout would end at 1020 + 200 = 1220, past 1040, so it goes above: 1000
  // - 200 = 800. To the right it would end at 2100, past 1920, so it lines up with the anchor's
  // right edge: 1840 - 300 = 1540.
  EXPECT_EQ(w->Bounds(), (platform::Rect{1540, 800, 300, 200}));  // flipped both ways
  w->PlaceFlyout(fly, {100, 20});
  // This size fits without flipping: the right edge is 1900, and the bottom is 1020 + 20 = 1040,
  // exactly the end of the work area.
  EXPECT_EQ(w->Bounds(), (platform::Rect{1800, 1020, 100, 20}));
}

TEST(WindowTest, PageWithoutAnEngine) {
  windowFixture f;
  auto [w, h] = f.window({.UserAgent = "vexo", .Zoom = 1.5});
  EXPECT_EQ(w->UserAgent(), "vexo");
  EXPECT_EQ(w->Zoom(), 1.5);
  w->LoadURL("vexo://localhost/a");
  w->LoadURL("vexo://localhost/b");
  w->GoBack();
  EXPECT_EQ(w->URL(), "vexo://localhost/a");
  EXPECT_TRUE(w->CanGoForward());
  w->LoadHTML("<p>x</p>", "vexo://localhost/c");
  // The load happened while standing on a, so b, which was ahead, is gone from the history.
  EXPECT_FALSE(w->CanGoForward());
  EXPECT_EQ(w->HTML(), "<p>x</p>");
  std::optional<base::Error> err;
  // The completion has to run before CapturePage returns: err is read on the next line and
  // captured by reference.
  w->CapturePage([&](base::Result<std::string> r) { err = r.error(); });
  EXPECT_TRUE(err && base::Is(*err, platform::NotSupported()));
  EXPECT_EQ(w->Surface(), nullptr);
  EXPECT_FALSE(f.backend->WebViewAvailable());
  platform::WindowOptions adopt{.Native = 77};
  EXPECT_FALSE(f.backend->NewWindow(&adopt, h));
}

TEST(SurfaceTest, FramesArePacedAndMerged) {
  windowFixture f;
  auto [w, h] = f.window({.Width = 640, .Height = 480, .Surface = true});
  auto s = w->HeadlessSurface();
  ASSERT_NE(s, nullptr);
  s->RequestFrame();
  s->RequestFrame();
  EXPECT_TRUE(s->FramePending());
  f.backend->Drain();
  ASSERT_EQ(h->Events.size(), 1u);
  EXPECT_EQ(h->Events[0].Kind, SurfaceEventKind::Frame);
  EXPECT_TRUE(h->Events[0].Paced);
  // A frame requested while drawing waits for the next round.
  h->OnSurfaceEvent = [&](const platform::SurfaceEvent&) {
    s->RequestFrame();
    return true;
  };
  // One round delivers one event even though the handler asks again; otherwise Drain would not
  // return. The total goes from 1 to 2 and the new request stays pending.
  s->RequestFrame();
  f.backend->Drain();
  EXPECT_EQ(h->Events.size(), 2u);
  EXPECT_TRUE(s->FramePending());
  h->OnSurfaceEvent = nullptr;
  s->FrameNow();
  EXPECT_FALSE(h->Events.back().Paced);
  EXPECT_EQ(s->Size().Width, 640);
  EXPECT_EQ(s->Size().Scale, 1);
}

TEST(SurfaceTest, PresentKeepsWellFormedFramesOnly) {
  windowFixture f;
  auto [w, h] = f.window({.Surface = true});
  auto s = w->HeadlessSurface();
  std::vector<uint8_t> px(4 * 3 * 2, 7);
  s->PresentPixels(px, 12, 3, 2);
  ASSERT_EQ(s->Frames(), 1);
  EXPECT_EQ(s->LastFrame()->Width, 3);
  s->PresentPixels(px, 12, 3, 3);   // shorter than stride × height
  s->PresentPixels(px, 8, 3, 2);    // rows narrower than the width
  s->PresentPixels(px, 12, 0, 2);   // no width
  // The stride suits the width, 4 * 2^28 = 2^30, so the buffer size alone can refuse this frame.
  // Stride times height is 2^60, which cut to 32 bits would be 0 and match the empty buffer.
  s->PresentPixels({}, 1 << 30, 1 << 28, 1 << 30);
  EXPECT_EQ(s->Frames(), 1);
  s->PresentDamage(px, 12, 3, 2, {{0, 0, 1, 1}});
  EXPECT_EQ(s->LastFrame()->Damage.size(), 1u);
  auto* paced = dynamic_cast<platform::PacedSurface*>(w->Surface().get());
  EXPECT_NE(paced, nullptr);
  EXPECT_EQ(dynamic_cast<platform::RefreshSurface*>(w->Surface().get()), nullptr);
}

TEST(SurfaceTest, InjectedPressesAreCounted) {
  windowFixture f;
  auto [w, h] = f.window({.Surface = true});
  auto s = w->HeadlessSurface();
  // Leaves Clicks unset so that the surface's counter fills it in, and reads the count back from
  // the event the handler received.
  auto press = [&](int64_t button, double x) {
    s->Inject({.Kind = SurfaceEventKind::PointerDown, .X = x, .Y = 5, .Button = button});
    return h->Events.back().Clicks;
  };
  EXPECT_EQ(press(0, 5), 1);
  f.now += std::chrono::milliseconds(300);
  EXPECT_EQ(press(0, 5), 2);
  f.now += std::chrono::milliseconds(300);
  EXPECT_EQ(press(0, 5), 3);
  EXPECT_EQ(press(1, 5), 1);
  // Same button and same moment, but three units away, which is too far to continue the count.
  EXPECT_EQ(press(1, 8), 1);
  // The clock has not moved since the last injected press, so the idle time is exactly zero.
  EXPECT_EQ(f.backend->Power().IdleTime(), std::chrono::nanoseconds(0));
  w->Close();
  EXPECT_FALSE(s->Inject({.Kind = SurfaceEventKind::KeyDown}));
}

TEST(SurfaceTest, DragsEndOnce) {
  windowFixture f;
  auto [w, h] = f.window({.Surface = true});
  auto s = w->HeadlessSurface();
  std::vector<transfer::Result> ends;
  s->StartDataDrag({.Data = transfer::TextData("x"), .Operations = transfer::OperationCopy,
                    .Done = [&](const transfer::Result& r) { ends.push_back(r); }});
  EXPECT_TRUE(s->FinishDrag({.Operation = transfer::OperationCopy, .Point = {4, 5}}));
  EXPECT_FALSE(s->FinishDrag({}));
  s->StartDataDrag({.Done = [&](const transfer::Result& r) { ends.push_back(r); }});
  w->Close();  // a closing window cancels its drag
  // Fatal on purpose: the lines below index both entries.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].Point, (transfer::Point{4, 5}));
  EXPECT_TRUE(ends[1].Canceled);
}

// A client with a live composition, to see that a change of client ends it.
class composingClient : public platform::TextInputClient {
 public:
  std::optional<platform::TextRange> marked = platform::TextRange{0, 2};
  int unmarks = 0;
  Bounds BoundsForRange(platform::TextRange r) override { return {{}, r, false}; }
  std::optional<int64_t> IndexForPoint(double, double) override { return std::nullopt; }
  std::optional<platform::TextRange> MarkedRange() override { return marked; }
  void ReplaceText(const platform::TextRange*, std::string_view) override {}
  platform::TextSelection Selection() override { return {}; }
  void SetMarkedText(const platform::TextRange*, std::string_view, platform::TextRange) override {}
  TextResult TextForRange(platform::TextRange r) override { return {"", r}; }
  // Clearing the range makes MarkedRange() report no composition from here on, so an end requested
  // twice would show up in the counter.
  void UnmarkText() override {
    marked.reset();
    ++unmarks;
  }
};

TEST(SurfaceTest, AChangeOfClientEndsTheComposition) {
  windowFixture f;
  auto [w, h] = f.window({.Surface = true});
  auto s = w->HeadlessSurface();
  auto a = std::make_shared<composingClient>();
  s->SetTextInput({.Active = true, .Client = a});
  // The same client again, as when just other fields of the state change: its composition must go
  // on.
  s->SetTextInput({.Active = true, .Client = a});
  EXPECT_EQ(a->unmarks, 0);
  s->SetTextInput({.Active = false});
  EXPECT_EQ(a->unmarks, 1);
  EXPECT_FALSE(s->TextInput().Active);
}

}  // namespace
}  // namespace vexo::headless

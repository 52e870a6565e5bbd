// Scroll containers through the tester: ScrollState binding and ScrollTo, wheel glides that
// chain outward, touch pans and flicks, key scrolling, reveal and scrollbars.
#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/quiet_client_test.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/scroll.h"
#include "vexo/ui/scrollbar.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;
using platform::Key;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;

std::unique_ptr<Tester> scrollTester(ViewFunc view) {
  return coreNewTester(std::move(view), 600, 600, {.Text = &testing::fakeText()});
}

// Moves the clock and runs the frames the engine asked for.
void step(Tester& t, std::chrono::nanoseconds d) {
  t.Advance(d);
  if (t.FramePending()) t.settle();
}

SurfaceEvent wheel(float x, float y, float dx, float dy, bool precise = false,
                   platform::Modifiers mods = 0) {
  SurfaceEvent ev;
  ev.Kind = K::Scroll;
  ev.X = x;
  ev.Y = y;
  ev.DX = dx;
  ev.DY = dy;
  ev.Precise = precise;
  ev.Mods = mods;
  return ev;
}

SurfaceEvent scrollPointer(K kind, float x, float y, bool touch = false) {
  SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Touch = touch;
  ev.Clicks = 1;
  return ev;
}

SurfaceEvent key(Key k, platform::Modifiers mods = 0) {
  SurfaceEvent ev;
  ev.Kind = K::KeyDown;
  ev.Key = ev.PhysicalKey = k;
  ev.Mods = mods;
  return ev;
}

// A 100 x 100 vertical scroller holding content of the given height, at the window's origin.
struct scroller {
  std::unique_ptr<Tester> t;
  uint64_t id = 0;
  ScrollState track;
  bool bind = true;
  state& st() { return *t->runtime().existing(id); }
};

std::unique_ptr<scroller> makeScroller(float content, float height = 100) {
  auto s = std::make_unique<scroller>();
  scroller* p = s.get();
  s->t = scrollTester([p, content, height](Context& c) {
    Element sc = Scroll(c).Size(100, height);
    if (p->bind) sc.TrackScroll(&p->track);
    p->id = sc.ID();
    sc.Children([&] { Box(c).Size(100, content); });
  });
  s->t->Frame();
  return s;
}

TEST(ScrollState, WritesAreClampedAndReadBack) {
  auto s = makeScroller(300);
  EXPECT_EQ(s->track.MaxY, 200);
  s->track.Y = 1e9f;
  s->t->Frame();
  EXPECT_EQ(s->st().scrollY, 200);
  EXPECT_EQ(s->track.Y, 200);

  auto small = makeScroller(50);
  EXPECT_EQ(small->track.MaxY, 0);
  EXPECT_FALSE(scrollBy(small->t->runtime(), small->st(), 0, 30));
  EXPECT_EQ(small->st().scrollY, 0);
}

TEST(ScrollState, ScrollToAnimatesAndReducedMotionJumps) {
  auto s = makeScroller(1000);
  s->track.ScrollTo(0, 400, {.Duration = 200ms});
  s->t->Frame();
  EXPECT_TRUE(s->track.Scrolling());
  step(*s->t, 100ms);
  EXPECT_GT(s->track.Y, 0);
  EXPECT_LT(s->track.Y, 400);
  step(*s->t, 150ms);
  EXPECT_EQ(s->track.Y, 400);
  EXPECT_FALSE(s->track.Scrolling());
  EXPECT_EQ(s->st().scrollY, 400);

  s->t->Host().prefs.ReduceMotion = true;
  s->t->runtime().prefsKnown = false;
  s->track.ScrollTo(0, 5000, {.Duration = 200ms});  // clamped to the maximum
  s->t->Frame();
  EXPECT_EQ(s->st().scrollY, 900);
  EXPECT_FALSE(s->track.Scrolling());
}

TEST(ScrollState, ScrollToRefusesBadValues) {
  ScrollState s;
  EXPECT_EQ(base::CatchFatal([&] { s.ScrollTo(NAN, 0, {}); }),
            "ui: scroll values must be finite");
  EXPECT_EQ(base::CatchFatal([&] { s.ScrollTo(0, INFINITY, {}); }),
            "ui: scroll values must be finite");
  EXPECT_EQ(base::CatchFatal([&] { s.ScrollTo(0, 1, {.Duration = -1ms}); }),
            "ui: animation durations must not be negative");
}

TEST(Wheel, NotchesAddUpAndAWheelStopsScrollTo) {
  auto s = makeScroller(1000);
  s->track.ScrollTo(0, 500, {.Duration = 1s});
  s->t->Frame();
  for (int i = 0; i < 3; ++i) {
    s->t->Send(wheel(50, 50, 0, 100));
    step(*s->t, 16ms);
  }
  EXPECT_FALSE(s->track.Scrolling());
  step(*s->t, 160ms);
  EXPECT_NEAR(s->st().scrollY, 300, 0.01);
  EXPECT_FALSE(s->st().wheel);

  // A glide that reaches the end stops there and is dropped.
  s->t->Send(wheel(50, 50, 0, 5000));
  step(*s->t, 200ms);
  EXPECT_EQ(s->st().scrollY, 900);
  EXPECT_FALSE(s->st().wheel);
  EXPECT_TRUE(s->t->runtime().scr.wheeling.empty());
}

TEST(Wheel, PreciseAppliesAtOnceAndCancelsAGlide) {
  auto s = makeScroller(1000);
  s->t->Send(wheel(50, 50, 0, 100));
  step(*s->t, 50ms);
  ASSERT_TRUE(s->st().wheel);
  float at = s->st().scrollY;
  s->t->Send(wheel(50, 50, 0, 10, true));
  EXPECT_FALSE(s->st().wheel);
  EXPECT_EQ(s->st().scrollY, at + 10);
  step(*s->t, 200ms);
  EXPECT_EQ(s->st().scrollY, at + 10);
}

// A virtual list that lays out its own rows: a notch clears its mark, its own move ends the
// glide; the part of the offset it applied already does not shift the rows again, and a
// revealed row is laid out by the list around the new offset.
TEST(Wheel, AVirtualListTakesOverFromAGlideAndRevealsItsOwnRows) {
  struct fakeList final : scrollList {
    bool moved = false;
    int cleared = 0;
    std::vector<uint64_t> kept;
    bool scrolled() const override { return moved; }
    void clearScrolled() override {
      ++cleared;
      moved = false;
    }
    float relayout(engine&, uint64_t keep) override {
      kept.push_back(keep);
      return 0;
    }
  };
  auto l = std::make_shared<fakeList>();
  float base = 0;
  bool ask = false;
  uint64_t id = 0, row = 0;
  Rect rowBox;
  auto t = scrollTester([&](Context& c) {
    Element sc = Scroll(c).Size(100, 100);
    id = sc.ID();
    if (node* n = sc.resolve()) n->scrollBase = base;
    if (state* st = sc.resolve()->st) st->list = l;
    sc.Children([&] {
      Box(c).Size(100, 1000);
      Element r = Box(c).Size(100, 20);
      row = r.ID();
      rowBox = r.Bounds();
      if (ask) r.ScrollIntoView();
      Box(c).Size(100, 500);
    });
  });
  t->Frame();
  engine& e = t->runtime();
  t->Send(wheel(50, 50, 0, 100));
  EXPECT_EQ(l->cleared, 1);
  step(*t, 30ms);
  ASSERT_TRUE(e.existing(id)->wheel);
  float at = e.existing(id)->scrollY;
  l->moved = true;
  step(*t, 30ms);
  EXPECT_FALSE(e.existing(id)->wheel);
  EXPECT_EQ(e.existing(id)->scrollY, at);

  // The list applied 40 of the offset itself: the rows shift by the rest.
  base = 40;
  t->Frame();
  t->Frame();
  EXPECT_FLOAT_EQ(rowBox.Y, 1000 - (at - 40));

  // The row at 1000 in content terms is 1040 with the base: its bottom meets the view's.
  ask = true;
  t->Frame();
  EXPECT_EQ(e.existing(id)->scrollY, 1040 + 20 - 100);
  EXPECT_EQ(l->kept, std::vector<uint64_t>{row});
}

// The inner scroller at its end passes the wheel out, counting distance a glide still owes.
TEST(Wheel, ChainsOutwardFromAnInnerScrollerAtItsEnd) {
  uint64_t outer = 0, inner = 0;
  auto t = scrollTester([&](Context& c) {
    Element o = Scroll(c).Size(100, 100);
    outer = o.ID();
    o.Children([&] {
      Element i = Scroll(c).Size(100, 50);
      inner = i.ID();
      i.Children([&] { Box(c).Size(100, 150); });
      Box(c).Size(100, 300);
    });
  });
  t->Frame();
  engine& e = t->runtime();
  t->Send(wheel(50, 20, 0, 60));  // inner: 0 -> 60 of 100
  t->Send(wheel(50, 20, 0, 60));  // 40 more owed to inner, 20 would go past: inner still moves
  t->Send(wheel(50, 20, 0, 60));  // inner owes all 100 already: the outer takes it
  step(*t, 200ms);
  EXPECT_EQ(e.existing(inner)->scrollY, 100);
  EXPECT_NEAR(e.existing(outer)->scrollY, 60, 0.01);
}

TEST(Wheel, ShiftScrollsHorizontallyTheSameWayRightToLeft) {
  for (bool rtl : {false, true}) {
    uint64_t id = 0;
    auto t = scrollTester([&](Context& c) {
      Element sc = ScrollHorizontal(c).Size(100, 50);
      if (rtl) sc.Direction(RightToLeft);
      id = sc.ID();
      sc.Children([&] { Box(c).Size(400, 50); });
    });
    t->Frame();
    t->Send(wheel(50, 20, 0, 100, true, platform::ModShift));
    EXPECT_EQ(t->runtime().existing(id)->scrollX, 100) << rtl;  // toward the inline end
  }
}

TEST(Touch, PanFollowsTheFingerAndAFlickGlides) {
  auto s = makeScroller(5000);
  s->t->Send(scrollPointer(K::PointerDown, 50, 80, true));
  for (int i = 1; i <= 6; ++i) {  // 500 units per second upward
    step(*s->t, 10ms);
    s->t->Send(scrollPointer(K::PointerMove, 50, 80 - 5 * float(i), true));
  }
  EXPECT_EQ(s->st().scrollY, 30);
  EXPECT_EQ(s->t->runtime().pressed, 0u);  // the elements under the finger saw no press
  s->t->Send(scrollPointer(K::PointerUp, 50, 50, true));
  EXPECT_TRUE(s->t->runtime().scr.touch.gliding);
  for (int i = 0; i < 150 && s->t->runtime().scr.touch.gliding; ++i) step(*s->t, 16ms);
  // The momentum decays by e^-3.2 a second and stops below 20 units a second.
  EXPECT_FALSE(s->t->runtime().scr.touch.gliding);
  EXPECT_GT(s->st().scrollY, 30 + 80);
  EXPECT_LT(s->st().scrollY, 30 + 160);

  // A finger rested for 100 ms before lifting does not glide.
  s->t->Send(scrollPointer(K::PointerDown, 50, 80, true));
  step(*s->t, 10ms);
  s->t->Send(scrollPointer(K::PointerMove, 50, 60, true));
  step(*s->t, 100ms);
  s->t->Send(scrollPointer(K::PointerUp, 50, 60, true));
  EXPECT_FALSE(s->t->runtime().scr.touch.gliding);
}

TEST(Touch, ATextFieldOrPointerTrackerIsNoPan) {
  uint64_t id = 0;
  auto t = scrollTester([&](Context& c) {
    Element sc = Scroll(c).Size(100, 100);
    id = sc.ID();
    sc.Children([&] {
      Element f = Box(c).Size(100, 40);
      if (node* n = f.resolve()) n->flags |= flagTextField;
      Button(c, "b").Size(100, 40);
      Box(c).Size(100, 500);
    });
  });
  t->Frame();
  engine& e = t->runtime();
  t->Send(scrollPointer(K::PointerDown, 50, 10, true));
  EXPECT_FALSE(e.scr.touch.on);
  t->Send(scrollPointer(K::PointerUp, 50, 10, true));
  t->Send(scrollPointer(K::PointerDown, 50, 60, true));  // a button in a list pans
  EXPECT_TRUE(e.scr.touch.on);
}

TEST(Keys, PagesArrowsAndHomeChainOutward) {
  struct row {
    float height;
    Key k;
    platform::Modifiers mods;
    float from, want;
  };
  for (const row& r : std::vector<row>{
           {300, Key::PageDown, 0, 0, 260},
           {60, Key::PageDown, 0, 0, 30},
           {300, Key::Space, platform::ModShift, 500, 240},
           {300, Key::Down, 0, 0, 40},
           {300, Key::End, platform::ModCtrl, 0, 700},
           {300, Key::Home, 0, 500, 0},
       }) {
    auto s = makeScroller(1000, r.height);
    s->track.Y = r.from;
    s->t->Send(scrollPointer(K::PointerMove, 10, 10));
    s->t->Send(key(r.k, r.mods));
    EXPECT_EQ(s->st().scrollY, r.want) << int(r.k);
  }
}

// A scroll key nothing claims scrolls and is not queued; one a window shortcut claims goes to
// the shortcut and scrolls nothing.
TEST(Keys, AClaimedKeyGoesToTheShortcutInsteadOfScrolling) {
  int taken = 0;
  bool claim = false;
  uint64_t id = 0;
  auto t = scrollTester([&](Context& c) {
    if (claim && c.Shortcut(0, Key::Down)) ++taken;
    Element sc = Scroll(c).Size(100, 100);
    id = sc.ID();
    sc.Children([&] { Box(c).Size(100, 1000); });
  });
  t->Frame();
  engine& e = t->runtime();
  t->Send(scrollPointer(K::PointerMove, 10, 10));
  EXPECT_FALSE(e.surfaceEvent(key(Key::Down)));
  EXPECT_TRUE(e.in.keys.empty());
  t->Frame();
  EXPECT_EQ(e.existing(id)->scrollY, 40);
  claim = true;
  t->Frame();
  t->Send(key(Key::Down));
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(e.existing(id)->scrollY, 40);
}

TEST(Keys, ArrowsLeaveScrollersAloneWhileATextFieldHasFocus) {
  auto s = makeScroller(1000);
  engine& e = s->t->runtime();
  e.focused = s->id;
  s->st().takesText = true;
  s->t->Send(key(Key::Down));
  EXPECT_EQ(s->st().scrollY, 0);
}

TEST(Reveal, LandsFlushWithTheBorderAndRightToLeftShowsTheFarLeft) {
  int ask = -1;
  uint64_t v = 0, h = 0;
  auto t = scrollTester([&](Context& c) {
    Element sc = Scroll(c).Size(100, 100).BorderWidth(5);
    v = sc.ID();
    sc.Children([&] {
      for (int i = 0; i < 10; ++i) {
        Element b = Box(c).Size(90, i == 7 ? 200 : 40);
        if (i == ask) b.ScrollIntoView();
      }
    });
    Element hs = ScrollHorizontal(c).Size(100, 30).Direction(RightToLeft);
    h = hs.ID();
    hs.Children([&] {
      for (int i = 0; i < 5; ++i) {
        Element b = Box(c).Size(60, 30);
        if (ask == 20 + i) b.ScrollIntoView();
      }
    });
  });
  t->Frame();
  engine& e = t->runtime();
  ask = 3;  // 125 to 165: its bottom lands on the bottom border at 95
  t->Frame();
  EXPECT_EQ(e.existing(v)->scrollY, 70);
  ask = 7;  // taller than the view: its top lands on the top border
  t->Frame();
  EXPECT_EQ(e.existing(v)->scrollY, 280);
  ask = 24;  // the last child lies at the far left right to left
  t->Frame();
  EXPECT_EQ(e.existing(h)->scrollX, 200);
}

// A custom text-input client reveals its caret, not its whole box; a caret without height
// reveals the box.
TEST(Reveal, AClientCaretIsRevealedInsteadOfItsElement) {
  struct client final : quietClient {
    float caretY = 300, caretH = 20;
    Bounds BoundsForRange(platform::TextRange r) override {
      return {{10, caretY, 0, caretH}, r, true};
    }
    platform::TextSelection Selection() override { return {{4, 4}, false}; }
    TextResult TextForRange(platform::TextRange r) override { return {"", r}; }
  };
  auto cl = std::make_shared<client>();
  bool ask = false;
  uint64_t v = 0;
  auto t = scrollTester([&](Context& c) {
    Element sc = Scroll(c).Size(100, 100);
    v = sc.ID();
    sc.Children([&] {
      Box(c).Size(90, 50);
      Element ed = Box(c).Size(90, 400).HandleTextInput(cl);
      if (ask) ed.ScrollIntoView();
    });
  });
  t->Frame();
  engine& e = t->runtime();
  ask = true;
  t->Frame();
  EXPECT_EQ(e.existing(v)->scrollY, 270);  // the caret's bottom at 50 + 320 meets the view's
  cl->caretH = 0;
  t->Frame();
  EXPECT_EQ(e.existing(v)->scrollY, 50);  // the whole box, taller than the view: its top
}

TEST(Scrollbar, Geometry) {
  struct row {
    Scrollbar bar;
    float start, length, offsetAtEnd;
  };
  for (const row& r : std::vector<row>{
           {{{0, 0, 10, 104}, false, 100, 1000, 0}, 2, 24, 900},      // the minimum length
           {{{0, 0, 10, 104}, false, 100, 1000, 900}, 78, 24, 900},   // at the end
           {{{0, 0, 10, 20}, false, 100, 1000, 0}, 2, 16, 0},         // a short track
           {{{10, 0, 404, 10}, true, 200, 400, 100}, 112, 200, 200},  // horizontal, half way
       }) {
    auto [s, len] = r.bar.Thumb();
    EXPECT_EQ(s, r.start);
    EXPECT_EQ(len, r.length);
    float origin = r.bar.Horizontal ? r.bar.Box.X : r.bar.Box.Y;
    float L = r.bar.Horizontal ? r.bar.Box.W : r.bar.Box.H;
    EXPECT_EQ(r.bar.OffsetAt(origin + L), r.offsetAtEnd);
    EXPECT_NEAR(r.bar.OffsetAt(s), r.bar.Offset, 0.01);
  }
  EXPECT_FALSE((Scrollbar{{0, 0, 10, 100}, false, 100, 100.4f, 0}.Scrolls()));
  Rect thumb = Scrollbar{{0, 0, 10, 104}, false, 100, 1000, 0}.thumbRect(6);
  EXPECT_EQ(thumb, (Rect{1, 2, 6, 24}));
}

TEST(Scrollbar, TrackPressPagesAndTheThumbFollowsThePointer) {
  auto s = makeScroller(2000, 500);
  engine& e = s->t->runtime();
  s->t->Send(scrollPointer(K::PointerMove, 95, 400));  // hovered: the bars show
  s->t->Frame();
  ASSERT_TRUE(s->st().barsShown);
  s->t->Send(scrollPointer(K::PointerDown, 95, 400));
  s->t->Send(scrollPointer(K::PointerUp, 95, 400));
  EXPECT_EQ(s->st().scrollY, 450);
  EXPECT_EQ(s->track.Y, 450);
  EXPECT_EQ(e.pressed, 0u);

  // Hold the thumb and drag it 100 units: the track's free length is 500 - 4 - 125.
  s->t->Frame();
  auto [start, len] = Scrollbar{{0, 0, 100, 500}, false, 500, 2000, 450}.Thumb();
  s->t->Send(scrollPointer(K::PointerDown, 95, start + 5));
  EXPECT_EQ(e.scrollDrag, s->id);
  s->t->Send(scrollPointer(K::PointerMove, 95, start + 105));
  EXPECT_NEAR(s->st().scrollY, 450 + 100 * 1500 / (500 - 4 - len), 0.5);
  s->t->Send(scrollPointer(K::PointerUp, 95, start + 105));
  EXPECT_EQ(e.scrollDrag, 0u);
}

}  // namespace
}  // namespace vexo::ui

// Timelines driven frame by frame on injected time.
#include "vexo/ui/timeline.h"

#include <gtest/gtest.h>

#include "vexo/base/error.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// One timeline state and the frames that request it.
struct rig {
  timelineState st;
  uint64_t frame = 0;
  bool reduce = false, animating = false;
  // Each call is a new frame in the same pass, so begin moves the clock to t. The flag is cleared
  // first and thus tells whether this frame asked for another.
  Timeline at(nanoseconds t, const TimelineOptions& o = {}) {
    animating = false;
    motionFrame f{base::Clock::Time{} + 1h + t, ++frame, reduce, false, &animating};
    st.begin(f, 1, o);
    return Timeline(&st);
  }
};

TEST(Timeline, OneTweenPlaysAndArrivesOnce) {
  rig r;
  Tween w{0, 1, 300ms};
  EXPECT_EQ(r.at(0ms).Tween(w), 0);  // the length is learned one frame late
  EXPECT_TRUE(r.animating);
  EXPECT_EQ(r.at(0ms).Tween(w), 0);
  Timeline h = r.at(150ms);
  // Half of the time has passed, which the default easing turns into 0.875. Progress measures
  // time, not the eased value, and stays at 0.5.
  EXPECT_FLOAT_EQ(h.Tween(w), 0.875f);
  EXPECT_FLOAT_EQ(h.Progress(), 0.5f);
  EXPECT_FALSE(h.Settled());
  h = r.at(300ms);
  EXPECT_EQ(h.Tween(w), 1);
  EXPECT_TRUE(h.Settled());
  EXPECT_TRUE(h.Arrived());
  EXPECT_FALSE(r.animating);
  h = r.at(316ms);
  h.Tween(w);
  EXPECT_TRUE(h.Settled());
  // Arrival belongs to the first frame at rest; the timeline stays settled afterwards.
  EXPECT_FALSE(h.Arrived());
}

TEST(Timeline, Placements) {
  rig r;
  Tween a{0, 10, 100ms, Linear}, b{0, 10, 100ms, Linear};
  auto build = [&](nanoseconds t) {
    Timeline h = r.at(t);
    std::vector<float> v;
    v.push_back(h.Tween(a));
    v.push_back(h.Tween(b));                        // after the first: 100..200
    v.push_back(h.Tween(b, WithPrevious()));        // with the second
    h.Label("mark", At(50ms));
    v.push_back(h.Tween(b, AtLabel("mark", 10ms)));  // 60..160
    v.push_back(h.Tween(b, At(-5s)));                // below 0 becomes 0
    return std::pair(h, v);
  };
  // The first build measures the length, which the second one then plays against.
  build(0ms);
  auto [h, v] = build(150ms);
  EXPECT_EQ(h.Duration(), 200ms);
  // At 150 ms the first tween is over, the two at 100..200 are half way, the one at 60..160 has
  // run 90 of its 100 ms, and the last, moved to 0..100, is over.
  EXPECT_EQ(v, (std::vector<float>{10, 5, 5, 9, 10}));
  EXPECT_EQ(base::CatchFatal([&] { h.Tween(b, AtLabel("nope")); }),
            "ui: a Timeline has no label nope");
  EXPECT_EQ(base::CatchFatal([&] { h.Tween({0, float(INFINITY), 1s}); }),
            "ui: tween values must be finite");
  EXPECT_EQ(base::CatchFatal([&] { Timeline().Tween({0, 1, -1s}); }),
            "ui: animation durations must not be negative");
  // A handle without a state gives the tween's start value, yet the checks above it still apply.
  EXPECT_EQ(Timeline().Tween({3, 1, 1s}), 3);
}

TEST(Timeline, RepeatAlternateReverseAndHolds) {
  Tween w{0, 10, 1s, Linear};
  {
    rig r;
    // The plays cover 0 to 1 s and 1.5 to 2.5 s. At 1750 ms the second has run 250 ms backwards
    // from 10, giving 7.5, and 2600 ms lies past its end.
    TimelineOptions o{.Repeat = 1, .Alternate = true, .RepeatDelay = 500ms};
    r.at(0ms, o).Tween(w);
    r.at(0ms, o).Tween(w);
    EXPECT_FLOAT_EQ(r.at(500ms, o).Tween(w), 5);
    EXPECT_FLOAT_EQ(r.at(1200ms, o).Tween(w), 10);  // paused between plays
    EXPECT_FLOAT_EQ(r.at(1750ms, o).Tween(w), 7.5f);  // backwards
    Timeline h = r.at(2600ms, o);
    EXPECT_EQ(h.Tween(w), 0);
    EXPECT_TRUE(h.Settled());
  }
  {
    rig r;
    TimelineOptions o;
    r.at(0ms, o).Tween(w);
    r.at(0ms, o).Tween(w);
    EXPECT_FLOAT_EQ(r.at(600ms, o).Tween(w), 6);
    o.Reverse = true;
    EXPECT_FLOAT_EQ(r.at(800ms, o).Tween(w), 8);  // the flag steers from the next frame on
    // The clock stood at 800 ms when Reverse took hold, and 700 ms later it is back at 100 ms. The
    // next 200 ms would pass the start, so it stops at 0.
    EXPECT_FLOAT_EQ(r.at(1500ms, o).Tween(w), 1);
    Timeline h = r.at(1700ms, o);
    EXPECT_EQ(h.Tween(w), 0);
    EXPECT_TRUE(h.Settled());
    // A new run in reverse plays from the end.
    o.Run = 1;
    // The restart puts the clock at the full length of 1 s, wherever it stood before, and 250 ms
    // later it has run back to 750 ms.
    EXPECT_EQ(r.at(1800ms, o).Tween(w), 10);
    EXPECT_FLOAT_EQ(r.at(2050ms, o).Tween(w), 7.5f);
  }
  {
    rig r;
    TimelineOptions o{.Reverse = true};
    Timeline h = r.at(0ms, o);
    h.Tween(w);
    EXPECT_TRUE(h.Settled());  // first asked in reverse: at rest at its start
  }
  {
    rig r;
    TimelineOptions o{.Progress = 0.5f};
    // A share of a length not yet measured is 0, so the value is checked from the second frame on.
    r.at(0ms, o).Tween(w);
    Timeline h = r.at(10ms, o);
    EXPECT_FLOAT_EQ(h.Tween(w), 5);
    EXPECT_EQ(h.Time(), 500ms);
    EXPECT_FALSE(r.animating);  // held
    // Shares that are not numbers or beyond the range of times do not wrap.
    for (float p : {float(NAN), 1e30f, -1e30f}) {
      o.Progress = p;
      Timeline g = r.at(20ms, o);
      float v = g.Tween(w);
      EXPECT_TRUE(v >= 0 && v <= 10) << p;
    }
  }
}

TEST(Timeline, ReducedMotionAndMisuse) {
  Tween w{0, 10, 1s};
  rig r;
  r.reduce = true;
  Timeline h = r.at(0ms);
  // Reduced motion shows the end value at once, even in the first frame, when the length is still
  // unknown.
  EXPECT_EQ(h.Tween(w), 10);
  EXPECT_TRUE(h.Settled());
  EXPECT_EQ(h.Progress(), 1);
  rig back;
  back.reduce = true;
  // One alternating repeat runs there and back, so its final value is the start value.
  EXPECT_EQ(back.at(0ms, {.Repeat = 1, .Alternate = true}).Tween(w), 0);

  EXPECT_EQ(base::CatchFatal([] { checkTimeline({.Repeat = -2}); }),
            "ui: a Timeline Repeat must be RepeatForever or nonnegative, and its delays "
            "nonnegative");
  EXPECT_EQ(base::CatchFatal([] { checkTimeline({.Seek = 1s, .Progress = 0.5f}); }),
            "ui: a Timeline takes Seek or Progress, not both");
}

using text::fakeText;

TEST(Timeline, OncePerKeyAndBuild) {
  bool twice = false;
  float shown = -1;
  auto t = NewTester(
      [&](Context& c) {
        Element e = Box(c);
        shown = e.Timeline("a").Tween({0, 1, 100ms});
        if (twice) e.Timeline("a");
      },
      10, 10, {.Text = &fakeText()});
  t->Frame();
  EXPECT_EQ(shown, 0);
  t->Advance(50ms);
  t->Frame();
  // The clock has run since the first frame: 50 of 100 ms, eased, is 0.875.
  EXPECT_FLOAT_EQ(shown, 0.875f);
  twice = true;
  // The build closure reads twice by reference, so this frame asks for key "a" a second time and
  // ends in the fatal error.
  EXPECT_EQ(base::CatchFatal([&] { t->Frame(); }),
            "ui: an element asked for its Timeline \"a\" twice in one build: give each timeline "
            "a key of its own");
}

}  // namespace
}  // namespace vexo::ui

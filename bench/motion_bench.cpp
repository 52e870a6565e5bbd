// Per-frame cost of many moving values: springs solved in closed form against tweens, and
// timelines, each frame 16.7 ms after the last.
#include <benchmark/benchmark.h>

#include "vexo/base/clock.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/timeline.h"

namespace {

using namespace vexo::ui;
using namespace vexo::ui::detail;
using namespace std::chrono_literals;

// The labels below spell this number out as 1000, so a change here needs them changed too.
constexpr int count = 1000;
constexpr auto frame = std::chrono::nanoseconds(16'666'667);

// Times one animateTo call per value and frame. A value is known by its index i, so its motion
// carries over in ms from one frame to the next.
void run(benchmark::State& s, const Animation& anim) {
  motionState ms;
  bool animating = false;
  Time now = Time{} + 1h;
  uint64_t n = 1;
  // Frame 1, outside the timed loop, gives every value the target 0; the timed frames then start
  // at number 2 with real moves to make.
  for (int i = 0; i < count; i++) ms.animateTo({now, n, false, false, &animating}, i, 0, anim);
  float target = 100;
  for (auto _ : s) {
    now += frame;
    ++n;
    // Every 30 frames the targets move, so that everything keeps moving and retargets.
    if (n % 30 == 0) target = -target;
    motionFrame f{now, n, false, false, &animating};
    float sum = 0;
    // Each value has its own target: number 5 goes to 105, then to -95 at the next flip, then
    // back. The sum uses every result, so the calls can't be optimised away.
    for (int i = 0; i < count; i++) sum += ms.animateTo(f, i, target + float(i), anim);
    benchmark::DoNotOptimize(sum);
  }
  s.SetLabel("1000 values per frame");
}

void BM_Springs(benchmark::State& s) { run(s, {.Spring = {.Bounce = 0.3}}); }
// 400 ms is about 24 of the 30 frames between two flips of the target.
void BM_Tweens(benchmark::State& s) { run(s, {.Duration = 400ms}); }

void BM_Timelines(benchmark::State& s) {
  std::vector<timelineState> tl(count);
  bool animating = false;
  Time now = Time{} + 1h;
  uint64_t n = 0;
  // Repeating without end keeps the timelines running however many iterations the benchmark takes.
  TimelineOptions o{.Repeat = RepeatForever, .Alternate = true};
  for (auto _ : s) {
    now += frame;
    ++n;
    motionFrame f{now, n, false, false, &animating};
    float sum = 0;
    for (auto& st : tl) {
      st.begin(f, 1, o);
      // The handle is made anew each frame over state that lasts in tl, after begin has been given
      // this frame's time and number.
      Timeline h(&st);
      sum += h.Tween({0, 1, 300ms});
      sum += h.Tween({0, 1, 200ms}, WithPrevious(100ms));
    }
    benchmark::DoNotOptimize(sum);
  }
  s.SetLabel("1000 timelines of two tweens per frame");
}

// Whole frames (build, layout, commit, paint) of 1,000 wrapped boxes whose places shift every
// 30 frames, with and without layout transitions on every box.
void frames(benchmark::State& s, bool transitions) {
  // Static, so that both layout benchmarks and every rerun of them share one text system.
  static vexo::text::System txt([] { return std::make_unique<vexo::text::fakeEngine>(); });
  vexo::base::FakeClock clock;
  float lead = 0;
  auto t = NewTester(
      [&](Context& c) {
        Row(c).Wrap().Children([&] {
          // The build reads lead by reference. Going from 0 to 35 wide, this box pushes the ones
          // after it along, and those that no longer fit the row wrap.
          Box(c).Size(lead, 10);
          for (int i = 0; i < count; i++) {
            Element e = Box(c).Size(10, 10).Background({200, 100, 50, 255});
            if (transitions) e.Transition();
          }
        });
      },
      800, 600, {.Clock = &clock, .Text = &txt});
  // The first frame, which builds all the boxes, stays out of the timing.
  t->Frame();
  uint64_t n = 0;
  for (auto _ : s) {
    clock.Advance(frame);
    if (++n % 30 == 0) lead = lead == 0 ? 35 : 0;
    t->Step();
  }
  s.SetLabel(transitions ? "1000 boxes in layout transitions per frame" : "1000 boxes, no transitions");
}

// The two differ only in the Transition call, so the gap between their times is what transitions
// cost.
void BM_LayoutTransitions(benchmark::State& s) { frames(s, true); }
void BM_LayoutFramesWithout(benchmark::State& s) { frames(s, false); }

BENCHMARK(BM_LayoutTransitions);
BENCHMARK(BM_LayoutFramesWithout);
BENCHMARK(BM_Springs);
BENCHMARK(BM_Tweens);
BENCHMARK(BM_Timelines);

}  // namespace

BENCHMARK_MAIN();

// Per-frame cost of many moving values: springs solved in closed form against tweens, and
// timelines, each frame 16.7 ms after the last.
#include <benchmark/benchmark.h>

#include "vexo/ui/motion.h"
#include "vexo/ui/timeline.h"

namespace {

using namespace vexo::ui;
using namespace vexo::ui::detail;
using namespace std::chrono_literals;

constexpr int count = 1000;
constexpr auto frame = std::chrono::nanoseconds(16'666'667);

void run(benchmark::State& s, const Animation& anim) {
  motionState ms;
  bool animating = false;
  Time now = Time{} + 1h;
  uint64_t n = 1;
  for (int i = 0; i < count; i++) ms.animateTo({now, n, false, false, &animating}, i, 0, anim);
  float target = 100;
  for (auto _ : s) {
    now += frame;
    ++n;
    // Every 30 frames the targets move, so that everything keeps moving and retargets.
    if (n % 30 == 0) target = -target;
    motionFrame f{now, n, false, false, &animating};
    float sum = 0;
    for (int i = 0; i < count; i++) sum += ms.animateTo(f, i, target + float(i), anim);
    benchmark::DoNotOptimize(sum);
  }
  s.SetLabel("1000 values per frame");
}

void BM_Springs(benchmark::State& s) { run(s, {.Spring = {.Bounce = 0.3}}); }
void BM_Tweens(benchmark::State& s) { run(s, {.Duration = 400ms}); }

void BM_Timelines(benchmark::State& s) {
  std::vector<timelineState> tl(count);
  bool animating = false;
  Time now = Time{} + 1h;
  uint64_t n = 0;
  TimelineOptions o{.Repeat = RepeatForever, .Alternate = true};
  for (auto _ : s) {
    now += frame;
    ++n;
    motionFrame f{now, n, false, false, &animating};
    float sum = 0;
    for (auto& st : tl) {
      st.begin(f, 1, o);
      Timeline h(&st);
      sum += h.Tween({0, 1, 300ms});
      sum += h.Tween({0, 1, 200ms}, WithPrevious(100ms));
    }
    benchmark::DoNotOptimize(sum);
  }
  s.SetLabel("1000 timelines of two tweens per frame");
}

BENCHMARK(BM_Springs);
BENCHMARK(BM_Tweens);
BENCHMARK(BM_Timelines);

}  // namespace

BENCHMARK_MAIN();

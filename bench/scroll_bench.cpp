// Wheel scrolling of a container of 10,000 rows: the per-event cost of routing a wheel event to
// the container under the pointer and moving its offsets (precise deltas at once, notches as a
// glide), and the same with the frame each event asks for. The peer is the least any scroll
// does: a back-to-front scan of the same rows for the one under the pointer and a clamped add.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace {

using namespace vexo;
using namespace vexo::ui;

constexpr int rows = 10000;
constexpr int events = 1000;
constexpr float rowH = 20;

void view(Context& c) {
  Scroll(c).Size(400, 600).Children([&] {
    for (int i = 0; i < rows; ++i) Box(c).Size(400, rowH);
  });
}

platform::SurfaceEvent wheelAt(int i, bool precise) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::Scroll;
  ev.X = 100 + (i % 7) * 30;
  ev.Y = 50 + (i % 11) * 40;
  ev.DY = (i / 50) % 2 == 0 ? 40 : -30;  // down and back, never pinned at an end for long
  ev.Precise = precise;
  return ev;
}

void perEvent(benchmark::State& s, int n) {
  s.counters["ns/event"] = benchmark::Counter(double(n) * double(s.iterations()),
                                              benchmark::Counter::kIsRate |
                                                  benchmark::Counter::kInvert);
}

void wheelEvents(benchmark::State& s, bool precise) {
  Tester t(view, 400, 600);
  t.Host().draw = false;
  t.settle();
  for (auto _ : s) {
    for (int i = 0; i < events; ++i) t.Deliver(wheelAt(i, precise));
  }
  perEvent(s, events);
}
void BM_WheelPrecise(benchmark::State& s) { wheelEvents(s, true); }
void BM_WheelNotches(benchmark::State& s) { wheelEvents(s, false); }
BENCHMARK(BM_WheelPrecise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelNotches)->Unit(benchmark::kMillisecond);

// Each event followed by the frame it asks for (layout of the 10,000 rows included).
void BM_WheelPreciseWithFrames(benchmark::State& s) {
  Tester t(view, 400, 600);
  t.Host().draw = false;
  t.settle();
  constexpr int n = 50;
  for (auto _ : s) {
    for (int i = 0; i < n; ++i) t.Send(wheelAt(i, true));
  }
  perEvent(s, n);
}
BENCHMARK(BM_WheelPreciseWithFrames)->Unit(benchmark::kMillisecond);

void BM_PeerRowScan(benchmark::State& s) {
  std::vector<base::Rect> boxes;
  for (int i = 0; i < rows; ++i) boxes.push_back({0, float(i) * rowH, 400, rowH});
  boxes.push_back({0, 0, 400, 600});  // the container, found last as in a back-to-front scan
  float offset = 0, most = rows * rowH - 600;
  for (auto _ : s) {
    for (int i = 0; i < events; ++i) {
      platform::SurfaceEvent ev = wheelAt(i, true);
      float x = float(ev.X), y = float(ev.Y) + offset;
      size_t hit = boxes.size();
      for (size_t k = boxes.size(); k-- > 0;) {
        if (boxes[k].Contains(x, y)) {
          hit = k;
          break;
        }
      }
      benchmark::DoNotOptimize(hit);
      offset = std::clamp(offset + float(ev.DY), 0.0f, most);
    }
    benchmark::DoNotOptimize(offset);
  }
  perEvent(s, events);
}
BENCHMARK(BM_PeerRowScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

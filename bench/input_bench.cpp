// Routing pointer moves through a committed tree of 10,000 boxes: the hover chain, hover
// tracking and handler delivery, without the frames the moves ask for. The peer is a plain
// back-to-front scan of the same boxes for the innermost hit, the least any hit test does.
#include <benchmark/benchmark.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace {

using namespace vexo;
using namespace vexo::ui;

constexpr int side = 100;  // side × side boxes
constexpr int moves = 100000;

void view(Context& c) {
  for (int r = 0; r < side; ++r) {
    for (int col = 0; col < side; ++col) {
      Element el = Box(c).Absolute().Left(float(col * 10)).Top(float(r * 10)).Size(9, 9);
      if ((r + col) % 3 == 0) el.Hovered();  // asks for hover tracking, as a hover look does
      if ((r + col) % 7 == 0) el.HandleInput([](const InputEvent&) { return false; });
    }
  }
}

platform::SurfaceEvent moveTo(int i) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::PointerMove;
  ev.X = double((i * 37) % (side * 10));
  ev.Y = double((i * 53) % (side * 10));
  return ev;
}

void BM_PointerMoves(benchmark::State& s) {
  Tester t(view, side * 10, side * 10);
  t.settle();
  for (auto _ : s) {
    for (int i = 0; i < moves; ++i) t.Deliver(moveTo(i));
  }
  s.counters["ns/event"] = benchmark::Counter(double(moves) * double(s.iterations()),
                                              benchmark::Counter::kIsRate |
                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_PointerMoves)->Unit(benchmark::kMillisecond);

void BM_PeerBoxScan(benchmark::State& s) {
  std::vector<base::Rect> boxes;
  for (int r = 0; r < side; ++r) {
    for (int col = 0; col < side; ++col) boxes.push_back({float(col * 10), float(r * 10), 9, 9});
  }
  for (auto _ : s) {
    size_t found = 0;
    for (int i = 0; i < moves; ++i) {
      platform::SurfaceEvent ev = moveTo(i);
      float x = float(ev.X), y = float(ev.Y);
      for (size_t j = boxes.size(); j-- > 0;) {
        const base::Rect& b = boxes[j];
        if (x >= b.X && x < b.X + b.W && y >= b.Y && y < b.Y + b.H) {
          found += j;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
  s.counters["ns/event"] = benchmark::Counter(double(moves) * double(s.iterations()),
                                              benchmark::Counter::kIsRate |
                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_PeerBoxScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

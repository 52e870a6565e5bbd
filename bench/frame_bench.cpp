// Frame time of a 2,000-element view at 1920 x 1080 on the software path: a whole frame
// (build, layout and commit, paint, raster of every pixel), a frame after one element
// changed (the renderer draws only the damage), and a repaint of one self-animating draw call
// without a rebuild, against the full frame of the same view in the same run. Counters give
// each phase's time per frame and its share, as the frame statistics measure them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/repaint_parts.h"

namespace {

using namespace vexo::ui;
using namespace vexo::ui::detail;

constexpr int cards = 400;  // five elements each
const char* titles[] = {"Moodboard", "Sprint notes", "Reading list", "Sketches", "Archive"};

struct cardView {
  int hot = -1;  // the card drawn in its other colour
  bool bar = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  void operator()(Context& c) {
    Row(c).Wrap().Gap(8).Padding(8).Background(RGB(246, 246, 248)).Children([&] {
      // First, so that it lies in the window.
      if (bar) {
        Box(c).Size(300, 6).Draw([this](Painter& p, Rect b) {
          auto t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          p.Fill({b.X, b.Y, b.W * float(std::fmod(t, 1.0)), b.H}, RGB(30, 160, 60), 3);
          p.AnimationFrame();
        });
      }
      for (int i = 0; i < cards; ++i) {
        Column(c)
            .Size(88, 52)
            .Padding(6)
            .Radius(6)
            .Background(i == hot ? RGB(255, 236, 200) : RGB(255, 255, 255))
            .Border(1, RGB(220, 220, 226))
            .Children([&] {
              Text(c, titles[i % 5]).FontSize(11);
              Row(c).Gap(4).Children([&] {
                Box(c).Size(8, 8).Radius(4).Background(RGB(uint8_t(40 * (i % 6)), 120, 200));
                Text(c, "12 items").FontSize(9);
              });
            });
      }
    });
  }
};

struct frameRig {
  Headless host;
  cardView v;
  engine e;
  std::array<double, 4> phases{};

  frameRig() : e([this](Context& c) { v(c); }, &init(host), nullptr) {
    e.stats = std::make_unique<frameStats>();
    e.stats->threshold = std::chrono::hours(1);  // timed, never logged
    e.runFrame();
    e.runFrame();
  }
  static Headless& init(Headless& h) {
    h.w = 1920;
    h.h = 1080;
    return h;
  }
  void add() {
    for (size_t i = 0; i < 4; ++i) {
      phases[i] += std::chrono::duration<double>(e.stats->laps[i]).count();
    }
  }
  void report(benchmark::State& st) {
    const char* names[] = {"build", "layout", "paint", "raster"};
    double total = phases[0] + phases[1] + phases[2] + phases[3];
    for (size_t i = 0; i < 4; ++i) {
      st.counters[std::string(names[i]) + "_ms"] = phases[i] * 1e3 / double(st.iterations());
      st.counters[std::string(names[i]) + "_%"] = total > 0 ? 100 * phases[i] / total : 0;
    }
  }
};

void BM_FrameFull(benchmark::State& st) {
  frameRig r;
  for (auto _ : st) {
    r.host.img.Invalidate();
    r.e.runFrame();
    r.add();
  }
  r.report(st);
}
BENCHMARK(BM_FrameFull)->Unit(benchmark::kMillisecond);

void BM_FrameOneElementDamage(benchmark::State& st) {
  frameRig r;
  for (auto _ : st) {
    r.v.hot = r.v.hot == 17 ? 18 : 17;
    r.e.runFrame();
    r.add();
  }
  r.report(st);
}
BENCHMARK(BM_FrameOneElementDamage)->Unit(benchmark::kMillisecond);

// A progress bar that animates by itself: the same frame rebuilt in full, and repainted from
// its draw call alone.
void BM_FrameAnimatedRebuilt(benchmark::State& st) {
  frameRig r;
  r.v.bar = true;
  r.e.runFrame();
  for (auto _ : st) {
    r.e.runFrame();
    r.add();
  }
  r.report(st);
}
BENCHMARK(BM_FrameAnimatedRebuilt)->Unit(benchmark::kMillisecond);

void BM_FrameAnimatedRepainted(benchmark::State& st) {
  frameRig r;
  r.v.bar = true;
  r.e.runFrame();
  uint64_t parts = r.e.partPaints;
  for (auto _ : st) {
    r.e.repaintFrame(1920, 1080, 1);
    r.add();
  }
  r.report(st);
  if (r.e.partPaints - parts != uint64_t(st.iterations())) {
    std::string why = fmt::format("painted in full: {} parts, untracked {}, transient {}, atlases {}",
                                  r.e.drawn.size(), r.e.untracked, r.e.transient,
                                  r.e.atlases == r.e.atlasGenerations() ? "kept" : "changed");
    st.SkipWithError(why.c_str());
  }
}
BENCHMARK(BM_FrameAnimatedRepainted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

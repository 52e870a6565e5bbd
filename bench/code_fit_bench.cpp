// A canvas of code cards: 20 read-only, soft-wrapped, fit-content editors of 2,000 lines each
// (this package's own sources), built and painted as one window on the headless engine with
// the native text engine (DejaVu Sans Mono), while the canvas zoom changes every frame as a
// pinch does. A fit-content editor measures every wrap row of its text in its build, again
// after each reset of the rows, so that its height is exact in the same frame: this times
// those frames (the goal is none above 100 ms) and the frames of an unchanged zoom.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/headless.h"

namespace {

using namespace vexo;
using namespace vexo::editor;

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// 2,000 lines of C++ from the editor's sources.
const std::string& source() {
  static std::string s = [] {
    std::string all;
    for (const char* f : {"edit.cpp", "view.cpp", "lines.cpp", "commands.cpp", "wrap.cpp", "paint.cpp"}) {
      all += read(std::string(VEXO_SOURCE_DIR "/vexo/ui/editor/") + f);
    }
    std::string out;
    size_t at = 0;
    for (int n = 0; n < 2000 && at < all.size(); n++) {
      size_t e = all.find('\n', at);
      if (e == std::string::npos) e = all.size();
      out.append(all, at, e - at + 1);
      at = e + 1;
    }
    return out;
  }();
  return s;
}

struct canvas {
  std::vector<State> cards{20};
  float zoom = 1;
  std::unique_ptr<ui::Tester> t;
  base::FakeClock clock;

  canvas() {
    for (State& st : cards) {
      st.Buffer = NewBuffer(source());
      st.Buffer->SetLanguage(LanguageNamed("cpp"));
      st.ReadOnly = true;
      st.FitContent = true;
      st.SoftWrap = true;
    }
    t = std::make_unique<ui::Tester>(
        [this](ui::Context& c) {
          ui::Scroll(c).Size(1600, 1000).Children([&] {
            ui::Row(c).Wrap().Gap(8).AlignItems(ui::AlignStart).Children([&] {
              for (State& st : cards) {
                st.Font = ui::Font{.Family = "DejaVu Sans Mono", .Size = 13 * zoom, .OpticalScale = zoom};
                View(c, st).Width(380 * zoom);
              }
            });
          });
        },
        1600, 1000, ui::TesterOptions{.Clock = &clock});
    t->Host().draw = false;  // the engine's frame alone, not the software renderer's
    t->Frame();
  }
};

void frames(benchmark::State& state, bool zooming) {
  canvas cv;
  std::vector<double> ms;
  double frameCount = 0;
  int step = 0;
  for (auto _ : state) {
    if (zooming) cv.zoom = 0.5f + 0.05f * static_cast<float>(step++ % 20);
    // The frame of the new zoom with the few it asks for (while wrap rows are measured the
    // painter asks for more); its first frame does nearly all the work.
    uint64_t before = cv.t->Frames();
    auto start = std::chrono::steady_clock::now();
    cv.t->Frame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    frameCount += static_cast<double>(cv.t->Frames() - before);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["worst_ms"] = ms.back();
  state.counters["p50_ms"] = ms[ms.size() / 2];
  int64_t over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 100; });
  state.counters["over_100ms"] = static_cast<double>(over);
  state.counters["frames_each"] = frameCount / static_cast<double>(ms.size());
}

void BM_FitCardsZooming(benchmark::State& s) { frames(s, true); }
void BM_FitCardsStill(benchmark::State& s) { frames(s, false); }
BENCHMARK(BM_FitCardsZooming)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitCardsStill)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

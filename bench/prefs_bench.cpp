// A slider drag that saved the settings on every step: 100 saves of the whole record through the
// safe write (temporary file, flush, replace, folder flush). The peer in the same run writes the
// same bytes 100 times with a plain truncate-and-write, without a flush. A drag of 100 steps
// lasts about 1.6 s at 60 frames a second, so a save costs the frame it happens in. The size
// sliders now defer the saves while the thumb is held and write once on release: the third
// case, 100 steps under a deferral and one pending save.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"

namespace {

constexpr int kSteps = 100;

const std::string& folder() {
  static const std::string dir = [] {
    std::string d = vexo::base::MkdirTemp("", "vellumor-prefs-bench-").value();
    std::atexit([] { (void)vexo::base::RemoveAll(folder()); });
    return d;
  }();
  return dir;
}

void BM_SliderDragSaves(benchmark::State& state) {
  (void)plenith::prefs::LoadPreferences(folder());
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) {
      plenith::prefs::Current().InkWidth = 0.5 + 0.1 * i;
      if (!plenith::prefs::SavePreferences()) state.SkipWithError("a save failed");
    }
  }
}
BENCHMARK(BM_SliderDragSaves)->Unit(benchmark::kMillisecond);

void BM_SliderDragDeferred(benchmark::State& state) {
  (void)plenith::prefs::LoadPreferences(folder());
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) {
      plenith::prefs::DeferSaves held;
      plenith::prefs::Current().InkWidth = 0.5 + 0.1 * i;
      if (!plenith::prefs::SavePreferences()) state.SkipWithError("a save failed");
    }
    if (!plenith::prefs::SavePending()) state.SkipWithError("the release's save failed");
  }
}
BENCHMARK(BM_SliderDragDeferred)->Unit(benchmark::kMillisecond);

void BM_PlainWritesPeer(benchmark::State& state) {
  const std::string bytes = plenith::prefs::EncodePreferences();
  const std::string path = vexo::base::JoinPath(folder(), "peer.json");
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) std::ofstream(path, std::ios::trunc) << bytes;
  }
}
BENCHMARK(BM_PlainWritesPeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

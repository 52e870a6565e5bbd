// Opening a large canvas to its first frame, as a document window does: the file read into
// memory, the canvas read from it, the window's copy of the document, the App built on it with
// its primary presentation opened, and the first frame of a 1280 x 820 window laid out, painted
// and drawn by the software renderer. The canvas is tools/gen-canvas.py's 110 MB (and 10 MB)
// file: tens of thousands of cards of every kind spread over 100,000 units, ink, notebooks,
// marks and connections, and half its bytes embedded assets. Counters give each stage's
// share in milliseconds: "read" (file and reader), "copy" (the window's copy), "app" (App and
// primary presentation) and "frame" (the first frame), and "pan" the frames after it, each
// panned by a pixel, outside the row's time. Goal: under 600 ms in all for 110 MB.
// No peer opens this file; the stages say where the time goes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "internal/app/app.h"
#include "internal/doc/file.h"
#include "vexo/base/file.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;
using clk = std::chrono::steady_clock;

constexpr int kW = 1280, kH = 820;
constexpr int kPans = 5;

// The canvas of mb megabytes, made once by the generator into the temporary folder and
// removed at exit.
const std::string& generatedPath(int64_t mb) {
  static struct Made : std::map<int64_t, std::string> {
    ~Made() {
      std::error_code ec;
      for (const auto& [size, path] : *this) std::filesystem::remove(path, ec);
    }
  } made;
  auto& p = made[mb];
  if (p.empty()) {
    p = (std::filesystem::temp_directory_path() /
         ("canvas_open_bench_" + std::to_string(mb) + "mb.vellumor"))
            .string();
    const std::string cmd = "python3 '" VEXO_SOURCE_DIR "/tools/gen-canvas.py' " +
                            std::to_string(mb) + " '" + p + "'";
    if (std::system(cmd.c_str()) != 0) p.clear();
  }
  return p;
}

double ms(clk::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_OpenToFirstFrame(benchmark::State& state) {
  const std::string& path = generatedPath(state.range(0));
  if (path.empty()) return state.SkipWithError("no generated canvas (python3 tools/gen-canvas.py)");
  double read = 0, copy = 0, build = 0, frame = 0, pan = 0;
  size_t nodes = 0;
  auto open = [&](bool timed) {
    const auto t0 = clk::now();
    auto bytes = vexo::base::ReadFile(path);
    if (!bytes) return state.SkipWithError(bytes.error().Message().c_str());
    auto content = doc::Read(*bytes);
    if (!content) return state.SkipWithError(content.error().Message().c_str());
    bytes->clear();
    bytes->shrink_to_fit();
    const auto t1 = clk::now();
    auto windowCopy = std::make_shared<doc::Canvas>(content->Snapshot());
    const auto t2 = clk::now();
    auto a = app::New({}, std::move(windowCopy));
    a->OpenPrimary();
    const auto t3 = clk::now();
    auto t = vexo::ui::NewTester([a](vexo::ui::Context& c) { a->View(c); }, kW, kH);
    vexo::raster::setMaxWorkers(t->Host().img, 1);
    t->Frame();
    const auto t4 = clk::now();
    if (timed) state.PauseTiming();
    // Outside the row's time, the frames after it, each panned by a pixel: what the open
    // canvas costs a frame from then on.
    for (int k = 1; k <= kPans; ++k) {
      doc::Camera cam = a->Editor().Cam();
      a->Editor().SetCam({cam.X + 1, cam.Y, cam.Z});
      t->Frame();
    }
    const auto t5 = clk::now();
    nodes = a->Editor().Doc->Nodes.size();
    if (timed) {
      read += ms(t1 - t0);
      copy += ms(t2 - t1);
      build += ms(t3 - t2);
      frame += ms(t4 - t3);
      pan += ms(t5 - t4) / kPans;
    }
    t.reset();
    a->Close();
    a.reset();
    content = {};
    if (timed) state.ResumeTiming();
  };
  // The first use of the heap's pages is page faults that a program pays once.
  open(false);
  for (auto _ : state) open(true);
  const double n = double(state.iterations());
  state.counters["read"] = read / n;
  state.counters["copy"] = copy / n;
  state.counters["app"] = build / n;
  state.counters["frame"] = frame / n;
  state.counters["pan"] = pan / n;
  state.counters["nodes"] = double(nodes);
}

BENCHMARK(BM_OpenToFirstFrame)
    ->ArgName("MB")
    ->Arg(10)
    ->Arg(110)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

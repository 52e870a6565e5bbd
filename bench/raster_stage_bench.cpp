// The stages of a software-rendered frame, each on its own, on the card frame of raster_bench:
// the diff that finds the damage (serial, before any band), the bands drawn one after another
// on one thread (tall bands show the drawing, short ones add what every band repeats), the
// glyph runs' index that the bands share, the fixed cost of a parallel run of the band team
// with its workers awake or parked, and the gradient headers by direction. The peer is the
// same stage in another shape: short bands against one tall band, a run of 8 members against
// the caller alone, a slanted gradient against a level one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "raster_cards.h"
#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/scene/differ.h"

namespace {

using namespace vexo;
using namespace benchcards;

// Diff and Remember of a frame where a tenth of the cards changed colour, as Render does
// before drawing, with the box pass shared out among `threads` team members.
void BM_StageDiff(benchmark::State& state) {
  int W = int(state.range(0)), H = W * 9 / 16;
  int threads = int(state.range(1));
  auto atlas = makeAtlas();
  auto cs = cards(W, H);
  auto a = vexoScene(W, H, cs, atlas, true);
  auto b = vexoScene(W, H, damaged(cs, W, H), atlas, true);
  scene::Differ d;
  d.Reach = 1;
  raster::team t;
  if (threads > 1) {
    d.Parallel = [&](int64_t parts, const std::function<void(int64_t)>& fn) {
      t.fn = [&fn](int, int64_t p) { fn(p); };
      t.run(threads, parts);
    };
  }
  d.Diff(*a);
  d.Remember(*a);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const scene::Scene& s = flip ? *b : *a;
    benchmark::DoNotOptimize(d.Diff(s));
    d.Remember(s);
  }
  state.counters["glyphs"] = double(a->Glyphs.size());
}
BENCHMARK(BM_StageDiff)
    ->ArgNames({"width", "threads"})
    ->ArgsProduct({{1920, 3840}, {1, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The ops' pixel boxes, as Render finds them before drawing.
std::vector<scene::IRect> opBoxes(const scene::Scene& s) {
  scene::Differ d;
  d.Reach = 1;
  d.Diff(s);
  auto b = d.Bounds();
  return {b.begin(), b.end()};
}

// The whole frame with glyphs drawn by one band member in bands of `rows` rows.
void BM_StageBands(benchmark::State& state) {
  int W = int(state.range(0)), H = W * 9 / 16;
  int64_t rows = state.range(1);
  auto atlas = makeAtlas();
  auto s = vexoScene(W, H, cards(W, H), atlas, true);
  auto bounds = opBoxes(*s);
  raster::Image img;
  img.Resize(W, H);
  raster::renderer r;
  raster::glyphIndex runs;
  r.runs = &runs;
  for (auto _ : state) {
    runs.start(*s);
    for (int64_t y = 0; y < H; y += rows) {
      scene::IRect band{0, y, W, std::min<int64_t>(H, y + rows)};
      r.render(img, *s, band, 0, int64_t(s->Ops.size()), bounds, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(img.Pix.data());
  }
}
BENCHMARK(BM_StageBands)
    ->ArgNames({"width", "rows"})
    ->ArgsProduct({{1920, 3840}, {8, 16, 64, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

// The card frame without glyphs drawn whole by one band member, its headers painted with
// `paint` along `direction`: 0 across, 1 down, 2 slanted. Across and down reuse a row or a
// pixel per row of each header; slanted, the peer, works out every pixel.
void BM_StageGradients(benchmark::State& state) {
  int W = 1920, H = W * 9 / 16;
  auto paint = scene::Paint(state.range(0));
  int64_t direction = state.range(1);
  auto s = vexoScene(W, H, cards(W, H), makeAtlas(), false);
  s->Stops = {{{200, 120, 220, 255}, 0}, {{90, 90, 250, 255}, 0.4f}, {{40, 60, 160, 255}, 1}};
  for (auto& op : s->Ops) {
    if (op.Paint != scene::Paint::Linear) continue;
    op.Paint = paint;
    op.Stops = {0, 3};
    const auto& r = op.Rect;
    if (direction == 1) op.Gradient = {r.X, r.Y, r.X, r.Y + r.H};
    if (direction == 2) op.Gradient = {r.X, r.Y, r.X + r.W, r.Y + r.H};
  }
  auto bounds = opBoxes(*s);
  raster::Image img;
  img.Resize(W, H);
  raster::renderer r;
  for (auto _ : state) {
    r.render(img, *s, {0, 0, W, H}, 0, int64_t(s->Ops.size()), bounds, nullptr, nullptr);
    benchmark::DoNotOptimize(img.Pix.data());
  }
}
BENCHMARK(BM_StageGradients)
    ->ArgNames({"paint", "direction"})
    ->ArgsProduct({{int64_t(scene::Paint::Linear), int64_t(scene::Paint::LinearStops),
                    int64_t(scene::Paint::LinearStopsOklab)},
                   {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The glyph runs of the whole card frame indexed as a run of bands does before its bands, in
// parts of about equal glyphs shared among `members` members.
void BM_StageIndex(benchmark::State& state) {
  int W = int(state.range(0)), H = W * 9 / 16;
  int members = int(state.range(1));
  auto atlas = makeAtlas();
  auto s = vexoScene(W, H, cards(W, H), atlas, true);
  auto bounds = opBoxes(*s);
  const scene::IRect whole{0, 0, W, H};
  raster::glyphIndex runs;
  raster::team t;
  t.fn = [&](int, int64_t part) { runs.build(*s, part); };
  for (auto _ : state) {
    runs.start(*s);
    t.run(members, runs.plan(*s, {&whole, 1}, bounds, 0, int64_t(s->Ops.size()), 2 * members));
  }
}
BENCHMARK(BM_StageIndex)
    ->ArgNames({"width", "members"})
    ->ArgsProduct({{1920, 3840}, {1, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// One parallel run of 64 small parts (a few hundred nanoseconds each): what waking, sharing
// out and joining cost a frame.
void BM_StageTeam(benchmark::State& state) {
  int members = int(state.range(0));
  raster::team t;
  std::array<std::array<uint8_t, 4096>, 8> scratch{};
  std::atomic<int64_t> sum{0};
  t.fn = [&](int member, int64_t part) {
    auto& m = scratch[size_t(member)];
    std::memset(m.data(), int(part), m.size());
    sum.fetch_add(m[size_t(part)], std::memory_order_relaxed);
  };
  for (auto _ : state) t.run(members, 64);
  benchmark::DoNotOptimize(sum.load());
}
BENCHMARK(BM_StageTeam)->ArgName("members")->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same run when every worker has parked since the last one, as between frames of an
// application that draws at the display's pace: the wakes are paid in full.
void BM_StageTeamParked(benchmark::State& state) {
  raster::team t;
  std::atomic<int64_t> sum{0};
  t.fn = [&](int, int64_t part) { sum.fetch_add(part, std::memory_order_relaxed); };
  for (auto _ : state) {
    state.PauseTiming();
    while (raster::parkedWorkers() < 7) std::this_thread::yield();
    state.ResumeTiming();
    t.run(8, 64);
  }
  benchmark::DoNotOptimize(sum.load());
}
BENCHMARK(BM_StageTeamParked)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A blurred card shadow, as a library folder's sheet casts it, untransformed and turned by a
// few degrees about its centre: the turned one's goal is at most twice the other's time. Blur 4
// is the sheets', 24 a hovered card's. Full redraws on one thread.
scene::Scene shadowScene(float blur, bool turned) {
  scene::Scene sc;
  sc.Reset(640, 480, {255, 255, 255, 255});
  scene::Op op;
  op.Kind = scene::Kind::Shadow;
  op.Rect = {200, 160, 240, 160};
  op.Radii = {5, 5, 5, 5};
  op.Color = {0, 0, 0, 36};
  op.Blur = blur;
  op.Cast = {200, 159, 240, 160};
  op.CastRadii = op.Radii;
  if (turned) {
    op.Transform = scene::Translation(320, 240).Mul(scene::Rotation(4)).Mul(scene::Translation(-320, -240));
  }
  sc.Ops.push_back(op);
  return sc;
}

void BM_StageShadow(benchmark::State& state) {
  scene::Scene sc = shadowScene(float(state.range(0)), state.range(1) != 0);
  raster::Renderer r;
  raster::setMaxWorkers(r, 1);
  r.Render(sc);
  for (auto _ : state) {
    r.Invalidate();
    benchmark::DoNotOptimize(r.Render(sc));
  }
}
BENCHMARK(BM_StageShadow)->ArgNames({"blur", "turned"})->Args({4, 0})->Args({4, 1})->Args({24, 0})->Args({24, 1})
    ->Unit(benchmark::kMicrosecond);

// The turned shadow of BM_StageShadow with its blur a hundredth apart from frame to frame, so
// that every frame makes its tables anew, as a shadow drawn for the first time does; its peer
// is BM_StageShadow's turned row, whose renderer keeps them.
void BM_StageShadowNew(benchmark::State& state) {
  const float blur = float(state.range(0));
  scene::Scene sc = shadowScene(blur, true);
  raster::Renderer r;
  raster::setMaxWorkers(r, 1);
  r.Render(sc);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    sc.Ops[0].Blur = flip ? blur + 0.01f : blur;
    r.Invalidate();
    benchmark::DoNotOptimize(r.Render(sc));
  }
}
BENCHMARK(BM_StageShadowNew)->ArgName("blur")->Arg(4)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

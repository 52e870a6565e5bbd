// The GPU builder on a zoomed-out canvas frame of 10,000 ops: cards with shadows, borders,
// titles and bodies, a few opaque panels over them. Peer: the software renderer drawing the
// same frame whole, the work the builder's instances replace (goal: building at most a tenth
// of it). Culling alone should cost at most a fiftieth of a build, on the frame as it is and
// with each card's content in a clip of its own, and a scrolled frame under a masked clip
// should make no new mask.
#include <benchmark/benchmark.h>

#include "bench/gpu_frame.h"
#include "bench/thread_cpu.h"
#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/internal.h"
#include "vexo/internal/raster/raster.h"

namespace {

using namespace vexo;
using scene::Kind;
using scene::Op;

using bench::canvas;

gpu::Builder::ImageTexture textures() {
  return [](const std::shared_ptr<scene::Image>& img) { return img ? gpu::Texture(img->ID()) : 0; };
}

void buildRow(benchmark::State& state, bool clipped) {
  scene::Scene s = canvas(true, clipped);
  gpu::Builder b;
  auto tex = textures();
  for (auto _ : state) {
    b.Build(s, tex);
    benchmark::DoNotOptimize(b.Instances.data());
  }
  state.counters["instances"] = double(b.Instances.size());
  state.counters["batches"] = double(b.Batches.size());
  state.counters["culled"] = double(b.Culled);
  state.SetItemsProcessed(state.iterations() * int64_t(s.Ops.size()));
}

void BM_BuildCanvas(benchmark::State& state) { buildRow(state, false); }
BENCHMARK(BM_BuildCanvas)->Unit(benchmark::kMicrosecond);

void BM_PeerSoftwareCanvas(benchmark::State& state) {
  scene::Scene s = canvas(true);
  auto img = raster::NewImage(s.Width, s.Height);
  for (auto _ : state) {
    raster::Render(*img, s);
    benchmark::DoNotOptimize(img->Pix.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(s.Ops.size()));
}
BENCHMARK(BM_PeerSoftwareCanvas)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BuildClippedCanvas(benchmark::State& state) { buildRow(state, true); }
BENCHMARK(BM_BuildClippedCanvas)->Unit(benchmark::kMicrosecond);

// Culling's share of a build: the walk that marks the clips also notes, for culling, the
// clips it may pass in one step, so culling is charged what that walk costs beyond marking
// the clips alone (timed on a builder with culling off, in the same iteration), plus
// planCull itself. CPU time of this thread.
void chargedCull(benchmark::State& state, const scene::Scene& s) {
  gpu::Builder b, plain;
  plain.NoCull = true;
  for (auto _ : state) {
    double t0 = threadCPUSeconds();
    gpu::detail::Peer::markEnclosing(plain, s);
    double t1 = threadCPUSeconds();
    gpu::detail::Peer::planCull(b, s);
    double t2 = threadCPUSeconds();
    benchmark::DoNotOptimize(gpu::detail::Peer::culled(b).size());
    state.SetIterationTime((t2 - t1) - (t1 - t0));
  }
  state.counters["culled"] = double(b.Culled);
  state.SetItemsProcessed(state.iterations() * int64_t(s.Ops.size()));
}

void BM_PlanCull(benchmark::State& state) { chargedCull(state, canvas(true)); }
BENCHMARK(BM_PlanCull)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_PlanCullClipped(benchmark::State& state) { chargedCull(state, canvas(true, true)); }
BENCHMARK(BM_PlanCullClipped)->Unit(benchmark::kMicrosecond)->UseManualTime();

// planCull alone, after the walk that noted what it reads.
void BM_PlanCullPass(benchmark::State& state) {
  scene::Scene s = canvas(true, state.range(0) != 0);
  gpu::Builder b;
  gpu::detail::Peer::planCull(b, s);
  for (auto _ : state) {
    gpu::detail::Peer::planCullAlone(b, s);
    benchmark::DoNotOptimize(gpu::detail::Peer::culled(b).size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(s.Ops.size()));
}
BENCHMARK(BM_PlanCullPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The walk that marks the clips, which every build makes before culling: it reads one field
// of each op, so it is about the least that any pass over the ops costs, culling's included.
void BM_MarkClips(benchmark::State& state) {
  scene::Scene s = canvas(true, state.range(0) != 0);
  gpu::Builder b;
  b.NoCull = true;
  for (auto _ : state) gpu::detail::Peer::markEnclosing(b, s);
  state.SetItemsProcessed(state.iterations() * int64_t(s.Ops.size()));
}
BENCHMARK(BM_MarkClips)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A scroll view under a rounded clip with a turned picture in it: the clip is masked; each
// frame scrolls the rows, which re-uses the mask.
void BM_ScrolledMaskedFrame(benchmark::State& state) {
  scene::Scene s = canvas(false);
  s.Ops.resize(500);
  Op clip;
  clip.Kind = Kind::PushClip;
  clip.Rect = {100, 100, 800, 600};
  clip.Radii = {12, 12, 12, 12};
  s.Ops.insert(s.Ops.begin(), clip);
  Op turned;
  turned.Rect = {300, 300, 100, 60};
  turned.Color = {200, 60, 40, 255};
  turned.Transform = scene::Rotation(10);
  s.Ops.push_back(turned);
  Op pop;
  pop.Kind = Kind::PopClip;
  s.Ops.push_back(pop);
  gpu::Builder b;
  auto tex = textures();
  int64_t frame = 0;
  b.Build(s, tex);
  int64_t made = b.MasksMade();
  for (auto _ : state) {
    float dy = float(++frame % 40);
    for (size_t i = 1; i + 2 < s.Ops.size(); ++i) s.Ops[i].Transform = scene::Translation(0, -dy);
    b.Build(s, tex);
  }
  state.counters["masks made per frame"] =
      double(b.MasksMade() - made) / double(std::max<int64_t>(frame, 1));
}
BENCHMARK(BM_ScrolledMaskedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace


BENCHMARK_MAIN();

// Frame damage and translation folding on a typical UI frame. Peer: copying the op array,
// the least any per-frame pass over a scene costs; Diff of an unchanged frame should stay a
// small multiple of it and allocate nothing once warm.
#include <benchmark/benchmark.h>

#include <vector>

#include "vexo/internal/scene/differ.h"
#include "vexo/internal/scene/fold.h"

namespace {

using namespace vexo::scene;

// scrolledText: glyph runs are scrolled too, so folding has to move their glyphs.
Scene frame(int n, bool scrolledText = false) {
  Scene s;
  s.Width = 1920;
  s.Height = 1080;
  s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 256));
  for (int i = 0; i < n; ++i) {
    Op o;
    o.Rect = {float(i % 40 * 48), float(i / 40 % 22 * 48), 40, 40};
    o.Color = {uint8_t(i), 20, 30, 255};
    if (i % 4 == 1) {
      o.Kind = Kind::GlyphRun;
      o.Start = int32_t(s.Glyphs.size());
      for (int g = 0; g < 8; ++g) {
        s.Glyphs.push_back(
            Glyph{{}, o.Rect.X + float(g * 5), o.Rect.Y, 5, 9, uint16_t(g * 7), 0, 6, 10, {}});
      }
      o.End = int32_t(s.Glyphs.size());
    }
    if (i % 16 == 7) {
      o.Paint = Paint::LinearStops;
      o.Stops = {int32_t(s.Stops.size()), int32_t(s.Stops.size()) + 3};
      for (int k = 0; k < 3; ++k) {
        s.Stops.push_back(Stop{{uint8_t(k * 80), 0, 0, 255}, float(k) / 2});
      }
      s.Wide.push_back(WideColors{{1.1f, 0, 0, 1}, {}, {}, WideColor});
      o.Wide = uint16_t(s.Wide.size());
    }
    if (i % 8 == 3 || (scrolledText && i % 8 == 1)) {
      o.Transform = Translation(0, -12);  // scrolled content
    }
    s.Ops.push_back(o);
  }
  return s;
}

void BM_PeerCopyOps(benchmark::State& state) {
  Scene s = frame(int(state.range(0)));
  std::vector<Op> copy;
  for (auto _ : state) {
    copy.assign(s.Ops.begin(), s.Ops.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PeerCopyOps)->Arg(4000);

void BM_DiffUnchanged(benchmark::State& state) {
  Scene s = frame(int(state.range(0)));
  Differ d;
  d.Reach = 1;
  d.Diff(s);
  d.Remember(s);
  for (auto _ : state) {
    auto dmg = d.Diff(s);
    benchmark::DoNotOptimize(dmg);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffUnchanged)->Arg(4000);

void BM_DiffAndRemember(benchmark::State& state) {
  Scene s = frame(int(state.range(0)));
  Differ d;
  d.Reach = 1;
  int k = 0;
  for (auto _ : state) {
    s.Ops[size_t(k++ % s.Ops.size())].Color.G ^= 1;
    auto dmg = d.Diff(s);
    benchmark::DoNotOptimize(dmg);
    d.Remember(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffAndRemember)->Arg(4000);

// Folding as a renderer does it, once per drawn frame. The second argument scrolls the text
// as well, so that the glyphs are rewritten too; otherwise only the ops are.
void BM_Fold(benchmark::State& state) {
  FoldTranslations();
  Scene s = frame(int(state.range(0)), state.range(1) != 0);
  TranslationFolder f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&f.Fold(s));
    f.Release();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Fold)->Args({4000, 0})->Args({4000, 1});

}  // namespace

BENCHMARK_MAIN();

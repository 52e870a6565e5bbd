// Saved ink with cuts and the pencil, and recognition of a held stroke.
//   BM_MaskTiles / BM_MaskTilesFreeType: every tile of a screen of strokes with cuts (1600 × 1000
//     pixels at scale 1) rasterised from scratch, against FreeType's smooth rasteriser handed
//     the same outlines (curves as cubics, its native form) and combining the two coverages the
//     same way; the goal is at most 1.5× FreeType. The coverage is checked once before timing.
//   BM_PencilPrepare: stamps and every texture tile of a 2,000-unit pencil stroke at T = 8.
//   BM_Recognize: recognition of a held rectangle of 97 samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "internal/ink/ftsink_test.h"
#include "internal/ink/mask.h"
#include "internal/ink/pencil.h"
#include "internal/ink/straight.h"

namespace {

using namespace plenith::ink;
namespace doc = plenith::doc;

constexpr int64_t kW = 132, kH = 132;

struct tileJob {
  std::vector<inkPoint> line;
  float half, left, top;
  doc::List<doc::InkCut> cuts;
};

// Handwriting-like strokes over the screen, each with a few cuts, cut into 128-pixel tiles
// with their 2-pixel margins as the painter makes them.
const std::vector<tileJob>& screen() {
  static const std::vector<tileJob> jobs = [] {
    std::vector<tileJob> out;
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto u = [&s] {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      return float(s % 10000) / 10000;
    };
    for (int k = 0; k < 40; ++k) {
      std::vector<inkPoint> line;
      inkPoint p{u() * 1600, u() * 1000};
      for (int i = 0; i < 60; ++i) {
        line.push_back(p);
        p = {p.X + (u() - 0.3f) * 12, p.Y + (u() - 0.5f) * 12};
      }
      std::vector<doc::InkCut> cuts;
      for (int c = 0; c < 3; ++c) {
        const inkPoint q = line[size_t(u() * 59)];
        cuts.push_back({{q.X, q.Y}, {q.X + 20 * u(), q.Y + 10 * u()}, {6, 6}});
      }
      const doc::List<doc::InkCut> cl(std::move(cuts));
      float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
      for (inkPoint q : line) {
        l = std::min(l, q.X), t = std::min(t, q.Y), r = std::max(r, q.X), b = std::max(b, q.Y);
      }
      for (float y = std::floor((t - 3) / 128) * 128; y < b + 3; y += 128) {
        for (float x = std::floor((l - 3) / 128) * 128; x < r + 3; x += 128) {
          out.push_back({line, 1.5f, x - 2, y - 2, cl});
        }
      }
    }
    return out;
  }();
  return jobs;
}

using plenith::ink::testing::ftSink;

// One tile by FreeType: the stroke and the cuts, combined as the mask tiles combine them.
std::vector<uint8_t> freetypeTile(FT_Library lib, const tileJob& j, ftSink& sink,
                                  std::vector<uint8_t>& a, std::vector<uint8_t>& c) {
  drawInkCoverage(sink, j.line, {}, j.half, j.left, j.top, 1);
  sink.render(lib, a);
  drawInkCuts(sink, j.cuts, j.left, j.top, 1);
  sink.render(lib, c);
  std::vector<uint8_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = uint8_t((a[i] * (255 - c[i]) + 127) / 255);
  return out;
}

void checkOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  FT_Library lib;
  FT_Init_FreeType(&lib);
  ftSink sink{kW, kH};
  std::vector<uint8_t> a, c;
  inkMaskCache m;
  int64_t far = 0, pixels = 0;
  for (const tileJob& j : screen()) {
    const std::vector<uint8_t> ft = freetypeTile(lib, j, sink, a, c);
    const inkTileImage ours = m.vectorTile(j.line, {}, kW, kH, j.half, j.left, j.top, 1, j.cuts);
    for (size_t i = 0; i < ft.size(); ++i) {
      const int o = ours ? (*ours->Pix)[4 * i + 3] : 0;
      far += std::abs(o - int(ft[i])) > 8;
      ++pixels;
    }
  }
  FT_Done_FreeType(lib);
  // FreeType flattens its cubics more coarsely than the tiles do, so edges of round caps differ
  // by a few levels in some pixels; a real difference in the outlines shows in many more.
  if (far * 100 > pixels) {
    std::fprintf(stderr, "mask tiles differ from FreeType in %lld of %lld pixels\n",
                 (long long)far, (long long)pixels);
    std::abort();
  }
}

void BM_MaskTiles(benchmark::State& state) {
  checkOnce();
  inkMaskCache m;
  for (auto _ : state) {
    for (const tileJob& j : screen()) {
      benchmark::DoNotOptimize(m.vectorTile(j.line, {}, kW, kH, j.half, j.left, j.top, 1, j.cuts));
    }
  }
  state.counters["tiles"] = double(screen().size());
}
BENCHMARK(BM_MaskTiles)->Unit(benchmark::kMillisecond);

void BM_MaskTilesFreeType(benchmark::State& state) {
  checkOnce();
  FT_Library lib;
  FT_Init_FreeType(&lib);
  ftSink sink{kW, kH};
  std::vector<uint8_t> a, c;
  for (auto _ : state) {
    for (const tileJob& j : screen()) benchmark::DoNotOptimize(freetypeTile(lib, j, sink, a, c));
  }
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_MaskTilesFreeType)->Unit(benchmark::kMillisecond);

void BM_PencilPrepare(benchmark::State& state) {
  std::vector<float> pts;
  for (int i = 0; i <= 2000; ++i) {
    pts.insert(pts.end(), {float(i), float(10 * std::sin(i * 0.05))});
  }
  const std::vector<inkPoint> curves = inkLine(pts);
  inkMaskCache masks;
  for (auto _ : state) {
    pencilTextures budget;
    auto s = std::make_shared<pencilStroke>();
    s->prepare(pts, {}, false, int64_t(curves.size()) - 1, 2, 8, curves);
    for (const auto& t : s->ordered) {
      budget.hold(t, 2, 8);
      s->update(*t, masks, {});
    }
    benchmark::DoNotOptimize(s->ordered.size());
    state.counters["tiles"] = double(s->ordered.size());
    state.counters["stamps"] = double(s->stamps.size());
  }
}
BENCHMARK(BM_PencilPrepare)->Unit(benchmark::kMillisecond);

void BM_Recognize(benchmark::State& state) {
  std::vector<float> pts;
  const float corners[][2] = {{0, 0}, {300, 4}, {298, 180}, {2, 178}, {0, 0}};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 24; ++i) {
      const float f = float(i) / 24;
      pts.push_back(corners[c][0] + (corners[c + 1][0] - corners[c][0]) * f + float(i % 3) * 0.5f);
      pts.push_back(corners[c][1] + (corners[c + 1][1] - corners[c][1]) * f);
    }
  }
  pts.insert(pts.end(), {0, 0});
  if (recognizeInkGeometry(pts, 1).kind != inkShapeRectangle) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(recognizeInkGeometry(pts, 1));
}
BENCHMARK(BM_Recognize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The software renderer against cairo's image backend on two scenes drawn whole, each checked
// once to give cairo's pixels before timing:
// - Overlap: 1,250 to 20,000 overlapping rounded rectangles, a few translucent, at 1920x1080
//   on one thread. Goal: at least cairo's speed, and time linear in the rectangles (the
//   ns/rect counter level across the counts).
// - Dashboard: 225 tiles at 3840x2160 (rounded cards with 1 px borders, gradient headers,
//   pills, round avatars, translucent overlays; no glyphs) on 1, 2, 4 and 8 threads, cairo
//   with its fair pool. Goals: at least 2.5x cairo's speed on one thread, at least 4x on eight,
//   and 1 -> 4 threads at least 3x faster.
// - Many shapes: the dashboard with 320 smaller tiles whose progress bars end on eighths of a
//   pixel, so that the scene has more corner geometries than the renderer keeps tables for
//   from frame to frame; one and eight threads.
// - Panned: the dashboard a third of a pixel off whole pixels both ways, as a canvas panned at
//   a fractional zoom lies; one and eight threads.
// - Zoomed: the dashboard scaled by 1.37 (cards cut by the frame's edges, every tile at its
//   own fraction of a pixel, radii and borders too); one and eight threads.
// - Pinch: the dashboard at a new zoom every frame, 1 to 1.37 over 60 frames and back, as a
//   pinch or a wheel zoom draws it; one and eight threads. Goal: within 1.2x of the Zoomed
//   frame's time, whose zoom stays.
// Ratios are cairo's time over ours for the same arguments. cairo draws into memory mapped as
// the renderer maps its frame (huge pages where the system gives them), so neither side's
// stores wait on more page-table walks. Pin to idle cores (taskset) on a shared machine.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/scene/scene.h"
#include "raster_peer.h"

namespace {

using namespace vexo;
using scene::Color;
using scene::Op;

// One rounded rectangle of either scene, as both sides draw it: a fill, perhaps with a
// border inside its edge, perhaps a vertical two-colour gradient from the top to the bottom.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  std::array<float, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
  Color fill, fill2;
  bool gradient = false;
  Color border;  // borderWidth wide where its alpha is not 0
  float borderWidth = 1;
};

struct Scene {
  int w = 0, h = 0;
  Color clear;
  std::vector<Box> boxes;
};

// A small deterministic generator, so that both sides and every run see the same scene.
struct Random {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(s >> 33);
  }
  int in(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo)); }
};

Scene overlap(int n) {
  Scene sc{1920, 1080, {250, 250, 250, 255}, {}};
  Random r{uint64_t(n)};
  for (int i = 0; i < n; ++i) {
    Box b;
    b.w = float(r.in(16, 200));
    b.h = float(r.in(16, 200));
    b.x = float(r.in(-40, sc.w));
    b.y = float(r.in(-40, sc.h));
    const float most = std::min(b.w, b.h) / 2;
    b.radii.fill(std::min(most, float(r.in(2, 17))));
    const uint8_t alpha = i % 8 == 7 ? 128 : 255;
    b.fill = {uint8_t(r.in(0, 256)), uint8_t(r.in(0, 256)), uint8_t(r.in(0, 256)), alpha};
    sc.boxes.push_back(b);
  }
  return sc;
}

// Tiles of whole pixels moved by offset; the progress bars' ends fall on 1/barSteps of a pixel.
Scene dashboard(int cols = 15, int rows = 15, int barSteps = 1, float offset = 0) {
  Scene sc{3840, 2160, {238, 240, 244, 255}, {}};
  const int cw = 3840 / cols, ch = 2160 / rows, barY = std::min(88, ch - 32);
  Random r{7};
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < cols; ++tx) {
      const int k = ty * cols + tx;
      const float x = float(tx * cw + 8) + offset, y = float(ty * ch + 8) + offset,
                  w = float(cw - 16), h = float(ch - 16);
      const auto hue = uint8_t(k * 37);
      Box card{x, y, w, h, {10, 10, 10, 10}, {255, 255, uint8_t(250 + k % 6), 255}};
      card.border = {214, 218, 226, 255};
      sc.boxes.push_back(card);
      Box head{x + 1, y + 1, w - 2, 28, {9, 9, 0, 0}, {hue, 110, 210, 255}};
      head.fill2 = {40, uint8_t(hue / 2), 150, 255};
      head.gradient = true;
      sc.boxes.push_back(head);
      sc.boxes.push_back({x + 12, y + 40, 32, 32, {16, 16, 16, 16},
                          {uint8_t(hue + 60), 140, uint8_t(255 - hue), 255}});
      for (int p = 0; p < 3; ++p) {
        Box pill{x + 56 + p * 52.0f, y + 48, 44, 16, {8, 8, 8, 8},
                 {uint8_t(200 + p * 20), 230, uint8_t(240 - p * 30), 255}};
        if (p == 2) pill.border = {150, 160, 180, 255};
        sc.boxes.push_back(pill);
      }
      // A progress bar: its translucent track, then its filled part.
      const float bar = float(r.in(20 * barSteps, (int(w) - 24) * barSteps)) / float(barSteps);
      sc.boxes.push_back({x + 12, y + barY, w - 24, 10, {5, 5, 5, 5}, {0, 0, 0, 40}});
      sc.boxes.push_back({x + 12, y + barY, bar, 10, {5, 5, 5, 5}, {60, 130, 240, 255}});
      // Every third tile is selected: a translucent wash over the whole card.
      if (k % 3 == 0) sc.boxes.push_back({x, y, w, h, {10, 10, 10, 10}, {40, 90, 220, 36}});
    }
  }
  // Two translucent panels over many tiles, as a popover and a toast would lie.
  sc.boxes.push_back({600, 400, 1400, 900, {16, 16, 16, 16}, {20, 24, 32, 90}});
  sc.boxes.push_back({2600, 1700, 900, 300, {12, 12, 12, 12}, {250, 250, 255, 200}});
  return sc;
}

// The scene scaled about the frame's corner, as a canvas zoomed in or out shows it.
Scene zoomed(Scene sc, float z) {
  for (Box& b : sc.boxes) {
    b.x *= z, b.y *= z, b.w *= z, b.h *= z;
    for (float& r : b.radii) r *= z;
    b.borderWidth *= z;
  }
  return sc;
}

std::shared_ptr<scene::Scene> vexoScene(const Scene& in) {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(in.w, in.h, in.clear);
  for (const Box& b : in.boxes) {
    Op op;
    op.Rect = {b.x, b.y, b.w, b.h};
    op.Radii = b.radii;
    op.Color = b.fill;
    if (b.gradient) {
      op.Paint = scene::Paint::Linear;
      op.Color2 = b.fill2;
      op.Gradient = {b.x, b.y, b.x, b.y + b.h};
    }
    if (b.border.A != 0) {
      op.Border.fill(b.borderWidth);
      op.BorderColor = b.border;
    }
    s->Ops.push_back(op);
  }
  return s;
}

void source(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

// cairo draws a border as the outer shape in the border colour and the inner one over it, the
// cheapest of its ways for an opaque fill.
void cairoBand(cairo_t* cr, int y0, int y1, const Scene& sc) {
  source(cr, sc.clear);
  cairo_paint(cr);
  for (const Box& b : sc.boxes) {
    if (b.y >= y1 || b.y + b.h <= y0) continue;
    std::array<double, 4> r{b.radii[0], b.radii[1], b.radii[2], b.radii[3]};
    double x = b.x, y = b.y, w = b.w, h = b.h;
    if (b.border.A != 0) {
      rasterpeer::rounded(cr, x, y, w, h, r);
      source(cr, b.border);
      cairo_fill(cr);
      const double bw = b.borderWidth;
      for (double& v : r) v = std::max(0.0, v - bw);
      x += bw, y += bw, w -= 2 * bw, h -= 2 * bw;
    }
    rasterpeer::rounded(cr, x, y, w, h, r);
    if (b.gradient) {
      cairo_pattern_t* g = cairo_pattern_create_linear(0, b.y, 0, b.y + b.h);
      cairo_pattern_add_color_stop_rgba(g, 0, b.fill.R / 255.0, b.fill.G / 255.0,
                                        b.fill.B / 255.0, b.fill.A / 255.0);
      cairo_pattern_add_color_stop_rgba(g, 1, b.fill2.R / 255.0, b.fill2.G / 255.0,
                                        b.fill2.B / 255.0, b.fill2.A / 255.0);
      cairo_set_source(cr, g);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
    } else {
      source(cr, b.fill);
      cairo_fill(cr);
    }
  }
}

// Draws the scene whole every iteration on the given threads, after checking it once.
void runVexo(benchmark::State& state, const Scene& sc, int threads) {
  auto s = vexoScene(sc);
  raster::Renderer r;
  raster::setMaxWorkers(r, threads);
  r.Render(*s);
  rasterpeer::CairoFrame peer(sc.w, sc.h, 1);
  peer.draw([&](cairo_t* cr, int y0, int y1) { cairoBand(cr, y0, y1, sc); });
  if (!rasterpeer::checkSame(state, r.Image, peer)) return;
  for (auto _ : state) {
    r.Invalidate();
    r.Render(*s);
  }
}

void runCairo(benchmark::State& state, const Scene& sc, int threads) {
  rasterpeer::CairoFrame frame(sc.w, sc.h, threads);
  auto band = [&](cairo_t* cr, int y0, int y1) { cairoBand(cr, y0, y1, sc); };
  for (auto _ : state) {
    frame.draw(band);
    benchmark::DoNotOptimize(frame.buf.data());
  }
}

void perRect(benchmark::State& state) {
  state.counters["ns/rect"] = benchmark::Counter(
      double(state.range(0)) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The pinch's frames: zoom 1.37^(k/60) for k up to 60 and down again.
std::vector<Scene> pinch() {
  std::vector<Scene> frames;
  const Scene d = dashboard();
  for (int k = 0; k < 120; ++k) {
    frames.push_back(zoomed(d, std::pow(1.37f, float(k <= 60 ? k : 120 - k) / 60)));
  }
  return frames;
}

void BM_PinchVexo(benchmark::State& state) {
  static const std::vector<Scene> frames = pinch();
  std::vector<std::shared_ptr<scene::Scene>> ours;
  for (const Scene& f : frames) ours.push_back(vexoScene(f));
  raster::Renderer r;
  raster::setMaxWorkers(r, int(state.range(0)));
  // Checked at a zoom between the ends, with the tables of the frames before it made.
  for (size_t k = 0; k <= 31; ++k) {
    r.Invalidate();
    r.Render(*ours[k]);
  }
  rasterpeer::CairoFrame peer(frames[31].w, frames[31].h, 1);
  peer.draw([&](cairo_t* cr, int y0, int y1) { cairoBand(cr, y0, y1, frames[31]); });
  if (!rasterpeer::checkSame(state, r.Image, peer)) return;
  size_t k = 31;
  for (auto _ : state) {
    k = (k + 1) % ours.size();
    r.Invalidate();
    r.Render(*ours[k]);
  }
}
void BM_PinchCairo(benchmark::State& state) {
  static const std::vector<Scene> frames = pinch();
  rasterpeer::CairoFrame frame(frames[0].w, frames[0].h, int(state.range(0)));
  size_t k = 31;
  for (auto _ : state) {
    k = (k + 1) % frames.size();
    frame.draw([&](cairo_t* cr, int y0, int y1) { cairoBand(cr, y0, y1, frames[k]); });
    benchmark::DoNotOptimize(frame.buf.data());
  }
}

void BM_OverlapVexo(benchmark::State& state) {
  runVexo(state, overlap(int(state.range(0))), 1);
  perRect(state);
}
void BM_OverlapCairo(benchmark::State& state) {
  runCairo(state, overlap(int(state.range(0))), 1);
  perRect(state);
}
void BM_DashboardVexo(benchmark::State& state) {
  runVexo(state, dashboard(), int(state.range(0)));
}
void BM_DashboardCairo(benchmark::State& state) {
  runCairo(state, dashboard(), int(state.range(0)));
}

void BM_ManyShapesVexo(benchmark::State& state) {
  runVexo(state, dashboard(16, 20, 8), int(state.range(0)));
}
void BM_ManyShapesCairo(benchmark::State& state) {
  runCairo(state, dashboard(16, 20, 8), int(state.range(0)));
}

void BM_PannedVexo(benchmark::State& state) {
  runVexo(state, dashboard(15, 15, 1, 1 / 3.0f), int(state.range(0)));
}
void BM_PannedCairo(benchmark::State& state) {
  runCairo(state, dashboard(15, 15, 1, 1 / 3.0f), int(state.range(0)));
}

void BM_ZoomedVexo(benchmark::State& state) {
  runVexo(state, zoomed(dashboard(), 1.37f), int(state.range(0)));
}
void BM_ZoomedCairo(benchmark::State& state) {
  runCairo(state, zoomed(dashboard(), 1.37f), int(state.range(0)));
}

void overlapArgs(benchmark::internal::Benchmark* b) {
  for (int n : {1250, 2500, 5000, 10000, 20000}) b->Arg(n);
  b->ArgName("rects")->Unit(benchmark::kMillisecond)->UseRealTime();
}
void threadArgs(benchmark::internal::Benchmark* b, std::initializer_list<int> counts) {
  for (int t : counts) b->Arg(t);
  b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}
void allThreads(benchmark::internal::Benchmark* b) { threadArgs(b, {1, 2, 4, 8}); }
void oneAndEight(benchmark::internal::Benchmark* b) { threadArgs(b, {1, 8}); }

BENCHMARK(BM_OverlapVexo)->Apply(overlapArgs);
BENCHMARK(BM_OverlapCairo)->Apply(overlapArgs);
BENCHMARK(BM_DashboardVexo)->Apply(allThreads);
BENCHMARK(BM_DashboardCairo)->Apply(allThreads);
BENCHMARK(BM_ManyShapesVexo)->Apply(oneAndEight);
BENCHMARK(BM_ManyShapesCairo)->Apply(oneAndEight);
BENCHMARK(BM_PannedVexo)->Apply(oneAndEight);
BENCHMARK(BM_PannedCairo)->Apply(oneAndEight);
BENCHMARK(BM_ZoomedVexo)->Apply(oneAndEight);
BENCHMARK(BM_ZoomedCairo)->Apply(oneAndEight);
BENCHMARK(BM_PinchVexo)->Apply(oneAndEight);
BENCHMARK(BM_PinchCairo)->Apply(oneAndEight);

}  // namespace

BENCHMARK_MAIN();

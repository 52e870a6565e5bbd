// The software renderer against cairo's image backend on the same card-like frame: rounded
// cards with borders and gradient headers, with or without text-sized glyphs, at 1920x1080
// and 3840x2160, redrawn whole and with a tenth of the area damaged, on 1 and on 8 threads.
//
// cairo is set up at its best (bench/raster_peer.h): a pool of threads started once that ends
// a frame when its bands are done, each band of the frame with a surface made once, drawing
// culled to the damage, and each glyph as a mask of its own, as the renderer draws glyphs. The
// first frame drawn whole is checked to give cairo's pixels before timing.
// Goals: without glyphs, at least cairo's speed on one thread; with 8 threads at least 4x
// cairo's speed at both sizes. Ratios are cairo's time over ours for the same arguments.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/raster.h"
#include "raster_cards.h"
#include "raster_peer.h"

namespace {

using namespace vexo;
using namespace benchcards;

int64_t argWidth(const benchmark::State& state) { return state.range(0); }
bool argDamage(const benchmark::State& state) { return state.range(1) != 0; }
bool argGlyphs(const benchmark::State& state) { return state.range(2) != 0; }
int argThreads(const benchmark::State& state) { return int(state.range(3)); }

void BM_Vexo(benchmark::State& state) {
  int W = int(argWidth(state)), H = W * 9 / 16;
  bool damage = argDamage(state), text = argGlyphs(state);
  auto atlas = makeAtlas();
  auto cs = cards(W, H);
  auto a = vexoScene(W, H, cs, atlas, text);
  auto b = vexoScene(W, H, damaged(cs, W, H), atlas, text);
  raster::Renderer r;
  raster::setMaxWorkers(r, argThreads(state));
  r.Render(*a);
  bool flip = false;
  int64_t pixels = 0;
  for (auto _ : state) {
    if (!damage) r.Invalidate();
    flip = !flip;
    auto d = r.Render(flip ? *b : *a);
    for (const auto& rect : d) pixels += rect.Dx() * rect.Dy();
  }
  state.counters["px/frame"] = double(pixels) / double(state.iterations());
}

// cairo ------------------------------------------------------------------------------------

// The glyphs as cairo masks, one A8 surface each, drawn glyph by glyph as the renderer does.
struct GlyphMasks {
  std::vector<std::vector<uint8_t>> data;
  std::vector<cairo_surface_t*> surfaces;
  GlyphMasks() {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, glyphW);
    for (int i = 0; i < glyphKinds; ++i) {
      auto m = glyphMask(i);
      auto& d = data.emplace_back(size_t(stride * glyphH), 0);
      for (int y = 0; y < glyphH; ++y) {
        std::copy_n(m.begin() + y * glyphW, glyphW, d.begin() + y * stride);
      }
      surfaces.push_back(
          cairo_image_surface_create_for_data(d.data(), CAIRO_FORMAT_A8, glyphW, glyphH, stride));
    }
  }
  ~GlyphMasks() {
    for (auto* s : surfaces) cairo_surface_destroy(s);
  }
};

using Rects = std::vector<std::array<int, 4>>;  // x, y, w, h

bool overlaps(const std::array<int, 4>& r, double x, double y, double w, double h) {
  return x < r[0] + r[2] && r[0] < x + w && y < r[1] + r[3] && r[1] < y + h;
}

// Draws the cards that touch the damage into the rows [y0, y1).
void cairoBand(cairo_t* cr, int y0, int y1, const std::vector<Card>& cs, const GlyphMasks* text,
               const Rects& damage) {
  Rects clip;
  for (const auto& r : damage) {
    if (overlaps(r, 0, y0, 1e9, y1 - y0)) clip.push_back(r);
  }
  if (clip.empty()) return;
  for (const auto& r : clip) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 236 / 255.0, 238 / 255.0, 242 / 255.0);
  cairo_paint(cr);
  for (const Card& c : cs) {
    if (c.y + c.h < y0 || c.y > y1) continue;
    if (std::none_of(clip.begin(), clip.end(),
                     [&](const auto& r) { return overlaps(r, c.x, c.y, c.w, c.h); })) {
      continue;
    }
    rasterpeer::rounded(cr, c.x, c.y, c.w, c.h, 12);
    cairo_set_source_rgb(cr, 1, 1, (250 + c.hue % 6) / 255.0);
    cairo_fill(cr);
    rasterpeer::rounded(cr, c.x + 0.5, c.y + 0.5, c.w - 1, c.h - 1, 11.5);
    cairo_set_source_rgb(cr, 200 / 255.0, 204 / 255.0, 210 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x + 10, 0, c.x + c.w - 10, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, c.hue / 255.0, 120 / 255.0, 220 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 40 / 255.0, c.hue / 2 / 255.0, 160 / 255.0);
    rasterpeer::rounded(cr, c.x + 10, c.y + 10, c.w - 20, 40, 8);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    if (!text) continue;
    cairo_set_source_rgb(cr, 30 / 255.0, 34 / 255.0, 40 / 255.0);
    for (int line = 0; line < lines; ++line) {
      const double gy = c.y + 60 + line * lineGap;
      if (gy >= y1 || gy + glyphH <= y0) continue;
      for (int k = 0; k < perLine; ++k) {
        cairo_mask_surface(cr, text->surfaces[size_t(glyphOf(line, k))], c.x + 12 + k * advance,
                           gy);
      }
    }
  }
}

void BM_Cairo(benchmark::State& state) {
  int W = int(argWidth(state)), H = W * 9 / 16;
  bool damage = argDamage(state), text = argGlyphs(state);
  auto cs = cards(W, H);
  auto other = damaged(cs, W, H);
  GlyphMasks masks;
  const GlyphMasks* glyphs = text ? &masks : nullptr;
  rasterpeer::CairoFrame frame(W, H, argThreads(state));
  // The very rectangles the software renderer redraws for this change, once it has drawn the
  // first frame whole, which cairo's must match.
  Rects rects;
  {
    auto atlas = makeAtlas();
    raster::Renderer r;
    r.Render(*vexoScene(W, H, cs, atlas, text));
    Rects all{{0, 0, W, H}};
    frame.draw([&](cairo_t* cr, int y0, int y1) { cairoBand(cr, y0, y1, cs, glyphs, all); });
    if (!rasterpeer::checkSame(state, r.Image, frame)) return;
    for (const auto& d : r.Render(*vexoScene(W, H, other, atlas, text))) {
      rects.push_back({int(d.MinX), int(d.MinY), int(d.Dx()), int(d.Dy())});
    }
  }
  if (!damage) rects = {{0, 0, W, H}};
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const auto& scene = flip ? other : cs;
    frame.draw([&](cairo_t* cr, int y0, int y1) { cairoBand(cr, y0, y1, scene, glyphs, rects); });
    benchmark::DoNotOptimize(frame.buf.data());
  }
}

void args(benchmark::internal::Benchmark* b) {
  for (int w : {1920, 3840}) {
    for (int damage : {0, 1}) {
      for (int glyphs : {0, 1}) {
        for (int threads : {1, 8}) b->Args({w, damage, glyphs, threads});
      }
    }
  }
  b->ArgNames({"width", "damage", "glyphs", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Vexo)->Apply(args);
BENCHMARK(BM_Cairo)->Apply(args);

}  // namespace

BENCHMARK_MAIN();

// The software renderer against cairo's image backend on the same card-like frame: rounded
// cards with borders and gradient headers, with or without text-sized glyphs, at 1920x1080
// and 3840x2160, redrawn whole and with a tenth of the area damaged, on 1 and on 8 threads.
//
// cairo is set up at its best: a pool of threads started once, each band of the frame with a
// surface made once, drawing culled to the damage, and each card's text as one mask per run.
// Goals: without glyphs, at least cairo's speed on one thread; with 8 threads at least 4x
// cairo's speed at both sizes. Ratios are cairo's time over ours for the same arguments.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "vexo/base/task.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/raster.h"
#include "raster_cards.h"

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

void cairoRounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A card's text, drawn once into one A8 mask that every frame shows with one call per run.
struct TextRun {
  static constexpr int w = (perLine - 1) * advance + glyphW;
  static constexpr int h = (lines - 1) * lineGap + glyphH;
  std::vector<uint8_t> data;
  cairo_surface_t* surface = nullptr;
  TextRun() {
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    data.assign(size_t(stride * h), 0);
    for (int line = 0; line < lines; ++line) {
      for (int k = 0; k < perLine; ++k) {
        auto m = glyphMask(glyphOf(line, k));
        for (int y = 0; y < glyphH; ++y) {
          for (int x = 0; x < glyphW; ++x) {
            uint8_t& d = data[size_t((line * lineGap + y) * stride + k * advance + x)];
            d = uint8_t(std::min(255, d + m[size_t(y * glyphW + x)]));
          }
        }
      }
    }
    surface = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_A8, w, h, stride);
  }
  ~TextRun() { cairo_surface_destroy(surface); }
};

using Rects = std::vector<std::array<int, 4>>;  // x, y, w, h

bool overlaps(const std::array<int, 4>& r, double x, double y, double w, double h) {
  return x < r[0] + r[2] && r[0] < x + w && y < r[1] + r[3] && r[1] < y + h;
}

// Draws the cards that touch the damage into one band surface (rows y0 .. y0 + its height).
void cairoBand(cairo_surface_t* surf, int y0, int y1, const std::vector<Card>& cs,
               const TextRun* text, const Rects& damage) {
  Rects clip;
  for (const auto& r : damage) {
    if (overlaps(r, 0, y0, 1e9, y1 - y0)) clip.push_back(r);
  }
  if (clip.empty()) return;
  cairo_t* cr = cairo_create(surf);
  cairo_translate(cr, 0, -y0);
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
    cairoRounded(cr, c.x, c.y, c.w, c.h, 12);
    cairo_set_source_rgb(cr, 1, 1, (250 + c.hue % 6) / 255.0);
    cairo_fill(cr);
    cairoRounded(cr, c.x + 0.5, c.y + 0.5, c.w - 1, c.h - 1, 11.5);
    cairo_set_source_rgb(cr, 200 / 255.0, 204 / 255.0, 210 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x + 10, 0, c.x + c.w - 10, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, c.hue / 255.0, 120 / 255.0, 220 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 40 / 255.0, c.hue / 2 / 255.0, 160 / 255.0);
    cairoRounded(cr, c.x + 10, c.y + 10, c.w - 20, 40, 8);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    if (text) {
      cairo_set_source_rgb(cr, 30 / 255.0, 34 / 255.0, 40 / 255.0);
      cairo_mask_surface(cr, text->surface, c.x + 12, c.y + 60);
    }
  }
  cairo_destroy(cr);
}

// The frame cut into bands, each with a surface made once, drawn by a pool started once: the
// bands are claimed one by one, so a worker that finishes early takes the next.
struct CairoFrame {
  int W, H, stride;
  std::vector<uint8_t> buf;
  std::vector<std::pair<int, int>> rows;
  std::vector<cairo_surface_t*> surfaces;

  CairoFrame(int w, int h, int bands) : W(w), H(h) {
    stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, W);
    buf.assign(size_t(stride) * size_t(H), 0);
    int per = (H + bands - 1) / bands;
    for (int y = 0; y < H; y += per) {
      int y1 = std::min(H, y + per);
      rows.push_back({y, y1});
      surfaces.push_back(cairo_image_surface_create_for_data(buf.data() + size_t(y) * stride,
                                                             CAIRO_FORMAT_ARGB32, W, y1 - y, stride));
    }
  }
  ~CairoFrame() {
    for (auto* s : surfaces) cairo_surface_destroy(s);
  }

  void draw(base::TaskPool* pool, int threads, const std::vector<Card>& cs, const TextRun* text,
            const Rects& damage) {
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < rows.size();) {
        cairoBand(surfaces[i], rows[i].first, rows[i].second, cs, text, damage);
      }
    };
    if (!pool) {
      work();
      return;
    }
    base::WaitGroup wg;
    wg.Add(threads - 1);
    for (int t = 1; t < threads; ++t) {
      pool->Go([&] {
        work();
        wg.Done();
      });
    }
    work();
    wg.Wait();
  }
};

void BM_Cairo(benchmark::State& state) {
  int W = int(argWidth(state)), H = W * 9 / 16;
  bool damage = argDamage(state), text = argGlyphs(state);
  int threads = argThreads(state);
  auto cs = cards(W, H);
  auto other = damaged(cs, W, H);
  // The very rectangles the software renderer redraws for this change.
  Rects rects;
  {
    auto atlas = makeAtlas();
    raster::Renderer r;
    r.Render(*vexoScene(W, H, cs, atlas, text));
    for (const auto& d : r.Render(*vexoScene(W, H, other, atlas, text))) {
      rects.push_back({int(d.MinX), int(d.MinY), int(d.Dx()), int(d.Dy())});
    }
  }
  if (!damage) rects = {{0, 0, W, H}};
  TextRun run;
  // Bands of about 32 rows, so that every worker stays busy to the end.
  CairoFrame frame(W, H, threads == 1 ? 1 : std::max(threads * 4, H / 32));
  std::unique_ptr<base::TaskPool> pool;
  if (threads > 1) pool = std::make_unique<base::TaskPool>(threads - 1, size_t(threads));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    frame.draw(pool.get(), threads, flip ? other : cs, text ? &run : nullptr, rects);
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

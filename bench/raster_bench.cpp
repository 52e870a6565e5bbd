// The software renderer against cairo's image backend on the same card-like frame: rounded
// cards with borders, gradient headers and text-sized glyph blits, at 1920x1080 and 3840x2160,
// redrawn whole and with 10 % damage, on one thread and on all cores (cairo draws horizontal
// bands in parallel there, each band with its own context). Goal: at least cairo's speed on
// one thread, faster with threads.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/raster.h"

namespace {

using namespace vexo;
using scene::Color;
using scene::Kind;
using scene::Op;

constexpr int glyphW = 7, glyphH = 10, glyphKinds = 16;

std::vector<uint8_t> glyphMask(int i) {
  std::vector<uint8_t> m(glyphW * glyphH);
  for (int y = 0; y < glyphH; ++y) {
    for (int x = 0; x < glyphW; ++x) {
      float cx = x + 0.5f - 3.5f, cy = y + 0.5f - 5.5f;
      float d = std::sqrt(cx * cx + cy * cy);
      float v = (i % 2) ? 1.4f - std::fabs(d - 2.6f) : 1.2f - std::fabs(cx - cy * 0.3f * (i % 5 - 2));
      m[size_t(y * glyphW + x)] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255);
    }
  }
  return m;
}

struct Card {
  float x, y, w, h;
  uint8_t hue;
};

// Cards of 300 x 180 with a gap of 24, filling the frame.
std::vector<Card> cards(int W, int H, int variant) {
  std::vector<Card> out;
  int i = 0;
  for (float y = 16; y + 180 <= H; y += 204) {
    for (float x = 16; x + 300 <= W; x += 324, ++i) out.push_back({x, y, 300, 180, uint8_t(i * 37 + variant)});
  }
  return out;
}

std::shared_ptr<scene::Scene> vexoScene(int W, int H, const std::vector<Card>& cs,
                                        const std::shared_ptr<scene::Atlas>& atlas) {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(W, H, {236, 238, 242, 255});
  s->MaskAtlas = atlas;
  for (const Card& c : cs) {
    Op card;
    card.Rect = {c.x, c.y, c.w, c.h};
    card.Radii = {12, 12, 12, 12};
    card.Color = {255, 255, uint8_t(250 + c.hue % 6), 255};
    card.Border = {1, 1, 1, 1};
    card.BorderColor = {200, 204, 210, 255};
    s->Ops.push_back(card);
    Op head;
    head.Rect = {c.x + 10, c.y + 10, c.w - 20, 40};
    head.Radii = {8, 8, 8, 8};
    head.Paint = scene::Paint::Linear;
    head.Color = {c.hue, 120, 220, 255};
    head.Color2 = {40, uint8_t(c.hue / 2), 160, 255};
    head.Gradient = {head.Rect.X, 0, head.Rect.X + head.Rect.W, 0};
    s->Ops.push_back(head);
    Op run;
    run.Kind = Kind::GlyphRun;
    run.Start = int32_t(s->Glyphs.size());
    for (int line = 0; line < 8; ++line) {
      for (int k = 0; k < 34; ++k) {
        scene::Glyph g;
        g.X = c.x + 12 + k * 8;
        g.Y = c.y + 60 + line * 14;
        g.U = uint16_t(((k + line) % glyphKinds) * (glyphW + 1));
        g.UW = glyphW;
        g.VH = glyphH;
        g.Color = {30, 34, 40, 255};
        s->Glyphs.push_back(g);
      }
    }
    run.End = int32_t(s->Glyphs.size());
    s->Ops.push_back(run);
  }
  return s;
}

std::shared_ptr<scene::Atlas> makeAtlas() {
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 256));
  for (int i = 0; i < glyphKinds; ++i) {
    auto m = glyphMask(i);
    a->Put(i * (glyphW + 1), 0, glyphW, glyphH, m, glyphW);
  }
  return a;
}

// Consecutive cards whose colours differ between the two frames: about a tenth of the area.
std::vector<Card> damaged(const std::vector<Card>& cs, int W, int H) {
  std::vector<Card> out = cs;
  double want = 0.1 * W * H, got = 0;
  for (size_t i = out.size() / 3; i < out.size() && got < want; ++i) {
    out[i].hue = uint8_t(out[i].hue + 91);
    got += (out[i].w + 2) * (out[i].h + 2);
  }
  return out;
}

int cores() { return std::min(8, std::max(1, int(std::thread::hardware_concurrency()))); }

void BM_Vexo(benchmark::State& state) {
  int W = int(state.range(0)), H = W * 9 / 16;
  bool damage = state.range(1) != 0;
  bool threads = state.range(2) != 0;
  auto atlas = makeAtlas();
  auto cs = cards(W, H, 0);
  auto a = vexoScene(W, H, cs, atlas);
  auto b = vexoScene(W, H, damaged(cs, W, H), atlas);
  raster::Renderer r;
  if (!threads) raster::setMaxWorkers(r, 1);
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

void cairoRounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

struct CairoGlyphs {
  std::vector<std::vector<uint8_t>> data;
  std::vector<cairo_surface_t*> surfaces;
  CairoGlyphs() {
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, glyphW);
    for (int i = 0; i < glyphKinds; ++i) {
      auto m = glyphMask(i);
      std::vector<uint8_t> d(size_t(stride * glyphH));
      for (int y = 0; y < glyphH; ++y) std::copy_n(m.data() + y * glyphW, glyphW, d.data() + y * stride);
      data.push_back(std::move(d));
      surfaces.push_back(cairo_image_surface_create_for_data(data.back().data(), CAIRO_FORMAT_A8,
                                                             glyphW, glyphH, stride));
    }
  }
  ~CairoGlyphs() {
    for (auto* s : surfaces) cairo_surface_destroy(s);
  }
};

using Rects = std::vector<std::array<double, 4>>;

// Draws the frame into the given rows of the buffer, limited to the damage rectangles.
void cairoDraw(uint8_t* buf, int W, int stride, int y0, int y1, const std::vector<Card>& cs,
               const CairoGlyphs& gl, const Rects& damage) {
  cairo_surface_t* surf = cairo_image_surface_create_for_data(buf + size_t(y0) * stride,
                                                              CAIRO_FORMAT_ARGB32, W, y1 - y0, stride);
  cairo_t* cr = cairo_create(surf);
  cairo_translate(cr, 0, -y0);
  for (const auto& r : damage) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 236 / 255.0, 238 / 255.0, 242 / 255.0);
  cairo_paint(cr);
  for (const Card& c : cs) {
    if (c.y + c.h < y0 || c.y > y1) continue;
    cairoRounded(cr, c.x, c.y, c.w, c.h, 12);
    cairo_set_source_rgb(cr, 1, 1, (250 + c.hue % 6) / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 200 / 255.0, 204 / 255.0, 210 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_new_path(cr);
    cairoRounded(cr, c.x + 0.5, c.y + 0.5, c.w - 1, c.h - 1, 11.5);
    cairo_stroke(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(c.x + 10, 0, c.x + c.w - 10, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, c.hue / 255.0, 120 / 255.0, 220 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 40 / 255.0, c.hue / 2 / 255.0, 160 / 255.0);
    cairoRounded(cr, c.x + 10, c.y + 10, c.w - 20, 40, 8);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgb(cr, 30 / 255.0, 34 / 255.0, 40 / 255.0);
    for (int line = 0; line < 8; ++line) {
      for (int k = 0; k < 34; ++k) {
        cairo_mask_surface(cr, gl.surfaces[size_t((k + line) % glyphKinds)], c.x + 12 + k * 8,
                           c.y + 60 + line * 14);
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}

void BM_Cairo(benchmark::State& state) {
  int W = int(state.range(0)), H = W * 9 / 16;
  bool damage = state.range(1) != 0;
  bool threads = state.range(2) != 0;
  auto cs = cards(W, H, 0);
  auto other = damaged(cs, W, H);
  // The very rectangles the software renderer redraws for this change.
  Rects rects;
  {
    auto atlas = makeAtlas();
    raster::Renderer r;
    r.Render(*vexoScene(W, H, cs, atlas));
    for (const auto& d : r.Render(*vexoScene(W, H, other, atlas))) {
      rects.push_back({double(d.MinX), double(d.MinY), double(d.Dx()), double(d.Dy())});
    }
  }
  if (!damage) rects = {{0, 0, double(W), double(H)}};
  CairoGlyphs gl;
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, W);
  std::vector<uint8_t> buf(size_t(stride) * H);
  int n = threads ? cores() : 1;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const auto& frame = flip ? other : cs;
    if (n == 1) {
      cairoDraw(buf.data(), W, stride, 0, H, frame, gl, rects);
    } else {
      std::vector<std::thread> ts;
      int per = (H + n - 1) / n;
      for (int t = 0; t < n; ++t) {
        int y0 = t * per, y1 = std::min(H, y0 + per);
        ts.emplace_back([&, y0, y1] { cairoDraw(buf.data(), W, stride, y0, y1, frame, gl, rects); });
      }
      for (auto& t : ts) t.join();
    }
    benchmark::DoNotOptimize(buf.data());
  }
}

void args(benchmark::internal::Benchmark* b) {
  for (int w : {1920, 3840}) {
    for (int damage : {0, 1}) {
      for (int threads : {0, 1}) b->Args({w, damage, threads});
    }
  }
  b->ArgNames({"width", "damage", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Vexo)->Apply(args);
BENCHMARK(BM_Cairo)->Apply(args);

}  // namespace

BENCHMARK_MAIN();

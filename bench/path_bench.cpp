// Stroking and filling 10,000 ink-like polylines of 200 points each per frame through the
// painter (path masks in the text system's atlas), with the mask cache cold (a new text
// system) and warm (the same frame again), each frame then drawn whole by the software
// renderer on one thread; the peer is cairo stroking and filling the same polylines into a
// cleared image. The painter snaps every vertex to a quarter pixel from the corner of the
// path's box (so that a mask is found again under its key), which moves an edge by up to 1/8
// pixel; cairo is given the same snapped vertices, so that both draw the same geometry. Before
// timing, both sides' pictures are compared as the raster benchmarks compare them; where they
// differ the peer's row says how in its label.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "raster_peer.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/path.h"

namespace vexo::ui {

using namespace detail;
namespace {

constexpr int kLines = 10000, kPoints = 200, kW = 1600, kH = 1000;
constexpr float kWidth = 1.5f;

// Small looping strokes spread over the window, like handwriting at a distance.
const std::vector<std::vector<Point>>& inks() {
  static const std::vector<std::vector<Point>> lines = [] {
    std::mt19937 g(7);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<std::vector<Point>> out(kLines);
    for (auto& l : out) {
      float cx = 20 + u(g) * (kW - 40), cy = 20 + u(g) * (kH - 40);
      float a = 4 + 8 * u(g), b = 4 + 8 * u(g), f = 1 + 3 * u(g), ph = 6 * u(g);
      for (int i = 0; i < kPoints; i++) {
        float t = float(i) / kPoints * 6.2831853f;
        l.push_back({cx + a * std::sin(t * f + ph) + float(i) * 0.05f, cy + b * std::cos(t * 1.3f)});
      }
    }
    return out;
  }();
  return lines;
}

// The same lines as closed paths, for filling.
const std::vector<Path>& inkPaths() {
  static const std::vector<Path> paths = [] {
    std::vector<Path> out;
    for (const auto& l : inks()) {
      Path& p = out.emplace_back();
      p.MoveTo(l[0].X, l[0].Y);
      for (size_t i = 1; i < l.size(); i++) p.LineTo(l[i].X, l[i].Y);
      p.Close();
    }
    return out;
  }();
  return paths;
}

void strokes(Painter& p, Rect) {
  for (const auto& l : inks()) p.StrokePolyline(l, kWidth, RGBA(20, 20, 60, 230));
}
void fills(Painter& p, Rect) {
  for (const Path& l : inkPaths()) p.FillPath(l, RGBA(20, 20, 60, 230));
}

struct Window {
  text::System txt{[] { return std::make_unique<text::fakeEngine>(); }};
  Headless host;
  engine e{[](Context&) {}, &host, &txt};
  node root;
  raster::Renderer r;
  explicit Window(void (*draw)(Painter&, Rect)) {
    raster::setMaxWorkers(r, 1);
    root.w = kW, root.h = kH;
    setInk(&root, 0, 0, kW, kH);
    root.paint.edit().paintAfterFn = draw;
    e.c.root = &root;
    e.painted = {kW, kH, 1};
  }
  void frame() {
    e.paint();
    for (int i = 0; i < 8 && txt.Full(); i++) {
      txt.MakeRoom();
      e.paint();
    }
    r.Invalidate();
    r.Render(*e.scene);
  }
};

template <void (*Draw)(Painter&, Rect)>
void BM_Cold(benchmark::State& st) {
  inkPaths();
  for (auto _ : st) {
    st.PauseTiming();
    auto w = std::make_unique<Window>(Draw);
    st.ResumeTiming();
    w->frame();
    benchmark::DoNotOptimize(w->e.scene->Glyphs.size());
    st.PauseTiming();
    w.reset();
    st.ResumeTiming();
  }
}

template <void (*Draw)(Painter&, Rect)>
void BM_Warm(benchmark::State& st) {
  Window w(Draw);
  w.frame();
  w.frame();  // masks asked for twice move to the atlas's lasting area
  for (auto _ : st) {
    w.frame();
    benchmark::DoNotOptimize(w.e.scene->Glyphs.size());
  }
}

void BM_StrokeCold(benchmark::State& st) { BM_Cold<strokes>(st); }
void BM_StrokeWarm(benchmark::State& st) { BM_Warm<strokes>(st); }
void BM_FillCold(benchmark::State& st) { BM_Cold<fills>(st); }
void BM_FillWarm(benchmark::State& st) { BM_Warm<fills>(st); }
BENCHMARK(BM_StrokeCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillWarm)->Unit(benchmark::kMillisecond);

// A line's vertices as the painter snaps them for a stroke of half width hw (0 for a fill):
// to a quarter pixel from the whole pixel at or left of and above the line's reach.
std::vector<Point> snapped(const std::vector<Point>& l, float hw) {
  float minX = l[0].X, minY = l[0].Y;
  for (Point q : l) minX = std::min(minX, q.X), minY = std::min(minY, q.Y);
  const double x0 = std::floor(double(minX) - hw), y0 = std::floor(double(minY) - hw);
  auto snap = [](float v, double o) {
    double t = 4.0 * (double(v) - o);
    return float(std::copysign(std::floor(std::fabs(t) + 0.5), t) / 4.0 + o);
  };
  std::vector<Point> out;
  for (Point q : l) out.push_back({snap(q.X, x0), snap(q.Y, y0)});
  return out;
}

const std::vector<std::vector<Point>>& snappedInks(bool fill) {
  static const auto make = [](float hw) {
    std::vector<std::vector<Point>> out;
    for (const auto& l : inks()) out.push_back(snapped(l, hw));
    return out;
  };
  static const std::vector<std::vector<Point>> strokes = make(kWidth / 2), fills = make(0);
  return fill ? fills : strokes;
}

// cairo drawing every line into a cleared image, stroked or filled.
void cairoInks(cairo_t* cr, bool fill) {
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_line_width(cr, kWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 20 / 255.0, 20 / 255.0, 60 / 255.0, 230 / 255.0);
  for (const auto& l : snappedInks(fill)) {
    cairo_move_to(cr, l[0].X, l[0].Y);
    for (size_t i = 1; i < l.size(); i++) cairo_line_to(cr, l[i].X, l[i].Y);
    if (fill) {
      cairo_close_path(cr);
      cairo_fill(cr);
    } else {
      cairo_stroke(cr);
    }
  }
}

void cairoInks(benchmark::State& st, bool fill) {
  snappedInks(fill);
  rasterpeer::CairoFrame frame(kW, kH, 1);
  auto band = [&](cairo_t* cr, int, int) { cairoInks(cr, fill); };
  frame.draw(band);
  Window w(fill ? fills : strokes);
  w.frame();
  if (std::string why; !rasterpeer::samePixels(w.r.Image, frame, why)) st.SetLabel(why);
  for (auto _ : st) {
    frame.draw(band);
    benchmark::DoNotOptimize(frame.buf.data());
  }
}
void BM_StrokeCairo(benchmark::State& st) { cairoInks(st, false); }
void BM_FillCairo(benchmark::State& st) { cairoInks(st, true); }
BENCHMARK(BM_StrokeCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCairo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo::ui

BENCHMARK_MAIN();

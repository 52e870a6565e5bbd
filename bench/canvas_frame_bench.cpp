// A canvas window's frame of 5,000 cards and the dot grid at 3840 x 2160, far enough out that
// the cards show as bare boxes: the App builds its view, the engine lays it out and paints it,
// and the software renderer draws it. The peer is cairo's image backend filling the same
// boxes, borders and dots into an image of the same size, each colour's shapes in one path,
// which is its fastest way. Each frame pans the camera by a fraction of a pixel, so that both
// redraw the whole frame. Goal: ours within twice cairo's time on one thread. The chrome
// variants add the window's toolbar, title bar and the pen panel of drawing to the same frames.
// The pen tray frames show the pen tray with its colour well open over an empty canvas, with
// the pen artwork cache warm or emptied before each frame; no peer draws pen trays.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <numbers>

#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "internal/ink/art.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;
using vexo::ui::Color;

constexpr int kW = 3840, kH = 2160;
constexpr int kCols = 100, kRows = 50;
// Cards and dots fall on whole pixels, so that neither side's edge rule decides the picture.
constexpr double kZoom = 0.125, kCardW = 200, kCardH = 144, kStepX = 240, kStepY = 176;
constexpr double kCam = 24;

// Sticky notes in two colours and code cards, in rows.
std::shared_ptr<doc::Canvas> fiveThousandCards() {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = {kCam, kCam, kZoom};
  for (int i = 0; i < kCols * kRows; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = i % 3 == 2 ? doc::Kind::Code : doc::Kind::Sticky;
    n->Set().Color = i % 3 == 1 ? "blue" : "yellow";
    n->X = (i % kCols) * kStepX;
    n->Y = double(i / kCols) * kStepY;
    n->W = kCardW;
    n->H = kCardH;
    n->Text = "A card with a few words";
    c->Nodes.push_back(n);
  }
  return c;
}

// The camera's X for frame k: frame 0 on whole pixels, then panned by a step that never
// brings the same fraction of a pixel back, so that nothing drawn can be reused.
double cameraX(int64_t k) { return kCam + std::fmod(double(k) * 0.6180339887, 48.0) / kZoom; }

void setSource(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

// The same frame drawn by cairo: canvas colour, dots, then the cards by colour.
void cairoFrame(cairo_t* cr, double camX) {
  const vexo::ui::Theme t = vexo::ui::LightTheme();
  double z = kZoom, camY = kCam;
  setSource(cr, cards::canvasColor(t));
  cairo_paint(cr);
  double spacing = plenith::app::App::gridSpacing(z);
  for (double row = std::floor(-camY / spacing) * spacing; row <= kH / z - camY; row += spacing) {
    for (double col = std::floor(-camX / spacing) * spacing; col <= kW / z - camX;
         col += spacing) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, (col + camX) * z, (row + camY) * z, 1, 0, 2 * std::numbers::pi);
    }
  }
  setSource(cr, t.Border.Alpha(0.8f));
  cairo_fill(cr);
  double r = 10 * z;
  auto each = [&](int which, auto&& fn) {
    for (int i = 0; i < kCols * kRows; ++i) {
      if (i % 3 != which) continue;
      fn(((i % kCols) * kStepX + camX) * z, (double(i / kCols) * kStepY + camY) * z);
    }
  };
  for (int which : {0, 1}) {
    each(which, [&](double x, double y) { roundedRect(cr, x, y, kCardW * z, kCardH * z, r); });
    setSource(cr, cards::stickyColor(which == 0 ? "yellow" : "blue"));
    cairo_fill(cr);
  }
  each(2, [&](double x, double y) { roundedRect(cr, x, y, kCardW * z, kCardH * z, r); });
  setSource(cr, cards::cardFill(t));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, z);
  setSource(cr, t.Border.Alpha(0.75f));
  cairo_stroke(cr);
}

// How many pixels have exactly the colour.
int64_t count(const uint8_t* px, int64_t stride, bool bgra, Color c) {
  int64_t n = 0;
  for (int64_t y = 0; y < kH; ++y) {
    for (int64_t x = 0; x < kW; ++x) {
      const uint8_t* p = px + y * stride + x * 4;
      uint8_t r = bgra ? p[2] : p[0], b = bgra ? p[0] : p[2];
      n += r == c.R && p[1] == c.G && b == c.B;
    }
  }
  return n;
}

struct appFrame {
  std::shared_ptr<app::App> a;
  std::unique_ptr<vexo::ui::Tester> t;
  // chrome: the window's toolbar, title bar and pen panel over the canvas, else the canvas
  // surface alone.
  explicit appFrame(int threads, bool chrome = false) : a(app::New({}, fiveThousandCards())) {
    a->Preview = !chrome;
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& c) { a->View(c); }, kW, kH);
    if (chrome) {
      t->Host().bar = {.Height = 38, .Right = 138};
      a->draw(app::toolPen);
    }
    vexo::raster::setMaxWorkers(t->Host().img, threads);
    t->Frame();
  }
  void frame(int64_t k) {
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cameraX(k), cam.Y, cam.Z});
    t->Frame();
  }
};

// Both sides draw the same picture: the same number of pixels in each sticky fill, give or
// take the edges' antialiasing.
bool samePicture() {
  appFrame ours(1);
  ours.frame(0);
  vexo::ui::RGBAImage img = ours.t->Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairoFrame(cr, cameraX(0));
  cairo_surface_flush(s);
  bool same = true;
  for (const char* name : {"yellow", "blue"}) {
    Color c = cards::stickyColor(name);
    int64_t a = count(img.Pix.data(), img.Stride, false, c);
    int64_t b = count(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), true, c);
    if (a == 0 || std::abs(double(a - b)) > 0.05 * double(b)) {
      std::fprintf(stderr, "%s: %lld pixels drawn, cairo %lld\n", name, (long long)a, (long long)b);
      same = false;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return same;
}

void BM_CanvasFrame(benchmark::State& st) {
  static const bool checked = samePicture();
  if (!checked) {
    st.SkipWithError("the two sides draw different pictures");
    return;
  }
  appFrame ours(int(st.range(0)));
  int64_t k = 0;
  for (auto _ : st) ours.frame(++k);
  st.counters["cards"] = double(ours.a->handles.size());
}
BENCHMARK(BM_CanvasFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames without the renderer: what building, laying out and painting the view cost.
void BM_CanvasFrameScene(benchmark::State& st) {
  appFrame ours(1);
  ours.t->Host().draw = false;
  int64_t k = 0;
  for (auto _ : st) ours.frame(++k);
}
BENCHMARK(BM_CanvasFrameScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two with the toolbar, the title bar and the pen panel: what the chrome adds to a
// frame.
void BM_CanvasFrameChrome(benchmark::State& st) {
  appFrame ours(1, true);
  ours.t->Host().draw = st.range(0) != 0;
  int64_t k = 0;
  for (auto _ : st) ours.frame(++k);
}
BENCHMARK(BM_CanvasFrameChrome)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1280 x 820 window drawing with the pen, its tray's colour popover open; each frame pans
// the empty canvas so that the window redraws. Arg 1 empties the pen artwork cache first.
void BM_PenTrayFrame(benchmark::State& st) {
  auto a = app::New({}, std::make_shared<doc::Canvas>(doc::New()));
  auto t = vexo::ui::NewTester([a](vexo::ui::Context& c) { a->View(c); }, 1280, 820);
  t->Host().bar = {.Height = 38, .Right = 138};
  vexo::raster::setMaxWorkers(t->Host().img, 1);
  a->draw(app::toolPen);
  a->penTrayState("canvas-pens").colors = true;
  t->Frame();
  t->Frame();
  const bool cold = st.range(0) != 0;
  int64_t k = 0;
  for (auto _ : st) {
    if (cold) plenith::ink::penArtShared().clear();
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cameraX(++k), cam.Y, cam.Z});
    t->Frame();
  }
  st.counters["popover"] = a->penTrayState("canvas-pens").colors ? 1 : 0;
}
BENCHMARK(BM_PenTrayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasFrameCairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  int64_t k = 0;
  for (auto _ : st) {
    cairoFrame(cr, cameraX(++k));
    cairo_surface_flush(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CanvasFrameCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The connection layer of a frame holding 5,000 cards joined by 2,000 connections (half of
// them dashed, every one with an arrowhead) at 3840 x 2160: the routes are cached as the canvas
// keeps them, and every frame pans the camera by a fraction of a pixel, so that the screen
// points are rebuilt and everything is drawn again; the painter records the layer and the
// software renderer draws it. The peer is cairo's image backend stroking the same screen
// polylines, the same dashes and the same heads into an image of the same size. Goal: ours
// within twice cairo's time on one thread.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "internal/cards/connections.h"
#include "internal/editor/connection.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/painter.h"

namespace {

using namespace plenith;
using vexo::ui::Point;

constexpr int kW = 3840, kH = 2160, kCols = 100, kRows = 50, kConnections = 2000;
constexpr double kZoom = 0.3, kStepX = 120, kStepY = 140, kCardW = 80, kCardH = 60;

struct board {
  std::unique_ptr<editor::Editor> ed;
  cards::connectionState s;
  board() {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    auto frame = std::make_shared<doc::Node>();
    frame->ID = doc::NewID();
    frame->Kind = doc::Kind::Frame;
    frame->W = kCols * kStepX;
    frame->H = kRows * kStepY;
    c->Nodes.push_back(frame);
    for (int i = 0; i < kCols * kRows; ++i) {
      auto n = std::make_shared<doc::Node>();
      n->ID = doc::NewID();
      n->Kind = doc::Kind::Sticky;
      n->X = 20 + (i % kCols) * kStepX;
      n->Y = 20 + double(i / kCols) * kStepY;
      n->W = kCardW;
      n->H = kCardH;
      c->Nodes.push_back(n);
    }
    // Right neighbours, lower neighbours and diagonals, spread over the board.
    for (int k = 0; k < kConnections; ++k) {
      int i = (k * 37) % (kCols * (kRows - 1));
      int j = k % 3 == 0 ? i + 1 : k % 3 == 1 ? i + kCols : i + kCols + 1;
      if (j % kCols == 0 && k % 3 != 1) j -= 2;
      auto e = std::make_shared<doc::Connection>();
      e->ID = doc::NewConnectionID();
      e->From = {c->Nodes[size_t(1 + i)]->ID, doc::Side::Auto};
      e->To = {c->Nodes[size_t(1 + j)]->ID, doc::Side::Auto};
      e->Arrows = doc::ArrowsEnd;
      e->Dashed = k % 2 == 1;
      e->LabelPosition = 0.5;
      c->Connections.push_back(e);
    }
    ed = editor::New(c);
    ed->VW = kW;
    ed->VH = kH;
    cards::routeConnections(s, *ed, nullptr);
  }
};

board& theBoard() {
  static board b;
  return b;
}

doc::Camera camera(int64_t k) {
  return {40 + std::fmod(double(k) * 0.6180339887, 8.0) / kZoom, 40, kZoom};
}

vexo::ui::Color lineColor() { return cards::connectionColor(vexo::ui::LightTheme(), ""); }

struct ours {
  doc::Camera cam = camera(0);
  std::unique_ptr<vexo::ui::Tester> t;
  explicit ours(int threads) {
    t = vexo::ui::NewTester(
        [this](vexo::ui::Context& c) {
          c.Key("layer");
          vexo::ui::Box(c).Fill().Background(vexo::ui::RGB(255, 255, 255)).Draw(
              [this](vexo::ui::Painter& p, vexo::ui::Rect r) {
                cards::paintConnections(p, theBoard().s,
                                        {.cam = cam, .vw = kW, .vh = kH,
                                         .canvas = vexo::ui::RGB(255, 255, 255)},
                                        r);
              });
        },
        kW, kH);
    vexo::raster::setMaxWorkers(t->Host().img, threads);
    t->Frame();
  }
  void frame(int64_t k) {
    cam = camera(k);
    t->Frame();
  }
};

// cairo stroking what the layer strokes: each route's screen points shortened by its head,
// solid or in 8-on 6-off dashes, and the head's chevron.
void cairoFrame(cairo_t* cr, const doc::Camera& cam) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  vexo::ui::Color c = lineColor();
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  double z = cam.Z;
  cairo_set_line_width(cr, 2 * z);
  std::vector<Point> pts;
  const double dash[2] = {8 * z, 6 * z};
  for (const doc::ID& id : theBoard().s.order) {
    const cards::connectionRoute& r = *theBoard().s.routes.at(id);
    pts.clear();
    for (const editor::Vec& p : r.points) {
      pts.push_back({float((p.X + cam.X) * z), float((p.Y + cam.Y) * z)});
    }
    cards::shortenForArrows(pts, r.edge.Arrows, float(z));
    cairo_set_dash(cr, dash, r.edge.Dashed ? 2 : 0, 0);
    cairo_move_to(cr, pts[0].X, pts[0].Y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].X, pts[i].Y);
    cairo_stroke(cr);
    cairo_set_dash(cr, dash, 0, 0);
    Point tip = pts.back(), from = pts[pts.size() - 2];
    double dx = tip.X - from.X, dy = tip.Y - from.Y, d = std::hypot(dx, dy);
    if (d < 0.001) continue;
    double ux = dx / d, uy = dy / d, nx = -uy, ny = ux;
    double tx = tip.X + 1.5 * z * ux, ty = tip.Y + 1.5 * z * uy;
    auto at = [&](double along, double across, double& x, double& y) {
      x = tx + along * z * ux + across * z * nx;
      y = ty + along * z * uy + across * z * ny;
    };
    double ax, ay, bx, by, ex, ey, fx, fy;
    at(-8, 4, ax, ay);
    at(-3, 1.5, bx, by);
    at(-3, -1.5, ex, ey);
    at(-8, -4, fx, fy);
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, bx, by);
    // The quadratic through (tx, ty) as cairo's cubic.
    cairo_curve_to(cr, bx + 2.0 / 3 * (tx - bx), by + 2.0 / 3 * (ty - by),
                   ex + 2.0 / 3 * (tx - ex), ey + 2.0 / 3 * (ty - ey), ex, ey);
    cairo_line_to(cr, fx, fy);
    cairo_stroke(cr);
  }
}

int64_t inked(const uint8_t* px, int64_t stride) {
  int64_t n = 0;
  for (int64_t y = 0; y < kH; ++y) {
    for (int64_t x = 0; x < kW; ++x) n += px[y * stride + x * 4 + 1] < 250;
  }
  return n;
}

// Both sides draw the same picture: as many pixels touched by lines, give or take 10 %.
bool samePicture() {
  ours o(1);
  o.frame(0);
  vexo::ui::RGBAImage img = o.t->Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairoFrame(cr, camera(0));
  cairo_surface_flush(s);
  int64_t a = inked(img.Pix.data(), img.Stride);
  int64_t b = inked(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  std::fprintf(stderr, "pixels touched: ours %lld, cairo %lld, routes %zu\n", (long long)a,
               (long long)b, theBoard().s.order.size());
  return a > 0 && std::abs(double(a - b)) <= 0.1 * double(b);
}

void BM_ConnectionLayer(benchmark::State& st) {
  static const bool checked = samePicture();
  if (!checked) {
    st.SkipWithError("the two sides draw different pictures");
    return;
  }
  ours o(int(st.range(0)));
  int64_t k = 0;
  for (auto _ : st) o.frame(++k);
}
BENCHMARK(BM_ConnectionLayer)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectionLayerCairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  int64_t k = 0;
  for (auto _ : st) {
    cairoFrame(cr, camera(++k));
    cairo_surface_flush(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_ConnectionLayerCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

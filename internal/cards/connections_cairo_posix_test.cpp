// Connection strokes against cairo (test-only, in-process): a long solid route drawn in tiles,
// the same route drawn whole, and the dashed route, each compared with cairo stroking the same
// polyline (round caps and joins) and the same dash pattern.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

#include "internal/cards/connections.h"
#include "internal/editor/connection.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/painter.h"

namespace plenith::cards {
namespace {

using vexo::ui::Point;

constexpr int kW = 640, kH = 360;
constexpr float kWidth = 3;
const vexo::ui::Color kInk = vexo::ui::RGB(20, 40, 200);

// A route as the canvas makes them, with curved corners, larger than one tile both ways.
std::vector<Point> route() {
  std::vector<Point> pts;
  for (editor::Vec p : editor::ConnectionPath(doc::Side::Bottom, {20.3, 20.6, 100, 60},
                                              doc::Side::Left, {450.7, 250.2, 150, 80})) {
    pts.push_back({float(p.X), float(p.Y)});
  }
  return pts;
}

// Luma per pixel of what we draw: tiled or whole, solid or dashed.
std::vector<int> ours(int how) {
  std::vector<Point> pts = route();
  vexo::ui::RGBAImage img = vexo::ui::Render(
      [&](vexo::ui::Context& c) {
        c.Key("stroke");
        vexo::ui::Box(c).Fill().Background(vexo::ui::RGB(255, 255, 255)).Draw(
            [&, how](vexo::ui::Painter& p, vexo::ui::Rect r) {
              if (how == 0) paintConnectionLine(p, pts, kWidth, kInk);
              if (how == 1) p.StrokePolyline(pts, kWidth, kInk);
              if (how == 2) paintConnectionDashes(p, pts, kWidth, 1.5f, r, kInk);
            });
      },
      kW, kH, 1);
  std::vector<int> out;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      auto px = img.At(x, y);
      out.push_back((299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000);
    }
  }
  return out;
}

std::vector<int> cairoStroke(bool dashed) {
  std::vector<Point> pts = route();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, kInk.R / 255.0, kInk.G / 255.0, kInk.B / 255.0);
  cairo_set_line_width(cr, kWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double dash[2] = {8 * 1.5, 6 * 1.5};
  if (dashed) cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, pts[0].X, pts[0].Y);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].X, pts[i].Y);
  cairo_stroke(cr);
  cairo_surface_flush(s);
  std::vector<int> out;
  const uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = data + y * stride + x * 4;  // B, G, R, A
      out.push_back((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

struct difference {
  int worst = 0;
  int64_t over = 0;  // pixels off by more than a quarter of the ink's contrast
};

difference compare(const std::vector<int>& a, const std::vector<int>& b) {
  difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    int e = std::abs(a[i] - b[i]);
    d.worst = std::max(d.worst, e);
    d.over += e > 52;
  }
  return d;
}

// The stated tolerance: the ink's luma contrast on white is 208 levels. A solid stroke, tiled
// or whole, differs from cairo's by at most 36 levels on any pixel (about a sixth of a pixel's
// coverage: both antialias, and path masks snap points to quarter pixels); a dashed one by at
// most 72, on at most 8 pixels past a quarter of the contrast (where a dash turns a corner
// cairo joins its halves and ours overlaps two round caps).
TEST(ConnectionCairoTest, StrokesMatchCairo) {
  std::vector<int> solid = cairoStroke(false), dashed = cairoStroke(true);
  struct row {
    const char* name;
    int how;
    const std::vector<int>& want;
    int worst;
    int64_t over;
  };
  for (const row& r : std::vector<row>{{"tiled", 0, solid, 36, 0},
                                       {"whole", 1, solid, 36, 0},
                                       {"dashed", 2, dashed, 72, 8}}) {
    difference d = compare(ours(r.how), r.want);
    EXPECT_LE(d.worst, r.worst) << r.name;
    EXPECT_LE(d.over, r.over) << r.name;
  }
}

}  // namespace
}  // namespace plenith::cards

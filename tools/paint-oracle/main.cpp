// Draws the box decorations of vexo/ui/paint/paint_cases_test.h, the paths of
// vexo/ui/paint/path_cases_test.h and the ink strokes of vexo/ui/paint/ink_cases_test.h with
// cairo and writes one PNG per case and scale into vexo/ui/testdata/oracle, for the ui package's
// comparison tests. The
// geometry rules are written out here on their own: edges rounded to whole device pixels
// (halves away from zero), border widths of at least one device pixel, radii scaled down
// together when they do not fit, inner radii reduced by the wider adjacent border, gradient
// lines that reach the corners, box shadows blurred with sigma = blur / 2 and cut out where
// the box itself lies. Build and run with tools/paint-oracle/generate.sh.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vexo/ui/paint/ink_cases_test.h"
#include "vexo/ui/paint/paint_cases_test.h"
#include "vexo/ui/paint/path_cases_test.h"

namespace {

using vexo::ui::oracle::paintCase;

// A rectangle in device pixels, as snap returns it: the top left corner and the size.
struct box {
  double x = 0, y = 0, w = 0, h = 0;
};
// Radii in the order top left, top right, bottom right, bottom left, which roundedRect, fit and
// the inner corners in draw all rely on.
struct corners {
  double r[4] = {0, 0, 0, 0};
};

// std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double roundHalf(float v) { return std::round(double(v)); }

// Rounds the two edges, not the size, so boxes that touch still share an edge after scaling. At
// scale 1.5 a box from 0 to 1 covers 0 to 2, and its neighbour from 1 to 2 covers 2 to 3: widths 2
// and 1.
box snap(float x, float y, float w, float h, float k) {
  double x0 = roundHalf(x * k), y0 = roundHalf(y * k);
  double x1 = roundHalf((x + w) * k), y1 = roundHalf((y + h) * k);
  return {x0, y0, x1 - x0, y1 - y0};
}

// One factor shrinks all four radii, so the shape keeps its proportions. Four radii of 30 on a box
// 40 wide and 100 high give 40 / 60, and each becomes 20.
corners fit(const box& b, corners c) {
  double f = 1;
  auto side = [&](double s, double len) {
    // The test for s > 0 keeps square corners out of the division when len is negative, as it can
    // be for the inside of a wide border. A negative factor is clamped to radius 0 below.
    if (s > len && s > 0) f = std::min(f, len / s);
  };
  side(c.r[0] + c.r[1], b.w);
  side(c.r[2] + c.r[3], b.w);
  side(c.r[3] + c.r[0], b.h);
  side(c.r[1] + c.r[2], b.h);
  for (double& v : c.r) v = std::max(0.0, v * f);
  return c;
}

void roundedRect(cairo_t* cr, const box& b, const corners& c) {
  double x = b.x, y = b.y, w = b.w, h = b.h;
  // Starts without a current point, since cairo_arc would otherwise draw a line from the previous
  // contour; draw puts two of these contours into one path. Between the arcs that same joining
  // line forms the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - c.r[1], y + c.r[1], c.r[1], -M_PI / 2, 0);
  cairo_arc(cr, x + w - c.r[2], y + h - c.r[2], c.r[2], 0, M_PI / 2);
  cairo_arc(cr, x + c.r[3], y + h - c.r[3], c.r[3], M_PI / 2, M_PI);
  cairo_arc(cr, x + c.r[0], y + c.r[0], c.r[0], M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Colours are packed as red, green, blue, alpha from the top byte down, not premultiplied:
// 0xff000080 is red at alpha 128 / 255, about 0.5.
void source(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgba(cr, (c >> 24) / 255.0, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                        (c & 255) / 255.0);
}

void addStop(cairo_pattern_t* p, double at, uint32_t c) {
  cairo_pattern_add_color_stop_rgba(p, at, (c >> 24) / 255.0, ((c >> 16) & 255) / 255.0,
                                    ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
}

// The first 32 stops, each at least as far as the one before.
void addStops(cairo_pattern_t* p, const paintCase& c) {
  int n = std::min(c.nstops, 32);
  double at = 0;
  for (int i = 0; i < n; ++i) {
    // Stops at 0, 0.6 and 0.4 are placed at 0, 0.6 and 0.6: a position that steps back is raised
    // to the one before it.
    at = i == 0 ? c.at[i] : std::max(at, double(c.at[i]));
    addStop(p, at, c.stops[i]);
  }
}

// Returns a new pattern that the caller must destroy. Its coordinates are those of the snapped
// box, so b and k must belong to the same scale.
cairo_pattern_t* paintOf(const paintCase& c, const box& b, float k) {
  if (c.grad == vexo::ui::oracle::gradLinear || c.grad == vexo::ui::oracle::gradStops) {
    // Angle 0 points up and 90 to the right, clockwise because y grows downwards.
    double t = c.angle * M_PI / 180, s = std::sin(t), co = std::cos(t);
    double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    // Half the length of the box's projection on the gradient line, so the end colours fall on the
    // corners. A box of 100 x 50 gives 50 at 90 degrees and about 53 at 45.
    double L = (std::abs(b.w * s) + std::abs(b.h * co)) / 2;
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - L * s, cy + L * co, cx + L * s, cy - L * co);
    // The two-colour case takes its end colours from fill and borderC; draw paints no border when
    // there is a gradient.
    if (c.grad == vexo::ui::oracle::gradLinear) {
      addStop(p, 0, c.fill);
      addStop(p, 1, c.borderC);
    } else {
      addStops(p, c);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
  }
  // The centre is a fraction of the box. Both values at 0 mean the middle, so the exact top left
  // corner can't be asked for.
  double fx = c.cx == 0 && c.cy == 0 ? 0.5 : c.cx, fy = c.cx == 0 && c.cy == 0 ? 0.5 : c.cy;
  double px = b.x + fx * b.w, py = b.y + fy * b.h;
  double r = c.radius * k;
  // Without a positive radius the circle reaches the farthest corner: from the middle of a 100 x
  // 60 box that is the root of 50² + 30², about 58.3.
  if (!(r > 0)) {
    double dx = std::max(std::abs(px - b.x), std::abs(b.x + b.w - px));
    double dy = std::max(std::abs(py - b.y), std::abs(b.y + b.h - py));
    r = std::sqrt(dx * dx + dy * dy);
  }
  cairo_pattern_t* p = cairo_pattern_create_radial(px, py, 0, px, py, std::max(0.5, r));
  addStops(p, c);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

// Coverage of a rounded rectangle as floats, w x h.
std::vector<float> coverage(int w, int h, const box& b, const corners& c) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  roundedRect(cr, b, c);
  cairo_fill(cr);
  // Pending drawing must be flushed before the pixels are read directly.
  cairo_surface_flush(s);
  std::vector<float> out(size_t(w * h));
  const uint8_t* px = cairo_image_surface_get_data(s);
  // Rows may be padded, so the step from row to row is the stride and not w.
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out[size_t(y * w + x)] = px[y * stride + x] / 255.0f;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

// A separable Gaussian blur with the kernel cut at 3 sigma.
void blur(std::vector<float>& m, int w, int h, double sigma) {
  // A sigma this small leaves the mask as it is, so a shadow without blur keeps its antialiased
  // edge.
  if (sigma < 0.5) return;
  // Sigma 2 gives r = 6 and 13 weights.
  int r = int(std::ceil(3 * sigma));
  std::vector<double> k(size_t(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
  // The cut kernel is scaled to sum to 1, so the inside of a large shape stays fully covered.
  for (double& v : k) v /= sum;
  // One pass along x (dx 1) or y (dy 1), from src into dst.
  auto pass = [&](const std::vector<float>& src, std::vector<float>& dst, int dx, int dy) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double a = 0;
        for (int i = -r; i <= r; ++i) {
          int xx = x + i * dx, yy = y + i * dy;
          // Pixels beyond the picture count as empty, so a shape that touches the picture's border
          // fades there too.
          if (xx >= 0 && xx < w && yy >= 0 && yy < h) a += k[size_t(i + r)] * src[size_t(yy * w + xx)];
        }
        dst[size_t(y * w + x)] = float(a);
      }
    }
  };
  // Each pass needs a second buffer, because it reads neighbours that must not be blurred yet. The
  // result ends up back in m.
  std::vector<float> t(m.size());
  pass(m, t, 1, 0);
  pass(t, m, 0, 1);
}

void shadow(cairo_surface_t* dst, const paintCase& c, float k, int w, int h) {
  corners grown, own;
  for (int i = 0; i < 4; ++i) {
    // A square corner stays square whatever the spread. A radius of 8 with spread 4 becomes 12,
    // and with spread -10 it becomes 0.
    grown.r[i] = (c.radii[i] > 0 ? std::max(0.0f, c.radii[i] + c.spread) : 0) * k;
    own.r[i] = c.radii[i] * k;
  }
  // Offset and spread are added before snapping, so the shadow's edges are rounded on their own
  // and not moved along with the box's.
  box sb = snap(c.x + c.sx - c.spread, c.y + c.sy - c.spread, c.w + 2 * c.spread, c.h + 2 * c.spread, k);
  box cast = snap(c.x, c.y, c.w, c.h, k);
  std::vector<float> m = coverage(w, h, sb, fit(sb, grown));
  blur(m, w, h, c.blur * k / 2);
  std::vector<float> hole = coverage(w, h, cast, fit(cast, own));
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_surface_flush(mask);
  uint8_t* px = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Removes the shadow under the box itself, so it does not show through a translucent or
      // missing fill. Partly covered edge pixels keep the matching share.
      float v = m[size_t(y * w + x)] * (1 - hole[size_t(y * w + x)]);
      px[y * stride + x] = uint8_t(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f));
    }
  }
  // Tells cairo that the pixels were changed behind its back, before the mask is used.
  cairo_surface_mark_dirty(mask);
  cairo_t* cr = cairo_create(dst);
  source(cr, c.shadowC);
  cairo_mask_surface(cr, mask, 0, 0);
  cairo_destroy(cr);
  cairo_surface_destroy(mask);
}

// Paints from back to front: white ground, shadow, fill or gradient, border. Box and border share
// the snapped outline, so their outer edges coincide.
void draw(const paintCase& c, float k, const std::string& file) {
  int w = int(std::lround(vexo::ui::oracle::caseW * k)), h = int(std::lround(vexo::ui::oracle::caseH * k));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (c.shadow) shadow(s, c, k, w, h);
  box b = snap(c.x, c.y, c.w, c.h, k);
  corners rc;
  for (int i = 0; i < 4; ++i) rc.r[i] = c.radii[i] * k;
  rc = fit(b, rc);
  roundedRect(cr, b, rc);
  if (c.grad != vexo::ui::oracle::gradNone) {
    cairo_pattern_t* p = paintOf(c, b, k);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else if ((c.fill & 255) != 0) {
    source(cr, c.fill);
    cairo_fill(cr);
  }
  // With no visible fill the box's path is still pending. Left there, it would count the outline
  // twice under the even-odd rule below and leave the border ring empty.
  cairo_new_path(cr);
  double bw[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    // A border of 0.4 pixels becomes 1 instead of vanishing, and 1 at scale 1.5 becomes 2. The
    // order is top, right, bottom, left.
    bw[i] = c.border[i] > 0 ? std::max(1.0, roundHalf(c.border[i] * k)) : 0;
    any = any || bw[i] > 0;
  }
  if (any && (c.borderC & 255) != 0 && c.grad == vexo::ui::oracle::gradNone) {
    box in{b.x + bw[3], b.y + bw[0], b.w - bw[1] - bw[3], b.h - bw[0] - bw[2]};
    corners ic;
    // The wider of the two borders that meet in the corner is taken off: radius 12 between borders
    // of 2 and 4 leaves 8. A border wider than the radius gives a square inner corner.
    ic.r[0] = std::max(0.0, rc.r[0] - std::max(bw[0], bw[3]));
    ic.r[1] = std::max(0.0, rc.r[1] - std::max(bw[0], bw[1]));
    ic.r[2] = std::max(0.0, rc.r[2] - std::max(bw[2], bw[1]));
    ic.r[3] = std::max(0.0, rc.r[3] - std::max(bw[2], bw[3]));
    ic = fit(in, ic);
    // Both contours run the same way round, so only the even-odd rule leaves the inside open.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    roundedRect(cr, b, rc);
    // When the borders use up the whole box there is no inner contour, and the box is filled with
    // the border colour.
    if (in.w > 0 && in.h > 0) roundedRect(cr, in, ic);
    source(cr, c.borderC);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  if (cairo_surface_write_to_png(s, file.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "paint-oracle: cannot write %s\n", file.c_str());
  }
  cairo_surface_destroy(s);
}

// A path case in black over white at scale k: cairo's own flattening, stroker and coverage.
void drawPath(const vexo::ui::oracle::pathCase& c, float k, const std::string& file) {
  int w = int(std::lround(vexo::ui::oracle::pathW * k));
  int h = int(std::lround(vexo::ui::oracle::pathH * k));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // From here on coordinates, line width and dashes are in the case's own units and scale
  // together.
  cairo_scale(cr, k, k);
  // The current point is tracked by hand, since the quadratic's control points depend on where the
  // curve starts.
  double x = 0, y = 0;
  for (int i = 0; i < c.n; ++i) {
    const auto& o = c.ops[i];
    switch (o.op) {
      case 0:
        cairo_move_to(cr, o.p[0], o.p[1]);
        x = o.p[0], y = o.p[1];
        break;
      case 1:
        cairo_line_to(cr, o.p[0], o.p[1]);
        x = o.p[0], y = o.p[1];
        break;
      case 2: {  // the quadratic as the cubic it equals
        // Each cubic control point lies two thirds of the way from an end to the quadratic's one.
        // On one axis, from 0 by way of 3 to 6, they are 2 and 4.
        double c1x = x + 2.0 / 3 * (o.p[0] - x), c1y = y + 2.0 / 3 * (o.p[1] - y);
        double c2x = o.p[2] + 2.0 / 3 * (o.p[0] - o.p[2]), c2y = o.p[3] + 2.0 / 3 * (o.p[1] - o.p[3]);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, o.p[2], o.p[3]);
        x = o.p[2], y = o.p[3];
        break;
      }
      case 3:
        cairo_curve_to(cr, o.p[0], o.p[1], o.p[2], o.p[3], o.p[4], o.p[5]);
        x = o.p[4], y = o.p[5];
        break;
      default:
        cairo_close_path(cr);
        // Closing moves the current point back to the start of the contour, and a quadratic may
        // follow from there.
        cairo_get_current_point(cr, &x, &y);
    }
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Width 0 marks a case that is filled rather than stroked.
  if (c.width == 0) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    // The case's cap and join values index these tables, so they must stay within 0 to 2 and in
    // this order.
    const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE};
    const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_width(cr, c.width);
    cairo_set_line_cap(cr, caps[c.cap]);
    cairo_set_line_join(cr, joins[c.join]);
    cairo_set_miter_limit(cr, c.miter > 0 ? c.miter : 4);
    // A case may have at most four dash lengths. With ndash 0 cairo draws a solid line.
    double dash[4];
    for (int i = 0; i < c.ndash; ++i) dash[i] = c.dash[i];
    cairo_set_dash(cr, dash, c.ndash, c.dashOffset);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  if (cairo_surface_write_to_png(s, file.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "paint-oracle: cannot write %s\n", file.c_str());
  }
  cairo_surface_destroy(s);
}

// The ink strokes in translucent black over white, written as a grey picture (the strokes
// are grey, and a grey file is a third of the size).
void drawInk(const std::string& file) {
  using namespace vexo::ui::oracle;
  const int w = int(inkW), h = int(inkH);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, inkAlpha / 255.0);
  cairo_set_line_width(cr, inkWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Each stroke is painted on its own: where two strokes cross the ink gets darker, while a stroke
  // that crosses itself is covered once.
  for (int i = 0; i < inkStrokes; ++i) {
    std::vector<float> pts = inkStroke(i);
    // The points are x, y pairs in one flat list, which must hold at least one pair.
    cairo_move_to(cr, pts[0], pts[1]);
    for (size_t k = 2; k < pts.size(); k += 2) cairo_line_to(cr, pts[k], pts[k + 1]);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // Cairo writes an A8 surface as a grey PNG, so the grey values are stored as if they were alpha.
  cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_surface_flush(grey);
  const uint8_t* from = cairo_image_surface_get_data(s);
  uint8_t* to = cairo_image_surface_get_data(grey);
  const int fs = cairo_image_surface_get_stride(s), ts = cairo_image_surface_get_stride(grey);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) to[y * ts + x] = from[y * fs + x * 4];  // blue, as grey as the rest
  }
  cairo_surface_mark_dirty(grey);
  if (cairo_surface_write_to_png(grey, file.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "paint-oracle: cannot write %s\n", file.c_str());
  }
  cairo_surface_destroy(grey);
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paint-oracle OUTPUT-FOLDER\n");
    return 2;
  }
  // Each case is drawn at scales 1 and 1.5; the second puts edges on half pixels and so exercises
  // the rounding. The file name carries the scale.
  for (const paintCase& c : vexo::ui::oracle::cases) {
    draw(c, 1, std::string(argv[1]) + "/" + c.name + "@1.png");
    draw(c, 1.5f, std::string(argv[1]) + "/" + c.name + "@1.5.png");
  }
  for (const auto& c : vexo::ui::oracle::pathCases) {
    drawPath(c, 1, std::string(argv[1]) + "/path-" + c.name + "@1.png");
    drawPath(c, 1.5f, std::string(argv[1]) + "/path-" + c.name + "@1.5.png");
  }
  drawInk(std::string(argv[1]) + "/ink-overflow@1.png");
  std::printf("cairo %s\n", cairo_version_string());
  return 0;
}

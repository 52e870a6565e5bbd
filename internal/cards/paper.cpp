// Notebook paper: see paper.h.
#include "internal/cards/paper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/ink/color.h"

namespace plenith::cards {

using vexo::ui::Color;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

// Rectangles that don't meet come back with a negative width or height rather than a zero one, so
// callers test the result with empty before using it.
Rect intersect(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), bo = std::min(a.Y + a.H, b.Y + b.H);
  return {l, t, r - l, bo - t};
}

// The negated comparisons also count a NaN side as empty.
bool empty(Rect r) { return !(r.W > 0) || !(r.H > 0); }

// The rules of one sheet in screen units: spacing g, device scale s.
struct ruler {
  double g = 0, s = 1;

  // The top or left edge of a band of that width centred on c, on the device grid.
  float snap(double c, double width) const {
    // Rounding is done in device pixels, then turned back into screen units. At scale 1 a 1-wide
    // band centred on 96 starts at round(95.5) = 96.
    return float(std::round((c - width / 2) * s) / s);
  }
  // The indices i whose band centred on origin + i × g can touch lo .. hi; lo > hi when none.
  std::pair<int64_t, int64_t> range(double origin, double lo, double hi, double width) const {
    // Half the band plus half a device pixel, the furthest snap can move an edge. With origin 0, g
    // 24, width 2 and scale 1, the span 40 .. 90 widens to 38.5 .. 91.5 and gives indices 2 and 3.
    double pad = width / 2 + 0.5 / s;
    double a = std::ceil((lo - pad - origin) / g), b = std::floor((hi + pad - origin) / g);
    // The visible part bounds both ends; anything else is no index at all.
    if (!std::isfinite(a) || !std::isfinite(b) || a > b || b - a > 1e7) return {1, 0};
    return {int64_t(a), int64_t(b)};
  }
};

// Draws a known ruling into r, limited to indices that can touch v. The caller has checked that g
// is finite and at least 3, and has set the clip, which trims lines drawn longer than v.
void rule(Painter& p, Rect r, Rect v, const std::string& ruling, double zoom, double g, float s) {
  // Lines fade in as the spacing grows: 0 at 3 screen units, 0.68 at 6.4, full from 8.
  const double fade = std::min(1.0, (g - 3) / 5);
  const ruler ru{g, s};
  // A whole number of device pixels, at least one, in screen units: zoom 1.25 at scale 2 gives
  // 2.5, rounded to 3 pixels, so 1.5 units.
  const double lw = std::max(1.0, std::round(std::clamp(zoom, 1.0, 1.5) * s)) / s;
  const float lwf = float(lw);
  if (ruling == "lined") {
    const Color c = ruleColor.Alpha(float(0.55 * fade));
    const double o = r.Y + 96 * zoom;
    auto [first, last] = ru.range(o, v.Y, double(v.Y) + v.H, lw);
    // The last rule whose band still fits on the sheet. For A4 at zoom 1 and spacing 32, (1123 -
    // 96 - 0.5) / 32 floors to 32, so 33 rules. A sheet too short for the first rule gives -1 and
    // the loop doesn't run.
    const double end = std::floor((double(r.Y) + r.H - o - lw / 2) / g);
    if (std::isfinite(end)) last = std::min<int64_t>(last, int64_t(std::max(end, -1.0)));
    for (int64_t i = std::max<int64_t>(0, first); i <= last; ++i) {
      p.Fill({v.X, ru.snap(o + double(i) * g, lw), v.W, lwf}, c);
    }
    const float mx = ru.snap(r.X + 80 * zoom, lw);
    if (mx + lwf > v.X && mx < v.X + v.W) {
      p.Fill({mx, v.Y, lwf, v.H}, marginColor.Alpha(float(0.55 * fade)));
    }
    return;
  }
  const bool dots = ruling == "dots";
  const double d = std::max(1.0, std::round(std::clamp(2 * zoom, 1.5, 3.0) * s)) / s;
  const double b = dots ? d : lw;
  // The space kept free at the right and bottom edges. A4 at spacing 24 keeps 12, so floor(782 /
  // 24) = 32 columns and floor(1111 / 24) = 46 rows.
  const double u = std::max(g / 2, b / 2 + 1 / double(s));
  const double nc = std::floor((r.W - u) / g), mr = std::floor((r.H - u) / g);
  if (!(nc >= 1) || !(mr >= 1)) return;
  // Capped before the cast, since converting a double beyond int64_t's range is undefined.
  const int64_t n = int64_t(std::min(nc, 1e7)), m = int64_t(std::min(mr, 1e7));
  auto [c0, c1] = ru.range(r.X, v.X, double(v.X) + v.W, b);
  auto [r0, r1] = ru.range(r.Y, v.Y, double(v.Y) + v.H, b);
  // Index 0 would lie on the sheet's own edge, so columns and rows count from 1.
  c0 = std::max<int64_t>(1, c0), c1 = std::min(c1, n);
  r0 = std::max<int64_t>(1, r0), r1 = std::min(r1, m);
  if (dots) {
    const Color c = dotColor.Alpha(float(0.6 * fade));
    const float df = float(d);
    for (int64_t row = r0; row <= r1; ++row) {
      const float top = ru.snap(r.Y + double(row) * g, d);
      for (int64_t col = c0; col <= c1; ++col) {
        p.Fill({ru.snap(r.X + double(col) * g, d), top, df, df}, c, df / 2);
      }
    }
    return;
  }
  // Blended with the paper into an opaque colour, so crossings, which are painted twice, don't
  // come out darker.
  const Color c = ruleColor.Alpha(float(0.4 * fade)).Over(paperColor);
  // The ends come from the first and last lines, snapped as those are, so lines of both directions
  // meet exactly at the corners.
  const float left = ru.snap(r.X + g, lw), top = ru.snap(r.Y + g, lw);
  const float right = ru.snap(r.X + double(n) * g, lw) + lwf;
  const float bottom = ru.snap(r.Y + double(m) * g, lw) + lwf;
  for (int64_t col = c0; col <= c1; ++col) {
    p.Fill({ru.snap(r.X + double(col) * g, lw), top, lwf, bottom - top}, c);
  }
  for (int64_t row = r0; row <= r1; ++row) {
    p.Fill({left, ru.snap(r.Y + double(row) * g, lw), right - left, lwf}, c);
  }
}

}  // namespace

void paintRuling(Painter& p, Rect r, Rect visible, const doc::PaperStyle& style, double zoom) {
  if (style.Ruling.empty()) return;
  const double g = style.RuleSpacing() * zoom;
  // Written as a negation so that a NaN spacing is refused too.
  if (!(g >= 3) || !std::isfinite(g)) return;
  if (style.Ruling != "lined" && style.Ruling != "grid" && style.Ruling != "dots") return;
  const float s = p.Scale() > 0 ? p.Scale() : 1;
  p.Clip(visible, 0, [&] { rule(p, r, visible, style.Ruling, zoom, g, s); });
}

void paintSheetWithHighlight(Painter& p, const sheetCaches& ink,
                             const std::shared_ptr<const doc::Sheet>& sheet, Rect r,
                             const doc::PaperStyle& style, double zoom, Rect clip,
                             const std::function<void()>& between) {
  // Filled before any visibility test, so a sheet outside the clip still gets its paper, but no
  // ruling, ink or call of between.
  p.Fill(r, paperColor);
  Rect v = intersect(r, clip);
  if (empty(v)) return;
  v = intersect(v, p.Visible());
  if (empty(v)) return;
  paintRuling(p, r, v, style, zoom);
  const vexo::ui::Theme& theme = p.Theme();
  const float z = float(zoom);
  // The visible part in sheet units, widened by one screen unit on each side, for comparison with
  // the strokes' bounds.
  const ink::inkBounds view{(v.X - r.X - 1) / z, (v.Y - r.Y - 1) / z, (v.X + v.W - r.X + 1) / z,
                            (v.Y + v.H - r.Y + 1) / z};
  // Without a sheet the paper, ruling and between are still painted. The pointer is used again
  // after between has run, so between must leave this cache entry in place.
  const ink::inkPageEntry* page = sheet ? &ink.sheets.page(sheet) : nullptr;
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 1 && between) between();
    if (page == nullptr) continue;
    for (const ink::sheetInk& e : page->layers[size_t(layer)]) {
      if (!e.bounds.overlaps(view)) continue;
      const doc::Stroke& st = *e.stroke;
      Color c = ink::paperInk(theme, st.Color);
      // A marker keeps its own colour in either layer; the highlight colour is for the other pens
      // in layer 0.
      if (st.Pen == doc::PenKind::Marker) {
        c = ink::strokeColor(theme, st.Color, st.Pen);
      } else if (layer == 0) {
        c = ink::highlightColor(st.Color);
      }
      ink::paintSavedInk(p, ink.buffers, ink.shapes, ink::inkKey::ID(st.ID), st.Points,
                         st.Pressure, st.InkCuts,
                         {.pen = st.Pen, .width = st.Width, .ox = r.X, .oy = r.Y, .sx = z, .sy = z,
                          .color = c});
    }
  }
}

}  // namespace plenith::cards

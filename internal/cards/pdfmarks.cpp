/*
 * Glyph boxes are merged into line rectangles in a single pass, and marks are painted according to
 * their kind. Ink goes to the saved stroke painter with its cached shapes, while highlights are
 * filled here. Their rectangles are culled and cut in page units and double precision before they
 * become the painter's floats.
 */
#include "internal/cards/pdfmarks.h"

#include <algorithm>

#include "internal/ink/color.h"

namespace plenith::cards {

std::vector<doc::PageRect> lineRects(std::span<const vexo::base::RectD> boxes) {
  std::vector<doc::PageRect> out;
  for (const vexo::base::RectD& b : boxes) {
    // NaN sizes fail these tests too and are skipped.
    if (!(b.W > 0) || !(b.H > 0)) continue;
    if (!out.empty()) {
      doc::PageRect& r = out.back();
      // Negative when the boxes lie apart: for lines at 10 to 20 and 24 to 34 it is 20 - 24 = -4,
      // and no merge follows.
      const double overlap = std::min(r.Bottom(), b.Bottom()) - std::max(r.Y, b.Y);
      if (overlap >= 0.5 * std::min(r.H, b.H) && b.X >= r.X - 1) {
        const double x0 = std::min(r.X, b.X), y0 = std::min(r.Y, b.Y);
        const double x1 = std::max(r.Right(), b.Right()), y1 = std::max(r.Bottom(), b.Bottom());
        // The last rectangle grows to hold both, so the next box is compared with the grown one.
        r = {x0, y0, x1 - x0, y1 - y0};
        continue;
      }
    }
    out.push_back(b);
  }
  return out;
}

void paintPDFMark(vexo::ui::Painter& p, ink::inkPaintBuffers& b, ink::inkShapeCache& shapes,
                  const doc::Mark& mark, const vexo::ui::Theme& theme,
                  const ink::inkBounds& visible, float originX, float originY, float scale) {
  if (mark.Kind == doc::MarkKind::Ink) {
    const ink::inkStyle s{.pen = mark.Pen(),
                          .width = mark.Width(),
                          .ox = originX,
                          .oy = originY,
                          .sx = scale,
                          .sy = scale,
                          .color = ink::strokeColor(theme, mark.Color, mark.Pen())};
    ink::paintSavedInk(p, b, shapes, ink::inkKey::ID(mark.ID), mark.Points(), mark.Pressure(),
                       mark.InkCuts(), s);
    return;
  }
  if (mark.Kind != doc::MarkKind::Highlight) return;
  const vexo::ui::Color c = ink::highlightColor(mark.Color);
  const float radius = 1.5f * scale;
  for (const doc::PageRect& r : mark.Rects) {
    if (r.Right() < visible.left || r.X > visible.right || r.Bottom() < visible.top ||
        r.Y > visible.bottom) {
      continue;
    }
    // Cut to the visible part, widened past the corners' reach, so that a rectangle from a file
    // reaching far off the page still hands the painter finite, small numbers.
    const double m = 1.5 + (scale > 0 ? 2 / double(scale) : 0);
    // At scale 2 the margin m is 1.5 + 2 / 2 = 2.5 page units, more than the corner radius of 1.5,
    // so the rounded corners of a cut edge fall outside the visible part.
    const double x0 = std::max(r.X, double(visible.left) - m);
    const double y0 = std::max(r.Y, double(visible.top) - m);
    const double x1 = std::min(r.Right(), double(visible.right) + m);
    const double y1 = std::min(r.Bottom(), double(visible.bottom) + m);
    // Written as negations so that NaN coordinates, which pass the culling above, are skipped as
    // well.
    if (!(x1 > x0) || !(y1 > y0)) continue;
    p.Fill({originX + float(x0 * scale), originY + float(y0 * scale), float((x1 - x0) * scale),
            float((y1 - y0) * scale)},
           c, radius);
  }
}

}  // namespace plenith::cards

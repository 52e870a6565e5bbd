/*
 * Turns wheel, pinch, pan and key input into changes of the reader's camera; a camera whose zoom
 * is not positive is left alone, and zooming clears the remembered fit so that a later resize does
 * not undo it.
 */
#include "internal/pdfview/reader.h"

#include <cmath>

namespace plenith::pdfview {

void wheel(Placement& p, double x, double y, double dx, double dy, bool ctrl) {
  if (!(p.cam.k > 0)) return;
  if (ctrl) {
    p.cam.zoom(x, y, std::exp(-0.01 * dy), p.top);
    p.fit.clear();
    return;
  }
  p.cam.scroll(dx, dy);
}

void pinch(Placement& p, double x, double y, double scale) {
  if (!(p.cam.k > 0)) return;
  p.cam.zoom(x, y, scale, p.top);
  p.fit.clear();
}

void pan(Placement& p, vexo::base::PointD& last, double x, double y) {
  if (p.cam.k > 0) {
    // Dividing by the zoom turns pixels into points: at zoom 2 a drag of 10 px to the left adds 5
    // to cam.x.
    p.cam.x += (last.X - x) / p.cam.k;
    p.cam.y += (last.Y - y) / p.cam.k;
  }
  last = {x, y};
}

void step(Placement& p, ViewSize v, Step s) {
  const double k = p.cam.k;
  if (!(k > 0)) return;
  switch (s) {
    case Step::ScreenDown: p.cam.y += 0.85 * (v.H - p.top) / k; break;
    case Step::ScreenUp: p.cam.y -= 0.85 * (v.H - p.top) / k; break;
    case Step::LineDown: p.cam.y += 60 / k; break;
    case Step::LineUp: p.cam.y -= 60 / k; break;
    case Step::ZoomIn:
    case Step::ZoomOut:
      p.cam.zoom(v.W / 2, v.H / 2, s == Step::ZoomIn ? 1.25 : 0.8, p.top);
      p.fit.clear();
      break;
  }
}

}  // namespace plenith::pdfview

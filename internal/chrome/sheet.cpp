// The sheet camera and scrollbars. The bars' offsets agree with the clamp: at either limit of
// the camera the thumb sits at the matching end of its track.
#include "internal/chrome/sheet.h"

#include <algorithm>
#include <cmath>

namespace plenith::chrome {

using vexo::ui::InputEvent;
using vexo::ui::Scrollbar;

void SheetCam::fit(double viewW, double contentW, double maxZoom, double contentTop) {
  // The 80 px are two margins of 40. A view 680 wide with content 600 wide gets k = 1 and x = -40.
  // The lower bound is applied last, so it wins over a maxZoom below 0.2.
  k = std::max(0.2, std::min(maxZoom, (viewW - 80) / contentW));
  x = contentW / 2 - viewW / (2 * k);
  y = contentTop - gap() / k;
  placed = true;
}

void SheetCam::clamp(double viewW, double viewH, double top, double contentW, double contentH) {
  // Written as a negation so that a NaN zoom returns here too.
  if (!(k > 0)) return;
  double w = viewW / k;
  // With content 600 wide at k = 1, a view of 1000 is centred at x = -200. At k = 2 the view spans
  // 500 units and x stays within -20 to 120.
  if (w >= contentW + 80 / k) x = contentW / 2 - w / 2;
  else x = std::max(-40 / k, std::min(x, contentW + 40 / k - w));
  double h = (viewH - top) / k;
  // When content is shorter than half a view the two limits cross: the start wins.
  y = std::max(-gap() / k, std::min(y, contentH - h / 2));
}

void SheetCam::zoom(double sx, double sy, double factor, double top) {
  if (!(factor > 0) || std::isinf(factor) || !(k > 0)) return;
  double k0 = k, k1 = std::max(0.15, std::min(5.0, factor * k0));
  k = k1;
  // Keeps the content under (sx, sy) in place: going from k = 1 to 2 at sx = 100 adds 50 to x. The
  // shift uses the limited k1, not factor, so at a zoom limit the camera does not drift. The
  // content limits are left to clamp.
  x += sx / k0 - sx / k1;
  y += (sy - top) / k0 - (sy - top) / k1;
}

std::pair<Scrollbar, Scrollbar> SheetCam::scrollbars(double viewW, double viewH, double top,
                                                     double contentW, double contentH) const {
  if (!(k > 0)) return {};
  double H = std::max(0.0, viewH - top);
  vexo::base::Rect box{0, float(top), float(viewW), float(H)};
  // At the left limit x = -40 / k, so the offset is 0; at the right limit it equals the content
  // length less viewW. The vertical bar adds H / 2 to its length because clamp lets the end of the
  // content rise to the middle.
  Scrollbar h{box, true, float(viewW), float(80 + contentW * k), float(40 + x * k)};
  Scrollbar v{box, false, float(H), float(gap() + contentH * k + H / 2), float(gap() + y * k)};
  // Each bar gives up its last stretch so that they leave the corner free.
  if (h.Scrolls() && v.Scrolls()) {
    h.Box.W = std::max(0.0f, h.Box.W - kSheetBarBand);
    v.Box.H = std::max(0.0f, v.Box.H - kSheetBarBand);
  }
  return {h, v};
}

int scrollbarAt(const Scrollbar& h, const Scrollbar& v, double px, double py) {
  float x = float(px), y = float(py);
  auto in = [](float a, float lo, float hi) { return a >= lo && a <= hi; };
  // The vertical bar is tested first and wins the one point where the inclusive bands still touch.
  if (v.Scrolls() && in(x, v.Box.Right() - kSheetBarBand, v.Box.Right()) &&
      in(y, v.Box.Y, v.Box.Bottom()))
    return 2;
  if (h.Scrolls() && in(y, h.Box.Bottom() - kSheetBarBand, h.Box.Bottom()) &&
      in(x, h.Box.X, h.Box.Right()))
    return 1;
  return 0;
}

bool SheetScroll::input(SheetCam& cam, const Scrollbar& h, const Scrollbar& v,
                        const InputEvent& e) {
  auto move = [&] {
    const Scrollbar& bar = scrollDrag == 1 ? h : v;
    float along = scrollDrag == 1 ? e.X : e.Y;
    double offset = bar.OffsetAt(along - scrollGrab);
    // The inverse of the offsets set in scrollbars; the margin and gap terms must stay the same in
    // both places.
    if (scrollDrag == 1) cam.x = (offset - 40) / cam.k;
    else cam.y = (offset - cam.gap()) / cam.k;
  };
  switch (e.Kind) {
    case vexo::ui::InputPointerDown: {
      if (e.Button != 0) return false;
      scrollDrag = scrollbarAt(h, v, e.X, e.Y);
      if (scrollDrag == 0) return false;
      float along = scrollDrag == 1 ? e.X : e.Y;
      auto [start, length] = (scrollDrag == 1 ? h : v).Thumb();
      // A press on the thumb keeps its distance from the thumb's start, so the thumb does not
      // jump. A press elsewhere on the track centres the thumb on the pointer.
      scrollGrab = along >= start && along <= start + length ? along - start : length / 2;
      move();
      return true;
    }
    case vexo::ui::InputPointerMove:
      // Without a drag, moves and releases are reported as not taken, so the caller can use them.
      if (scrollDrag == 0) return false;
      move();
      return true;
    case vexo::ui::InputPointerUp:
      if (scrollDrag == 0) return false;
      scrollDrag = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace plenith::chrome

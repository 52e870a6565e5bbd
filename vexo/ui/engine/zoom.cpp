// The content zoom: the engine lays out in layout units (window units divided by the zoom) and
// converts back where sizes and rectangles cross to the host.
#include <cmath>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

float engine::zoom() const { return contentZoom != 0 ? contentZoom : 1; }

bool engine::zoomed() const { return contentZoom != 0 && contentZoom != 1; }

void engine::setZoom(float z) {
  if (!std::isfinite(z) || z <= 0) z = 1;
  z = std::clamp(z, minZoom, maxZoom);
  if (z == zoom()) return;
  contentZoom = z;
  zoomChanged = true;
  redraw = false;
  repaintDue = {};
  host->requestFrame();
}

Host::Size engine::size() {
  Host::Size s = host->size();
  if (!zoomed()) return s;
  float z = contentZoom;
  return {s.W / z, s.H / z, s.Scale * z};
}

std::pair<int64_t, int64_t> engine::pixels(float w, float h, float s) {
  if (zoomed()) {
    Host::Size own = host->size();
    w = own.W;
    h = own.H;
    s = own.Scale;
  }
  auto whole = [](float v) {
    // Sizes come from the platform: out-of-range or NaN products give no pixels.
    double p = std::ceil(double(v));
    return std::isfinite(p) && p > 0 && p < 1e9 ? int64_t(p) : int64_t(0);
  };
  return {whole(w * s), whole(h * s)};
}

ui::TitleBar engine::titleBar() {
  ui::TitleBar t = host->titleBar();
  if (!zoomed()) return t;
  float z = contentZoom;
  return {t.Height / z, t.Left / z, t.Right / z, t.Top / z};
}

WebViewPlacements engine::windowWebViews(WebViewPlacements list) {
  if (!zoomed()) return list;
  double z = contentZoom;
  auto up = [z](base::RectD& r) { r = {r.X * z, r.Y * z, r.W * z, r.H * z}; };
  for (PlacedWebView& p : list) {
    up(p.Frame);
    up(p.Clip);
    for (base::RectD& r : p.Covers) up(r);
  }
  return list;
}

}  // namespace vexo::ui::detail

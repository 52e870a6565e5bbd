/*
 * Chooses the pixel widths at which a PDF page is rendered and splits a wide rendering into tiles.
 * planPage picks a whole-page image and, where that is narrower than wanted, a tiled width;
 * visibleTiles then lists the tiles of such a width that lie in view. Both rely on pagePixelHeight
 * to tell whether a width can be rendered at all. Nothing is kept between calls.
 */
#include "internal/cards/pageimages.h"

#include <algorithm>
#include <cmath>

namespace plenith::cards {

namespace {

bool usable(vexo::pdf::Size page) {
  return std::isfinite(page.W) && std::isfinite(page.H) && page.W > 0 && page.H > 0;
}

// A pixel coordinate from painter arithmetic, within [0, hi].
int64_t pixel(double v, int64_t hi) {
  // NaN fails the comparison and becomes 0. Both bounds are checked before the cast, which is
  // undefined for values that do not fit.
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(v);
}

// The rows the engine renders of the page at a whole-page width (pdf.h): rounded, where the
// tile grid takes the ceiling, so the grid's last row may lie wholly past them.
double engineRows(int64_t width, vexo::pdf::Size page) {
  // For a page of 1000 by 663 at width 100, 66.3 rounds to 66 rows, while the ceiling in
  // pagePixelHeight gives 67.
  return std::max(1.0, std::trunc(page.H * (static_cast<double>(width) / page.W) + 0.5));
}

}  // namespace

// Widths move in doublings, so nearby zoom levels share one rendering; NaN yields the minimum.
int64_t renderWidth(double deviceWidth) {
  int64_t w = kMinRenderWidth;
  while (deviceWidth > static_cast<double>(w) && w < kMaxRenderWidth) w *= 2;
  return w;
}

std::optional<int64_t> pagePixelHeight(int64_t width, vexo::pdf::Size page) {
  if (width < 1 || !usable(page)) return std::nullopt;
  const double h = std::ceil(static_cast<double>(width) * page.H / page.W);
  // Tested as a double, before the cast, and negated so that NaN is refused too.
  if (!(h <= static_cast<double>(vexo::pdf::kMaxRenderSide))) return std::nullopt;
  return std::max<int64_t>(1, static_cast<int64_t>(h));
}

int64_t wholeWidth(int64_t width, vexo::pdf::Size page) {
  int64_t w = std::min(width, kMaxWholeWidth);
  for (; w >= 1; w /= 2) {
    auto h = pagePixelHeight(w, page);
    // Dividing the limit by w avoids a large product; in integers the test is the same as w * h <=
    // kMaxWholePixels.
    if (h && *h <= kMaxWholePixels / w) break;
  }
  // Halving 1 gives 0 and ends the loop, so 0 means that no whole image fits.
  return std::max<int64_t>(w, 0);
}

std::optional<pagePlan> planPage(double deviceWidth, vexo::pdf::Size page) {
  if (!usable(page)) return std::nullopt;
  const int64_t r = renderWidth(deviceWidth);
  pagePlan p{wholeWidth(r, page), 0};
  // tiles stays 0 when the whole image is wide enough or the larger width cannot be rendered.
  if (r > p.whole && pagePixelHeight(r, page)) p.tiles = r;
  return p;
}

std::vector<pageTile> visibleTiles(int64_t width, vexo::pdf::Size page, vexo::base::RectD rect,
                                   vexo::base::RectD view) {
  std::vector<pageTile> out;
  const auto height = pagePixelHeight(width, page);
  if (!height) return out;
  const double left = std::max(rect.X, view.X), right = std::min(view.Right(), rect.Right());
  const double top = std::max(rect.Y, view.Y), bottom = std::min(view.Bottom(), rect.Bottom());
  if (!(left < right) || !(top < bottom)) return out;
  // Image pixels per unit of rect: positions are multiplied by it to find tiles and divided by it
  // to place them.
  const float k = static_cast<float>(width) / static_cast<float>(rect.W);
  if (!std::isfinite(k) || !(k > 0)) return out;
  const int64_t lastCol = (width - 1) / kTileSide, lastRow = (*height - 1) / kTileSide;
  const int64_t c0 = pixel((left - rect.X) * k, width) / kTileSide;
  // If width is a multiple of kTileSide, the page's right edge falls on the column after the last
  // one; the minimum brings it back. Rows work the same way.
  const int64_t c1 = std::min(lastCol, pixel((right - rect.X) * k, width) / kTileSide);
  const int64_t r0 = pixel((top - rect.Y) * k, *height) / kTileSide;
  const int64_t r1 = std::min(lastRow, pixel((bottom - rect.Y) * k, *height) / kTileSide);
  const double rows = engineRows(width, page);
  for (int64_t r = r0; r <= r1; r++) {
    for (int64_t c = c0; c <= c1; c++) {
      const int64_t x0 = c * kTileSide, y0 = r * kTileSide;
      // Tiles in the last column and row are cut to the page, so they may be smaller than
      // kTileSide.
      const vexo::base::IRect px{x0, y0, std::min(width, x0 + kTileSide),
                                 std::min(*height, y0 + kTileSide)};
      // A tile the engine would clip to nothing fails every time it is asked for.
      if (px.Empty() || static_cast<double>(y0) >= rows) continue;
      out.push_back({c, r, px,
                     {rect.X + x0 / k, rect.Y + y0 / k, px.Dx() / k, px.Dy() / k}});
    }
  }
  return out;
}

}  // namespace plenith::cards

// Mask tiles for saved strokes with ink cuts: a stroke with cuts cannot be painted as an
// outline, so its coverage is rasterised into tiles of 128 × 128 mask pixels on a grid
// anchored at its first point, the cuts are subtracted, and the tiles are drawn tinted with the
// stroke's colour. Tiles live in a bounded least-recently-used cache across frames and are
// reused while the cuts touching them are unchanged. UI thread only.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <concepts>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/doc/list.h"
#include "internal/doc/types.h"
#include "internal/ink/brush.h"
#include "internal/ink/shape.h"
#include "vexo/internal/scene/image.h"
#include "vexo/internal/vec/rasterizer.h"

namespace plenith::ink {

// The identity of one tile. The point list is held by the entry, so that a freed list whose
// storage is reused by another stroke can never hit a stale tile.
struct inkMaskKey {
  const void* points = nullptr;  // storage of the stroke's point list
  int level = 0;                 // the shape's zoom level: a rebuilt line gives new keys
  const void* force = nullptr;   // storage of the pressure list
  int64_t forceCount = 0;
  doc::PenKind pen;
  double width = 0;
  float scale = 0;  // mask pixels per stroke unit
  int64_t col = 0, row = 0;
  friend bool operator==(const inkMaskKey&, const inkMaskKey&) = default;
};
struct inkMaskKeyHash {
  size_t operator()(const inkMaskKey& k) const noexcept;
};

using inkTileImage = std::shared_ptr<vexo::scene::Image>;

// A rectangle in stroke units.
struct inkRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Whether a cut can touch the rectangle; never for a radius that is not above 0.
bool cutTouchesTile(const inkRect& r, float fromX, float fromY, float toX, float toY, float rx,
                    float ry);
// Whether the cuts touching the rectangle are the same in both lists, in order.
bool sameTileCuts(const doc::List<doc::InkCut>& a, const doc::List<doc::InkCut>& b,
                  const inkRect& r);

// The path sinks take: a W × H raster with MoveTo, LineTo and CubeTo (the rasteriser, or a
// test's outline).
template <typename R>
concept inkRasterSink = requires(R& r, float v) {
  { r.W() } -> std::convertible_to<int64_t>;
  { r.H() } -> std::convertible_to<int64_t>;
  r.MoveTo(v, v);
  r.LineTo(v, v);
  r.CubeTo(v, v, v, v, v, v);
};

// An ellipse, nothing when it lies wholly outside the raster; in raster pixels.
template <inkRasterSink R>
void rasterEllipse(R& r, float cx, float cy, float rx, float ry) {
  const float W = float(r.W()), H = float(r.H());
  if (cx + rx <= 0 || cy + ry <= 0 || cx - rx >= W || cy - ry >= H) return;
  constexpr float k = 0.5522848f;
  r.MoveTo(cx + rx, cy);
  r.CubeTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  r.CubeTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  r.CubeTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  r.CubeTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  r.LineTo(cx + rx, cy);
}

namespace detail {
// The parameter interval of p + t·d, t in 0..1, within lo..hi.
inline std::pair<float, float> rasterSlab(float p, float d, float lo, float hi) {
  if (d != 0) {
    const float a = (lo - p) / d, b = (hi - p) / d;
    return {std::max(0.0f, std::min(a, b)), std::min(1.0f, std::max(a, b))};
  }
  if (lo <= p && p <= hi) return {0, 1};
  return {1, 0};
}
}  // namespace detail

// The strip swept by a segment from P0 to P1 whose half-width vector changes linearly from N0
// to N1, clipped along its length to what can reach the raster; winding as the ellipses do.
template <inkRasterSink R>
void rasterStrip(R& r, float x0, float y0, float n0x, float n0y, float x1, float y1, float n1x,
                 float n1y) {
  const float W = float(r.W()), H = float(r.H());
  const float reachX = std::max(std::abs(n0x), std::abs(n1x));
  const float reachY = std::max(std::abs(n0y), std::abs(n1y));
  const auto [ax, bx] = detail::rasterSlab(x0, x1 - x0, -reachX, W + reachX);
  const auto [ay, by] = detail::rasterSlab(y0, y1 - y0, -reachY, H + reachY);
  const float lo = std::max(ax, ay), hi = std::min(bx, by);
  if (!(lo < hi)) return;
  auto at = [&](float t, float sign, float& x, float& y) {
    x = x0 + t * (x1 - x0) + sign * (n0x + t * (n1x - n0x));
    y = y0 + t * (y1 - y0) + sign * (n0y + t * (n1y - n0y));
  };
  float ax0, ay0, bx0, by0, cx0, cy0, dx0, dy0;
  at(lo, 1, ax0, ay0);
  at(lo, -1, bx0, by0);
  at(hi, -1, cx0, cy0);
  at(hi, 1, dx0, dy0);
  r.MoveTo(ax0, ay0);
  r.LineTo(bx0, by0);
  r.LineTo(cx0, cy0);
  r.LineTo(dx0, dy0);
  r.LineTo(ax0, ay0);
}

// The coverage of a polyline with round caps and joins: a disc at every point and a strip
// along every segment that can reach the raster. radii: one per point, or empty for half
// everywhere. The raster's top-left is (left, top) in stroke units, C pixels per unit. True
// when anything was drawn.
template <inkRasterSink R>
bool drawInkCoverage(R& r, std::span<const inkPoint> line, std::span<const float> radii,
                     float half, float left, float top, float C) {
  const float W = float(r.W()), H = float(r.H());
  bool drawn = false;
  float qx = 0, qy = 0, qr = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const float rho = radii.empty() ? half : i < radii.size() ? radii[i] : 0;
    const float px = (line[i].X - left) * C, py = (line[i].Y - top) * C, pr = rho * C;
    if (px + pr > 0 && py + pr > 0 && px - pr < W && py - pr < H) {
      rasterEllipse(r, px, py, pr, pr);
      drawn = true;
    }
    if (i >= 1 && std::max(qx + qr, px + pr) > 0 && std::max(qy + qr, py + pr) > 0 &&
        std::min(qx - qr, px - pr) < W && std::min(qy - qr, py - pr) < H) {
      const inkPoint n = inkNormal(line[i - 1].X, line[i - 1].Y, line[i].X, line[i].Y);
      rasterStrip(r, qx, qy, n.X * qr, n.Y * qr, px, py, n.X * pr, n.Y * pr);
      drawn = true;
    }
    qx = px;
    qy = py;
    qr = pr;
  }
  return drawn;
}

// The cuts touching the raster's rectangle, each the area an ellipse of its radii sweeps from
// From to To; the strip's offsets come from the normal taken where the ellipse is a unit
// circle, so that it meets both ellipses tangentially.
template <inkRasterSink R>
void drawInkCuts(R& r, const doc::List<doc::InkCut>& cuts, float left, float top, float C) {
  const inkRect rect{left, top, left + float(r.W()) / C, top + float(r.H()) / C};
  for (const doc::InkCut& c : cuts) {
    if (!cutTouchesTile(rect, c.From[0], c.From[1], c.To[0], c.To[1], c.Radius[0], c.Radius[1])) {
      continue;
    }
    const float fx = (c.From[0] - left) * C, fy = (c.From[1] - top) * C;
    const float tx = (c.To[0] - left) * C, ty = (c.To[1] - top) * C;
    const float rx = c.Radius[0] * C, ry = c.Radius[1] * C;
    rasterEllipse(r, fx, fy, rx, ry);
    if (tx != fx || ty != fy) {
      rasterEllipse(r, tx, ty, rx, ry);
      const inkPoint n = inkNormal(0, 0, (tx - fx) / rx, (ty - fy) / ry);
      rasterStrip(r, fx, fy, n.X * rx, n.Y * ry, tx, ty, n.X * rx, n.Y * ry);
    }
  }
}

// The rasteriser with cubics flattened to a hundredth of a pixel: its own flattening is made
// for glyphs and leaves the round ends of strokes and cuts visibly polygonal at tile sizes.
class inkFineRaster {
 public:
  explicit inkFineRaster(vexo::vec::Rasterizer& r) : r_(r) {}
  int64_t W() const { return r_.W(); }
  int64_t H() const { return r_.H(); }
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void CubeTo(float x1, float y1, float x2, float y2, float x3, float y3);

 private:
  vexo::vec::Rasterizer& r_;
  float x_ = 0, y_ = 0;
};

class inkMaskCache {
 public:
  static constexpr size_t kMaxTiles = 2048;
  static constexpr int64_t kMaxBytes = 16 << 20;
  static constexpr int64_t kTile = 128;

  // The tile under key: reused when blank or when the cuts touching cutRect are unchanged,
  // else made with make and charged (blank tiles are charged nothing).
  inkTileImage tile(const inkMaskKey& key, const doc::List<float>& points, int64_t charge,
                    const inkRect& cutRect, const doc::List<doc::InkCut>& cuts,
                    const std::function<inkTileImage()>& make);
  // The coverage of a polyline with round caps and joins (radii: one per point, or empty for
  // half everywhere) over a W × H raster whose top-left is (left, top) at C pixels per stroke
  // unit, cuts subtracted; none when no ink reaches the raster.
  inkTileImage vectorTile(std::span<const inkPoint> line, std::span<const float> radii,
                          int64_t W, int64_t H, float half, float left, float top, float C,
                          const doc::List<doc::InkCut>& cuts);
  // The coverage of the cuts over such a raster (row-major, stride W); empty when none
  // touches it. Valid until the next call.
  std::span<const uint8_t> cutTile(const doc::List<doc::InkCut>& cuts, int64_t W, int64_t H,
                                   float left, float top, float C);

  size_t size() const { return tiles_.size(); }
  int64_t bytes() const { return bytes_; }
  // How many tiles were made (not reused) since the cache was made: for tests.
  int64_t made() const { return made_; }
  void clear();

 private:
  struct entry {
    inkMaskKey key;
    doc::List<float> points;
    doc::List<doc::InkCut> cuts;
    inkTileImage bitmap;
    int64_t bytes = 0;
  };
  void rasterize(std::vector<uint8_t>& img, int64_t W, int64_t H,
                 const std::function<void(inkFineRaster&)>& draw);
  void removeTile(std::list<entry>::iterator it);

  std::list<entry> recent_;
  std::unordered_map<inkMaskKey, std::list<entry>::iterator, inkMaskKeyHash> tiles_;
  int64_t bytes_ = 0;
  int64_t made_ = 0;
  std::vector<uint8_t> alpha_, mask_;
  vexo::vec::Rasterizer raster_;
};

// C = 2^ceil(log2(s)) for a device resolution s in pixels per stroke unit; 0 for a resolution
// that is not positive and finite, or beyond what a tile grid can address.
float inkMaskScale(double s);

}  // namespace plenith::ink

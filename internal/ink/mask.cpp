/*
 * Builds and caches the coverage tiles of strokes with cuts. On a miss the cache calls the
 * caller's maker; vectorTile, which can serve as one, rasterises the ink, then the cuts touching
 * the tile, and subtracts the second from the first. Both passes share one rasteriser but write to
 * separate buffers, since the two results are needed together. The list of entries holds the order
 * of use and the map points into it, so both must change in step.
 */
#include "internal/ink/mask.h"

#include <algorithm>
#include <cmath>

#include "internal/ink/brush.h"

namespace plenith::ink {

// Equality compares all fields of the key, and each is mixed in here too.
size_t inkMaskKeyHash::operator()(const inkMaskKey& k) const noexcept {
  size_t h = std::hash<const void*>()(k.points);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::hash<int>()(k.level));
  mix(std::hash<const void*>()(k.force));
  mix(std::hash<int64_t>()(k.forceCount));
  mix(std::hash<std::string>()(k.pen.str()));
  mix(std::hash<double>()(k.width));
  mix(std::hash<float>()(k.scale));
  mix(std::hash<int64_t>()(k.col));
  mix(std::hash<int64_t>()(k.row));
  return h;
}

float inkMaskScale(double s) {
  // Written as a negation so that NaN is refused as well.
  if (!(s > 0) || !std::isfinite(s)) return 0;
  // Rounding up means a mask is never coarser than the device: 1.5 gives 2 and 0.3 gives 0.5.
  const double e = std::ceil(std::log2(s));
  if (!(e >= -40 && e <= 40)) return 0;
  return float(std::ldexp(1.0, int(e)));
}

bool cutTouchesTile(const inkRect& r, float fromX, float fromY, float toX, float toY, float rx,
                    float ry) {
  if (!(rx > 0) || !(ry > 0)) return false;
  // Compares bounding boxes, edges included, so a slanted cut may count as touching a tile it only
  // passes near; that costs work but loses no cut.
  return r.left <= std::max(fromX, toX) + rx && r.right >= std::min(fromX, toX) - rx &&
         r.top <= std::max(fromY, toY) + ry && r.bottom >= std::min(fromY, toY) - ry;
}

namespace {

bool touches(const doc::InkCut& c, const inkRect& r) {
  return cutTouchesTile(r, c.From[0], c.From[1], c.To[0], c.To[1], c.Radius[0], c.Radius[1]);
}

}  // namespace

// Walks both lists at once, skipping cuts that miss the rectangle, so a cut added elsewhere leaves
// the tile valid. Shared storage settles it without a walk.
bool sameTileCuts(const doc::List<doc::InkCut>& a, const doc::List<doc::InkCut>& b,
                  const inkRect& r) {
  if (a.SameStorage(b) || (a.empty() && b.empty())) return true;
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && !touches(a[i], r)) ++i;
    while (j < b.size() && !touches(b[j], r)) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    const doc::InkCut &x = a[i], &y = b[j];
    if (x.From != y.From || x.To != y.To || x.Radius != y.Radius) return false;
    ++i;
    ++j;
  }
}

void inkFineRaster::MoveTo(float x, float y) {
  r_.MoveTo(x, y);
  x_ = x;
  y_ = y;
}

void inkFineRaster::LineTo(float x, float y) {
  r_.LineTo(x, y);
  x_ = x;
  y_ = y;
}

void inkFineRaster::CubeTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  // A chord of 1/n of a cubic strays at most 0.75·l/n² from it, l the larger second
  // difference of the control points.
  const double l = std::max(std::hypot(double(x_) - 2 * x1 + x2, double(y_) - 2 * y1 + y2),
                            std::hypot(double(x1) - 2 * x2 + x3, double(y1) - 2 * y2 + y3));
  // Solving 0.75·l/n² ≤ 0.01 for n gives √(75·l): l = 3 needs 15 chords.
  const double want = std::ceil(std::sqrt(75 * l));
  // The cap comes before the conversion to int, which a huge value would overflow; NaN fails the
  // comparison and gives one chord.
  const int n = want >= 1 ? int(std::min(want, 256.0)) : 1;
  const float x0 = x_, y0 = y_;
  for (int i = 1; i < n; ++i) {
    const float t = float(i) / float(n), u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    r_.LineTo(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
  }
  // Ends on the exact end point and records it as the start of the next curve.
  LineTo(x3, y3);
}

void inkMaskCache::rasterize(std::vector<uint8_t>& img, int64_t W, int64_t H,
                             const std::function<void(inkFineRaster&)>& draw) {
  img.resize(size_t(W * H));
  raster_.Reset(W, H);
  inkFineRaster fine(raster_);
  draw(fine);
  raster_.Mask(img, W);
}

// The result views mask_, which the next call overwrites.
std::span<const uint8_t> inkMaskCache::cutTile(const doc::List<doc::InkCut>& cuts, int64_t W,
                                               int64_t H, float left, float top, float C) {
  const inkRect r{left, top, left + float(W) / C, top + float(H) / C};
  size_t first = 0;
  while (first < cuts.size() && !touches(cuts[first], r)) ++first;
  if (first == cuts.size()) return {};
  rasterize(mask_, W, H,
            [&](inkFineRaster& ras) { drawInkCuts(ras, cuts, left, top, C); });
  return mask_;
}

inkTileImage inkMaskCache::vectorTile(std::span<const inkPoint> line,
                                      std::span<const float> radii, int64_t W, int64_t H,
                                      float half, float left, float top, float C,
                                      const doc::List<doc::InkCut>& cuts) {
  bool drawn = false;
  rasterize(alpha_, W, H, [&](inkFineRaster& ras) {
    drawn = drawInkCoverage(ras, line, radii, half, left, top, C);
  });
  if (!drawn) return nullptr;
  const std::span<const uint8_t> cut = cutTile(cuts, W, H, left, top, C);
  inkTileImage img = vexo::scene::NewImageRGBA(W, H);
  std::vector<uint8_t>& pix = *img->Pix;
  for (size_t i = 0; i < alpha_.size(); ++i) {
    unsigned a = alpha_[i];
    // Scales ink by what the cut leaves, rounded to nearest: ink 200 under cut 128 gives 25527 /
    // 255 = 100.
    if (!cut.empty()) a = (a * (255 - unsigned(cut[i])) + 127) / 255;
    const uint8_t v = uint8_t(a);
    pix[4 * i] = pix[4 * i + 1] = pix[4 * i + 2] = pix[4 * i + 3] = v;
  }
  return img;
}

void inkMaskCache::removeTile(std::list<entry>::iterator it) {
  bytes_ -= it->bytes;
  // The key is read from the entry, so the map must let go before the list frees it.
  tiles_.erase(it->key);
  recent_.erase(it);
}

inkTileImage inkMaskCache::tile(const inkMaskKey& key, const doc::List<float>& points,
                                int64_t charge, const inkRect& cutRect,
                                const doc::List<doc::InkCut>& cuts,
                                const std::function<inkTileImage()>& make) {
  if (auto f = tiles_.find(key); f != tiles_.end()) {
    const auto it = f->second;
    // A blank tile stays valid whatever the cuts, as they can only take ink away.
    if (!it->bitmap || sameTileCuts(it->cuts, cuts, cutRect)) {
      recent_.splice(recent_.begin(), recent_, it);
      // Keeps the caller's list, equal here for this tile, so that the next lookup can match by
      // storage alone.
      it->cuts = cuts;
      return it->bitmap;
    }
    removeTile(it);
  }
  inkTileImage bitmap = make();
  ++made_;
  const int64_t bytes = bitmap ? charge : 0;
  // Evicts from the least recently used end until the new tile fits both bounds; a blank tile adds
  // no bytes but still takes a place.
  while (!recent_.empty() && (tiles_.size() >= kMaxTiles || bytes_ + bytes > kMaxBytes)) {
    removeTile(std::prev(recent_.end()));
  }
  bytes_ += bytes;
  recent_.push_front({key, points, cuts, bitmap, bytes});
  tiles_[key] = recent_.begin();
  return bitmap;
}

// Also drops the scratch buffers and sets the count of made tiles back to 0.
void inkMaskCache::clear() { *this = inkMaskCache(); }

}  // namespace plenith::ink

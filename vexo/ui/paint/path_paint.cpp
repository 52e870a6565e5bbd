// Drawing of paths: flattened polygons become coverage masks in the text system's mask atlas
// under keys of their device-pixel shape, drawn as glyph quads; paths too large for one mask
// are cut into tiles of which only those in view are drawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexo/base/random.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/paint/path_tiles.h"
#include "vexo/ui/path.h"
#include "vexo/ui/stroke.h"

namespace vexo::ui {

namespace detail {

// One engine's buffers, used again for each path. Only one path can be in work at a time, since
// the next flatten overwrites flat.
struct pathScratch {
  flatPath flat;
  vec::Sweep raster;
  strokeBufs stroke;
  std::vector<uint8_t> key;
  std::vector<bool> reached;
  std::vector<pathCrossing> cross;
};

namespace {

// This is 2 to the power 22: below it a float still resolves quarter pixels, the step to which
// points are snapped.
constexpr double kMaxExtent = 4194304;
constexpr int64_t kOneMask = 4095, kTile = kTilePitch, kMaxTiles = 4096, kMaxTilePixels = 8388608;

uint64_t maskSeed() {
  static const uint64_t seed = base::RandomUint64() | 1;
  return seed;
}

// Seeded, eight bytes at a step (a key holds a few numbers per point), with a final mix.
uint64_t seededHash(std::span<const uint8_t> b) {
  // The length goes in first because the tail is padded with zeros: without it, 3 bytes and the
  // same 3 followed by a zero would hash alike.
  uint64_t h = maskSeed() ^ (uint64_t(b.size()) * 0x9e3779b97f4a7c15ull);
  auto step = [&h](uint64_t w) {
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  };
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    step(w);
  }
  uint64_t rest = 0;
  if (i < b.size()) std::memcpy(&rest, b.data() + i, b.size() - i);
  step(rest);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

template <class T>
void put(std::vector<uint8_t>& b, T v) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  b.insert(b.end(), raw, raw + sizeof(T));  // little-endian on every target
}

uint64_t tileKey(uint64_t k, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> b;
  b.reserve(24);
  put(b, k), put(b, x), put(b, y), put(b, w), put(b, h);
  return seededHash(b);
}

// With origin 8, a value of 10.3 is 9.2 quarters away, which rounds to 9 and gives 10.25.
float snapQuarter(float v, float origin) {
  return float(base::RoundHalfAway(4.0 * (double(v) - origin)) / 4.0 + origin);
}

struct maskJob {
  Painter& p;
  pathScratch& ps;
  scene::Glyph tmpl;
};

text::MaskPixels rasterize(pathScratch& ps, int64_t w, int64_t h, float hw, float x0, float y0,
                           bool full) {
  text::MaskPixels px{w, h, {}};
  if (full) {
    px.Pix.assign(size_t(w * h), 255);
    return px;
  }
  px.Pix.assign(size_t(w * h), 0);
  ps.raster.Reset(w, h);
  if (hw > 0) {
    strokeInto(ps.raster, ps.stroke, ps.flat, hw, x0, y0);
  } else {
    fillInto(ps.raster, ps.flat, x0, y0);
  }
  ps.raster.Mask(px.Pix, w, false);
  return px;
}

void pathMask(maskJob& j, uint64_t key, int64_t w, int64_t h, bool full, float hw, float x,
              float y) {
  // The pixels come from a callback, so everything it reads about the shape has to be reflected in
  // the key.
  text::GlyphImage im = j.p.rt->text->Mask(key, w, h, [&] { return rasterize(j.ps, w, h, hw, x, y, full); });
  if (!im.OK) return;
  scene::Glyph g = j.tmpl;
  g.X = x, g.Y = y;
  j.p.maskCell(g, im);
  j.p.s->Glyphs.push_back(g);
}

// Draws only the tiles in view. Tiles near an edge get a mask of their own; the others are
// uniform, either empty or, for fills, fully inside. Nothing at all is drawn when the tile count
// or the pixel sum exceeds its limit.
void pathTiles(maskJob& j, uint64_t key, int64_t MW, int64_t MH, float hw, float reach, float X0,
               float Y0) {
  pathScratch& ps = j.ps;
  const flatPath& f = ps.flat;
  const double T = kTile, s = j.p.scale;
  Rect V = j.p.Visible();
  int64_t tx0 = int64_t(std::max(std::floor((V.X * s - X0 - 1) / T), 0.0));
  int64_t tx1 = int64_t(std::min(std::ceil(((double(V.X) + V.W) * s - X0 + 1) / T), std::ceil(MW / T)));
  int64_t ty0 = int64_t(std::max(std::floor((V.Y * s - Y0 - 1) / T), 0.0));
  int64_t ty1 = int64_t(std::min(std::ceil(((double(V.Y) + V.H) * s - Y0 + 1) / T), std::ceil(MH / T)));
  if (tx1 <= tx0 || ty1 <= ty0 || (tx1 - tx0) * (ty1 - ty0) > kMaxTiles) return;
  const int64_t cols = tx1 - tx0;
  ps.reached.assign(size_t(cols * (ty1 - ty0)), false);
  walkEdges(f, X0, Y0, hw, tileMarker{2 + double(reach), ty0, ty1, tx0, tx1, &ps.reached});
  int64_t sum = 0;
  for (int64_t ty = ty0; ty < ty1; ty++)
    for (int64_t tx = tx0; tx < tx1; tx++)
      if (ps.reached[size_t((ty - ty0) * cols + (tx - tx0))])
        sum += (std::min<int64_t>(kTile, MW - kTile * tx) + 1) * (std::min<int64_t>(kTile, MH - kTile * ty) + 1);
  if (sum > kMaxTilePixels) return;
  for (int64_t ty = ty0; ty < ty1; ty++) {
    const int64_t yoff = kTile * ty, th = std::min<int64_t>(kTile, MH - yoff);
    ps.cross.clear();
    bool holes = false;
    for (int64_t tx = tx0; tx < tx1; tx++) holes |= !ps.reached[size_t((ty - ty0) * cols + (tx - tx0))];
    // Crossings are needed only for fills with an untouched tile in this row, and are taken along
    // its first line of pixel centres. Strokes leave the list empty, so their untouched tiles stay
    // undrawn.
    if (hw <= 0 && holes) walkEdges(f, X0, Y0, hw, crossingCollector{double(yoff) + 0.5, &ps.cross});
    for (int64_t tx = tx0; tx < tx1; tx++) {
      const int64_t xoff = kTile * tx, tw = std::min<int64_t>(kTile, MW - xoff);
      float ox = X0 + float(xoff), oy = Y0 + float(yoff);
      if (ps.reached[size_t((ty - ty0) * cols + (tx - tx0))]) {
        pathMask(j, tileKey(key, int32_t(xoff), int32_t(yoff), int32_t(tw), int32_t(th)), tw, th,
                 false, hw, ox, oy);
        continue;
      }
      // No edge comes near this tile, so the winding at its first pixel centre holds for all of
      // it: crossings of +1 and -1 to the left cancel to outside, while two of +1 give 2, which is
      // inside by the non-zero rule.
      int wind = 0;
      for (const pathCrossing& c : ps.cross)
        if (c.x < double(xoff) + 0.5) wind += c.dir;
      // Full tiles look the same for every path, so one key per size serves them all.
      if (wind != 0) pathMask(j, tileKey(0, -1, -1, int32_t(tw), int32_t(th)), tw, th, true, 0, ox, oy);
    }
  }
}

}  // namespace

pathScratch& scratch(engine* e) {
  if (!e->paths) e->paths = std::make_shared<pathScratch>();
  return *e->paths;
}

}  // namespace detail

using namespace detail;

flatPath* Painter::pathFlat() { return rt ? &scratch(rt).flat : nullptr; }

void Painter::maskCell(scene::Glyph& g, const text::GlyphImage& im) {
  g.W = im.W, g.H = im.H;
  g.U = im.X, g.V = im.Y, g.UW = im.W, g.VH = im.H;
  g.Page = im.Page;
  // Pages only grow in number during a frame: the frame's list holds every page met so far.
  if (im.Page > s->MaskPages.size()) s->MaskPages = rt->text->MaskPages();
}

// Snaps and draws f, filling when w is zero or less. f must be the engine's scratch path, the one
// pathFlat returns, because rasterizing reads it from there and not from this argument. With
// neither gradient given, c alone colours the shape.
void Painter::drawPathPaint(flatPath& f, const LinearGradient* g, const ConicGradient* cg, float w,
                            Color c) {
  if (!rt || !rt->text || f.len() == 0) return;
  pathScratch& ps = scratch(rt);
  const float hw = std::max(w, 0.0f) / 2;
  float minX = f.pts[0].X, minY = f.pts[0].Y, maxX = minX, maxY = minY;
  bool finite = true;
  for (const base::Point& p : f.pts) {
    finite = finite && std::isfinite(p.X) && std::isfinite(p.Y);
    minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
  }
  if (!finite || !std::isfinite(hw)) return;
  {
    double x0 = std::floor(double(minX) - hw), y0 = std::floor(double(minY) - hw);
    double W = std::ceil(double(maxX) + hw - x0) + 1, H = std::ceil(double(maxY) + hw - y0) + 1;
    if (!(W > 0 && W <= kMaxExtent && H > 0 && H <= kMaxExtent)) return;
    // Points are snapped before reach is asked, since that measures mitre angles on the points
    // that will be drawn. The origin is a whole pixel, so these are quarters of the pixel grid.
    for (base::Point& p : f.pts) p = {snapQuarter(p.X, float(x0)), snapQuarter(p.Y, float(y0))};
  }
  const bool stroke = hw > 0;
  // Phases are snapped before they enter the key, so strokes whose phases round alike can share
  // one mask.
  if (stroke && !f.dash.empty()) {
    installDash();
    routines().snapDash.load(std::memory_order_acquire)(f);
  }
  const float R = stroke ? f.reach(hw) : 0;
  const double X0 = std::floor(double(minX) - R), Y0 = std::floor(double(minY) - R);
  const double MWd = std::ceil(double(maxX) + R - X0) + 1, MHd = std::ceil(double(maxY) + R - Y0) + 1;
  if (!(MWd > 0 && MWd <= kMaxExtent && MHd > 0 && MHd <= kMaxExtent)) return;
  const int64_t MW = int64_t(MWd), MH = int64_t(MHd);

  std::vector<uint8_t>& k = ps.key;
  k.clear();
  if (stroke) {
    float scaled = hw * 256;
    uint32_t bits;
    std::memcpy(&bits, &scaled, 4);
    // Adding 2 keeps this field apart from the 1 that starts a fill's key.
    put<uint64_t>(k, uint64_t(bits) + 2);
    put<uint8_t>(k, f.cap);
    put<uint8_t>(k, f.join);
    // Other joins ignore the limit, so it must not split their keys.
    put<float>(k, f.join == MiterJoin ? f.miter : 0.0f);
    put<uint32_t>(k, uint32_t(f.dash.size()));
    for (float d : f.dash) put<float>(k, d);
  } else {
    put<uint64_t>(k, 1);
  }
  for (size_t i = 0; i < f.len(); i++) {
    auto [a, e] = f.poly(i);
    for (size_t j = a; j < e; j++) {
      // Counted in quarters from the whole-pixel corner, so a shift by whole pixels keeps the key:
      // 10.25 from 8 and 15.25 from 13 both give 9.
      put<float>(k, float(base::RoundHalfAway(4.0 * (double(f.pts[j].X) - X0))));
      put<float>(k, float(base::RoundHalfAway(4.0 * (double(f.pts[j].Y) - Y0))));
    }
    if (stroke && !f.dash.empty()) put<float>(k, i < f.phase.size() ? f.phase[i] : 0.0f);
    put<uint8_t>(k, f.closed[i] ? 254 : 255);
  }
  const uint64_t key = seededHash(k);

  maskJob job{*this, ps, {}};
  job.tmpl.Color = c.scene();
  job.tmpl.Color.A = uint8_t(std::clamp(std::round(255.0 * (c.A / 255.0) * opacity), 0.0, 255.0));
  job.tmpl.Wide = wide(&c, nullptr, nullptr);
  job.tmpl.Linear = true;
  const size_t start = s->Glyphs.size();
  if (MW <= kOneMask && MH <= kOneMask) {
    pathMask(job, key, MW, MH, false, hw, float(X0), float(Y0));
  } else {
    pathTiles(job, key, MW, MH, hw, R, float(X0), float(Y0));
  }
  // No glyph was added, as when the path is out of view or no mask image was to be had; an empty
  // run is not recorded.
  if (s->Glyphs.size() == start) return;
  scene::Op op;
  op.Kind = scene::Kind::GlyphRun;
  op.Start = int32_t(start);
  op.End = int32_t(s->Glyphs.size());
  if (g || cg) {
    // Gradients span the box from before snapping, widened by half the stroke width alone: mitre
    // tips beyond it do not stretch the colours.
    op.Rect = {minX - hw, minY - hw, maxX - minX + 2 * hw, maxY - minY + 2 * hw};
    if (g) {
      gradient(op, *g);
      op.Wide = wide(&g->From, &g->To, nullptr);
    } else {
      conic(op, cg->Stops, cg->Oklab, cg->Center, cg->Angle);
    }
  }
  add(std::move(op));
}

namespace {
// A = 200 with k = 0.25 gives 50. Products outside 0 to 1 are clamped first, as converting an
// out-of-range value to uint8_t is undefined.
uint8_t alphaTimes(uint8_t a, float k) {
  double v = a / 255.0 * k;
  return v <= 0 ? 0 : v >= 1 ? 255 : uint8_t(std::round(255 * v));
}
}  // namespace

void Painter::FillPath(const Path& p, Color c) {
  if (flatPath* f = pathFlat()) {
    flatten(p, scale, *f);
    drawPathPaint(*f, nullptr, nullptr, 0, c);
  }
}

void Painter::FillPathGradient(const Path& p, const LinearGradient& g) {
  if (flatPath* f = pathFlat()) {
    flatten(p, scale, *f);
    drawPathPaint(*f, &g, nullptr, 0, g.From);
  }
}

void Painter::FillPathConicGradient(const Path& p, const ConicGradient& g) {
  if (flatPath* f = pathFlat()) {
    flatten(p, scale, *f);
    // The stops carry the colours, so the glyphs themselves are white and vary only by the
    // painter's opacity.
    drawPathPaint(*f, nullptr, &g, 0, RGB(255, 255, 255));
  }
}

// A stroke without width draws nothing rather than filling its open subpaths.
void Painter::StrokePath(const Path& p, float width, Color c) {
  if (!(width > 0)) return;
  if (flatPath* f = pathFlat()) {
    flatten(p, scale, *f);
    // The fade compares against lengths of the flattened path, so the width is scaled first.
    c.A = alphaTimes(c.A, f->capFade(width * scale));
    drawPathPaint(*f, nullptr, nullptr, width * scale, c);
  }
}

void Painter::StrokePathGradient(const Path& p, float width, const LinearGradient& g) {
  if (!(width > 0)) return;
  if (flatPath* f = pathFlat()) {
    flatten(p, scale, *f);
    float k = f->capFade(width * scale);
    LinearGradient faded = g;
    faded.From.A = alphaTimes(g.From.A, k);
    faded.To.A = alphaTimes(g.To.A, k);
    drawPathPaint(*f, &faded, nullptr, width * scale, faded.From);
  }
}

void Painter::StrokePathConicGradient(const Path& p, float width, const ConicGradient& g) {
  if (!(width > 0)) return;
  if (flatPath* f = pathFlat()) {
    flatten(p, scale, *f);
    // The stops are not rewritten; the fade goes through the painter's opacity for this one call
    // and has to be put back, or later drawing would be faded too.
    float was = opacity;
    opacity *= f->capFade(width * scale);
    drawPathPaint(*f, nullptr, &g, width * scale, RGB(255, 255, 255));
    opacity = was;
  }
}

}  // namespace vexo::ui

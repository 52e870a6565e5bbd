/*
 * Draws a tree of nodes into premultiplied RGBA layers. A shape's outline is flattened to
 * polygons, cover feeds them to the sweep z_ and yields their pixel rectangle, and paintRect or
 * coverMask then reads the coverage back. Nodes that need a clip, a mask or group opacity go to a
 * layer of their own, which is scaled by mask bytes and composited onto its target. The scratch
 * polygons, the sweep and the coverage buffer are shared by these steps, so a result must be used
 * before the next shape is covered. Work and layer memory are charged to budgets set in begin.
 */
#include "vexo/internal/svg/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo::svg::detail {

// Converts a colour to 8-bit channels multiplied by alpha. Since v is clamped to 1 first, no
// channel can exceed alpha: red 1 at alpha 0.5 gives 128 for both. std::clamp lets NaN through,
// and converting NaN to an integer is undefined, hence the separate tests after it.
std::array<uint32_t, 4> premul(const rgba& c, double opacity) {
  double a = std::clamp(c.a * opacity, 0.0, 1.0);
  if (std::isnan(a)) a = 0;
  auto ch = [&](double v) {
    double x = std::clamp(v, 0.0, 1.0);
    if (std::isnan(x)) x = 0;
    return uint32_t(x * a * 255 + 0.5);
  };
  return {ch(c.r), ch(c.g), ch(c.b), uint32_t(255 * a + 0.5)};
}

namespace {
// Blends one premultiplied pixel onto d. The copies through a word avoid alignment and aliasing
// trouble; red sits in the low byte, which is the first in memory on a little-endian machine.
inline void over(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  uint32_t v;
  std::memcpy(&v, d, 4);
  v = overWord(v, r | g << 8 | b << 16 | a << 24, a);
  std::memcpy(d, &v, 4);
}

// Maps the unit square onto b: (0, 0) goes to its corner (x, y) and (1, 1) to (x + w, y + h).
matrix boxMatrix(const box& b) { return {b.w, 0, 0, b.h, b.x, b.y}; }
}  // namespace

namespace {
// Totals over the layers of every renderer in the process, hence atomic.
std::atomic<int64_t> allLayerBytes{0}, peakLayerBytes{0};

// Fills n pixels with one colour by doubling copies.
void fillPixels(uint8_t* d, const uint8_t px[4], int64_t n) {
  if (n <= 0) return;
  std::memcpy(d, px, 4);
  size_t total = size_t(n) * 4;
  for (size_t done = 4; done < total;) {
    // Copies 4, 8, 16 bytes and so on, the last one cut to what remains. As k never exceeds done,
    // source and destination don't overlap.
    size_t k = std::min(done, total - done);
    std::memcpy(d + done, d, k);
    done += k;
  }
}
}  // namespace

layer::layer(size_t n) : pix(static_cast<uint8_t*>(std::malloc(n))) {
  // A failed allocation leaves pix null and is not added to the totals; take tests for it.
  if (!pix) return;
  bytes = n;
  int64_t now = allLayerBytes += int64_t(bytes);
  // A failed exchange reloads p with the current peak, so the loop ends once this thread has
  // stored its value or another has stored one at least as large.
  for (int64_t p = peakLayerBytes.load(); now > p && !peakLayerBytes.compare_exchange_weak(p, now);) {
  }
}
layer::~layer() {
  std::free(pix);
  allLayerBytes -= int64_t(bytes);
}
int64_t LayerBytes() { return allLayerBytes.load(); }
int64_t PeakLayerBytes() { return peakLayerBytes.load(); }
// The peak restarts from what is still allocated, not from 0, so it can't fall below the live
// total.
void ResetPeakLayerBytes() { peakLayerBytes = allLayerBytes.load(); }

// Prepares a drawing of W x H pixels. Pooled layers have the old size, and neither take nor
// release checks sizes, so they must go when the dimensions change.
void renderer::begin(int64_t W, int64_t H) {
  if (w != W || h != H) {
    w = W;
    h = H;
    free.clear();
  }
  int64_t bytes = w * h * 4;
  layerBytes_ = 0;
  // Leaves room for at least three layers of this size, however large the picture is.
  layerBudget_ = bytes + std::max(kLayerBudget, 2 * bytes);
  work_ = 0;
  double side = std::sqrt(double(w) * double(h));
  // Beyond kCachedSide the budget shrinks in proportion to the side: at twice that side it is half
  // of kWorkBudget.
  workBudget_ = side <= kCachedSide ? kWorkBudget : int64_t(double(kWorkBudget) * kCachedSide / side);
}

// Hands out a layer from the pool or a new one, or null when the budget or the allocation fails.
// The pixels hold leftovers; an empty dirty rectangle marks them as such, and grow zeroes them as
// needed.
std::unique_ptr<layer> renderer::take() {
  int64_t bytes = w * h * 4;
  if (layerBytes_ + bytes > layerBudget_) return nullptr;
  layerBytes_ += bytes;
  if (!free.empty()) {
    auto l = std::move(free.back());
    free.pop_back();
    return l;
  }
  auto l = std::make_unique<layer>(size_t(bytes));
  if (!l->pix) {
    layerBytes_ -= bytes;
    return nullptr;
  }
  return l;
}

void renderer::release(std::unique_ptr<layer> l) {
  // Emptying the rectangle is what lets the next user treat the old pixels as absent.
  l->dirty = {};
  layerBytes_ -= int64_t(l->bytes);
  free.push_back(std::move(l));
}

// Makes r part of the layer's dirty rectangle, zeroing the pixels that newly join it: only
// pixels inside it are ever read, so layers are neither cleared on release nor allocated
// zeroed, and a layer's untouched pages are never touched at all.
void renderer::grow(layer& l, const scene::IRect& r) {
  // Must run before the pixels of r are written, since it would wipe them afterwards. With dirty
  // columns 10 to 20 growing to 5 to 30, the old rows get 5 to 10 and 20 to 30 zeroed and the new
  // rows get the full width.
  const scene::IRect d = l.dirty, u = d.Union(r);
  if (u == d) return;
  auto zero = [&](int64_t y, int64_t x0, int64_t x1) {
    if (x1 > x0) std::memset(&l.pix[size_t((y * w + x0) * 4)], 0, size_t((x1 - x0) * 4));
  };
  for (int64_t y = u.MinY; y < u.MaxY; y++) {
    if (d.Empty() || y < d.MinY || y >= d.MaxY) {
      zero(y, u.MinX, u.MaxX);
    } else {
      zero(y, u.MinX, d.MinX);
      zero(y, d.MaxX, u.MaxX);
    }
  }
  charge(u.Dx() * u.Dy() / 16);
  l.dirty = u;
}

void renderer::trim() {
  int64_t kept = 0;
  // Layers are kept in pool order until their sum passes kKeepLayerBytes; the sum goes on counting
  // dropped ones, so everything after that point goes too.
  std::erase_if(free, [&](const std::unique_ptr<layer>& l) {
    kept += int64_t(l->bytes);
    return kept > kKeepLayerBytes;
  });
  constexpr size_t kKeep = size_t(1) << 16;
  // Swapping with an empty vector gives the memory back, which clear would not.
  if (cov_.capacity() > kKeep) std::vector<uint8_t>().swap(cov_);
  if (solid_.capacity() > kKeep) {
    std::vector<uint8_t>().swap(solid_);
    // Without this, paintRect would take the emptied row for a filled one and copy from it.
    solidLen_ = 0;
  }
  for (polys* p : {&flat_, &dashed_, &outline_})
    if (p->pts.capacity() > kKeep) *p = polys{};
  if (stroker_.pts.capacity() > kKeep) std::vector<point>().swap(stroker_.pts);
  z_.Trim();
}

// Draws a node and its children onto target, x being the opacity inherited so far. A node that
// needs its own layer and gets none, because of nesting depth, budget or memory, is left out.
void renderer::drawNode(const node& n, layer& target, double x, const matrix& M) {
  x *= n.opacity;
  // Written as a negation so that a NaN opacity also ends here.
  if (!(x > 0) || overBudget()) return;
  if (drawDepth_ >= kMaxDrawDepth) return;
  // A flat cost per node, so that trees of empty groups use up the budget as well.
  charge(16);
  drawDepth_++;
  matrix m = M.mul(n.m);
  // Without clip or mask, opacity can go straight into the paint if it is 1 or the node is single.
  // Otherwise overlapping parts would show through one another, so they are first drawn together
  // in a layer.
  if (!n.clip && !n.mask && (n.opacity >= 1 || n.single)) {
    content(n, target, x, m);
  } else if (auto l = layerDepth_ < kMaxLayerDepth ? take() : nullptr) {
    layerDepth_++;
    // The content is drawn at full opacity because composite applies x; passing x here too would
    // apply it twice.
    content(n, *l, 1, m);
    if (n.clip && !l->dirty.Empty()) {
      std::vector<uint8_t> mask;
      // The mask covers exactly the layer's dirty rectangle at this moment, which is the layout
      // scale expects.
      clipMask(*n.clip, n.hasBox, n.bbox, m, l->dirty, mask, 0);
      scale(*l, mask);
    }
    if (n.mask) applyMask(*l, *n.mask, n.hasBox, n.bbox, m);
    composite(target, *l, x);
    release(std::move(l));
    layerDepth_--;
  }
  drawDepth_--;
}

void renderer::content(const node& n, layer& target, double x, const matrix& m) {
  if (n.shp) {
    if (n.shp->strokeFirst) {
      stroke(n, target, x, m);
      fill(n, target, x, m);
    } else {
      fill(n, target, x, m);
      stroke(n, target, x, m);
    }
    return;
  }
  for (auto& k : n.kids) drawNode(*k, target, x, m);
}

void renderer::fill(const node& n, layer& target, double x, const matrix& m) {
  const shape& s = *n.shp;
  if (s.fill.kind == kindNone) return;
  flat_.reset();
  // Flattened directly in device space, where the sweep works.
  s.outline.flatten(true, flat_, m);
  scene::IRect r;
  if (cover(flat_, s.evenOdd, r)) paintRect(target, r, s.fill, x * s.fillOpacity, n, m);
}

void renderer::stroke(const node& n, layer& target, double x, const matrix& m) {
  const shape& s = *n.shp;
  if (s.stroke.kind == kindNone || !(s.width > 0)) return;
  double st = m.stretch();
  // st divides the tolerance below, so a matrix that collapses or overflows draws no stroke.
  if (!(st > 0) || !std::isfinite(st)) return;
  flat_.reset();
  // The points stay in user space while the subdivision follows m. Dashes and width thus apply in
  // user units, and an uneven scale in m distorts the stroke as a whole when the finished outline
  // is mapped.
  s.outline.flatten(false, flat_, m);
  const polys* src = &flat_;
  if (!s.dashes.empty()) {
    dashed_.reset();
    dash(flat_, s.dashes, dashed_, kMaxDashes, s.dashOffset);
    src = &dashed_;
  }
  outline_.reset();
  stroker_.hw = 0.5 * s.width;
  stroker_.join = s.join;
  stroker_.cap = s.cap;
  stroker_.miter = s.miter;
  // An error of 0.1 pixel expressed in user units: at a stretch of 4 it is 0.025, which m enlarges
  // to 0.1 again.
  stroker_.tol = 0.1 / st;
  stroker_.runs = true;
  stroker_.out = &outline_;
  stroker_.stroke(*src);
  outline_.transform(m);
  scene::IRect r;
  // The non-zero rule holds here whatever the shape's fill rule is, as the outline's pieces may
  // overlap.
  if (cover(outline_, false, r)) paintRect(target, r, s.stroke, x * s.strokeOpacity, n, m);
}

// Loads the polygons into the sweep and sets r to the pixels they may touch, clipped to the
// picture. False means there is nothing to paint. Each polygon needs at least one point, since its
// first is read unconditionally.
bool renderer::cover(const polys& p, bool evenOdd, scene::IRect& r) {
  if (p.len() == 0) return false;
  double x0 = p.pts[0].x, x1 = x0, y0 = p.pts[0].y, y1 = y0;
  const double lim = 16777216;
#if defined(__SSE2__)
  // Both coordinates of a point at once; not a number fails the test as it does below.
  {
    const __m128d l = _mm_set1_pd(lim), sign = _mm_set1_pd(-0.0);
    __m128d lo = _mm_set_pd(y0, x0), hi = lo;
    for (const point& q : p.pts) {
      const __m128d v = _mm_set_pd(q.y, q.x);
      // Clearing the sign bits gives both absolute values, and mask 3 means both passed. One
      // coordinate out of range rejects the whole shape, which also keeps the integer conversions
      // below in range.
      if (_mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, v), l)) != 3) return false;
      lo = _mm_min_pd(lo, v);
      hi = _mm_max_pd(hi, v);
    }
    x0 = _mm_cvtsd_f64(lo);
    y0 = _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo));
    x1 = _mm_cvtsd_f64(hi);
    y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi));
  }
#else
  for (const point& q : p.pts) {
    if (!(q.x > -lim && q.x < lim && q.y > -lim && q.y < lim)) return false;
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
#endif
  // The upper ends are exclusive and lie one past the ceiling: x from 2.0 to 5.3 gives columns 2
  // up to, not including, 7.
  scene::IRect b{int64_t(std::floor(x0)), int64_t(std::floor(y0)), int64_t(std::ceil(x1)) + 1,
                 int64_t(std::ceil(y1)) + 1};
  r = b.Intersect({0, 0, w, h});
  if (r.Empty()) return false;
  // Every piece goes into one sweep, so overlaps count once and shared edges leave no seam.
  z_.Reset(r.Dx(), r.Dy());
  z_.Reserve(p.pts.size());
  // The sweep counts from the corner of r, so the runs it reports later are relative to that
  // corner.
  double ox = double(r.MinX), oy = double(r.MinY);
  for (size_t i = 0; i < p.len(); i++) {
    auto [s, e] = p.poly(i);
    z_.MoveTo(s->x - ox, s->y - oy);
    for (const point* q = s + 1; q != e; q++) z_.LineTo(q->x - ox, q->y - oy);
    z_.ClosePath();
  }
  // Kept for paintRect and coverMask, which read this sweep with the same rule.
  evenOdd_ = evenOdd;
  charge(int64_t(p.pts.size()));
  // Many edges crossing many rows cost the sweep more than the pixels they paint.
  z_.Limit(std::max<int64_t>(workBudget_ - work_, 0));
  return true;
}

// The coverage of the last cover as bytes in cov_, with the rectangle's width as stride.
void renderer::coverMask(const scene::IRect& r) {
  size_t area = size_t(r.Dx() * r.Dy());
  // The buffer only grows here, so bytes past area may be left from a larger shape; index it with
  // the width of r.
  if (cov_.size() < area) cov_.resize(area);
  z_.Mask(std::span(cov_.data(), area), r.Dx(), evenOdd_);
  charge(z_.Work() + int64_t(area));
}

// Finds the gradient offset t for a point in gradient space, or returns false where the gradient
// paints nothing.
bool renderer::at(const gradient& g, point p, double& t) {
  if (!g.radial) {
    double dx = g.x2 - g.x1, dy = g.y2 - g.y1, dd = dx * dx + dy * dy;
    // Start and end coincide, so there is no direction to project on and the end colour is used.
    if (dd == 0) {
      t = 1;
      return true;
    }
    // Projects the point on the axis: with an axis from (0, 0) to (10, 0), the point (2.5, 7)
    // gives 0.25.
    t = ((p.x - g.x1) * dx + (p.y - g.y1) * dy) / dd;
  } else {
    if (g.r <= 0) {
      t = 1;
      return true;
    }
    double ex = g.cx - g.fx, ey = g.cy - g.fy, dr = g.r - g.fr, qx = p.x - g.fx, qy = p.y - g.fy;
    // The circle for t has its centre and radius interpolated from the focal circle to the outer
    // one. Requiring the point to lie on it gives A t² - 2 B t + C = 0.
    double A = ex * ex + ey * ey - dr * dr, B = qx * ex + qy * ey + g.fr * dr, C = qx * qx + qy * qy - g.fr * g.fr;
    // With A near 0 the quadratic turns linear, and the general formula would divide by almost
    // nothing.
    if (std::fabs(A) < 1e-12) {
      if (B == 0) return false;
      t = C / (2 * B);
      if (g.fr + t * dr < 0) return false;
    } else {
      double D = B * B - A * C;
      if (D < 0) return false;
      double t1 = (B + std::sqrt(D)) / A, t2 = (B - std::sqrt(D)) / A;
      // The larger root wins unless its circle has a negative radius. For concentric circles from
      // radius 0 to 10 and a point 5 away, the roots are -0.5 and 0.5.
      t = std::max(t1, t2);
      if (g.fr + t * dr < 0) t = std::min(t1, t2);
      if (g.fr + t * dr < 0) return false;
    }
  }
  if (g.spread == 1) {
    // Reflects with period 2: 1.25 becomes -0.75, then 1.25, then 0.75.
    t = std::remainder(std::fabs(t), 2);
    if (t < 0) t += 2;
    if (t > 1) t = 2 - t;
  } else if (g.spread == 2) {
    t = t - std::floor(t);
  } else {
    t = std::clamp(t, 0.0, 1.0);
  }
  // NaN fails this test, so paintRect doesn't index its table with it.
  return t >= 0 && t <= 1;
}

// Tabulates 256 colours over the offsets 0 to 1. It needs at least one stop and offsets in
// ascending order, as j only moves forward.
void renderer::lut(const gradient& g, const rgba& cur, double opacity, std::array<std::array<uint32_t, 4>, 256>& out) {
  size_t j = 0, n = g.stops.size();
  auto colorOf = [&](const gstop& s) {
    rgba c = s.current ? cur : s.color;
    c.a *= s.opacity;
    return c;
  };
  for (int i = 0; i < 256; i++) {
    double f = i / 255.0;
    while (j + 1 < n && f >= g.stops[j + 1].offset) j++;
    rgba c;
    if (f <= g.stops[0].offset || j == n - 1) {
      c = colorOf(g.stops[f <= g.stops[0].offset ? 0 : j]);
    } else {
      rgba a = colorOf(g.stops[j]), b = colorOf(g.stops[j + 1]);
      // The divisor is positive, because here f lies at or after stop j and before stop j + 1. Two
      // stops at one offset are stepped over together, which makes a hard edge.
      double t = (f - g.stops[j].offset) / (g.stops[j + 1].offset - g.stops[j].offset);
      c = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    out[size_t(i)] = premul(c, opacity);
  }
}

// Paints the shape last given to cover; r must be the rectangle cover returned, since the runs are
// relative to it.
void renderer::paintRect(layer& target, const scene::IRect& r, const paint& p, double opacity, const node& n, const matrix& M) {
  using Run = vec::Sweep::Run;
  if (overBudget()) return;
  auto rowOf = [&](int64_t y) { return &target.pix[size_t(((r.MinY + y) * w + r.MinX) * 4)]; };
  if (p.kind == kindColor || p.kind == kindCurrent) {
    auto [R, G, B, A] = premul(p.kind == kindColor ? p.color : current, opacity);
    if (A == 0) return;
    grow(target, r);
    const uint8_t solid[4] = {uint8_t(R), uint8_t(G), uint8_t(B), uint8_t(A)};
    const uint32_t color = R | G << 8 | B << 16 | A << 24;
    z_.Runs(evenOdd_, [&](int64_t y0, int64_t y1, std::span<const Run> runs) {
      // Checked per band of rows, so an exhausted budget stops the painting part way through a
      // shape.
      if (overBudget()) return;
      for (int64_t y = y0; y < y1; y++) {
        uint8_t* row = rowOf(y);
        for (const Run& run : runs) {
          uint8_t* d = row + int64_t(run.x0) * 4;
          int64_t len = run.x1 - run.x0;
          uint32_t k = run.cov;
          if (k == 255 && A == 255) {
            // Covered opaque pixels are written, not blended: a few one by one, more from a row
            // of the colour.
            if (len <= 8) {
              for (int64_t i = 0; i < len; i++) std::memcpy(d + i * 4, &color, 4);
              charge(1);
              continue;
            }
            // solid_ caches a row of one colour, recognised by its first pixel. The length is
            // tested first, so an empty cache is not read.
            if (solidLen_ < len || std::memcmp(solid_.data(), solid, 4) != 0) {
              solid_.resize(size_t(w * 4));
              fillPixels(solid_.data(), solid, w);
              solidLen_ = w;
            }
            std::memcpy(d, solid_.data(), size_t(len * 4));
            charge(len / 16 + 1);
            continue;
          }
          // Coverage scales alpha along with the colour, so the source stays premultiplied.
          const uint32_t src = scaleWord(color, k), sa = src >> 24;
          for (int64_t i = 0; i < len; i++, d += 4) {
            uint32_t v;
            std::memcpy(&v, d, 4);
            v = overWord(v, src, sa);
            std::memcpy(d, &v, 4);
          }
          charge(len);
        }
      }
    });
  } else if (p.kind == kindGradient && p.grad) {
    const gradient& g = *p.grad;
    matrix Q = M;
    if (g.bbox) {
      // A gradient measured in box units has no meaning on a box without area, so nothing is
      // painted.
      if (!n.hasBox || n.bbox.w == 0 || n.bbox.h == 0) return;
      Q = Q.mul(boxMatrix(n.bbox));
    }
    // Q takes gradient space to the device, applying g.m first, then the box, then M. Its inverse
    // takes each pixel centre back for at.
    Q = Q.mul(g.m);
    matrix inv;
    if (!Q.invert(inv)) return;
    std::array<std::array<uint32_t, 4>, 256> table;
    lut(g, current, opacity, table);
    grow(target, r);
    z_.Runs(evenOdd_, [&](int64_t y0, int64_t y1, std::span<const Run> runs) {
      if (overBudget()) return;
      for (int64_t y = y0; y < y1; y++) {
        uint8_t* row = rowOf(y);
        for (const Run& run : runs) {
          uint32_t k = run.cov;
          uint8_t* d = row + int64_t(run.x0) * 4;
          for (int64_t x = run.x0; x < run.x1; x++, d += 4) {
            double t;
            if (!at(g, inv.apply({double(r.MinX + x) + 0.5, double(r.MinY + y) + 0.5}), t)) continue;
            auto& e = table[size_t(255 * t + 0.5)];
            over(d, div255(e[0] * k), div255(e[1] * k), div255(e[2] * k), div255(e[3] * k));
          }
          charge(4 * (run.x1 - run.x0));
        }
      }
    });
  } else {
    return;
  }
  charge(z_.Work());
}

// Blends the dirty part of src onto target at opacity x; 0.5 becomes a factor of 128, and NaN
// counts as 0.
void renderer::composite(layer& target, const layer& src, double x) {
  const scene::IRect& d = src.dirty;
  if (d.Empty()) return;
  double cx = std::clamp(x, 0.0, 1.0);
  if (std::isnan(cx)) cx = 0;
  uint32_t g = uint32_t(255 * cx + 0.5);
  charge(d.Dx() * d.Dy());
  grow(target, d);
  for (int64_t y = d.MinY; y < d.MaxY; y++) {
    const uint8_t* s = &src.pix[size_t((y * w + d.MinX) * 4)];
    uint8_t* t = &target.pix[size_t((y * w + d.MinX) * 4)];
    for (int64_t i = 0; i < d.Dx(); i++, s += 4, t += 4) {
      if (s[3] == 0) continue;
      if (g == 255) over(t, s[0], s[1], s[2], s[3]);
      else over(t, div255(g * s[0]), div255(g * s[1]), div255(g * s[2]), div255(g * s[3]));
    }
  }
}

// Multiplies the layer by a mask of one byte per pixel, laid out over l.dirty. The dirty rectangle
// must not have changed since the mask was made.
void renderer::scale(layer& l, const std::vector<uint8_t>& mask) {
  const scene::IRect& d = l.dirty;
  int64_t dw = d.Dx();
  charge(dw * d.Dy());
  for (int64_t y = d.MinY; y < d.MaxY; y++) {
    uint8_t* p = &l.pix[size_t((y * w + d.MinX) * 4)];
    const uint8_t* m = &mask[size_t((y - d.MinY) * dw)];
    for (int64_t i = 0; i < dw; i++, p += 4) {
      uint32_t k = m[i];
      if (k == 255) continue;
      if (k == 0) {
        std::memset(p, 0, 4);
        continue;
      }
      for (int c = 0; c < 4; c++) p[c] = uint8_t(div255(k * p[c]));
    }
  }
}

// Fills mask with the clip's coverage over r. It starts at 0, so an early return hides everything.
void renderer::clipMask(const clipDef& cd, bool hasBox, const box& bbox, const matrix& M, const scene::IRect& r,
                        std::vector<uint8_t>& mask, int depth) {
  mask.assign(size_t(r.Dx() * r.Dy()), 0);
  charge(r.Dx() * r.Dy());
  matrix C = M.mul(cd.m);
  if (cd.bbox) {
    if (!hasBox || bbox.w == 0 || bbox.h == 0) return;
    C = C.mul(boxMatrix(bbox));
  }
  for (auto& k : cd.kids) clipNode(*k, r, mask, C);
  if (cd.clip) {
    // Bounds chains of clips that refer to further clips; past the limit nothing shows.
    if (depth >= kMaxRefDepth) {
      std::fill(mask.begin(), mask.end(), 0);
      return;
    }
    std::vector<uint8_t> other;
    clipMask(*cd.clip, hasBox, bbox, M, r, other, depth + 1);
    // Intersects the two clips: 128 with 128 gives 64.
    for (size_t i = 0; i < mask.size(); i++) mask[i] = uint8_t(div255(uint32_t(mask[i]) * other[i]));
  }
}

void renderer::clipNode(const node& n, const scene::IRect& r, std::vector<uint8_t>& mask, const matrix& C) {
  matrix c = C.mul(n.m);
  if (n.shp) {
    flat_.reset();
    n.shp->outline.flatten(true, flat_, c);
    scene::IRect cr;
    if (overBudget() || !cover(flat_, n.shp->evenOdd, cr)) return;
    coverMask(cr);
    scene::IRect o = cr.Intersect(r);
    charge(o.Dx() * o.Dy());
    for (int64_t y = o.MinY; y < o.MaxY; y++) {
      for (int64_t x = o.MinX; x < o.MaxX; x++) {
        uint32_t v = mask[size_t((y - r.MinY) * r.Dx() + (x - r.MinX))];
        uint32_t k = cov_[size_t((y - cr.MinY) * cr.Dx() + (x - cr.MinX))];
        // Unites shapes without passing 255: 128 over 128 gives 128 + 128 - 64 = 192.
        mask[size_t((y - r.MinY) * r.Dx() + (x - r.MinX))] = uint8_t(v + k - div255(v * k));
      }
    }
    return;
  }
  for (auto& k : n.kids) clipNode(*k, r, mask, c);
}

void renderer::applyMask(layer& l, const maskDef& md, bool hasBox, const box& bbox, const matrix& M) {
  const scene::IRect d = l.dirty;
  if (d.Empty()) return;
  box region = md.region;
  std::vector<uint8_t> mask(size_t(d.Dx() * d.Dy()), 0);
  if (md.units || md.content) {
    if (!hasBox || bbox.w == 0 || bbox.h == 0) {
      // The mask is still all 0, so this erases the layer's content.
      scale(l, mask);
      return;
    }
  }
  // The region is in fractions of the box: x = -0.1 and w = 1.2 on a box at 50 of width 100 give
  // 40 and 120.
  if (md.units) region = {bbox.x + region.x * bbox.w, bbox.y + region.y * bbox.h, region.w * bbox.w, region.h * bbox.h};
  matrix cm = md.content ? M.mul(boxMatrix(bbox)) : M;
  // Without a layer for its content the mask stays empty and so hides the node.
  if (auto tmp = layerDepth_ < kMaxLayerDepth ? take() : nullptr) {
    layerDepth_++;
    for (auto& k : md.kids) drawNode(*k, *tmp, 1, cm);
    // Only the mask content's dirty part holds pixels; elsewhere the mask stays 0.
    scene::IRect o = d.Intersect(tmp->dirty);
    for (int64_t y = o.MinY; y < o.MaxY; y++) {
      const uint8_t* p = &tmp->pix[size_t((y * w + o.MinX) * 4)];
      uint8_t* m = &mask[size_t((y - d.MinY) * d.Dx() + (o.MinX - d.MinX))];
      for (int64_t i = 0; i < o.Dx(); i++, p += 4) {
        // The weights add up to 256, so opaque white gives 255. The channels are premultiplied, so
        // alpha is already part of the result.
        m[i] = md.alpha ? p[3] : uint8_t(std::min<uint32_t>(255, (54u * p[0] + 183u * p[1] + 19u * p[2] + 128) >> 8));
      }
    }
    release(std::move(tmp));
    layerDepth_--;
  }
  // The region is covered only after the mask's content is drawn, because drawing it reuses flat_,
  // the sweep and cov_.
  path rp;
  rp.rect(region.x, region.y, region.w, region.h, 0, 0);
  flat_.reset();
  rp.flatten(true, flat_, M);
  scene::IRect cr;
  if (!cover(flat_, false, cr)) {
    std::fill(mask.begin(), mask.end(), 0);
  } else {
    coverMask(cr);
    for (int64_t y = d.MinY; y < d.MaxY; y++) {
      for (int64_t x = d.MinX; x < d.MaxX; x++) {
        uint8_t& v = mask[size_t((y - d.MinY) * d.Dx() + (x - d.MinX))];
        // cov_ holds values only inside cr, so pixels outside it must not be looked up; they lie
        // outside the region and are hidden.
        if (x < cr.MinX || x >= cr.MaxX || y < cr.MinY || y >= cr.MaxY) {
          v = 0;
        } else {
          v = uint8_t(div255(uint32_t(v) * cov_[size_t((y - cr.MinY) * cr.Dx() + (x - cr.MinX))]));
        }
      }
    }
  }
  scale(l, mask);
}

}  // namespace vexo::svg::detail

/*
 * Draws ops and glyphs that carry a transform by walking device pixels within the renderer's
 * bounds and taking each pixel centre back through the inverse, where coverage and colour are
 * worked out in local space. Under an affine transform, each row is first cut into the columns
 * worth visiting and the columns surely covered whole, so that the exact coverage test is spent
 * near edges; perspective transforms and inset shadows test the full bounds. Opaque runs are
 * written before the pixel loop, which then has to step over them. Glyphs go pixel by pixel,
 * filtered from their atlas.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <tuple>

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

namespace {

// Rounds outward, so partly touched pixels are kept, then cuts to the renderer's own limits. A box
// wholly outside gives a maximum at or below its minimum, which the callers' loops take as nothing
// to draw.
IRect deviceBounds(const renderer& r, const Rect& b) {
  return {std::max(r.x0, ifloor(b.X)), std::max(r.y0, ifloor(b.Y)),
          std::min(iceil(b.X + b.W), r.x1),
          std::min(iceil(b.Y + b.H), r.y1)};
}

// The columns [first, end) within [lo, hi) of device row y whose pixel centres an affine
// inverse maps inside r: widened by a column each side when grow, else narrowed, so that
// rounding only ever sends a pixel to the exact path.
std::pair<int64_t, int64_t> rowSpan(const Affine& inv, int64_t y, const Rect& r, bool grow,
                                    int64_t lo, int64_t hi) {
  // Written as a negation so that a NaN size is rejected along with zero and negative ones.
  if (!(r.W > 0 && r.H > 0) || lo >= hi) return {lo, lo};
  const double cy = double(y) + 0.5;
  // The search interval starts two columns beyond the limits, so the limits themselves never
  // decide a rounding; each axis of r then narrows it.
  double t0 = double(lo) - 2, t1 = double(hi) + 2;  // x = column + 0.5
  auto within = [&](double a, double b, double from, double to) {
    // from <= a x + b <= to
    if (std::fabs(a) < 1e-12) {
      // With almost no slope the local coordinate is constant along the row: either it is in range
      // and sets no limit, or the interval is emptied for good, since later calls can only shrink
      // it.
      if (!(b >= from && b <= to)) t1 = t0 - 1;
      return;
    }
    double p = (from - b) / a, q = (to - b) / a;
    // A negative slope, as under a flip or a half turn, meets the far side first.
    if (p > q) std::swap(p, q);
    t0 = std::max(t0, p);
    t1 = std::min(t1, q);
  };
  within(inv.A, inv.C * cy + inv.X, r.X, double(r.X) + r.W);
  within(inv.B, inv.D * cy + inv.Y, r.Y, double(r.Y) + r.H);
  if (!(t0 <= t1)) return {lo, lo};
  // Column n has its centre at n + 0.5. For t0 = 2.2 and t1 = 6.7 this gives f = 2 and e = 7, the
  // centres 2.5 to 6.5; growing makes it [1, 8) and narrowing [3, 6).
  double f = std::ceil(t0 - 0.5), e = std::floor(t1 - 0.5) + 1;
  if (grow) {
    f -= 1;
    e += 1;
  } else {
    f += 1;
    e -= 1;
  }
  // Clamped while still double, because a nearly flat slope can give values too large to convert
  // to an integer.
  int64_t first = int64_t(std::clamp(f, double(lo), double(hi)));
  int64_t end = int64_t(std::clamp(e, double(lo), double(hi)));
  return {first, std::max(first, end)};
}

Rect grown(const Rect& r, float by) { return {r.X - by, r.Y - by, r.W + 2 * by, r.H + 2 * by}; }

// Takes magnitudes, so a radius's sign has no effect on how far its corner is taken to reach.
float largest(const scene::Radii& r) {
  return std::max({std::fabs(r[0]), std::fabs(r[1]), std::fabs(r[2]), std::fabs(r[3])});
}

// The inside of a rounded rectangle kept clear of its edge by a margin: two rectangles, one
// short of the corners' reach across and one along, whose union leaves out only the corners.
struct solidCross {
  Rect wide, tall;
  solidCross() = default;
  solidCross(const Rect& r, float radius, float margin) {
    // For a 100 by 60 box at the origin with radius 10 and margin 1, wide is {1, 11, 98, 38} and
    // tall is {11, 1, 78, 58}. A box too small for its corners gives a negative size, which
    // rowSpan reports as empty.
    float in = radius + margin;
    wide = {r.X + margin, r.Y + in, r.W - 2 * margin, r.H - 2 * in};
    tall = {r.X + in, r.Y + margin, r.W - 2 * in, r.H - 2 * margin};
  }
  // The longer of the two rows' runs, or their union where they meet.
  std::pair<int64_t, int64_t> row(const Affine& inv, int64_t y, int64_t lo, int64_t hi) const {
    auto a = rowSpan(inv, y, wide, false, lo, hi), b = rowSpan(inv, y, tall, false, lo, hi);
    if (a.first >= a.second) return b;
    if (b.first >= b.second) return a;
    if (a.first <= b.second && b.first <= a.second) {
      return {std::min(a.first, b.first), std::max(a.second, b.second)};
    }
    // Two separate runs cannot be returned as one without claiming the gap between them, so the
    // shorter is given up and its pixels get the exact test.
    return a.second - a.first >= b.second - b.first ? a : b;
  }
};

}  // namespace

void renderer::transformed(const scene::Op& op, scene::EffectPixels* fx,
                           const scene::BackdropImage* bd, int64_t index) {
  const Affine& T = op.Transform;
  auto invOpt = T.Inverse();
  // A transform that flattens the plane has no inverse, so no pixel could be traced back, and
  // nothing is drawn.
  if (!invOpt) return;
  const Affine inv = *invOpt;
  using scene::Kind;
  bool inset = op.Kind == Kind::Shadow && op.Inset;
  if (!inset && (op.Rect.W <= 0 || op.Rect.H <= 0)) return;
  if (inset && (op.Cast.W <= 0 || op.Cast.H <= 0)) return;
  scene::Bitmap pix;
  if (op.Kind == Kind::Image) {
    if (!op.Image || op.Image->W == 0 || op.Image->H == 0 || op.Src.W == 0 || op.Src.H == 0) return;
    pix = picture(*op.Image, canvases);
    if (pix.Pix.empty()) return;
  }
  scene::Radii signedRadii = scene::Corners(op.Rect, op.Radii, op.Continuous);
  shape outer = newShape(op.Rect, signedRadii);
  // A border with zero alpha is treated as having no width, which also lets the whole box count as
  // interior further down.
  std::array<float, 4> widths = op.BorderColor.A != 0 ? op.Border : std::array<float, 4>{};
  bool border = scene::HasBorder(widths);
  shape inner;
  bool innerEmpty = true;
  if (border) {
    auto [ir, irad] = scene::InnerRadii(op.Rect, signedRadii, widths);
    inner = newShape(ir, irad);
    innerEmpty = ir.W <= 0 || ir.H <= 0;
  }
  float o = opacityOf(op.Opacity);
  auto [fp, bp] = borderPainter(op, s->Stops, o);
  RGBAf bsolid = op.BorderColor.Premul(o);
  RGBAf col = op.Color.Premul(o);
  bool vis = fp.visible();
  Rect local = op.Rect;
  // An inset shadow shows within its cast, so the cast bounds it, and op.Rect may be empty; other
  // shadows spread out from op.Rect by the blur, 13 units for a blur of 8.
  if (inset) {
    local = op.Cast;
  } else if (op.Kind == Kind::Shadow) {
    float g = 1.5f * op.Blur + 1;
    local = {local.X - g, local.Y - g, local.W + 2 * g, local.H + 2 * g};
  }
  shape cast;
  bool hasCast = op.Kind == Kind::Shadow && op.Cast.W > 0 && op.Cast.H > 0;
  if (hasCast) cast = newShape(op.Cast, scene::Corners(op.Cast, op.CastRadii, op.Continuous));
  IRect pb = deviceBounds(*this, T.Bounds(local));
  float sx = 0, sy = 0;
  if (op.Kind == Kind::Image) {
    sx = op.Src.W / op.Rect.W;
    sy = op.Src.H / op.Rect.H;
  }
  // Under an affine transform a device row crosses the op's reach in one run of columns and
  // the part it surely covers whole in another: pixels outside the first are left alone, and
  // those inside the second need no coverage. For a shadow that part is under its cast, where
  // nothing shows.
  const bool affine = !T.Perspective() && !inset;
  float m = 0;
  if (affine) {
    // The two half diagonals of a pixel, taken to local space, bound how far its corners lie from
    // its centre. At a scale of 2 both come to 0.25 + 0.25, so m is 0.5 and edge is 1.01. The
    // position passed does not matter, as an affine map is the same everywhere.
    auto f1 = inv.VectorAt(0, 0, 0.5f, 0.5f);
    auto f2 = inv.VectorAt(0, 0, 0.5f, -0.5f);
    m = std::max(std::fabs(f1.first) + std::fabs(f1.second), std::fabs(f2.first) + std::fabs(f2.second));
  }
  const float edge = 2 * m + 0.01f;
  // An affine pixel's half extent across a local edge: a shadow's cast, which the card drawn
  // over it hides, ramps over the distance from its edge, as untransformed coverage does; what
  // shows keeps its sampled edges.
  float halfWidth = 0.5f;
  if (affine) {
    auto u = inv.VectorAt(0, 0, 1, 0), v = inv.VectorAt(0, 0, 0, 1);
    // At a scale of 2 a pixel spans 0.5 local units, so halfWidth is 0.25.
    halfWidth = 0.5f * std::max(std::fabs(u.first) + std::fabs(v.first), std::fabs(u.second) + std::fabs(v.second));
  }
  auto castCover = [&](const shape& sh, float lx, float ly, float pxc, float pyc) {
    if (!affine || !(halfWidth > 0)) return transformedCoverage(sh, T, inv, pxc, pyc);
    // Half covered on the edge itself, whole at halfWidth inside and nothing at halfWidth outside.
    return std::clamp(0.5f - shapeDist(sh, lx, ly) / (2 * halfWidth), 0.0f, 1.0f);
  };
  const bool shadow = op.Kind == Kind::Shadow;
  Rect reach = shadow ? local : grown(op.Rect, edge);
  // Past 3 sigma from a blurred box its shadow is under what a pixel shows.
  if (affine && shadow && op.Blur >= 1) reach = grown(op.Rect, 1.5f * op.Blur);
  solidCross whole;
  if (shadow) {
    if (hasCast) whole = {op.Cast, largest(scene::Corners(op.Cast, op.CastRadii, op.Continuous)), edge};
  } else if (!border) {
    whole = {op.Rect, largest(signedRadii), edge};
  } else if (!innerEmpty) {
    // With a border, just the area inside it is one flat colour, so the sure part comes from the
    // inner shape; if that is empty, no pixel skips the coverage test.
    whole = {inner.r, largest(inner.radii), edge};
  }
  const Rect castReach = hasCast ? grown(op.Cast, edge) : Rect{};
  // Made once a frame for all bands where it can be, else by this one.
  std::optional<shadowField> own;
  const shadowField* field = nullptr;
  if (shadow && op.Blur >= 1 && op.Rect.W > 0 && op.Rect.H > 0) {
    if (fills && index >= 0) field = fills->shadow(*s, size_t(index));
    // A shared field is used only if it was made from this op's values. Otherwise one is built in
    // own, which lives as long as the function, so the pointer holds for every row.
    if (!field || !field->madeFrom(op)) field = &own.emplace(op, outer);
  }
  float fxpA = 0, fypA = 0;
  if (affine && op.Kind == Kind::Image) {
    auto f1 = inv.VectorAt(0, 0, 1, 0);
    auto f2 = inv.VectorAt(0, 0, 0, 1);
    // The size of a device pixel in source pixels is constant under an affine map, so it is found
    // once here; perspective needs it anew at each pixel.
    fxpA = (std::fabs(f1.first) + std::fabs(f2.first)) * std::fabs(sx);
    fypA = (std::fabs(f1.second) + std::fabs(f2.second)) * std::fabs(sy);
  }
  // An opaque solid fill's pixels that it surely covers, unclipped, are its colour whatever
  // lies below: written as a run, as an untransformed fill's are.
  spanSource run;
  if (affine && op.Kind == Kind::Fill && vis && fp.solid() && fp.c1[3] >= 1) {
    run = spanSourceOf(1, fp.c1[0], fp.c1[1], fp.c1[2], fp.c1[3]);
  }
  for (int64_t i = pb.MinY; i < pb.MaxY; ++i) {
    // Columns in [cl, cr) are taken as unclipped; outside them clipCoverage is asked for each
    // pixel.
    auto [cl, cr] = clipSolid(i);
    int64_t ja = pb.MinX, jb = pb.MaxX, ka = 0, kb = 0, ca = ja, cb = jb;
    if (affine) {
      std::tie(ja, jb) = rowSpan(inv, i, reach, true, pb.MinX, pb.MaxX);
      // Searched within [ja, jb), so the sure run never leaves the columns the row visits.
      std::tie(ka, kb) = whole.row(inv, i, ja, jb);
      if (hasCast) std::tie(ca, cb) = rowSpan(inv, i, castReach, true, ja, jb);
    }
    int64_t ra = 0, rb = 0;
    if (!run.none) {
      ra = std::max(ka, cl);
      rb = std::min(kb, cr);
      if (ra < rb) blendSpan(px(0, i), ra, rb, run);
    }
    if (affine && shadow && field) {
      // Its values first, one after another, then blended as a fill's corner pixels are.
      ka = std::clamp(ka, ja, jb);
      kb = std::clamp(kb, ka, jb);
      if (profile.size() < size_t(jb - ja) + 8) profile.resize(size_t(jb - ja) + 8);
      float* cov = profile.data();
      const float pyc = i + 0.5f;
      const float castW = op.Cast.W / 2, castH = op.Cast.H / 2;
      const float castX = op.Cast.X + castW, castY = op.Cast.Y + castH;
      auto values = [&](int64_t from, int64_t to) {
        for (int64_t j = from; j < to; ++j) {
          const float pxc = j + 0.5f;
          const float lx = inv.A * pxc + inv.C * pyc + inv.X;
          const float ly = inv.B * pxc + inv.D * pyc + inv.Y;
          float sh = field->at(lx, ly);
          // 0.002 of 255 is about half a level, too faint to matter, so the cast and clip tests
          // are saved.
          if (sh <= 0.002f) {
            cov[j - ja] = 0;
            continue;
          }
          // Farther than a pixel's reach out of the cast's box it covers nothing.
          const float out = std::max(std::fabs(lx - castX) - castW, std::fabs(ly - castY) - castH);
          if (hasCast && j >= ca && j < cb && (!(halfWidth > 0) || out < halfWidth)) {
            sh *= 1 - castCover(cast, lx, ly, pxc, pyc);
          }
          if (j < cl || j >= cr) sh *= std::max(clipCoverage(j, i), 0.0f);
          cov[j - ja] = sh;
        }
      };
      // The gap [ka, kb) under the cast is left unfilled in the buffer, and no run reads it. With
      // ja = 10, ka = 14, kb = 20 and jb = 25, the runs are 4 pixels from offset 0 and 5 from
      // offset 10.
      values(ja, ka);
      values(kb, jb);
      std::array<cornerRun, 2> runs;
      size_t n = 0;
      if (ja < ka) runs[n++] = {px(ja, i), int32_t(ja), int32_t(ka - ja), 0};
      if (kb < jb) runs[n++] = {px(kb, i), int32_t(kb), int32_t(jb - kb), int32_t(kb - ja)};
      cornerPaint paint;
      paint.outer = profile.data();
      paint.color = col;
      paint.limit = area.MaxX;
      cornerPixels(std::span(runs.data(), n), paint);
      continue;
    }
    for (int64_t j = ja; j < jb; ++j) {
      if (j >= ra && j < rb) {
        // Stops one short because the loop's own increment then lands on rb. These pixels were
        // already written by blendSpan and must not be blended twice.
        j = rb - 1;
        continue;
      }
      const bool solid = j >= ka && j < kb;
      if (solid && shadow) {
        j = kb - 1;
        continue;
      }
      float k = j >= cl && j < cr ? 1 : clipCoverage(j, i);
      if (k <= 0) continue;
      float pxc = j + 0.5f, pyc = i + 0.5f;
      auto [lx, ly] = inv.Point(pxc, pyc);
      // Where the perspective divisor is zero or negative the point lies on or behind the viewer's
      // plane, and its local position would be a mirrored ghost.
      if (T.Perspective() && T.G * lx + T.H * ly + 1 <= 0) continue;
      uint8_t* p = px(j, i);
      if (inset) {
        float c = transformedCoverage(cast, T, inv, pxc, pyc);
        // What shows is the cast less the blurred shape; with an empty op.Rect there is nothing to
        // take away, and the whole cast is filled.
        if (op.Rect.W > 0 && op.Rect.H > 0) {
          float sh = field ? field->at(lx, ly) : transformedCoverage(outer, T, inv, pxc, pyc);
          c *= 1 - sh;
        }
        blend(p, c * k, col);
        continue;
      }
      if (shadow) {
        float sh = field ? field->at(lx, ly) : transformedCoverage(outer, T, inv, pxc, pyc);
        if (affine && sh <= 0.002f) continue;
        if (hasCast && j >= ca && j < cb) sh *= 1 - castCover(cast, lx, ly, pxc, pyc);
        blend(p, sh * k, col);
        continue;
      }
      float c = solid ? 1 : transformedCoverage(outer, T, inv, pxc, pyc);
      if (c <= 0) continue;
      switch (op.Kind) {
        case Kind::Fill: {
          if (vis) blend(p, c * k, fp.at(lx, ly));
          if (border && !solid) {
            float ci = innerEmpty ? 0 : transformedCoverage(inner, T, inv, pxc, pyc);
            // The ring is outer less inner coverage: 1 and 0.25 leave 0.75. Both are estimates, so
            // the difference is kept from going below zero.
            float e = std::max(c - ci, 0.0f);
            if (op.Dashed) e *= dash(op.Rect, lx, ly, widths);
            blend(p, e * k, borderAt(bp, op.BorderColor, lx, ly, bsolid));
          }
          break;
        }
        case Kind::Image: {
          // Maps the box onto the source rectangle: with a box 50 wide at x = 10 and a source 100
          // wide, sx is 2 and lx = 20 reads 20 source pixels in from Src.X.
          float u = (lx - op.Rect.X) * sx + op.Src.X, v = (ly - op.Rect.Y) * sy + op.Src.Y;
          float fxp = fxpA, fyp = fypA;
          if (!affine) {
            auto f1 = inv.VectorAt(pxc, pyc, 1, 0);
            auto f2 = inv.VectorAt(pxc, pyc, 0, 1);
            fxp = (std::fabs(f1.first) + std::fabs(f2.first)) * std::fabs(sx);
            fyp = (std::fabs(f1.second) + std::fabs(f2.second)) * std::fabs(sy);
          }
          blend(p, o * c * k, sampleOp(op, pix, u, v, fxp, fyp));
          break;
        }
        case Kind::Effect:
          if (fx) blend(p, o * c * k, fx->Color(lx, ly, bd));
          break;
        case Kind::Hole: {
          // Scales all four channels, alpha included, so what lies below is erased: full coverage
          // leaves 0, and half coverage turns 200 into 100.
          float f = 1 - o * c * k;
          for (int q = 0; q < 4; ++q) p[q] = to8(p[q] / 255.0f * f);
          break;
        }
        default:
          break;
      }
    }
  }
}

// Bilinear sample of the atlas cell at u, v of size w by h. Channels beyond the atlas's bytes per
// pixel stay zero. Pixel reads are unchecked, so the caller must have verified that the cell and
// the buffer are large enough.
std::array<float, 4> atlasSample(const scene::Atlas& a, int64_t u, int64_t v, int64_t w,
                                 int64_t h, float x, float y) {
  std::array<float, 4> out{};
  // Texel centres lie at halves: x = 3.5 becomes 3 and reads texel 3 alone, while x = 4 becomes
  // 3.5 and mixes texels 3 and 4 equally.
  x -= 0.5f;
  y -= 0.5f;
  float fx0 = std::floor(x), fy0 = std::floor(y);
  float fx = x - fx0, fy = y - fy0;
  int64_t ix = toPixel(fx0), iy = toPixel(fy0);
  int64_t bpp = std::min<int64_t>(a.BPP, 4);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      // Held to the glyph's own cell, so that filtering at its border repeats the edge texel
      // rather than picking up a neighbouring glyph.
      int64_t col = std::min(std::max(ix + c, u), u + w - 1);
      int64_t row = std::min(std::max(iy + r, v), v + h - 1);
      float wt = (c ? fx : 1 - fx) * (r ? fy : 1 - fy);
      size_t base = size_t((row * a.W + col) * a.BPP);
      for (int64_t k = 0; k < bpp; ++k) out[size_t(k)] += a.Pix[base + size_t(k)] / 255.0f * wt;
    }
  }
  return out;
}

// Each glyph's transform is applied before the op's, so every glyph has its own inverse, and one
// that cannot be inverted is skipped without stopping the rest.
void renderer::transformedGlyphs(const scene::Op& op) {
  std::optional<painter> pt;
  scene::Paint p = op.Paint;
  if (p == scene::Paint::Linear || p == scene::Paint::LinearOklab || scene::HasStops(p)) {
    pt = newPainter(op, s->Stops, opacityOf(op.Opacity));
  }
  int64_t end = std::min<int64_t>(op.End, int64_t(s->Glyphs.size()));
  for (int64_t gi = std::max<int64_t>(op.Start, 0); gi < end; ++gi) {
    const scene::Glyph& g = s->Glyphs[size_t(gi)];
    Affine M = op.Transform.Mul(g.Transform);
    Affine Mi;
    // An unset matrix stands for no transform, and device coordinates are then used as local ones.
    if (M.Set) {
      auto inv = M.Inverse();
      if (!inv) continue;
      Mi = *inv;
    }
    const scene::Atlas* at = s->AtlasOf(g);
    if (!at || g.UW == 0 || g.VH == 0) continue;
    // These tests are what atlasSample's unchecked reads rely on: the cell must lie inside the
    // atlas, and the pixel buffer must hold all of it.
    if (int64_t(g.U) + g.UW > at->W || int64_t(g.V) + g.VH > at->H ||
        int64_t(at->Pix.size()) < at->W * at->H * at->BPP) {
      continue;
    }
    // The same rounded origin places the box and is subtracted when sampling, so without a
    // transform pixel centres fall on texel centres and the glyph stays sharp.
    float gx = std::round(g.X), gy = std::round(g.Y);
    shape box = newShape({gx, gy, float(g.UW), float(g.VH)}, {});
    Rect db = M.Set ? M.Bounds(box.r) : box.r;
    IRect pb = deviceBounds(*this, db);
    RGBAf gc = g.Color.Premul(1);
    for (int64_t i = pb.MinY; i < pb.MaxY; ++i) {
      for (int64_t j = pb.MinX; j < pb.MaxX; ++j) {
        float k = clipCoverage(j, i);
        if (k <= 0) continue;
        float c = transformedCoverage(box, M, Mi, j + 0.5f, i + 0.5f) * k;
        if (c <= 0) continue;
        auto [lx, ly] = M.Set ? Mi.Point(j + 0.5f, i + 0.5f) : std::pair{j + 0.5f, i + 0.5f};
        auto t = atlasSample(*at, g.U, g.V, g.UW, g.VH, lx + g.U - gx, ly + g.V - gy);
        uint8_t* px4 = px(j, i);
        if (g.Colored) {
          // A coloured glyph keeps its own colours; all four channels are scaled by the glyph
          // colour's alpha alone.
          float a = g.Color.A / 255.0f;
          blend(px4, c, t[0] * a, t[1] * a, t[2] * a, t[3] * a);
          continue;
        }
        RGBAf colr = pt ? pt->at(lx, ly) : gc;
        // Separate stripes have no fixed direction once the glyph is turned, so the three are
        // averaged into one coverage: 0.2, 0.5 and 0.8 give 0.5.
        float cov = g.Subpixel ? (t[0] + t[1] + t[2]) / 3 : t[0];
        float contrast = g.Subpixel ? s->Text.SubpixelContrast : s->Text.Contrast;
        // glyphCoverage is given colour with alpha divided out, so 0.25 at alpha 0.5 is passed as
        // 0.5; zero alpha is caught first to avoid dividing by it. The blend still uses the
        // premultiplied colour.
        RGBAf u = colr[3] <= 0 ? RGBAf{0, 0, 0, 0}
                               : RGBAf{colr[0] / colr[3], colr[1] / colr[3], colr[2] / colr[3], colr[3]};
        float v = glyphCoverage(g, cov, contrast, s->Text.GammaRatios, u[0], u[1], u[2]);
        blend(px4, v * c, colr);
      }
    }
  }
}

}  // namespace vexo::raster

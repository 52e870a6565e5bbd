#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

namespace {

bool painted(scene::Paint p) {
  return p == scene::Paint::Linear || p == scene::Paint::LinearOklab || scene::HasStops(p);
}

RGBAf unpremul(const RGBAf& c) {
  if (c[3] <= 0) return {0, 0, 0, 0};
  return {c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
}

}  // namespace

void renderer::glyphs(const scene::Op& op, const glyphIndex::run* ix) {
  std::optional<painter> pt;
  if (painted(op.Paint)) pt = newPainter(op, s->Stops, opacityOf(op.Opacity));
  const scene::TextParams& tp = s->Text;
  bool gamma = tp.GammaRatios[0] != 0 || tp.GammaRatios[1] != 0 || tp.GammaRatios[2] != 0 ||
               tp.GammaRatios[3] != 0;
  auto draw = [&](const scene::Glyph& g, int64_t gx, int64_t gy) {
    IRect range{std::max(x0, gx), std::max(y0, gy), std::min(x1, gx + g.UW),
                std::min(y1, gy + g.VH)};
    if (range.Empty()) return;
    const scene::Atlas* at = (g.Colored || g.Subpixel) ? s->ColorAtlas.get() : s->MaskAtlas.get();
    if (!at) return;
    // Cells reaching outside the atlas are not drawn rather than read out of bounds.
    if (int64_t(g.U) + g.UW > at->W || int64_t(g.V) + g.VH > at->H ||
        int64_t(at->Pix.size()) < at->W * at->H * at->BPP || at->BPP < (g.Colored || g.Subpixel ? 4 : 1)) {
      return;
    }
    float k = g.Subpixel ? tp.SubpixelContrast : tp.Contrast;
    float thin = g.Thin ? 0.5f : 0;
    bool correct = k != 0 || thin != 0 || gamma;
    if (!g.Colored && !g.Subpixel && !pt && !correct && g.Color.A == 255) {
      maskOpaque(*at, g, gx, gy, range);
      return;
    }
    RGBAf col = g.Color.Premul(1);
    float w = col[3];
    for (int64_t y = range.MinY; y < range.MaxY; ++y) {
      auto [cl, cr] = clipSolid(y);
      const uint8_t* trow = at->Pix.data() + ((g.V + y - gy) * at->W + g.U - gx) * at->BPP;
      for (int64_t x = range.MinX; x < range.MaxX; ++x) {
        float cc = (x >= cl && x < cr) ? 1 : clipCoverage(x, y);
        if (cc == 0) continue;
        const uint8_t* t = trow + x * at->BPP;
        uint8_t* p = px(x, y);
        if (g.Colored) {
          blend(p, cc, t[0] / 255.0f * w, t[1] / 255.0f * w, t[2] / 255.0f * w, t[3] / 255.0f * w);
        } else if (g.Subpixel) {
          if (t[0] == 0 && t[1] == 0 && t[2] == 0) continue;
          RGBAf c = unpremul(pt ? pt->at(x + 0.5f, y + 0.5f) : col);
          std::array<float, 3> cov{t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f};
          if (correct) cov = scene::SubpixelCoverage(k, thin, cov, c[0], c[1], c[2], tp.GammaRatios);
          blendSubpixel(p, c[3] * cc, c[0], c[1], c[2], cov[0], cov[1], cov[2]);
        } else {
          if (t[0] == 0) continue;
          RGBAf c = pt ? pt->at(x + 0.5f, y + 0.5f) : col;
          float m = t[0] / 255.0f;
          if (correct) {
            RGBAf u = unpremul(c);
            m = scene::TextCoverage(m, k, thin, u[0], u[1], u[2], tp.GammaRatios);
          }
          blend(p, cc * m, c);
        }
      }
    }
  };
  if (ix) {
    const IRect band{x0, y0, x1, y1};
    for (const glyphIndex::block& b : ix->blocks) {
      if (!b.box.Overlaps(band)) continue;
      for (int64_t k = b.first; k < b.end; ++k) {
        draw(s->Glyphs[size_t(ix->start + k)], ix->at[size_t(k)][0], ix->at[size_t(k)][1]);
      }
    }
    return;
  }
  int64_t end = std::min<int64_t>(op.End, int64_t(s->Glyphs.size()));
  for (int64_t gi = std::max<int64_t>(op.Start, 0); gi < end; ++gi) {
    const scene::Glyph& g = s->Glyphs[size_t(gi)];
    draw(g, toPixel(std::round(g.X)), toPixel(std::round(g.Y)));
  }
}

void renderer::maskOpaque(const scene::Atlas& a, const scene::Glyph& g, int64_t gx, int64_t gy,
                          const IRect& range) {
  const uint32_t sb = g.Color.B, sg = g.Color.G, sr = g.Color.R;
  const uint32_t sbr = sb | sr << 16, sga = sg | 255u << 16;
  for (int64_t y = range.MinY; y < range.MaxY; ++y) {
    auto [cl, cr] = clipSolid(y);
    const uint8_t* trow = a.Pix.data() + (g.V + y - gy) * a.W + g.U - gx;
    uint8_t* row = px(0, y);
    for (int64_t x = range.MinX; x < range.MaxX; ++x) {
      uint32_t m = trow[x];
      if (m == 0) continue;
      uint8_t* p = row + x * 4;
      if (x < cl || x >= cr) {
        blend(p, clipCoverage(x, y) * m / 255.0f, sr / 255.0f, sg / 255.0f, sb / 255.0f, 1);
      } else if (m == 255) {
        p[0] = uint8_t(sb);
        p[1] = uint8_t(sg);
        p[2] = uint8_t(sr);
        p[3] = 255;
      } else {
        uint32_t q;
        std::memcpy(&q, p, 4);
        q = mixMask(q, sbr, sga, m);
        std::memcpy(p, &q, 4);
      }
    }
  }
}

RGBAf sample(const scene::Bitmap& img, float u, float v, float x, float y, float w, float h) {
  if (!img.Complete()) return {0, 0, 0, 0};
  float a = u - 0.5f, b = v - 0.5f;
  float fi = std::floor(a), fj = std::floor(b);
  float fx = a - fi, fy = b - fj;
  int64_t lowX = toPixel(x), highX = std::min<int64_t>(img.W - 1, iceil(x + w) - 1);
  int64_t lowY = toPixel(y), highY = std::min<int64_t>(img.H - 1, iceil(y + h) - 1);
  auto cx = [&](int64_t i) { return std::max(lowX, std::min(highX, i)); };
  auto cy = [&](int64_t j) { return std::max(lowY, std::min(highY, j)); };
  int64_t i = toPixel(fi), j = toPixel(fj);
  int64_t i0 = cx(i), i1 = cx(i + 1), j0 = cy(j), j1 = cy(j + 1);
  // The low limit may exceed the image when the rectangle lies outside it.
  auto at = [&](int64_t xi, int64_t yj) -> const uint8_t* {
    xi = std::clamp<int64_t>(xi, 0, img.W - 1);
    yj = std::clamp<int64_t>(yj, 0, img.H - 1);
    return img.Pix.data() + yj * img.Stride + xi * 4;
  };
  const uint8_t *p00 = at(i0, j0), *p10 = at(i1, j0), *p01 = at(i0, j1), *p11 = at(i1, j1);
  RGBAf out;
  for (int k = 0; k < 4; ++k) {
    out[size_t(k)] = ((p11[k] * fx + p01[k] * (1 - fx)) * fy + (p10[k] * fx + p00[k] * (1 - fx)) * (1 - fy)) / 255;
  }
  return out;
}

RGBAf sampleOp(const scene::Op& op, const scene::Bitmap& pix, float u, float v, float ax,
               float ay) {
  if (op.Pixelated) {
    auto snap = [](float c, float a) {
      float s = std::min(std::max(a, 1e-5f), 1.0f);
      float f = std::floor(c - 0.5f);
      return f + 0.5f + clamp01((c - 0.5f - f - 0.5f) / s + 0.5f);
    };
    u = snap(u, ax);
    v = snap(v, ay);
  }
  Rect src = op.Src;
  if (src.W < 0) {
    src.X += src.W;
    src.W = -src.W;
  }
  if (src.H < 0) {
    src.Y += src.H;
    src.H = -src.H;
  }
  RGBAf c = sample(pix, u, v, src.X, src.Y, src.W, src.H);
  if (op.Grayscale) {
    float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    c = {l, l, l, c[3]};
  }
  const scene::Color& t = op.Color;
  if (t.R != 0 || t.G != 0 || t.B != 0 || t.A != 0) {
    float a = t.A / 255.0f;
    c = {t.R / 255.0f * a * c[0], t.G / 255.0f * a * c[1], t.B / 255.0f * a * c[2], a * c[3]};
  }
  return c;
}

void renderer::image(const scene::Op& op) {
  const Rect& R = op.Rect;
  if (!op.Image || op.Image->W == 0 || op.Image->H == 0 || R.W <= 0 || R.H <= 0 ||
      op.Src.W == 0 || op.Src.H == 0) {
    return;
  }
  scene::Bitmap pix = picture(*op.Image, canvases);
  if (pix.Pix.empty()) return;
  float o = opacityOf(op.Opacity);
  shape sh = newShape(R, scene::Corners(R, op.Radii, op.Continuous));
  float sx = op.Src.W / R.W, sy = op.Src.H / R.H;
  IRect pb = pixelBounds(R);
  for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
    auto [cl, cr] = clipSolid(y);
    auto [sl, sr] = solidSpan(sh, float(y), float(y + 1));
    float v = sy * (y + 0.5f - R.Y) + op.Src.Y;
    for (int64_t x = pb.MinX; x < pb.MaxX; ++x) {
      float sv = (x >= sl && x < sr) ? o : coverage(sh, x + 0.5f, y + 0.5f) * o;
      if (x < cl || x >= cr) sv *= clipCoverage(x, y);
      if (sv <= 0) continue;
      float u = sx * (x + 0.5f - R.X) + op.Src.X;
      blend(px(x, y), sv, sampleOp(op, pix, u, v, std::fabs(sx), std::fabs(sy)));
    }
  }
}

}  // namespace vexo::raster

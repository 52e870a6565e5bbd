/*
 * Draws effects on the CPU and prepares the backdrop they may sample. backdrop::read shrinks an
 * area of the target and blurs it in numbered passes, each finished before the next starts because
 * it reads what the last one wrote. The renderer then paints an effect either over a rounded
 * rectangle or through the shapes of glyphs. Target pixels are B, G, R, A bytes, while effect
 * colours and backdrop samples are R, G, B, A floats.
 */
#include <algorithm>
#include <cmath>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"

namespace vexo::raster {

void backdrop::read(const Image& target, const scene::Backdrop& b) {
  static_cast<scene::Backdrop&>(img) = b;
  auto [w, h] = b.Size();
  img.W = w;
  img.H = h;
  size_t need = size_t(std::max<int64_t>(0, 4 * w * h));
  // Fresh vectors rather than a growing resize, since the old pixels would be copied just to be
  // overwritten. Both buffers keep their memory between reads, so a smaller area allocates
  // nothing.
  if (img.Pix.capacity() < need) {
    img.Pix = std::vector<float>(need);
    tmp = std::vector<float>(need);
  }
  img.Pix.resize(need);
  tmp.resize(need);
  if (need == 0) return;
  // Set before the first pass, whose averaging reads the target through it. The blur passes need
  // just the weights, img and tmp.
  dst = &target;
  run(0, h, b.Down * b.Down * w);
  if (b.Radius == 0) return;
  weights.resize(size_t(b.Radius + 1));
  for (int64_t i = 0; i <= b.Radius; ++i) weights[size_t(i)] = scene::BlurWeight(i, b.Sigma);
  run(1, h, (2 * b.Radius + 1) * w);
  run(2, w, (2 * b.Radius + 1) * h);
}

// The pass number travels in a member because the team's function is set once and receives just an
// index. It captures this, so the object must stay at its address afterwards. 200 rows of 400
// pixels with Radius 4 give 200 * 3600 / 65536 = 10 tasks, capped at 8.
void backdrop::run(int64_t p, int64_t n, int64_t work) {
  pass = p;
  int64_t tasks = std::min<int64_t>({n * work / 65536, processors(), 8});
  if (tasks > 1) {
    if (!lines.fn) lines.fn = [this](int, int64_t index) { line(index); };
    lines.run(int(tasks), n);
    return;
  }
  for (int64_t i = 0; i < n; ++i) line(i);
}

void backdrop::line(int64_t index) {
  switch (pass) {
    case 0:
      average(index);
      break;
    case 1:
      blur(tmp.data(), img.Pix.data(), 4, 4 * img.W, img.W, index);
      break;
    default:
      blur(img.Pix.data(), tmp.data(), 4 * img.W, 4, img.H, index);
      break;
  }
}

void backdrop::average(int64_t y) {
  const IRect& a = img.Area;
  int64_t D = img.Down;
  float inv = 1.0f / float(D * D);
  for (int64_t x = 0; x < img.W; ++x) {
    float r = 0, g = 0, b = 0, al = 0;
    for (int64_t k = 0; k < D; ++k) {
      // Clamping repeats the area's last row and column, so the division by D * D holds at the
      // edges too: for columns 0 to 4 and D = 2, output column 2 reads column 4 twice.
      int64_t row = std::min(a.MinY + D * y + k, a.MaxY - 1);
      for (int64_t l = 0; l < D; ++l) {
        int64_t col = std::min(a.MinX + D * x + l, a.MaxX - 1);
        const uint8_t* p = dst->Pix.data() + row * dst->Stride + col * 4;
        r += p[2] / 255.0f;
        g += p[1] / 255.0f;
        b += p[0] / 255.0f;
        al += p[3] / 255.0f;
      }
    }
    float* o = img.Pix.data() + (y * img.W + x) * 4;
    o[0] = to8(r * inv) / 255.0f;
    o[1] = to8(g * inv) / 255.0f;
    o[2] = to8(b * inv) / 255.0f;
    o[3] = to8(al * inv) / 255.0f;
  }
}

// One function serves both directions: step leads to the next pixel of a line and stride to the
// next line. Indexes are clamped to the line, so all weights count and a line of ones stays ones
// up to its ends.
void backdrop::blur(float* d, const float* src, int64_t step, int64_t stride, int64_t n,
                    int64_t index) {
  int64_t R = int64_t(weights.size()) - 1;
  float total = weights[0];
  for (int64_t k = 1; k <= R; ++k) total += 2 * weights[size_t(k)];
  const float* s = src + stride * index;
  float* out = d + stride * index;
  for (int64_t j = 0; j < n; ++j) {
    float acc[4];
    for (int c = 0; c < 4; ++c) acc[c] = weights[0] * s[j * step + c];
    for (int64_t k = 1; k <= R; ++k) {
      int64_t lo = std::max<int64_t>(j - k, 0), hi = std::min(j + k, n - 1);
      for (int c = 0; c < 4; ++c) acc[c] += weights[size_t(k)] * (s[lo * step + c] + s[hi * step + c]);
    }
    for (int c = 0; c < 4; ++c) out[j * step + c] = to8(acc[c] / total) / 255.0f;
  }
}

void renderer::effect(const scene::Op& op, scene::EffectPixels* fx, const scene::BackdropImage* b) {
  const Rect& R = op.Rect;
  // Written as negations so that a NaN size is turned away as well.
  if (!(R.W > 0) || !(R.H > 0)) return;
  float o = opacityOf(op.Opacity);
  scene::Radii sr = scene::Corners(R, op.Radii, op.Continuous);
  shape sh = newShape(R, sr);
  bool rounded = sr[0] != 0 || sr[1] != 0 || sr[2] != 0 || sr[3] != 0;
  IRect pb = pixelBounds(R);
  for (int64_t i = pb.MinY; i < pb.MaxY; ++i) {
    auto [c0, c1] = clipSolid(i);
    auto [s0, s1] = solidSpan(sh, float(i), float(i + 1));
    for (int64_t j = pb.MinX; j < pb.MaxX; ++j) {
      // Inside the solid span of a rounded shape coverage is taken as 1, which saves working it
      // out for each pixel.
      float a = (rounded && j >= s0 && j < s1) ? o : coverage(sh, j + 0.5f, i + 0.5f) * o;
      // Between c0 and c1 the clip counts as full, so its coverage is looked up just outside them.
      if (j < c0 || j >= c1) a *= clipCoverage(j, i);
      if (a <= 0) continue;
      auto c = fx->Color(j + 0.5f, i + 0.5f, b);
      uint8_t* p = px(j, i);
      // An opaque colour at full coverage replaces the pixel, so nothing needs to be read back
      // from the target.
      if (a >= 1 && c[3] >= 1) {
        p[0] = to8(c[2]);
        p[1] = to8(c[1]);
        p[2] = to8(c[0]);
        p[3] = 255;
      } else {
        blend(p, a, c);
      }
    }
  }
}

// Paints the effect through the glyphs' atlas masks, skipping coloured and subpixel glyphs.
// Transformed glyphs are sampled through the inverse matrix; the others copy atlas texels one to
// one. Neither way hands the effect a backdrop.
void renderer::maskedEffect(const scene::Op& op, const scene::EffectOp& eo,
                            scene::EffectPixels* fx) {
  float o = opacityOf(op.Opacity);
  const auto& ratios = s->Text.GammaRatios;
  float contrast = s->Text.Contrast;
  // The effect's colours are premultiplied, while glyphCoverage is given straight ones: {0.25, 0,
  // 0, 0.5} becomes {0.5, 0, 0, 0.5}. Zero alpha gives zeros instead of a division by zero.
  auto straight = [](const std::array<float, 4>& c) {
    if (c[3] <= 0) return std::array<float, 4>{0, 0, 0, 0};
    return std::array<float, 4>{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
  };
  int64_t end = std::min<int64_t>(eo.Glyphs[1], int64_t(s->Glyphs.size()));
  for (int64_t gi = std::max<int64_t>(eo.Glyphs[0], 0); gi < end; ++gi) {
    const scene::Glyph& g = s->Glyphs[size_t(gi)];
    if (g.Colored || g.Subpixel) continue;
    const scene::Atlas* at = s->AtlasOf(g);
    // The buffer and the glyph's cell are checked here because the direct path below indexes the
    // atlas without any further test.
    if (!at || at->BPP < 1 || int64_t(at->Pix.size()) < at->W * at->H * at->BPP) continue;
    if (int64_t(g.U) + g.UW > at->W || int64_t(g.V) + g.VH > at->H || g.UW == 0 || g.VH == 0) continue;
    float gx = std::round(g.X), gy = std::round(g.Y);
    Affine M = op.Transform.Mul(g.Transform);
    if (M.Set) {
      auto inv = M.Inverse();
      if (!inv) continue;
      Affine Mi = *inv;
      shape box = newShape({gx, gy, float(g.UW), float(g.VH)}, {});
      Rect db = M.Bounds(box.r);
      IRect pb{std::max(x0, ifloor(db.X)), std::max(y0, ifloor(db.Y)),
               std::min(iceil(db.X + db.W), x1),
               std::min(iceil(db.Y + db.H), y1)};
      for (int64_t i = pb.MinY; i < pb.MaxY; ++i) {
        for (int64_t j = pb.MinX; j < pb.MaxX; ++j) {
          float c = transformedCoverage(box, M, Mi, j + 0.5f, i + 0.5f) * clipCoverage(j, i) * o;
          if (c <= 0) continue;
          // The pixel centre goes back to the glyph's own space, which places both the atlas
          // sample and the effect's colour: with gx = 5 and U = 16, lx = 5.5 samples at 16.5.
          auto [lx, ly] = Mi.Point(j + 0.5f, i + 0.5f);
          auto t = atlasSample(*at, g.U, g.V, g.UW, g.VH, lx + g.U - gx, ly + g.V - gy);
          auto col = fx->Color(lx, ly, nullptr);
          auto u = straight(col);
          float cov = glyphCoverage(g, t[0], contrast, ratios, u[0], u[1], u[2]);
          blend(px(j, i), cov * c, col);
        }
      }
      continue;
    }
    int64_t igx = toPixel(gx), igy = toPixel(gy);
    IRect pb{std::max(x0, igx), std::max(y0, igy), std::min(x1, igx + g.UW), std::min(y1, igy + g.VH)};
    for (int64_t i = pb.MinY; i < pb.MaxY; ++i) {
      auto [c0, c1] = clipSolid(i);
      // Shifted so that the target column indexes it directly: with U = 16 and igx = 5, j = 7
      // reads atlas column 18.
      const uint8_t* trow = at->Pix.data() + ((g.V + i - igy) * at->W + g.U - igx) * at->BPP;
      for (int64_t j = pb.MinX; j < pb.MaxX; ++j) {
        uint8_t m = trow[j * at->BPP];
        // Empty texels leave before the effect is asked for a colour.
        if (m == 0) continue;
        float k = (j >= c0 && j < c1) ? o : clipCoverage(j, i) * o;
        if (k == 0) continue;
        auto col = fx->Color(j + 0.5f, i + 0.5f, nullptr);
        auto u = straight(col);
        float cov = glyphCoverage(g, m / 255.0f, contrast, ratios, u[0], u[1], u[2]);
        blend(px(j, i), cov * k, col);
      }
    }
  }
}

}  // namespace vexo::raster

/*
 * Prepares scene effects on the CPU: it packs uniform words into shader byte layouts, decides
 * whether two effect ops would draw the same, and works out which pixels a blur needs and at what
 * reduction. BackdropOf and ImageBlur share blurOf, which fixes Down, Sigma and Radius before an
 * area is chosen. Size, ImageSrc and Sample then rely on that same Down and Area to move between
 * full-size and reduced pixels.
 */
#include "vexo/internal/scene/effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexo::scene {

std::span<uint8_t> ShaderLayout::Pack(std::vector<uint8_t>& dst,
                                      std::span<const uint32_t> words) const {
  size_t size = size_t(std::max<int64_t>(Size, 0));
  // The buffer grows but never shrinks, so it can be reused; the returned span covers just the
  // first Size bytes and points into dst.
  if (dst.size() < size) dst.resize(size);
  std::memset(dst.data(), 0, size);
  size_t n = std::min(Lanes.size(), words.size());
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      // Bytes go out lowest first: 0x11223344 at offset 4 stores 44 33 22 11. Bytes outside the
      // buffer are dropped one by one.
      int64_t at = int64_t(Lanes[i]) + k;
      if (at >= 0 && at < int64_t(size)) dst[size_t(at)] = uint8_t(words[i] >> (8 * k));
    }
  }
  return std::span<uint8_t>(dst.data(), size);
}

std::span<const uint32_t> EffectOp::WordsOf(std::span<const uint32_t> pool,
                                            std::array<int32_t, 2> range) {
  // Ranges are half-open; an empty, reversed or out-of-pool range yields an empty span.
  if (range[0] < 0 || range[1] <= range[0] || size_t(range[1]) > pool.size()) return {};
  return pool.subspan(size_t(range[0]), size_t(range[1] - range[0]));
}

bool EffectOp::Same(const EffectOp& o, std::span<const uint32_t> words,
                    std::span<const uint32_t> otherWords) const {
  if (Effect != o.Effect || Blur != o.Blur || Params != o.Params) return false;
  if (Masked() != o.Masked()) return false;
  // Compares glyph counts, not positions: {10, 14} matches {30, 34}. Widening first keeps the
  // subtraction from overflowing.
  if (Masked() && int64_t(Glyphs[1]) - Glyphs[0] != int64_t(o.Glyphs[1]) - o.Glyphs[0]) {
    return false;
  }
  if (Origin != o.Origin) return false;
  for (int i = 0; i < 4; ++i) {
    // Pictures may change without a trace here: redraw every frame.
    if (Images[i] || o.Images[i]) return false;
  }
  // The ops may index different pools, so the words are compared, not the ranges.
  return std::ranges::equal(WordsOf(words, Uniforms), WordsOf(otherWords, o.Uniforms)) &&
         std::ranges::equal(WordsOf(words, WideUniforms), WordsOf(otherWords, o.WideUniforms));
}

std::pair<int64_t, int64_t> Backdrop::Size() const {
  // Rounds up so a partial block still gets a pixel: 9 with Down 4 gives 3.
  auto up = [&](int64_t n) { return n <= 0 ? 0 : (n + Down - 1) / Down; };
  return {up(Area.Dx()), up(Area.Dy())};
}

Rect Backdrop::ImageSrc(const Rect& r) const {
  float d = float(Down);
  return {(r.X - float(Area.MinX)) / d, (r.Y - float(Area.MinY)) / d, r.W / d, r.H / d};
}

namespace {

// Down-sampling, remaining sigma and radius for a blur of standard deviation sigma.
Backdrop blurOf(float sigma) {
  Backdrop b;
  float s = std::max(sigma, 0.0f);
  // std::max passes a NaN first argument through, so it needs its own check.
  if (std::isnan(sigma)) s = 0;
  while (b.Down < 8 && s / float(2 * b.Down) >= 2) b.Down *= 2;
  float d = float(b.Down);
  // Averaging d pixels already blurs with variance d * d / 12, so that is subtracted before
  // scaling to reduced pixels. Sigma 10 with Down 4 leaves about 2.48, hence Radius 8.
  b.Sigma = s == 0 ? 0 : std::sqrt(std::max(s * s - d * d / 12, 0.0f)) / d;
  b.Radius = int64_t(std::ceil(3 * b.Sigma));
  return b;
}

// Floor and ceil into integers with the float range checked first.
int64_t toInt(double v) {
  // Clamp lets NaN through, and casting it is undefined. The 4e18 limits also let two results be
  // subtracted without overflow.
  if (std::isnan(v)) return 0;
  return int64_t(std::clamp(v, -4.0e18, 4.0e18));
}

}  // namespace

Backdrop BackdropOf(int64_t width, int64_t height, float x, float y, float w, float h,
                    float sigma) {
  Backdrop b = blurOf(sigma);
  // Radius counts reduced pixels, so it is scaled back, plus one reduced pixel of margin: Down 4
  // and Radius 8 give 36.
  double pad = double(b.Down + b.Down * b.Radius);
  IRect area{toInt(std::floor(x - pad)), toInt(std::floor(y - pad)),
             toInt(std::ceil(double(x) + w + pad)), toInt(std::ceil(double(y) + h + pad))};
  b.Area = area.Intersect(IRect{0, 0, width, height});
  return b;
}

IRect ImageArea(int64_t width, int64_t height, const Rect& r) {
  double x = r.X, y = r.Y, w = r.W, h = r.H;
  // A negative size means a flipped rectangle: x 10 with w -4 covers 6 to 10.
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  IRect a{toInt(std::floor(x)), toInt(std::floor(y)), toInt(std::ceil(x + w)),
          toInt(std::ceil(y + h))};
  return a.Intersect(IRect{0, 0, width, height});
}

Backdrop ImageBlur(int64_t width, int64_t height, const Rect& src, float sigma) {
  Backdrop b = blurOf(sigma);
  // Unlike BackdropOf, no blur padding is added, so the area stays within the source rectangle's
  // pixels.
  b.Area = ImageArea(width, height, src);
  return b;
}

float BlurWeight(int64_t offset, float sigma) {
  // Also catches NaN and avoids dividing by zero. Weights peak at 1 and are not normalised here.
  if (!(sigma > 0)) return 1;
  double o = double(offset);
  return float(std::exp(-o * o / (2 * double(sigma) * sigma)));
}

std::array<float, 3> BackdropImage::Sample(float x, float y) const {
  if (W <= 0 || H <= 0 || int64_t(Pix.size()) < W * H * 4) return {0, 0, 0};
  auto [px, py] = Transform.Point(x, y);
  float d = float(Down);
  // Pixel centres lie at half positions: with Down 4 and MinX 0, px 2 lands exactly on pixel 0.
  float fx = (px - float(Area.MinX)) / d - 0.5f;
  float fy = (py - float(Area.MinY)) / d - 0.5f;
  float flx = std::floor(fx), fly = std::floor(fy);
  auto clampTo = [](float v, int64_t n) {
    if (!(v >= 0)) return int64_t{0};  // NaN too
    if (v >= float(n - 1)) return n - 1;
    return int64_t(v);
  };
  // Each neighbour is clamped separately, so edge pixels repeat outside the picture.
  int64_t x0 = clampTo(flx, W), x1 = clampTo(flx + 1, W);
  int64_t y0 = clampTo(fly, H), y1 = clampTo(fly + 1, H);
  float tx = fx - flx, ty = fy - fly;
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) {
    auto p = [&](int64_t xx, int64_t yy) { return Pix[size_t((yy * W + xx) * 4 + c)]; };
    out[c] = (p(x1, y1) * tx + p(x0, y1) * (1 - tx)) * ty +
             (p(x1, y0) * tx + p(x0, y0) * (1 - tx)) * (1 - ty);
  }
  return out;
}

// Signed distance to the outline: negative inside, positive outside. The radius comes from the
// quadrant holding the point, in the order low x and low y, high x and low y, both high, low x and
// high y.
float SDRoundRect(const Rect& r, float x, float y, const std::array<float, 4>& radii) {
  float hw = r.W / 2, hh = r.H / 2;
  float dx = x - (r.X + hw), dy = y - (r.Y + hh);
  float rad;
  if (dx < 0 && dy < 0) {
    rad = radii[0];
  } else if (dx >= 0 && dy < 0) {
    rad = radii[1];
  } else if (dx >= 0 && dy >= 0) {
    rad = radii[2];
  } else {
    rad = radii[3];
  }
  // For a 20 by 10 rectangle with radii 2, the centre gives qx -8 and qy -3, so the result is -3 -
  // 2 = -5.
  float qx = std::fabs(dx) - hw + rad, qy = std::fabs(dy) - hh + rad;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - rad;
}

}  // namespace vexo::scene

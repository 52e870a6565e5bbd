#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXO_SPAN_AVX2 1
#endif

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

shape newShape(const Rect& r, const scene::Radii& rd) {
  shape s;
  s.r = r;
  bool cont = rd[0] < 0 || rd[1] < 0 || rd[2] < 0 || rd[3] < 0;
  for (int i = 0; i < 4; ++i) s.radii[i] = std::fabs(rd[i]);
  if (!cont) return s;
  s.continuous = true;
  static constexpr int horiz[4] = {1, 0, 3, 2};
  static constexpr int vert[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    s.corners[i] = scene::newContCorner(s.radii[i], s.radii[horiz[i]], s.radii[vert[i]], r.W, r.H);
  }
  return s;
}

float areaCoverage(const Rect& r, float px, float py) {
  return clamp01(std::min(r.X + r.W, px + 0.5f) - std::max(r.X, px - 0.5f)) *
         clamp01(std::min(r.Y + r.H, py + 0.5f) - std::max(r.Y, py - 0.5f));
}

std::pair<bool, float> contDist(const shape& s, float px, float py) {
  const Rect& r = s.r;
  float d = -std::min(std::min(px - r.X, r.X + r.W - px), std::min(py - r.Y, r.Y + r.H - py));
  bool in = false;
  float ox[4] = {px - r.X, r.X + r.W - px, r.X + r.W - px, px - r.X};
  float oy[4] = {py - r.Y, py - r.Y, r.Y + r.H - py, r.Y + r.H - py};
  for (int i = 0; i < 4; ++i) {
    if (!(s.radii[i] > 0)) continue;
    const auto& c = s.corners[i];
    if (ox[i] < c.e && oy[i] < c.e) {
      in = true;
      d = std::max(d, c.dist(ox[i], oy[i]));
    }
  }
  return {in, d};
}

float contCoverage(const shape& s, float px, float py) {
  auto [in, d] = contDist(s, px, py);
  if (!in) return areaCoverage(s.r, px, py);
  if (std::fabs(d) > 2) return d < 0 ? 1 : 0;
  float dx = contDist(s, px + 0.0625f, py).second - d;
  float dy = contDist(s, px, py + 0.0625f).second - d;
  return clamp01(0.5f - 0.0625f * d / std::max(std::fabs(dx) + std::fabs(dy), 1e-6f));
}

float coverage(const shape& s, float px, float py) {
  if (s.continuous) return contCoverage(s, px, py);
  const Rect& r = s.r;
  float dx = px - (r.X + r.W / 2), dy = py - (r.Y + r.H / 2);
  float rad = dy < 0 ? (dx < 0 ? s.radii[0] : s.radii[1]) : (dx < 0 ? s.radii[3] : s.radii[2]);
  if (rad <= 0) return areaCoverage(r, px, py);
  float qx = std::fabs(dx) - r.W / 2 + rad, qy = std::fabs(dy) - r.H / 2 + rad;
  float d = (qx > 0 && qy > 0) ? std::sqrt(qx * qx + qy * qy) - rad : std::max(qx, qy) - rad;
  return clamp01(0.5f - d);
}

straightRows straightOf(const shape& s) {
  const Rect& r = s.r;
  float right = r.X + r.W, bottom = r.Y + r.H;
  if (s.continuous || !std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(right) ||
      !std::isfinite(bottom)) {
    return {};
  }
  for (float rad : s.radii) {
    if (!std::isfinite(rad)) return {};
  }
  // Rows at least a radius (and a row to spare for rounding) from the top and the bottom
  // edge: every corner's inset there is 0, so solidSpan() gives the edges' columns.
  double top = std::ceil(double(r.Y) + std::max(s.radii[0], s.radii[1])) + 1;
  double end = std::floor(double(bottom) - std::max(s.radii[2], s.radii[3])) - 1;
  if (!(top < end)) return {};
  return {toPixel(top), toPixel(end), {iceil(r.X), ifloor(right)}};
}

namespace {

// Whether coverage() is 0 all along the row (or column) of pixel centres at p.
bool lineOutside(const shape& s, float p, bool column) {
  const Rect& r = s.r;
  if (s.continuous || !std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.W) ||
      !std::isfinite(r.H)) {
    return false;
  }
  float lo = column ? r.X : r.Y, len = column ? r.W : r.H;
  // coverage()'s own arithmetic along the line. Its distance is never below q − rad (the
  // square root of qx² + qy² rounds to at least either), so a line half a pixel or more
  // outside at the other axis's q ≤ 0 is outside everywhere; corners without a radius use
  // the area.
  float d = p - (lo + len / 2);
  int first = d < 0 ? 0 : (column ? 1 : 3), second = d < 0 ? (column ? 3 : 1) : 2;
  for (int i : {first, second}) {
    float rad = s.radii[size_t(i)];
    if (rad <= 0) {
      if (clamp01(std::min(lo + len, p + 0.5f) - std::max(lo, p - 0.5f)) != 0) return false;
      continue;
    }
    float q = std::fabs(d) - len / 2 + rad;
    if (!(0.5f - (q - rad) <= 0)) return false;
  }
  return true;
}

}  // namespace

bool rowOutside(const shape& s, float py) { return lineOutside(s, py, false); }
bool columnOutside(const shape& s, float px) { return lineOutside(s, px, true); }

float shapeDist(const shape& s, float x, float y) {
  if (s.continuous) return contDist(s, x, y).second;
  return scene::SDRoundRect(s.r, x, y, s.radii);
}

float insetOf(const shape& s, int i, float t) {
  if (s.continuous) return s.corners[i].inset(t).second;
  float r = s.radii[i];
  if (r <= 0 || t >= r) return 0;
  if (t <= 0) return r;
  return r - std::sqrt(r * r - (r - t) * (r - t));
}

std::pair<int64_t, int64_t> solidSpan(const shape& s, float y0, float y1) {
  const Rect& r = s.r;
  if (y0 < r.Y || y1 > r.Y + r.H) return {0, 0};
  float l = std::max(insetOf(s, 0, y0 - r.Y), insetOf(s, 3, r.Y + r.H - y1));
  float rt = std::max(insetOf(s, 1, y0 - r.Y), insetOf(s, 2, r.Y + r.H - y1));
  return {iceil(r.X + l), ifloor(r.X + r.W - rt)};
}

float transformedCoverage(const shape& s, const Affine& t, const Affine& inv, float x, float y) {
  if (!inv.Set) return coverage(s, x, y);
  auto [lx, ly] = inv.Point(x, y);
  if (t.Perspective() && t.G * lx + t.H * ly + 1 <= 0) return 0;
  float d = shapeDist(s, lx, ly);
  auto f1 = inv.VectorAt(x, y, 0.5f, 0.5f);
  auto f2 = inv.VectorAt(x, y, 0.5f, -0.5f);
  float m = std::max(std::fabs(f1.first) + std::fabs(f1.second),
                     std::fabs(f2.first) + std::fabs(f2.second));
  if (d < -2 * m) return 1;
  if (d > 2 * m) return 0;
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      auto [sx, sy] = inv.Point(x - 0.5f + (j + 0.5f) * 0.25f, y - 0.5f + (i + 0.5f) * 0.25f);
      if (shapeDist(s, sx, sy) <= 0) ++count;
    }
  }
  return count * 0.0625f;
}

bool Contains(const Rect& r, const std::array<float, 4>& radii, bool continuous, float x,
              float y) {
  if (!(r.X <= x && x < r.X + r.W && r.Y <= y && y < r.Y + r.H)) return false;
  shape s = newShape(r, scene::Corners(r, radii, continuous));
  return shapeDist(s, x, y) <= 0;
}

void blendSubpixel(uint8_t* p, float al, float r, float g, float b, float cr, float cg, float cb) {
  float kr = cr * al, kg = cg * al, kb = cb * al;
  p[0] = to8((1 - kb) * (p[0] / 255.0f) + b * kb);
  p[1] = to8((1 - kg) * (p[1] / 255.0f) + g * kg);
  p[2] = to8((1 - kr) * (p[2] / 255.0f) + r * kr);
  float ka = (kr + kg + kb) / 3;
  p[3] = to8((1 - ka) * (p[3] / 255.0f) + ka);
}

// Span kernels ------------------------------------------------------------------------------
//
// A translucent span's bytes are min(255, div255(byte·f) + source). In sixteen-bit lanes
// u = byte·f + 128 stays below 2^16, where (u·257) >> 16 is div255 exactly, and a saturating
// byte add is the min: the vector forms give the scalar form's bytes.

namespace {

#if defined(__SSE2__)
// Four pixels; f16 holds f in every lane, src the source pixel four times.
inline __m128i scaleAdd(__m128i d, __m128i f16, __m128i src) {
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128),
                k257 = _mm_set1_epi16(257);
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), f16);
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), f16);
  lo = _mm_mulhi_epu16(_mm_add_epi16(lo, k128), k257);
  hi = _mm_mulhi_epu16(_mm_add_epi16(hi, k128), k257);
  return _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
}

// n ≥ 4; stores on 16-byte boundaries between an unaligned first and last.
void fillNarrow(uint8_t* p, int64_t n, uint32_t v) {
  const __m128i w = _mm_set1_epi32(int32_t(v));
  uint8_t* const end = p + n * 4;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
  uint8_t* q = p + 16;
  // Only a pixel-aligned start keeps the pattern's phase at an aligned address.
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    q = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t(15));
    for (; end - q >= 16; q += 16) _mm_store_si128(reinterpret_cast<__m128i*>(q), w);
  } else {
    for (; end - q >= 16; q += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), w);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), w);
}
#endif

#if defined(VEXO_SPAN_AVX2)
// fillNarrow in 32-byte stores, which then stay within a cache line each; n ≥ 8.
__attribute__((target("avx2"))) void fillWide(uint8_t* p, int64_t n, uint32_t v) {
  const __m256i w = _mm256_set1_epi32(int32_t(v));
  uint8_t* const end = p + n * 4;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), w);
  uint8_t* q = p + 32;
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    q = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t(31));
    for (; end - q >= 64; q += 64) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(q), w);
      _mm256_store_si256(reinterpret_cast<__m256i*>(q + 32), w);
    }
    if (end - q >= 32) _mm256_store_si256(reinterpret_cast<__m256i*>(q), w);
  } else {
    for (; end - q >= 32; q += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), w);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), w);
}

// The translucent span's first n8 pixels, n8 a multiple of 8.
__attribute__((target("avx2"))) void scaleAddWide(uint8_t* p, int64_t n8, uint32_t f,
                                                  uint32_t src) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128),
                k257 = _mm256_set1_epi16(257), f16 = _mm256_set1_epi16(int16_t(f)),
                s = _mm256_set1_epi32(int32_t(src));
  for (int64_t i = 0; i < n8; i += 8, p += 32) {
    __m256i* q = reinterpret_cast<__m256i*>(p);
    const __m256i d = _mm256_loadu_si256(q);
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), f16);
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), f16);
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, k128), k257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, k128), k257);
    _mm256_storeu_si256(q, _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s));
  }
}
#endif

}  // namespace

void fillLong(uint8_t* p, int64_t n, uint32_t v) {
#if defined(VEXO_SPAN_AVX2)
  if (n >= 8 && wideKernels()) {
    fillWide(p, n, v);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 4) {
    fillNarrow(p, n, v);
    return;
  }
#endif
  for (int64_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &v, 4);
}

void blendSpan(uint8_t* row, int64_t x0, int64_t x1, float c, float r, float g, float b,
               float a) {
  if (x0 >= x1 || !(a * c > 0)) return;
  uint8_t src[4] = {to8(b * c), to8(g * c), to8(r * c), 0};
  float e = a * c;
  src[3] = e >= 1 ? 255 : to8(e);
  uint8_t* p = row + x0 * 4;
  int64_t n = x1 - x0;
  if (src[3] == 255) {
    fillPixels(p, n, src);
    return;
  }
  uint32_t f = 255 - src[3];
  int64_t i = 0;
#if defined(__SSE2__)
  uint32_t s4;
  std::memcpy(&s4, src, 4);
#if defined(VEXO_SPAN_AVX2)
  if (n >= 8 && wideKernels()) {
    i = n & ~int64_t(7);
    scaleAddWide(p, i, f, s4);
    p += i * 4;
  }
#endif
  const __m128i f16 = _mm_set1_epi16(int16_t(f)), s = _mm_set1_epi32(int32_t(s4));
  for (; i + 4 <= n; i += 4, p += 16) {
    __m128i* q = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(q, scaleAdd(_mm_loadu_si128(q), f16, s));
  }
#endif
  for (; i < n; ++i, p += 4) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::min<uint32_t>(255, div255(p[k] * f) + src[k]));
  }
}

float erf(float x) {
  float a = std::fabs(x);
  float x2 = x * x;
  float p = 1 + 0.278393f * a + 0.230389f * x2 + 0.078108f * x2 * x2;
  p = p * p;
  float v = 1 - 1 / (p * p);
  return x < 0 ? -v : v;
}

float gaussian(float x, float sigma) {
  return std::exp(-x * x / (2 * sigma * sigma)) / (2.5066283f * sigma);
}

}  // namespace vexo::raster

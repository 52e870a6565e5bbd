#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXO_GLYPH_AVX2 1
#endif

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

// Whether the processor (and the system, which must save its registers) has AVX2.
bool cpuHasAVX2() {
#if defined(VEXO_GLYPH_AVX2)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

#if defined(VEXO_GLYPH_AVX2)
bool hasAVX2() { return wideKernels(); }

// Eight pixels by eight mask bytes, as two of opaqueMask's groups of four would give them.
// Each byte pair (255 − m, m) times (byte − 128, source − 128) sums, in one step, to
// t − 128·255 with t = byte·(255 − m) + source·m, within ±32640 so never saturated; adding
// 32768 gives t + 128 in sixteen bits, whose (·257) >> 16 is the narrow form's: the same bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i mixWide(__m256i d, __m256i m,
                                                                      __m256i srcBiased) {
  const __m256i k80 = _mm256_set1_epi8(int8_t(0x80)), kFF = _mm256_set1_epi8(int8_t(0xFF)),
                k8000 = _mm256_set1_epi16(int16_t(0x8000)), k257 = _mm256_set1_epi16(257);
  const __m256i db = _mm256_xor_si256(d, k80), f = _mm256_xor_si256(m, kFF);
  // Within each half: pixels 0 and 1 of it in lo, 2 and 3 in hi.
  __m256i tl = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(f, m), _mm256_unpacklo_epi8(db, srcBiased));
  __m256i th = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(f, m), _mm256_unpackhi_epi8(db, srcBiased));
  tl = _mm256_mulhi_epu16(_mm256_add_epi16(tl, k8000), k257);
  th = _mm256_mulhi_epu16(_mm256_add_epi16(th, k8000), k257);
  return _mm256_packus_epi16(tl, th);
}

// An opaque colour spread for eight pixels at a time.
struct wideColour {
  __m256i src, whole, spread;
};

__attribute__((target("avx2"), always_inline)) inline wideColour wideOf(uint32_t solid) {
  return {_mm256_set1_epi32(int32_t(solid ^ 0x80808080u)), _mm256_set1_epi32(int32_t(solid)),
          // Each mask byte spread over its pixel's four bytes; each half of the register holds
          // all eight bytes, the shuffle picking within halves.
          _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
                           6, 6, 6, 6, 7, 7, 7, 7)};
}

// Eight pixels at p by the mask bytes in m8.
__attribute__((target("avx2"), always_inline)) inline void mixEight(uint8_t* p, uint64_t m8,
                                                                    const wideColour& c) {
  if (m8 == 0) return;
  __m256i* q = reinterpret_cast<__m256i*>(p);
  if (m8 == ~uint64_t(0)) {
    _mm256_storeu_si256(q, c.whole);
    return;
  }
  __m256i m = _mm256_shuffle_epi8(_mm256_set1_epi64x(int64_t(m8)), c.spread);
  _mm256_storeu_si256(q, mixWide(_mm256_loadu_si256(q), m, c.src));
}

// opaqueMask::narrow for spans of 5 to 8, a row of eight pixels in one step; the caller gives
// room for 8 pixels a row. Out of line: it is compiled for AVX2 and called only where present.
__attribute__((target("avx2"), noinline)) void narrowWide(uint8_t* p, int64_t stride,
                                                          const uint8_t* mask,
                                                          int64_t maskStride, uint64_t keep,
                                                          int64_t rows, uint32_t solid) {
  const wideColour c = wideOf(solid);
  for (int64_t row = 0; row < rows; ++row, p += stride, mask += maskStride) {
    uint64_t m8;
    std::memcpy(&m8, mask, 8);
    mixEight(p, m8 & keep, c);
  }
}

// The first n8 pixels of a row, n8 a multiple of 8, by as many mask bytes, eight at a time as
// narrowWide does them.
__attribute__((target("avx2"), noinline)) void spanWide(uint8_t* p, const uint8_t* mask,
                                                        int64_t n8, uint32_t solid) {
  const wideColour c = wideOf(solid);
  for (int64_t x = 0; x < n8; x += 8) {
    uint64_t m8;
    std::memcpy(&m8, mask + x, 8);
    mixEight(p + x * 4, m8, c);
  }
}
#endif

// An opaque colour's blend through mask bytes, its constants made once for many rows.
class opaqueMask {
 public:
  explicit opaqueMask(const scene::Color& c) { set(c); }

  void set(const scene::Color& c) {
    sbr_ = c.B | uint32_t(c.R) << 16;
    sga_ = c.G | 255u << 16;
    const uint8_t solid[4] = {c.B, c.G, c.R, 255};
    std::memcpy(&solid_, solid, 4);
#if defined(__SSE2__)
    src_ = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(solid_)), _mm_setzero_si128());
#endif
  }

  // The colour's B, G, R, A bytes as one word.
  uint32_t solid() const { return solid_; }

  // maskRows's work.
  void rows(uint8_t* p, int64_t stride, const uint8_t* mask, int64_t maskStride, int64_t n,
            int64_t rows, int64_t room) const {
#if defined(__SSE2__)
    // A last group of fewer than four goes in one step too where the pixels after the span
    // may be rewritten: a mask byte of 0 leaves them as they are.
    const int64_t groups = room >= ((n + 3) & ~int64_t(3)) ? n : n & ~int64_t(3);
#else
    const int64_t groups = 0;
#endif
#if defined(VEXO_GLYPH_AVX2)
    // Whole groups of eight first, where the processor has AVX2.
    const int64_t eights = wide_ ? n & ~int64_t(7) : 0;
#endif
    for (int64_t row = 0; row < rows; ++row, p += stride, mask += maskStride) {
      int64_t x = 0;
#if defined(VEXO_GLYPH_AVX2)
      if (eights > 0) {
        spanWide(p, mask, eights, solid_);
        x = eights;
      }
#endif
#if defined(__SSE2__)
      for (; x < groups; x += 4) {
        uint32_t m4;
        if (x + 4 <= n) {
          std::memcpy(&m4, mask + x, 4);
        } else {
          // Gathered in a register: bytes stored for a wider load would stall it.
          m4 = mask[x];
          if (x + 1 < n) m4 |= uint32_t(mask[x + 1]) << 8;
          if (x + 2 < n) m4 |= uint32_t(mask[x + 2]) << 16;
        }
        group(p + x * 4, m4);
      }
#endif
      for (; x < n; ++x) {
        uint32_t m = mask[x];
        if (m == 0) continue;
        uint32_t q;
        std::memcpy(&q, p + x * 4, 4);
        q = mixMask(q, sbr_, sga_, m);
        std::memcpy(p + x * 4, &q, 4);
      }
    }
  }

  // rows() for spans of at most 8, each row's mask read as one word of 8 bytes: the caller
  // lets 8 bytes be read from every row's start and gives room for 4 pixels, 8 where n > 4.
  void narrow(uint8_t* p, int64_t stride, const uint8_t* mask, int64_t maskStride, int64_t n,
              int64_t rows) const {
#if defined(__SSE2__)
    const uint64_t keep = n >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
#if defined(VEXO_GLYPH_AVX2)
    if (n > 4 && wide_) {
      narrowWide(p, stride, mask, maskStride, keep, rows, solid_);
      return;
    }
#endif
    for (int64_t row = 0; row < rows; ++row, p += stride, mask += maskStride) {
      uint64_t m8;
      std::memcpy(&m8, mask, 8);
      m8 &= keep;
      // The rows above and below a letter are often blank.
      if (m8 == 0) continue;
      group(p, uint32_t(m8));
      group(p + 16, uint32_t(m8 >> 32));
    }
#else
    this->rows(p, stride, mask, maskStride, n, rows, n);
#endif
  }

 private:
#if defined(__SSE2__)
  // Four pixels by four mask bytes. Sixteen-bit lanes hold t = source·m + byte·(255 − m) + 128
  // (at most 65,153), and (t·257) >> 16 equals mixMask's (t + (t >> 8)) >> 8 for every t
  // below 2^16, so the bytes are mixMask's exactly.
  void group(uint8_t* q, uint32_t m4) const {
    // Glyph edges and the gaps inside letters are wide runs of 0, stems runs of 255.
    if (m4 == 0) return;
    if (m4 == 0xFFFFFFFF) {
      fillPixels(q, 4, reinterpret_cast<const uint8_t*>(&solid_));
      return;
    }
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128),
                  k255 = _mm_set1_epi16(255), k257 = _mm_set1_epi16(257);
    auto mix = [&](__m128i d, __m128i m) {
      __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k255, m)),
                                _mm_mullo_epi16(src_, m));
      return _mm_mulhi_epu16(_mm_add_epi16(t, k128), k257);
    };
    __m128i m = _mm_cvtsi32_si128(int32_t(m4));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i lo = mix(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(m, zero));
    __m128i hi = mix(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(m, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(lo, hi));
  }
  __m128i src_;
#endif
#if defined(VEXO_GLYPH_AVX2)
  bool wide_ = hasAVX2();
#endif
  uint32_t sbr_ = 0, sga_ = 0, solid_ = 0;
};

// A colour's four bytes as one word: the defaulted comparison takes them one by one, which
// the per-glyph loop below pays for on every glyph.
inline uint32_t colourWord(const scene::Color& c) {
  static_assert(sizeof(scene::Color) == 4);
  uint32_t v;
  std::memcpy(&v, &c, 4);
  return v;
}

// The glyphs [k, end) of a plain run that lie within columns [solidL, solidR) of the band,
// each as its cell's rows, up to the first that does not; returns where it stopped. Out of
// line, and with its own copy of the colour's constants, so that the loop keeps them in
// registers: the caller's calls and the pixels' stores would force them to memory.
__attribute__((noinline)) int64_t plainCells(const renderer& rd, const glyphIndex::run& ix,
                                             int64_t k, int64_t end, int64_t solidL,
                                             int64_t solidR, opaqueMask& mixed,
                                             scene::Color& lastColour) {
  const scene::Atlas& a = *rd.s->MaskAtlas;
  const uint8_t* pix = a.Pix.data();
  const int64_t size = int64_t(a.Pix.size());
  const int64_t x0 = rd.x0, y0 = rd.y0, x1 = rd.x1, y1 = rd.y1, right = rd.area.MaxX;
  const int64_t stride = rd.dst->Stride;
  opaqueMask mix = mixed;
  scene::Color lastC = lastColour;
  uint32_t last = colourWord(lastC);
  for (; k < end; ++k) {
    const scene::Glyph& g = rd.s->Glyphs[size_t(ix.start + k)];
    auto [gx, gy] = ix.at[size_t(k)];
    int64_t l = std::max(x0, gx), t = std::max(y0, gy);
    int64_t r = std::min(x1, gx + g.UW), bt = std::min(y1, gy + g.VH);
    if (l >= r || t >= bt) continue;
    if (l < solidL || r > solidR) break;
    if (colourWord(g.Color) != last) {
      mix.set(g.Color);
      lastC = g.Color;
      last = colourWord(lastC);
    }
    int64_t n = r - l;
    const int64_t at = (g.V + t - gy) * a.W + g.U - gx + l;
    uint8_t* p = rd.px(l, t);
    // Narrow cells, read as a word of 8 bytes a row, where those are the atlas's and the
    // pixels they may rewrite are the band's.
    if (n <= 8 && right - l >= (n <= 4 ? 4 : 8) && at + (bt - t - 1) * a.W + 8 <= size) {
      mix.narrow(p, stride, pix + at, a.W, n, bt - t);
    } else {
      mix.rows(p, stride, pix + at, a.W, n, bt - t, right - l);
    }
  }
  mixed = mix;
  lastColour = lastC;
  return k;
}

#if defined(VEXO_GLYPH_AVX2)
// plainCells where the processor has AVX2: cells of 5 to 8 columns (most letters) mix their
// rows in the loop rather than in a call per glyph. No wide register lives across a call:
// MinGW's GCC spills those to stack slots it does not align. Whole: every cell lies within
// the band's rows and the solid columns, so none is cut.
template <bool Whole>
__attribute__((target("avx2"), noinline)) int64_t plainCellsWide(
    const renderer& rd, const glyphIndex::run& ix, int64_t k, int64_t end, int64_t solidL,
    int64_t solidR, opaqueMask& mixed, scene::Color& lastColour) {
  const scene::Atlas& a = *rd.s->MaskAtlas;
  const uint8_t* pix = a.Pix.data();
  const int64_t size = int64_t(a.Pix.size()), aw = a.W;
  const int64_t x0 = rd.x0, y0 = rd.y0, x1 = rd.x1, y1 = rd.y1, right = rd.area.MaxX;
  const int64_t stride = rd.dst->Stride;
  opaqueMask mix = mixed;
  scene::Color lastC = lastColour;
  uint32_t last = colourWord(lastC);
  for (; k < end; ++k) {
    const scene::Glyph& g = rd.s->Glyphs[size_t(ix.start + k)];
    auto [gx, gy] = ix.at[size_t(k)];
    int64_t l = gx, t = gy, r = gx + g.UW, bt = gy + g.VH;
    if constexpr (Whole) {
      if (g.UW == 0 || g.VH == 0) continue;
    } else {
      l = std::max(x0, l);
      t = std::max(y0, t);
      r = std::min(x1, r);
      bt = std::min(y1, bt);
      if (l >= r || t >= bt) continue;
      if (l < solidL || r > solidR) break;
    }
    if (colourWord(g.Color) != last) {
      mix.set(g.Color);
      lastC = g.Color;
      last = colourWord(lastC);
    }
    const int64_t n = r - l;
    const int64_t at = (g.V + t - gy) * aw + g.U - gx + l;
    uint8_t* p = rd.px(l, t);
    // As plainCells: a word of 8 mask bytes a row where those are the atlas's, and 8 pixels
    // a row where they are the band's.
    const bool words = n <= 8 && at + (bt - t - 1) * aw + 8 <= size;
    if (words && n > 4 && right - l >= 8) {
      const uint64_t keep = n == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
      const uint8_t* m = pix + at;
      const wideColour wc = wideOf(mix.solid());
      for (int64_t y = t; y < bt; ++y, p += stride, m += aw) {
        uint64_t m8;
        std::memcpy(&m8, m, 8);
        mixEight(p, m8 & keep, wc);
      }
    } else if (words && right - l >= (n <= 4 ? 4 : 8)) {
      mix.narrow(p, stride, pix + at, aw, n, bt - t);
    } else {
      mix.rows(p, stride, pix + at, aw, n, bt - t, right - l);
    }
  }
  mixed = mix;
  lastColour = lastC;
  return k;
}
#endif

// plainCells with the widest kernels the processor has and the tests allow.
// The glyphs of block b from k on; whole where the block's box lies within the band's rows
// and columns [solidL, solidR).
inline int64_t plainCellsAny(const renderer& rd, const glyphIndex::run& ix,
                             const glyphIndex::block& b, int64_t k, int64_t solidL,
                             int64_t solidR, opaqueMask& mixed, scene::Color& lastColour,
                             bool wide) {
  const int64_t end = b.end;
#if defined(VEXO_GLYPH_AVX2)
  if (wide) {
    const bool whole = b.box.MinX >= std::max(rd.x0, solidL) &&
                       b.box.MaxX <= std::min(rd.x1, solidR) && b.box.MinY >= rd.y0 &&
                       b.box.MaxY <= rd.y1;
    return whole ? plainCellsWide<true>(rd, ix, k, end, solidL, solidR, mixed, lastColour)
                 : plainCellsWide<false>(rd, ix, k, end, solidL, solidR, mixed, lastColour);
  }
#else
  (void)wide;
#endif
  return plainCells(rd, ix, k, end, solidL, solidR, mixed, lastColour);
}

// A plain run under clips: plainCells for the glyphs within the columns that the clips let
// through whole on every row of the band that the run reaches, draw for the others. Out of
// line, so that the unclipped loop keeps its registers.
template <class Draw>
__attribute__((noinline)) void plainClipped(renderer& rd, const glyphIndex::run& ix,
                                            Draw& draw) {
  const IRect band{rd.x0, rd.y0, rd.x1, rd.y1};
  int64_t top = rd.y1, bottom = rd.y0;
  for (const glyphIndex::block& b : ix.blocks) {
    if (!b.box.Overlaps(band)) continue;
    top = std::min(top, b.box.MinY);
    bottom = std::max(bottom, b.box.MaxY);
  }
  int64_t solidL = rd.x0, solidR = rd.x1;
  for (int64_t y = std::max(rd.y0, top); y < std::min(rd.y1, bottom) && solidL < solidR; ++y) {
    auto [cl, cr] = rd.clipSolid(y);
    solidL = std::max(solidL, cl);
    solidR = std::min(solidR, cr);
  }
  // Plain glyphs are opaque: the first one's colour differs from this.
  scene::Color last{};
  opaqueMask mix(last);
  const bool wide = wideKernels();
  for (const glyphIndex::block& b : ix.blocks) {
    if (!b.box.Overlaps(band)) continue;
    for (int64_t k = b.first; k < b.end; ++k) {
      k = plainCellsAny(rd, ix, b, k, solidL, solidR, mix, last, wide);
      if (k < b.end) {
        draw(rd.s->Glyphs[size_t(ix.start + k)], ix.at[size_t(k)][0], ix.at[size_t(k)][1]);
      }
    }
  }
}

}  // namespace

namespace detail {
std::atomic<bool> wideOn{cpuHasAVX2()};
}  // namespace detail

void useWideKernels(bool on) {
  detail::wideOn.store(on && cpuHasAVX2(), std::memory_order_relaxed);
}

const renderer::subpixelTable& renderer::subpixelFor(scene::Color color, float contrast, float thin,
                                                     const std::array<float, 4>& ratios, float r,
                                                     float g, float b) {
  for (const auto& t : subpixelTables) {
    if (t->color == color && t->contrast == contrast && t->thin == thin && t->ratios == ratios) return *t;
  }
  // A theme has a few dozen colours; a scene with more starts the tables over.
  if (subpixelTables.size() >= 64) subpixelTables.clear();
  auto t = std::make_unique<subpixelTable>();
  t->color = color;
  t->contrast = contrast;
  t->thin = thin;
  t->ratios = ratios;
  for (int i = 0; i < 256; ++i) {
    float a = float(i) / 255.0f;
    std::array<float, 3> cov = scene::SubpixelCoverage(contrast, thin, {a, a, a}, r, g, b, ratios);
    for (size_t ch = 0; ch < 3; ++ch) t->cov[ch][size_t(i)] = cov[ch];
  }
  subpixelTables.push_back(std::move(t));
  return *subpixelTables.back();
}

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
    const scene::Atlas* at = s->AtlasOf(g);
    if (!at) return;
    // Cells reaching outside the atlas are not drawn rather than read out of bounds.
    if (int64_t(g.U) + g.UW > at->W || int64_t(g.V) + g.VH > at->H ||
        int64_t(at->Pix.size()) < at->W * at->H * at->BPP || at->BPP < (g.Colored || g.Subpixel ? 4 : 1)) {
      return;
    }
    float k = g.Subpixel ? tp.SubpixelContrast : tp.Contrast;
    float thin = g.Thin ? 0.5f : 0;
    bool correct = !g.Linear && (k != 0 || thin != 0 || gamma);
    if (!g.Colored && !g.Subpixel && !pt && !correct && g.Color.A == 255) {
      maskOpaque(*at, g, gx, gy, range);
      return;
    }
    RGBAf col = g.Color.Premul(1);
    float w = col[3];
    if (g.Subpixel && !g.Colored && !pt) {
      // One colour for the whole glyph: its correction is looked up rather than worked out.
      RGBAf c = unpremul(col);
      const subpixelTable* tab = correct ? &subpixelFor(g.Color, k, thin, tp.GammaRatios, c[0], c[1], c[2]) : nullptr;
      for (int64_t y = range.MinY; y < range.MaxY; ++y) {
        auto [cl, cr] = clipSolid(y);
        const uint8_t* trow = at->Pix.data() + ((g.V + y - gy) * at->W + g.U - gx) * at->BPP;
        uint8_t* prow = px(0, y);
        for (int64_t x = range.MinX; x < range.MaxX; ++x) {
          const uint8_t* t = trow + x * at->BPP;
          if (t[0] == 0 && t[1] == 0 && t[2] == 0) continue;
          float cc = (x >= cl && x < cr) ? 1 : clipCoverage(x, y);
          if (cc == 0) continue;
          float r = tab ? tab->cov[0][t[0]] : t[0] / 255.0f;
          float gg = tab ? tab->cov[1][t[1]] : t[1] / 255.0f;
          float b = tab ? tab->cov[2][t[2]] : t[2] / 255.0f;
          blendSubpixel(prow + x * 4, c[3] * cc, c[0], c[1], c[2], r, gg, b);
        }
      }
      return;
    }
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
  if (ix && ix->plain && !pt && clips.empty()) {
    // The checks and choices of draw() hold for the whole run: each glyph is its cell's rows,
    // and with no clip every column of the band is whole.
    const IRect band{x0, y0, x1, y1};
    // Plain glyphs are opaque: the first one's colour differs from this.
    scene::Color last{};
    opaqueMask mix(last);
    const bool wide = wideKernels();
    for (const glyphIndex::block& b : ix->blocks) {
      if (b.box.Overlaps(band)) plainCellsAny(*this, *ix, b, b.first, x0, x1, mix, last, wide);
    }
    return;
  }
  if (ix && ix->plain && !pt) {
    plainClipped(*this, *ix, draw);
    return;
  }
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
    draw(g, roundPixel(g.X), roundPixel(g.Y));
  }
}

void maskSpan(uint8_t* p, const uint8_t* mask, int64_t n, int64_t room, const scene::Color& c) {
  opaqueMask(c).rows(p, 0, mask, 0, n, 1, room);
}

void maskRows(uint8_t* p, int64_t stride, const uint8_t* mask, int64_t maskStride, int64_t n,
              int64_t rows, int64_t room, const scene::Color& c) {
  opaqueMask(c).rows(p, stride, mask, maskStride, n, rows, room);
}

void renderer::maskOpaque(const scene::Atlas& a, const scene::Glyph& g, int64_t gx, int64_t gy,
                          const IRect& range) {
  const uint8_t* cell = a.Pix.data() + (g.V + range.MinY - gy) * a.W + g.U - gx;
  if (clips.empty()) {
    // The whole cell in one go, the band's columns being the solid ones.
    maskRows(px(range.MinX, range.MinY), dst->Stride, cell + range.MinX, a.W, range.Dx(),
             range.Dy(), area.MaxX - range.MinX, g.Color);
    return;
  }
  const float r = g.Color.R / 255.0f, gr = g.Color.G / 255.0f, b = g.Color.B / 255.0f;
  for (int64_t y = range.MinY; y < range.MaxY; ++y) {
    auto [cl, cr] = clipSolid(y);
    const uint8_t* trow = a.Pix.data() + (g.V + y - gy) * a.W + g.U - gx;
    uint8_t* row = px(0, y);
    // Inside the clip's solid columns the mask alone counts; outside them its coverage too.
    int64_t l = std::clamp(cl, range.MinX, range.MaxX);
    int64_t rt = std::clamp(cr, l, range.MaxX);
    auto edge = [&](int64_t from, int64_t to) {
      for (int64_t x = from; x < to; ++x) {
        if (trow[x] != 0) blend(row + x * 4, clipCoverage(x, y) * trow[x] / 255.0f, r, gr, b, 1);
      }
    };
    edge(range.MinX, l);
    maskSpan(row + l * 4, trow + l, rt - l, area.MaxX - l, g.Color);
    edge(rt, range.MaxX);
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
  return toned(op, sample(pix, u, v, src.X, src.Y, src.W, src.H));
}

RGBAf toned(const scene::Op& op, RGBAf c) {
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
  // Pixel for pixel at a whole offset (a kept layer, a picture at its size): every sample
  // falls on a texel's centre, so the texel is read as the bilinear sample would weigh it.
  const float ox = R.X - op.Src.X, oy = R.Y - op.Src.Y;
  if (sx == 1 && sy == 1 && ox == std::floor(ox) && oy == std::floor(oy) && pix.Complete() &&
      std::fabs(ox) < 1e7f && std::fabs(oy) < 1e7f) {
    const int64_t dx = int64_t(ox), dy = int64_t(oy);
    const int64_t lowX = toPixel(op.Src.X), highX = std::min<int64_t>(pix.W - 1, iceil(op.Src.X + op.Src.W) - 1);
    const int64_t lowY = toPixel(op.Src.Y), highY = std::min<int64_t>(pix.H - 1, iceil(op.Src.Y + op.Src.H) - 1);
    for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
      auto [cl, cr] = clipSolid(y);
      auto [sl, sr] = solidSpan(sh, float(y), float(y + 1));
      const int64_t j = std::clamp<int64_t>(std::max(lowY, std::min(highY, y - dy)), 0, pix.H - 1);
      const uint8_t* row = pix.Pix.data() + j * pix.Stride;
      for (int64_t x = pb.MinX; x < pb.MaxX; ++x) {
        float sv = (x >= sl && x < sr) ? o : coverage(sh, x + 0.5f, y + 0.5f) * o;
        if (x < cl || x >= cr) sv *= clipCoverage(x, y);
        if (sv <= 0) continue;
        const int64_t i = std::clamp<int64_t>(std::max(lowX, std::min(highX, x - dx)), 0, pix.W - 1);
        const uint8_t* t = row + i * 4;
        blend(px(x, y), sv, toned(op, {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f}));
      }
    }
    return;
  }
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

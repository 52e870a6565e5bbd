// Internals of the software renderer shared by its files: the per-band renderer state, the
// rounded-rectangle shape with its coverage, blending, paints and the worker team.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/base/task.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/scene/corner.h"
#include "vexo/internal/scene/differ.h"
#include "vexo/internal/scene/scene.h"

namespace vexo::raster {

using scene::Affine;
using scene::IRect;
using scene::Rect;

// 0 for v <= 0 (and NaN), 255 for v >= 1, else the truncation of v * 255 + 0.5.
inline uint8_t to8(float v) {
  float x = v * 255 + 0.5f;
  x = x > 0 ? x : 0;
  x = x < 255 ? x : 255;
  return uint8_t(x);
}
inline uint32_t div255(uint32_t t) { return (t + ((t + 128) >> 8) + 128) >> 8; }
namespace detail {
// Set where the processor has AVX2, unless tests turned the wide kernels off.
extern std::atomic<bool> wideOn;
}  // namespace detail
// Whether the wide (AVX2) kernels run: a flag, as every long span asks.
inline bool wideKernels() { return detail::wideOn.load(std::memory_order_relaxed); }
// fillPixels for spans of at least 16 pixels: stores as wide as the processor has, aligned
// after the first, as the clear and the opaque fills spend most of their time storing.
void fillLong(uint8_t* p, int64_t n, uint32_t v);
// Writes n copies of the pixel px from p on.
inline void fillPixels(uint8_t* p, int64_t n, const uint8_t px[4]) {
  uint32_t v;
  std::memcpy(&v, px, 4);
  if (n >= 16) {
    fillLong(p, n, v);
    return;
  }
  for (int64_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &v, 4);
}
// A mask byte m of an opaque colour over a B, G, R, A pixel q read as a little-endian word:
// every byte becomes div255(source·m + byte·(255 − m)), two bytes to a multiplication. For
// alpha (source 255) that equals min(255, m + div255(alpha·(255 − m))), as div255 rounds
// exactly. sbr holds the colour's B and R bytes at bits 0 and 16, sga its G and 255.
inline uint32_t mixMask(uint32_t q, uint32_t sbr, uint32_t sga, uint32_t m) {
  uint32_t f = 255 - m;
  uint32_t br = (q & 0x00FF00FF) * f + sbr * m;
  uint32_t ga = (q >> 8 & 0x00FF00FF) * f + sga * m;
  br += 0x00800080;
  ga += 0x00800080;
  br = (br + (br >> 8 & 0x00FF00FF)) >> 8 & 0x00FF00FF;
  ga = (ga + (ga >> 8 & 0x00FF00FF)) >> 8 & 0x00FF00FF;
  return br | ga << 8;
}
// Off, the glyph kernels keep to 128-bit steps even where the processor has wider ones: the
// tests check both on machines that have both.
void useWideKernels(bool on);
// An opaque colour through n mask bytes onto n B, G, R, A pixels, each pixel as mixMask
// gives it (a mask byte of 0 leaves the pixel, 255 sets the colour). The room >= n pixels
// from p on belong to the caller, who may see those after the span read and written back.
void maskSpan(uint8_t* p, const uint8_t* mask, int64_t n, int64_t room, const scene::Color& c);
// maskSpan on rows of pixels and of mask bytes, each the given stride after the last.
void maskRows(uint8_t* p, int64_t stride, const uint8_t* mask, int64_t maskStride, int64_t n,
              int64_t rows, int64_t room, const scene::Color& c);
// Pixel positions from floats, saturated far outside any image (NaN gives 0), so that
// absurd geometry is skipped instead of overflowing.
inline int64_t toPixel(double v) {
  if (v != v) return 0;
  if (v < -1e15) return int64_t(-1e15);
  if (v > 1e15) return int64_t(1e15);
  return int64_t(v);
}
// toPixel(std::round(v)) without the library call where v has a fraction: within ±2^23 the
// truncation and the remainder below are exact.
inline int64_t roundPixel(float v) {
  if (!(std::fabs(v) < 8388608.0f)) return toPixel(std::round(v));
  int64_t t = int64_t(v);
  float f = v - float(t);
  return t + (f >= 0.5f) - (f <= -0.5f);
}
inline int64_t ifloor(double v) { return toPixel(std::floor(v)); }
inline int64_t iceil(double v) { return toPixel(std::ceil(v)); }
// Blurs beyond this (in pixels) look alike; capping them keeps absurd or infinite values
// from asking for kernels of unbounded length.
inline float saneBlur(float b) { return b < 4096 ? b : 4096; }
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float opacityOf(float o) { return o == 0 ? 1 : o; }

// The number of logical processors the process may use, as found at its first call.
int processors();
// The same, found now for the calling thread.
int allowedProcessors();

using RGBAf = std::array<float, 4>;

struct shape {
  Rect r;
  std::array<float, 4> radii{};
  bool continuous = false;
  std::array<scene::contCorner, 4> corners{};
};

shape newShape(const Rect& r, const scene::Radii& signedRadii);
// The rectangle with its edges moved to the nearest 1/256 of a pixel, as a fixed-point
// rasteriser keeps them (as it is where that would empty it, or it is beyond ±8192).
Rect onGrid(const Rect& r);
float coverage(const shape& s, float px, float py);
// coverage() at the centres of columns [from, to) of the row at cy, into out: eight at a time
// where the wide kernels run, the last eight too with `spare` (out may then be overwritten up
// to seven floats past its end).
void coverageRun(const shape& s, int64_t from, int64_t to, float cy, float* out,
                 bool spare = false);
float contCoverage(const shape& s, float px, float py);
std::pair<bool, float> contDist(const shape& s, float px, float py);
float areaCoverage(const Rect& r, float px, float py);
float insetOf(const shape& s, int corner, float t);
// How far the corners reach into a band of rows [y0, y1) from the left and the right edge;
// `out` when the rows are not wholly within the shape.
struct spanInsets {
  bool out = false;
  float l = 0, rt = 0;
  std::pair<int64_t, int64_t> span(const shape& s) const {
    if (out) return {0, 0};
    return {iceil(s.r.X + l), ifloor(s.r.X + s.r.W - rt)};
  }
};
spanInsets insetsOf(const shape& s, float y0, float y1);
// The columns wholly within the shape over rows [y0, y1).
std::pair<int64_t, int64_t> solidSpan(const shape& s, float y0, float y1);
// The rows [first, end) of a shape whose solid span is span, as solidSpan() gives it, and
// which are known without solidSpan()'s corner arithmetic; none for continuous corners.
struct straightRows {
  int64_t first = 0, end = 0;
  std::pair<int64_t, int64_t> span;
  std::pair<int64_t, int64_t> at(const shape& s, int64_t y) const {
    return y >= first && y < end ? span : solidSpan(s, float(y), float(y + 1));
  }
};
straightRows straightOf(const shape& s);
// Whether coverage() is 0 at every pixel of the row whose centres are at py, or of the
// column whose centres are at px.
bool rowOutside(const shape& s, float py);
bool columnOutside(const shape& s, float px);
// Signed distance, negative inside, as the transformed and hit-testing code uses it.
float shapeDist(const shape& s, float x, float y);
float transformedCoverage(const shape& s, const Affine& t, const Affine& inv, float x, float y);

inline void blend(uint8_t* p, float c, float r, float g, float b, float a) {
  float e = a * c;
  if (e <= 0) return;
  float k = 1 - e;
  if (k <= 0) {
    // Fully covered and opaque: the old pixel does not count.
    p[0] = to8(b * c);
    p[1] = to8(g * c);
    p[2] = to8(r * c);
    p[3] = to8(e);
    return;
  }
  p[0] = to8(p[0] / 255.0f * k + b * c);
  p[1] = to8(p[1] / 255.0f * k + g * c);
  p[2] = to8(p[2] / 255.0f * k + r * c);
  p[3] = to8(p[3] / 255.0f * k + e);
}
inline void blend(uint8_t* p, float c, const RGBAf& col) {
  blend(p, c, col[0], col[1], col[2], col[3]);
}
// blend() four channels at a time, to the same bytes.
inline void blendWide(uint8_t* p, float c, const RGBAf& col) {
  const float e = col[3] * c;
  if (e <= 0) return;
  const float k = 1 - e;
  const __m128 src = _mm_set_ps(e, col[0] * c, col[1] * c, col[2] * c);
  __m128 x;
  if (k <= 0) {
    x = src;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero);
    // p / 255 · k + source, in blend()'s order, lane by lane.
    x = _mm_add_ps(_mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(w), _mm_set1_ps(255.0f)), _mm_set1_ps(k)),
                   src);
  }
  // to8(): max() gives 0 for NaN as to8's comparison does.
  x = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
  x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i b = _mm_cvttps_epi32(x);
  b = _mm_packs_epi32(b, b);
  b = _mm_packus_epi16(b, b);
  uint32_t out = uint32_t(_mm_cvtsi128_si32(b));
  std::memcpy(p, &out, 4);
}
struct painter;
// Pixels of a corner row beside its solid spans, which a fill draws pixel by pixel as
// blendWide() does: n columns from x on, at p, and their coverages from at on.
struct cornerRun {
  uint8_t* p = nullptr;
  // Columns and coverages fit 32 bits: the runs lie within the image, the tables are small.
  int32_t x = 0, n = 0, at = 0;
};
// What a fill's corner runs take from the fill: its colour at the outer shape's coverage, then
// with a border the border's colour at that less the inner shape's coverage, or the border's
// pixel where the border covers whole.
struct cornerPaint {
  // The coverages of the outer shape and of the inner one, null without a border.
  const float* outer = nullptr;
  const float* inner = nullptr;
  // The border's pixel where the border's coverage is 1.
  bool borderRuns = false;
  bool fill = true;
  RGBAf color{}, border{};
  uint8_t borderPx[4] = {};
  // The paint of a fill whose colour changes along the row (centres at cy), else null.
  const painter* paint = nullptr;
  float cy = 0;
  // The band's columns end here: pixels before it may be read and written back unchanged.
  int64_t limit = 0;
};
// Draws the runs; of a colour the same all along them eight pixels at a time where the
// processor has AVX2.
void cornerPixels(std::span<const cornerRun> runs, const cornerPaint& c);
// Inline: the subpixel glyphs of a page of code call it for every pixel they cover.
inline void blendSubpixel(uint8_t* p, float al, float r, float g, float b, float cr, float cg,
                          float cb) {
  float kr = cr * al, kg = cg * al, kb = cb * al;
  p[0] = to8((1 - kb) * (p[0] / 255.0f) + b * kb);
  p[1] = to8((1 - kg) * (p[1] / 255.0f) + g * kg);
  p[2] = to8((1 - kr) * (p[2] / 255.0f) + r * kr);
  float ka = (kr + kg + kb) / 3;
  p[3] = to8((1 - ka) * (p[3] / 255.0f) + ka);
}
void blendSpan(uint8_t* row, int64_t x0, int64_t x1, float c, float r, float g, float b,
               float a);
// What blendSpan() works out of its colour and coverage before the pixels, for spans of one
// colour to share: none where it leaves them.
struct spanSource {
  bool none = true;
  uint8_t src[4] = {};
};
spanSource spanSourceOf(float c, float r, float g, float b, float a);
void blendSpan(uint8_t* row, int64_t x0, int64_t x1, const spanSource& from);

// The coverage a of a plain glyph in the straight colour (r, g, b) as blended: text with the
// scene's contrast (contrast) and gamma, a shape's as it is.
inline float glyphCoverage(const scene::Glyph& gl, float a, float contrast,
                           const std::array<float, 4>& ratios, float r, float g, float b) {
  return gl.Linear ? a : scene::TextCoverage(a, contrast, gl.Thin ? 0.5f : 0, r, g, b, ratios);
}

float erf(float x);
float gaussian(float x, float sigma);

struct paintStop {
  RGBAf c{};
  std::array<float, 3> lab{};
  float at = 0;
};

struct painter {
  scene::Paint paint = scene::Paint::Solid;
  RGBAf c1{}, c2{};
  std::array<float, 3> lab1{}, lab2{};
  std::array<float, 4> g{};
  std::array<float, 2> origin{};
  std::vector<paintStop> stops;

  RGBAf at(float px, float py) const;
  RGBAf stopsAt(float t) const;
  bool visible() const;
  bool solid() const { return paint == scene::Paint::Solid; }
  // Blends a paint-1 gradient over columns [a, b) of a row at full coverage.
  void linearRun(uint8_t* row, int64_t a, int64_t b, float py) const;
  // The pixels linearRun writes over columns [a, b) of a row when all are opaque, into out;
  // false (and out unusable) when some are not, as those blend with what is below.
  bool linearOpaque(uint32_t* out, int64_t a, int64_t b, float py) const;
  // The same for any paint, as blend() of at() writes them.
  bool opaqueRow(uint32_t* out, int64_t a, int64_t b, float py) const;
};

painter newPainter(const scene::Op& op, std::span<const scene::Stop> stops, float opacity);
std::pair<painter, std::optional<painter>> borderPainter(const scene::Op& op,
                                                         std::span<const scene::Stop> stops,
                                                         float opacity);
float conicT(float dx, float dy, float start);
std::array<float, 3> fromOklab(float L, float a, float b);
float toSRGB(float v);
float dash(const Rect& r, float px, float py, const std::array<float, 4>& w);
RGBAf borderAt(const std::optional<painter>& bp, const scene::Color& bc, float px, float py,
               const RGBAf& solid);

// The renderings of the canvases a renderer's frames show, by image id: the pixels of the
// version drawn last. Canvases that a frame no longer shows are dropped at its start.
class canvasCache {
 public:
  // Draws the canvases the scene shows whose rendering is missing or stale, inner canvases
  // before the canvases that show them.
  void update(const scene::Scene& s);
  // The pixels an image op shows: a canvas's rendering, or else the image's own pixels.
  scene::Bitmap pixels(const scene::Image& img) const;
  size_t size() const { return entries_.size(); }

 private:
  struct entry {
    uint64_t version = 0;
    uint64_t frame = 0;
    std::weak_ptr<const scene::Image> img;
    // Premultiplied R, G, B, A like every scene picture.
    scene::Bitmap pix;
  };
  std::unordered_map<uint64_t, entry> entries_;
  uint64_t frame_ = 0;
};

// The pixels of an image op's picture, with or without a canvas cache.
inline scene::Bitmap picture(const scene::Image& img, const canvasCache* c) {
  return c ? c->pixels(img) : img.View();
}

// Bilinear sample of a picture clamped to a source rectangle, premultiplied 0..1.
RGBAf sample(const scene::Bitmap& img, float u, float v, float x, float y, float w, float h);
RGBAf sampleOp(const scene::Op& op, const scene::Bitmap& pix, float u, float v, float ax,
               float ay);
// A sampled colour made grey and tinted as the op asks.
RGBAf toned(const scene::Op& op, RGBAf c);
std::array<float, 4> atlasSample(const scene::Atlas& a, int64_t u, int64_t v, int64_t w,
                                 int64_t h, float x, float y);
// A blurred shadow's value at local points, set up once per op. exact() sums four sample rows
// at the point's own distance from the middle; at() reads the same sum from tables made once:
// the rows' total weight along y where it varies, the sides' two error functions along x where
// the corners do not reach, and the rows themselves only near the corners.
class shadowField {
 public:
  shadowField(const scene::Op& op, const shape& s);
  float at(float x, float y) const {
    if (plain) return coverage(box, x, y);
    float dx = x - cx, dy = y - cy;
    float ax = std::fabs(dx), ay = std::fabs(dy);
    if (!(ay < hh + 3 * sigma) || !(ax < hw + full)) return 0;
    float S = sums[0];
    bool whole = straight[0];
    float f = (ay - u0) * perStep;
    if (f > 0) {
      size_t i = std::min(size_t(f), sums.size() - 2);
      S = sums[i] + (sums[i + 1] - sums[i]) * (f - float(i));
      whole = straight[i] && straight[i + 1];
    }
    if (ax <= hw - bend - full) return S;
    if (!whole) return corner(dx, ay);
    // A side: every sample row is the box's whole width.
    float g = (ax - p0) * perStep;
    if (!(g > 0)) return S * sides[0];
    size_t j = std::min(size_t(g), sides.size() - 2);
    return S * (sides[j] + (sides[j + 1] - sides[j]) * (g - float(j)));
  }
  float exact(float x, float y) const;
  // Whether op's box and blur are those this field was made from.
  bool madeFrom(const scene::Op& op) const {
    return op.Rect == rect && op.Radii == radii && op.Continuous == cont &&
           op.Blur == blur;
  }

 private:
  // The four sample rows of |dy|: their weights and half widths.
  struct rows {
    std::array<float, 4> w{}, B{};
  };
  rows rowsOf(float ay) const;
  rows rowsAt(float ay) const;
  float corner(float dx, float ay) const;
  float sum(const rows& r, float dx) const;
  Rect rect;
  scene::Radii radii{};
  bool cont = false;
  float blur = 0;
  // Too little blur to spread: the shape's own coverage.
  shape box;
  bool plain = false;
  bool continuous = false;
  float sigma = 0, k = 0, hw = 0, hh = 0, cx = 0, cy = 0, r = 0;
  scene::contCorner cc;
  // How far from the top and bottom the sides curve in; past this from a side its error
  // functions read as whole, as the untransformed shadow takes them.
  float bend = 0, full = 0;
  // The rows at |dy| from u0 on, every step; nearer the middle those at u0.
  float u0 = 0, step = 1, perStep = 1;
  std::vector<rows> table;
  // The table's rows' total weights, and whether all four are the box's whole width.
  std::vector<float> sums;
  std::vector<bool> straight;
  // A side's pair of error functions from p0 on, every step.
  float p0 = 0;
  std::vector<float> sides;
};

struct blurredImage {
  std::shared_ptr<scene::Image> img;
  Rect src;
};
using blurredList = std::vector<std::shared_ptr<blurredImage>>;

std::shared_ptr<blurredImage> blurImage(const scene::Bitmap& pix, const Rect& src, float blur);
void blurLines(float* dst, const float* src, std::span<const float> weights, float total,
               int64_t step, int64_t stride, int64_t n, int64_t lines);
// Blurred copies of the blurred image ops that touch any of the areas.
blurredList blurImages(const scene::Scene& s, std::span<const IRect> areas,
                       std::span<const IRect> bounds, const canvasCache* canvases);

// Places in a band's walk over the ops (the frame's list of them, else every op) where it may
// step over ops that draw nothing in its rows: a clip with the ops it holds (from its PushClip,
// by place in the walk), and a run of neighbours at one clip depth (from the run's first; 0
// where none starts). The place after them, and the union of their ops' pixel bounds.
struct walkSkips {
  std::vector<int64_t> clipEnds, runEnds;
  std::vector<IRect> clipHeld, runHeld;
};

struct clip : shape {
  Affine transform;
  Affine inverse;
  bool valid = true;
  bool round = false;
  int64_t spans = -1;
};

// An item made once a frame by whichever member first needs it, its stamp 2·frame once made
// and 2·frame + 1 while being made. `make` hands the item to the caller, who stores 2·frame
// (release) when done; `gone` means it is neither made nor being made for this frame.
enum class stamped { ready, make, gone };

// claimStamp without the wait: `gone` also while another member is making the item, for
// items a member can make for itself about as fast as it would wait for them.
inline stamped tryClaimStamp(std::atomic<uint64_t>& stamp, uint64_t frame) {
  const uint64_t ready = 2 * frame, making = ready + 1;
  uint64_t v = stamp.load(std::memory_order_acquire);
  if (v == ready) return stamped::ready;
  if (v != making && stamp.compare_exchange_strong(v, making, std::memory_order_acq_rel,
                                                   std::memory_order_acquire)) {
    return stamped::make;
  }
  return v == ready ? stamped::ready : stamped::gone;
}

inline stamped claimStamp(std::atomic<uint64_t>& stamp, uint64_t frame) {
  const uint64_t ready = 2 * frame, making = ready + 1;
  if (stamped t = tryClaimStamp(stamp, frame); t != stamped::gone) return t;
  uint64_t v;
  // Another member is making it and is not blocked doing so: the wait is that making's, no
  // longer than making it here.
  for (int spin = 0; (v = stamp.load(std::memory_order_acquire)) == making; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if ((spin & 255) == 255) std::this_thread::yield();
  }
  return v == ready ? stamped::ready : stamped::gone;
}

// Sorts ranges of rows [first, second) and joins those that overlap, so that between two rows
// that no range holds both of, a cut splits no range.
void mergeRows(std::vector<std::pair<int64_t, int64_t>>& rows);

// The item behind stamp for this frame: made here by make(item) when no member has made it
// or is making it, then published; null when it is gone, and, without wait, also while
// another member is making it.
template <class T, class Make>
T* onceAFrame(std::atomic<uint64_t>& stamp, uint64_t frame, bool wait, T& item, Make&& make) {
  switch (wait ? claimStamp(stamp, frame) : tryClaimStamp(stamp, frame)) {
    case stamped::ready:
      return &item;
    case stamped::gone:
      return nullptr;
    case stamped::make:
      break;
  }
  make(item);
  stamp.store(2 * frame, std::memory_order_release);
  return &item;
}

// The glyph runs of the scene being drawn, each as blocks of consecutive glyphs with the pixel
// box of their cells, so that a band visits only the blocks that reach it instead of every
// glyph of every run it touches. The runs a parallel run of bands draws are indexed in parts
// of its own before the bands; any other run by the first band that draws it. A band that
// finds a run being indexed by another member waits for that member.
class glyphIndex {
 public:
  static constexpr int64_t perBlock = 8;
  // Fewer glyphs than this are not worth a part of their own.
  static constexpr int64_t minPartGlyphs = 512;
  struct block {
    IRect box;
    int64_t first = 0, end = 0;  // glyphs of the run, counted from its first
  };
  struct run {
    // A glyph has a transform of its own.
    bool transformed = false;
    // Every glyph is an opaque, uncorrected mask whose cell lies within the mask atlas.
    bool plain = false;
    int64_t start = 0;  // the scene's index of the run's first glyph
    std::vector<block> blocks;
    // The pixel position of every glyph's cell.
    std::vector<std::array<int64_t, 2>> at;
    // The rows the cells cover, as ranges [first, second) in order, apart and not touching.
    std::vector<std::pair<int64_t, int64_t>> rows;
  };

  // Forgets the previous scene's runs but those the differ, having diffed s against the
  // scene of the last start(), found kept; before the bands, on the caller, every frame.
  void start(const scene::Scene& s, const scene::Differ* kept = nullptr);
  // Shares the unbuilt runs among ops [from, to) that reach the areas out into at most `most`
  // parts of about equal glyphs; returns the number of parts. On the caller, after start().
  int64_t plan(const scene::Scene& s, std::span<const IRect> areas,
               std::span<const IRect> bounds, int64_t from, int64_t to, int64_t most);
  // Builds the runs of one part of the plan.
  void build(const scene::Scene& s, int64_t part);
  // The index of glyph run op i, built now if no member did.
  const run* find(const scene::Scene& s, size_t i);
  // The index of glyph run op i as last built, for this frame or an earlier one (so perhaps
  // of other glyphs), else null; on the caller before a run of bands.
  const run* last(size_t i) const;

 private:
  static int64_t runGlyphs(const scene::Scene& s, const scene::Op& op);
  void index(const scene::Scene& s, size_t i, run& r) const;

  // What every run's index depends on beyond its glyphs: the mask atlas's shape and the text
  // corrections, which decide whether a run is plain.
  struct basis {
    // The last scene's runs are comparable with the differ's: of glyphs the scene's own.
    bool diffed = false;
    bool atlas = false;
    int64_t w = 0, h = 0, bpp = 0;
    size_t bytes = 0;
    float contrast = 0;
    decltype(scene::TextParams::GammaRatios) gamma{};
    bool operator==(const basis&) const = default;
  };
  static basis basisOf(const scene::Scene& s);

  std::vector<int64_t> planned_;
  std::vector<int64_t> partStarts_;
  basis basis_;
  uint64_t frame_ = 0;
  size_t n_ = 0;
  // 2·frame_ when built this frame, one more while being built.
  std::unique_ptr<std::atomic<uint64_t>[]> stamps_;
  std::vector<run> runs_;
};

// The corner rows of a fill's shapes, outer and inner, worked out once for every fill of the
// same geometry relative to its first pixel (cards of a canvas have one or two): each row's
// insets and, for the pixels fill() does not cover whole, coverage() of both shapes. Made only
// for geometry on a grid of 1/256 pixel within ±8192, where every subtraction coverage(),
// insetsOf() and rowOutside() make is exact, so that they give a moved shape the same values.
// Columns and rows count from the fill's first pixel.
struct cornerTable {
  struct row {
    spanInsets outer, inner;
    // rowOutside() of the inner shape.
    bool innerOutside = false;
    // The spans of both shapes, as insets' span() gives them, are these columns past the
    // first pixel (or empty) wherever the shapes are moved on the grid; else worked out from
    // the insets.
    bool exact = false;
    std::pair<int64_t, int64_t> outerSpan, innerSpan;
    // Coverages of columns [0, nl) and [w − nr, w), from outer[at] and inner[at] on.
    int64_t nl = 0, nr = 0, at = 0;
  };
  int64_t w = 0, h = 0;
  // Rows [0, top) and [bottom, h) are in rows, in order.
  int64_t top = 0, bottom = 0;
  std::vector<row> rows;
  // coverage() of the outer and of the inner shape, at the same places, 1 within the outer
  // shape's span of an exact row as fill() takes it; then `slack` more, so that eight lanes
  // may be read from any place.
  std::vector<float> outer, inner;
  static constexpr int64_t slack = 7;

  const row* at(int64_t ry) const {
    if (ry < 0 || ry >= h) return nullptr;
    if (ry < top) return &rows[size_t(ry)];
    if (ry >= bottom) return &rows[size_t(top + ry - bottom)];
    return nullptr;
  }
  // The index into outer and inner of column rx of the row, or -1 where there is none.
  int64_t index(const row& r, int64_t rx) const {
    if (rx >= 0 && rx < r.nl) return r.at + rx;
    if (rx >= w - r.nr && rx < w) return r.at + r.nl + (rx - (w - r.nr));
    return -1;
  }
};

// The corner tables by geometry, kept from frame to frame; shared by the members of a frame.
class cornerTables {
 public:
  // The table of a fill's shapes, made now if none has the geometry; null where the geometry
  // is off the grid or too big to be worth a table, and once the tables are as
  // many as are kept. Tables stay until trim(): a pointer, not a count of owners that every
  // member's setup would write to. Without `make`, only a table made before. With a memo, a
  // kept table found before for it is found again without a look-up.
  struct memo;
  const cornerTable* find(const shape& outer, const shape* inner, bool make = true,
                          memo* m = nullptr);
  // Between frames, on the caller: keeps the last frame's tables with the earlier ones. When
  // they are big or a frame found too few, the tables the last frame did not use make room;
  // those it used stay, so that a scene of more geometries than are kept does not make its
  // tables again every frame. A frame that ran out of room with geometry mostly new to it,
  // whose tables the frame before had made and dropped neither, is a zoom in progress: its
  // own tables go too, leaving the room to the next frame's geometry.
  void trim();
  // The tables kept; on the caller, between frames.
  size_t size() const { return kept_.size() + made_.load(std::memory_order_relaxed); }
  cornerTables();
  ~cornerTables();
  cornerTables(const cornerTables&) = delete;
  cornerTables& operator=(const cornerTables&) = delete;

  // How many tables there may be, and what they may take, from frame to frame.
  static constexpr size_t mostTables = 4096, mostBytes = size_t(8) << 20;

 private:
  struct key {
    std::array<uint32_t, 16> bits{};
    bool inner = false, continuous = false;
    bool operator==(const key&) const = default;
  };
  struct hash {
    size_t operator()(const key& k) const;
  };
  struct entry {
    std::unique_ptr<const cornerTable> table;
    // The last frame that found it: written once a frame, and only by finds of kept tables.
    std::atomic<uint64_t> used{0};
  };
  // A table made this frame, in the slot its key's probe found free.
  struct newTable {
    key k;
    std::unique_ptr<const cornerTable> table;
    size_t slot = 0;
    newTable* next = nullptr;
  };

 public:
  // The geometry and kept table of a fill's last find, or none found while the tables were
  // full: good while no table comes or goes.
  struct memo {
    key k;
    entry* e = nullptr;
    uint64_t era = 0;
  };

 private:
  // The tables made before this frame; era_ counts the trims that added or dropped any.
  std::unordered_map<key, entry, hash> kept_;
  uint64_t era_ = 1;
  // Those made since: open addressing that only grows until trim(), so that members look up
  // and add without a lock (a lock here put members to sleep while others added), and the
  // list of them for trim().
  static constexpr size_t slots = 2 * mostTables;
  std::unique_ptr<std::atomic<newTable*>[]> slots_;
  std::atomic<newTable*> newest_{nullptr};
  std::atomic<size_t> made_{0};
  // Counts trim()s: the frame the finds mark.
  uint64_t frame_ = 1;
  // The bytes the tables take.
  std::atomic<size_t> bytes_{0};
  // A geometry found no table as the tables were full: a scene of many geometries, each of
  // which would cost a table a frame and serve a fill or two.
  std::atomic<bool> full_{false};
  // This frame's kept tables found, and tables made whose geometry the last trim dropped.
  std::atomic<size_t> reused_{0}, recurred_{0};
  // The geometries of the tables the last trim dropped as a zoom's: read-only until trim().
  std::unordered_set<key, hash> dropped_;
  // The bytes of the tables kept at the last trim.
  size_t keptBytes_ = 0;
};

// What fill() works out for an untransformed fill op before its rows: the same for every band,
// so that a frame's bands can share it.
struct fillSetup {
  shape outer, inner;
  bool border = false, innerEmpty = true;
  std::array<float, 4> widths{};
  RGBAf bsolid{};
  painter fp;
  std::optional<painter> bp;
  bool vis = false, solid = false;
  // A solid opaque fill's spans are this pixel, as blendSpan() would write them.
  bool opaqueSolid = false;
  uint8_t solidPx[4] = {};
  // A translucent solid fill's spans.
  spanSource span;
  // An opaque plain border, which hides the fill where it covers whole.
  bool borderRuns = false;
  uint8_t borderPx[4] = {};
  straightRows outerRows, innerRows;
  bool linear = false, straight = false, across = false, down = false;
  // Columns left of lx and from rx on that the inner shape misses, for borderRuns.
  int64_t lx = 0, rx = 0;
  // For `across`: the row of pixels of every row, from column rowLeft on, within the image.
  std::vector<uint32_t> row;
  int64_t rowLeft = 0;
  // The pixels the op overwrites whatever is below, before clips and bands; empty for none.
  IRect cover;
  // The cover's columns over the rows of its shape's corners too, where the op overwrites
  // each row's solid span: empty when cover is.
  IRect edges;
  // The corner rows of outer and inner from pixel (ox, oy) on, kept by the frame's tables;
  // null for none.
  const cornerTable* corners = nullptr;
  int64_t ox = 0, oy = 0;
  // Kept with the setup from frame to frame: most fills keep their geometry.
  cornerTables::memo corner;
};
// Fills in the setup of op, a fill with positive size, for drawing within columns
// [left, right) of the image; with tables, the corner table its geometry shares.
void setupFill(const scene::Scene& s, const scene::Op& op, int64_t left, int64_t right,
               fillSetup& out, cornerTables* tables = nullptr, bool makeTable = true);

// The frame's fill setups, each made by the first band that draws its op.
class fillSetups {
 public:
  // Forgets the previous frame's setups; before the bands, on the caller. The bands draw
  // within columns [left, right).
  void start(const scene::Scene& s, int64_t left, int64_t right);
  // The setup of fill op i, made now if no member did; null past the scene's ops and while
  // another member is making it.
  const fillSetup* find(const scene::Scene& s, size_t i);
  cornerTables& corners() { return corners_; }
  // The field of shadow op i, blurred and with a box, made now if no member did, and kept from
  // frame to frame while its box and blur stay; null as find()'s.
  const shadowField* shadow(const scene::Scene& s, size_t i);

 private:
  cornerTables corners_;
  uint64_t frame_ = 0;
  int64_t left_ = 0, right_ = 0;
  size_t n_ = 0;
  // 2·frame_ when made this frame, one more while being made.
  std::unique_ptr<std::atomic<uint64_t>[]> stamps_;
  std::vector<fillSetup> setups_;
  std::unique_ptr<std::atomic<uint64_t>[]> shadowStamps_;
  std::vector<std::unique_ptr<shadowField>> shadows_;
};

// The state of one band member.
struct renderer {
  Image* dst = nullptr;
  const scene::Scene* s = nullptr;
  std::vector<clip> clips;
  IRect area;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<float> profile;
  std::vector<int32_t> spanBuf;
  // The ops of the scene that the band draws and the clip ops, by index.
  std::vector<int64_t> drawn;
  // Pixels of the band that an op overwrites whatever is below it, and the op: r, and in the
  // other rows of `edges` each row's solid span of `edge` within edges' columns.
  struct cover {
    IRect r;
    int64_t op = 0;
    IRect edges;
    shape edge;
    // The fill's corner table, kept by the frame's tables, and its first pixel; edge is the
    // table's inner shape or its outer one.
    const cornerTable* table = nullptr;
    int64_t ox = 0, oy = 0;
    bool inner = false;
    // solidSpan() of edge over row y, which is not one of r's.
    std::pair<int64_t, int64_t> cornerSpan(int64_t y) const {
      if (const cornerTable::row* row = table ? table->at(y - oy) : nullptr; row && row->exact) {
        auto [l, r] = inner ? row->innerSpan : row->outerSpan;
        return {ox + l, ox + r};
      }
      return solidSpan(edge, float(y), float(y + 1));
    }
  };
  // In op order.
  std::vector<cover> covers;
  // The topmost cover over the columns of each row of the band: runs of columns [l, r) in
  // order with the op of the last cover there, none where no cover is. Row y's are
  // topRuns[rowTops[y − area.MinY]], shared by rows that no cover tells apart; no rows
  // without covers.
  struct topRun {
    int32_t l = 0, r = 0, op = 0;
  };
  std::vector<topRun> topRuns;
  std::vector<std::pair<uint32_t, uint32_t>> rowTops;
  // findTops()'s own: the covers by first row, those over a row, and a row's columns taken.
  std::vector<uint32_t> byTop, overRow, nextOver;
  std::vector<std::pair<int64_t, int64_t>> taken;
  // unhidden() leaves the pixels of covers of ops after this one.
  int64_t drawing = 0;
  // What fill op i would write under a later cover is overwritten in any case: unhidden()
  // leaves it.
  void hideFor(int64_t i) {
    drawing = i;
    lastRow.valid = false;
  }
  // Calls draw(a', b') for the pieces of columns [a, b) of row y that no cover of an op after
  // hideFor()'s overwrites.
  template <class Draw>
  void unhidden(int64_t y, int64_t a, int64_t b, Draw&& draw) const {
    const size_t row = size_t(y - area.MinY);
    if (rowTops.empty() || y < area.MinY || row >= rowTops.size()) {
      if (a < b) draw(a, b);
      return;
    }
    const topRun* end = topRuns.data() + rowTops[row].second;
    const topRun* k = std::partition_point(topRuns.data() + rowTops[row].first, end,
                                           [&](const topRun& t) { return t.r <= a; });
    for (; k != end && a < b && k->l < b; ++k) {
      if (k->op <= drawing) continue;
      if (k->l > a) draw(a, k->l);
      a = std::max<int64_t>(a, k->r);
    }
    if (a < b) draw(a, b);
  }
  // unhidden() for the rows of the op hideFor() set, which keeps the pieces of the last row:
  // rows that no cover tells apart have the same over the same columns. Kept from the second
  // such row on, as many rows share theirs with none.
  struct rowPieces {
    bool valid = false, kept = false;
    std::pair<uint32_t, uint32_t> tops;
    int64_t a = 0, b = 0;
    std::vector<std::pair<int64_t, int64_t>> pieces;
  } lastRow;
  template <class Draw>
  void unhiddenRow(int64_t y, int64_t a, int64_t b, Draw&& draw) {
    const size_t row = size_t(y - area.MinY);
    if (rowTops.empty() || y < area.MinY || row >= rowTops.size()) {
      if (a < b) draw(a, b);
      return;
    }
    if (!lastRow.valid || lastRow.tops != rowTops[row] || lastRow.a != a || lastRow.b != b) {
      lastRow.valid = true;
      lastRow.kept = false;
      lastRow.tops = rowTops[row];
      lastRow.a = a;
      lastRow.b = b;
      unhidden(y, a, b, draw);
      return;
    }
    if (!lastRow.kept) {
      lastRow.kept = true;
      lastRow.pieces.clear();
      unhidden(y, a, b, [&](int64_t l, int64_t r) { lastRow.pieces.push_back({l, r}); });
    }
    for (auto [l, r] : lastRow.pieces) draw(l, r);
  }
  // unhidden()'s pieces, for loops that keep their state in locals rather than in a lambda's
  // captures, or [a, b) whole without the search; valid until the next call.
  std::vector<std::pair<int64_t, int64_t>> pieces;
  const std::vector<std::pair<int64_t, int64_t>>& unhiddenPieces(int64_t y, int64_t a, int64_t b,
                                                                 bool search) {
    pieces.clear();
    if (!search) {
      if (a < b) pieces.push_back({a, b});
      return pieces;
    }
    unhidden(y, a, b, [&](int64_t l, int64_t r) { pieces.push_back({l, r}); });
    return pieces;
  }
  // Whether a cover of an op after hideFor()'s lies over part of columns [a, b) of row y.
  bool hiddenAt(int64_t y, int64_t a, int64_t b) const {
    bool whole = false;
    unhidden(y, a, b, [&](int64_t l, int64_t r) { whole = l == a && r == b; });
    return a < b && !whole;
  }
  // The pixels the clips around an op let through whole, by clip depth.
  std::vector<IRect> coverLimits;
  // The clips among the ops drawn, in order: worked out once for the pass that finds the
  // band's ops and the one that draws them.
  std::vector<clip> pushed;
  const blurredList* blurred = nullptr;
  const canvasCache* canvases = nullptr;
  glyphIndex* runs = nullptr;
  fillSetups* fills = nullptr;
  // The ops, in order, that are clips or reach any area the band may be part of; null for all.
  const std::vector<int64_t>* reach = nullptr;
  // Of every op, its kind where it pushes or pops a clip, else Fill; null to read the ops'.
  const scene::Kind* clipKinds = nullptr;
  // Where the walk may step over ops that miss the band; null to walk them all.
  const walkSkips* skips = nullptr;
  // The setup of a fill drawn without the frame's.
  fillSetup ownSetup;
  fillSetup cellSetup;  // of the cell drawn last
  // fill()'s corner runs of the op it draws, drawn together after its rows or as many rows as
  // they hold.
  std::vector<cornerRun> cornerRuns;
  // fill()'s coverages of both shapes at the edge pixels of the straight rows of the op it
  // draws, by which half of the rows each shape's row lies in, worked out at the first row of
  // each; for runs of the corner kernel.
  struct edgeHalf {
    std::vector<float> outer, inner;
  };
  std::array<edgeHalf, 4> edgeHalves;
  std::vector<cornerRun> edgeRuns;

  // Draws the ops [from, to) over the area of the image; apart, in the member's own rows
  // first, for ops from the first (which clear the band).
  void render(Image& img, const scene::Scene& sc, const IRect& area, int64_t from, int64_t to,
              std::span<const IRect> bounds, scene::EffectPixels* px,
              const scene::BackdropImage* b, bool apart = false);
  // Copies the band from the member's rows to the image.
  void copyOut();
  // The clear, leaving the covers.
  void clear(const scene::Color& c);
  // Adds the pixels of fill op i that it overwrites whole, if any, to the covers.
  void addCover(const scene::Op& op, size_t i, const IRect& box);
  // Works out the rows' top covers from the covers.
  void findTops();
  // The setup of fill op i.
  const fillSetup& setupOf(const scene::Op& op, size_t i);
  void updateBounds();
  float clipCoverage(int64_t x, int64_t y) const;
  std::pair<int64_t, int64_t> clipSolid(int64_t y) {
    if (clips.empty()) return {x0, x1};
    return clipSolidSlow(y);
  }
  std::pair<int64_t, int64_t> clipSolidSlow(int64_t y);
  void pushClip(const scene::Op& op);
  void pushClip(clip c);
  void popClip();

  // Where the band's rows are drawn: the image's own, or the member's rows from the band's
  // first (rowsTop) on, which copyOut() then copies to the image. Either way a row is the
  // image's stride long.
  uint8_t* rows = nullptr;
  int64_t rowsTop = 0;
  // The member's rows, reused band after band so that the cache keeps them.
  std::unique_ptr<uint8_t[]> own;
  size_t ownBytes = 0;
  uint8_t* px(int64_t x, int64_t y) const { return rows + (y - rowsTop) * dst->Stride + x * 4; }
  // Columns and rows of the rectangle's pixels within the band's limits.
  IRect pixelBounds(const Rect& r) const;

  void fill(const scene::Op& op, int64_t i, const fillSetup& f);
  void cells(const scene::Op& op, int64_t i);
  void shadow(const scene::Op& op);
  void insetShadow(const scene::Op& op);
  void hole(const scene::Op& op);
  void glyphs(const scene::Op& op, const glyphIndex::run* ix);
  // The corrected coverage of each atlas byte, per channel, for subpixel glyphs of one colour:
  // the correction depends only on the byte and the colour, and every pixel asked for it.
  struct subpixelTable {
    scene::Color color;
    float contrast = 0, thin = 0;
    std::array<float, 4> ratios{};
    std::array<std::array<float, 256>, 3> cov{};
  };
  std::vector<std::unique_ptr<subpixelTable>> subpixelTables;
  const subpixelTable& subpixelFor(scene::Color color, float contrast, float thin,
                                   const std::array<float, 4>& ratios, float r, float g, float b);
  void maskOpaque(const scene::Atlas& a, const scene::Glyph& g, int64_t gx, int64_t gy,
                  const IRect& range);
  void image(const scene::Op& op);
  // index: the op's in the scene, for what the frame's bands share of it; -1 for none.
  void transformed(const scene::Op& op, scene::EffectPixels* px, const scene::BackdropImage* b,
                   int64_t index = -1);
  void transformedGlyphs(const scene::Op& op);
  void effect(const scene::Op& op, scene::EffectPixels* fx, const scene::BackdropImage* b);
  void maskedEffect(const scene::Op& op, const scene::EffectOp& eo, scene::EffectPixels* fx);
};

// The most members a team's run has: the caller and seven workers.
constexpr int maxMembers = 8;

// Parallel runs over numbered parts, by the caller and up to seven workers of the renderer's
// own pool. Workers join while parts are left and stay a while for the team's next run; the
// caller waits only for the parts claimed, never for a worker still to be woken.
class team {
 public:
  std::function<void(int member, int64_t part)> fn;

  team();
  ~team();
  team(const team&) = delete;
  team& operator=(const team&) = delete;

  void run(int members, int64_t parts);
  // Asks the parked workers of a run of this many members to join the team and wait for a
  // while, so that a run soon after starts without waking them.
  void warm(int members);
  // The members with the team now, the caller included: a run of as many wakes none.
  int present() const;

  // Shared with the workers, which may take a ticket after the run (and the team) ended.
  struct control;
  // A worker of the pool joins the team as the given member, runs its parts and waits for
  // its next runs; answers whether it left after waiting in vain.
  static bool join(control* c, int member);

 private:
  control* c_;
};

// The workers of the pool that sleep until woken; for tests.
int parkedWorkers();

}  // namespace vexo::raster
